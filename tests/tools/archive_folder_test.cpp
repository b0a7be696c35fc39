// Folders packed as the packer packs them, Japanese names included, under
// each code-page choice: every file the folder served is served by the
// archive in its place, opened plainly or threaded, or the packer refuses the
// name it cannot store and names it.
#include "tools/archive_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/archive_writer.h"
#include "core/file_access.h"
#include "core/file_access_archive.h"
#include "support/scratch_folder.h"
#include "core/archive_test_support.h"

namespace {

using qz::testing::AsString;
using qz::testing::ReadThroughTable;

// Disk names are UTF-8. In Shift-JIS "Ｂ" has a trail byte in a-z, "表" one
// of "\", and "ｱ" is a single byte.
const std::vector<std::string> kJapaneseNames = {"enemy_ニードルトラップ.png", "サブ/Ｂｂ.txt", "サブ/ｱ.bin",
                                                 "表/表.txt", "Lower.TXT"};
const std::vector<std::string> kOneJapaneseName = {"a.png", "enemy_ニードルトラップ.png"};
const std::vector<std::string> kAscii = {"a.png", "sub/B.txt"};

struct PackedFolder {
  const char* name;
  int version;
  std::uint32_t codePage;
  const std::vector<std::string>* files;
  const char* refused;  // the name the packer refuses, or null when it packs
};

const PackedFolder kPackedFolders[] = {
    {"default", 2, 0, &kJapaneseNames, nullptr},
    {"cp932", 4, 932, &kJapaneseNames, nullptr},
    {"utf8", 4, 65001, &kOneJapaneseName, "enemy_ニードルトラップ.png"},
    {"utf8_ascii", 4, 65001, &kAscii, nullptr},
};

class PackedFolderTest : public ::testing::TestWithParam<PackedFolder> {
 protected:
  void SetUp() override {
    qz::SetFileAccessTable(nullptr);
    qz::SetArchiveFileExtension("vtr");
  }
  void TearDown() override {
    qz::ReleaseUnusedArchives();
    qz::SetArchiveFileExtension(nullptr);
    qz::SetFileAccessTable(&qz::kPlainFileAccessTable);
  }
  qz::testing::ScratchFolder scratch_;
};

TEST_P(PackedFolderTest, TheArchiveServesEveryFileOrThePackerNamesTheOneItRefuses) {
  const PackedFolder& row = GetParam();
  for (const std::string& file : *row.files) scratch_.Write("data/" + file, "bytes of " + file);
  qz::ArchiveSourceNode root;
  std::string error;
  qz::ArchiveWriteOptions options;
  options.version = row.version;
  options.codePage = row.codePage;
  std::vector<std::uint8_t> image;
  const bool packed = qz::LoadArchiveFolder(scratch_.Posix("data"), row.codePage, &root, &error) &&
                      qz::BuildArchiveImage(root, options, &image, nullptr, &error);
  if (row.refused != nullptr) {
    EXPECT_FALSE(packed);
    EXPECT_NE(error.find(row.refused), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(packed) << error;
  scratch_.Write("data.vtr", AsString(image));
  std::filesystem::remove_all(scratch_.Posix("data"));
  for (const std::string& file : *row.files) {
    for (const int asynchronous : {0, 1}) {
      EXPECT_EQ(ReadThroughTable(scratch_.Library("data/" + file), asynchronous), "bytes of " + file)
          << file << (asynchronous ? " threaded" : " plain");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, PackedFolderTest, ::testing::ValuesIn(kPackedFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
