// Reading a folder for the packer: file bytes, times, and each name turned
// from the disk's UTF-8 into the bytes the library asks for.
#include "tools/archive_folder.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/text_codepage.h"
#include "platform/window.h"

namespace fs = std::filesystem;

namespace qz {
namespace {

// Seconds between 1601 and 1970, for FILETIME values.
constexpr std::uint64_t kFileTimeEpochOffset = 11644473600ull;

std::uint64_t ToFileTime(fs::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count() / 100;
  return static_cast<std::uint64_t>(ticks) + kFileTimeEpochOffset * 10000000ull;
}

bool Fail(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// The library opens a file by the name whose UTF-8 form is the disk's name,
// in its own code page; an archive of another code page holds that form only
// for names in ASCII, which every code page spells alike.
bool StoredName(const fs::path& path, std::uint32_t codePage, std::string* stored, std::string* error) {
  const std::string disk = path.filename().string();
  const std::uint32_t library = plat::GetCodePageForText();
  const bool ascii = std::all_of(disk.begin(), disk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && codePage != 0 && codePage != library) {
    return Fail(error, "cannot store " + path.string() + ": the library looks names up in code page " +
                           std::to_string(library) + ", not in the archive's " + std::to_string(codePage));
  }
  if (!plat::Utf8ToCodePageExact(disk, stored)) {
    return Fail(error, "cannot store " + path.string() + ": its name has no form in code page " +
                           std::to_string(library));
  }
  return true;
}

bool LoadFolder(const fs::path& folder, std::uint32_t codePage, ArchiveSourceNode* node, std::string* error) {
  std::error_code failed;
  for (const fs::directory_entry& item : fs::directory_iterator(folder, failed)) {
    ArchiveSourceNode child;
    if (!StoredName(item.path(), codePage, &child.name, error)) return false;
    child.lastWriteTime = ToFileTime(item.last_write_time());
    child.creationTime = child.lastAccessTime = child.lastWriteTime;
    if (item.is_directory()) {
      child.isDirectory = true;
      if (!LoadFolder(item.path(), codePage, &child, error)) return false;
    } else if (item.is_regular_file()) {
      std::ifstream file(item.path(), std::ios::binary);
      child.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (!file.good() && !file.eof()) return Fail(error, "cannot read " + item.path().string());
    } else {
      continue;
    }
    node->children.push_back(std::move(child));
  }
  if (failed) return Fail(error, "cannot list " + folder.string() + ": " + failed.message());
  return true;
}

}  // namespace

bool LoadArchiveFolder(const fs::path& folder, std::uint32_t codePage, ArchiveSourceNode* root, std::string* error) {
  root->isDirectory = true;
  return LoadFolder(folder, codePage, root, error);
}

}  // namespace qz
