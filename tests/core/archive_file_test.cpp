// The archive-aware file set: which archive stands in for a path, member
// reads, seeks and asynchronous reads, reference counts and limits, and
// searches inside archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/file_access.h"
#include "core/file_access_archive.h"
#include "core/log_text.h"
#include "core/memory.h"
#include "platform/file.h"
#include "support/scratch_folder.h"
#include "support/scratch_log.h"
#include "core/archive_test_support.h"

namespace {

using namespace qz::testing;

// Every test starts with archive access on, the archive set installed through a null table and the
// extension "vtr". It must end with no live archive and with the tracked block count it started
// with.
class ArchiveFileTest : public ::testing::Test {
 protected:
  // Access is switched on before the null table is set, because a null table installs the archive
  // set only while access is not disabled. The block count is taken after those calls, so blocks
  // they keep are part of the baseline.
  void SetUp() override {
    qz::SetArchiveAccessDisabled(0);
    qz::SetFileAccessTable(nullptr);
    qz::SetArchiveFileExtension("vtr");
    blocks_ = qz::GetTrackedBlockCount();
  }
  // Unused archives are released first; a cached archive would otherwise still count as live and
  // hold its blocks. Then the options a test may change are put back, and the plain table is left
  // installed.
  void TearDown() override {
    qz::ReleaseUnusedArchives();
    EXPECT_EQ(qz::GetLiveArchiveCount(), 0);
    EXPECT_EQ(qz::GetTrackedBlockCount(), blocks_);
    qz::SetArchivePlainFirst(0);
    qz::SetArchiveUseKeyString(0);
    qz::SetArchiveFileExtension(nullptr);
    qz::SetFileAccessTable(&qz::kPlainFileAccessTable);
  }

  // The image is built in memory from the tree and written under the scratch folder. The relative
  // name is the on-disk archive, so "game/data_en.vtr" stands in for the directory game/data_en.
  void WriteArchive(const std::string& relative, const qz::ArchiveSourceNode& tree,
                    const qz::ArchiveWriteOptions& options = {}) {
    scratch_.Write(relative, AsString(MakeImage(tree, options)));
  }

  ScratchFolder scratch_;
  // Holds the tracked block count taken in SetUp, which TearDown compares against.
  int blocks_ = 0;
};

// The installed set shows in GetFileAccessTable().Open: ArchiveOpen for the archive set,
// Win32FileOpen for the plain one. Access is switched back on before the test ends.
TEST_F(ArchiveFileTest, NullTableInstallsTheArchiveSetUnlessSwitchedOff) {
  EXPECT_EQ(qz::GetFileAccessTable().Open, &qz::ArchiveOpen);
  qz::SetArchiveAccessDisabled(1);
  qz::SetFileAccessTable(nullptr);
  EXPECT_EQ(qz::GetFileAccessTable().Open, &qz::Win32FileOpen);
  qz::SetArchiveAccessDisabled(0);
}

TEST_F(ArchiveFileTest, ArchivesStandInForLeadingDirectories) {
  scratch_.Write("game/data_en/pat_item.png", "plain png");
  scratch_.Write("game/data_en/only_plain.png", "plain only");
  // The path uses backslashes while the file was written with slashes; both name the same file. No
  // archive exists yet, so the next read finds the plain file.
  const std::string path = scratch_.Library("game\\data_en\\pat_item.png");
  EXPECT_EQ(ReadThroughTable(path), "plain png");

  // An archive made during the run is found by the next open.
  WriteArchive("game/data_en.vtr", FolderNode("", {FileNode("PAT_ITEM.PNG", "member png")}));
  EXPECT_EQ(ReadThroughTable(path), "member png");
  // Absolute form with mixed case on disk and in the path.
  EXPECT_EQ(ReadThroughTable(scratch_.Library("GAME/Data_En/Pat_Item.PNG")), "member png");
  // A member missing from the archive is not looked for on disk...
  EXPECT_EQ(qz::FileAccessOpen(scratch_.Library("game\\data_en\\only_plain.png").c_str(), 0, 1, 0), 0);
  // ...unless plain files come first.
  qz::SetArchivePlainFirst(1);
  EXPECT_EQ(ReadThroughTable(scratch_.Library("game\\data_en\\only_plain.png")), "plain only");
  // With plain files first, the disk copy of pat_item.png also wins over the archive member that
  // has the same name.
  EXPECT_EQ(ReadThroughTable(path), "plain png");
  qz::SetArchivePlainFirst(0);

  // A shorter prefix wins.
  WriteArchive("game.vtr", FolderNode("", {FolderNode("Data_En", {FileNode("pat_item.png", "outer")})}));
  // No handle holds data_en.vtr any more, so releasing unused archives drops it from the live set.
  qz::ReleaseUnusedArchives();
  qz::SetArchiveFileExtension("vtr");  // drops the cached prefix too
  // Both game.vtr and game/data_en.vtr now exist. The path resolves through game.vtr, the shorter
  // prefix, and reads its Data_En\pat_item.png member.
  EXPECT_EQ(ReadThroughTable(path), "outer");
  // Relative paths resolve against the current directory.
  char previous[4096];
  // The current directory is saved and restored afterwards, so later relative paths are not
  // affected by the change.
  ASSERT_EQ(qz::FileAccessGetDir(previous, sizeof previous), 0);
  ASSERT_EQ(qz::FileAccessSetDir(scratch_.Library("game").c_str()), 0);
  // From the directory game, the path data_en\pat_item.png resolves to game\data_en\pat_item.png,
  // which is the same member as above.
  EXPECT_EQ(ReadThroughTable("data_en\\pat_item.png"), "outer");
  qz::FileAccessSetDir(previous);
  // A 64-character extension clears it: "QZA" applies again.
  qz::SetArchiveFileExtension(std::string(64, 'x').c_str());
  WriteArchive("other.QZA", FolderNode("", {FileNode("x", "qza")}));
  // other\x maps to other.QZA only because the default extension applies again.
  EXPECT_EQ(ReadThroughTable(scratch_.Library("other\\x")), "qza");
}

TEST_F(ArchiveFileTest, KeyStringOptionOpensKeyedArchives) {
  qz::ArchiveWriteOptions options;
  options.keyString = "secret";
  WriteArchive("k.vtr", FolderNode("", {FileNode("m", "keyed")}), options);
  ScratchLog log;
  // Without the key string the keyed archive cannot be opened, so the member open returns 0.
  EXPECT_EQ(qz::FileAccessOpen(scratch_.Library("k\\m").c_str(), 0, 1, 0), 0);
  qz::SetArchiveKeyString("secret");
  qz::SetArchiveUseKeyString(1);
  // Released so that the next open starts from the file under the new key settings.
  qz::ReleaseUnusedArchives();
  EXPECT_EQ(ReadThroughTable(scratch_.Library("k\\m")), "keyed");
}

TEST_F(ArchiveFileTest, ReferenceCountsKeepArchivesUntilReleased) {
  WriteArchive("r.vtr", FolderNode("", {FileNode("a", "1"), FileNode("b", "2")}));
  const qz::FileHandle a = qz::FileAccessOpen(scratch_.Library("r\\a").c_str(), 0, 1, 0);
  const qz::FileHandle b = qz::FileAccessOpen(scratch_.Library("r\\b").c_str(), 0, 1, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  // A handle to an archive member has all four top bits set (mask 0xF0000000).
  EXPECT_EQ(a & 0xF0000000, 0xF0000000);
  const std::string name = scratch_.Library("r.vtr");
  // The count is looked up by the archive path upper-cased, with the extension in its written
  // case. For example, ".../r.vtr" becomes ".../R.vtr".
  std::string upper = name.substr(0, name.size() - 3);
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  upper += "vtr";
  EXPECT_EQ(qz::GetArchiveReferenceCount(upper.c_str()), 2);
  qz::FileAccessClose(a);
  qz::FileAccessClose(b);
  // Closing both handles drops the count to 0, but the archive stays live until it is released;
  // after that, -1 means it is no longer known.
  EXPECT_EQ(qz::GetArchiveReferenceCount(upper.c_str()), 0);
  EXPECT_EQ(qz::GetLiveArchiveCount(), 1);
  qz::ReleaseUnusedArchives();
  EXPECT_EQ(qz::GetArchiveReferenceCount(upper.c_str()), -1);
  // Closed handles are refused afterwards.
  ScratchLog log;
  // a is now stale, so a second close returns -1. A read on the made-up handle 0x12345 gives 0
  // elements and logs the bad-handle text.
  EXPECT_EQ(qz::FileAccessClose(a), -1);
  EXPECT_EQ(qz::FileAccessRead(&upper[0], 1, 1, 0x12345), 0u);
  EXPECT_TRUE(log.Contains(qz::text::kFileBadHandle));
}

TEST_F(ArchiveFileTest, TheFiveHundredThirteenthOpenIsRefused) {
  WriteArchive("many.vtr", FolderNode("", {FileNode("m", "x")}));
  ScratchLog log;
  std::vector<qz::FileHandle> open;
  // Every one of kArchiveOpenFileCount opens of the same member must succeed; the one after them
  // is refused with 0 and the table-full text.
  for (int i = 0; i < qz::kArchiveOpenFileCount; ++i) {
    open.push_back(qz::FileAccessOpen(scratch_.Library("many\\m").c_str(), 0, 1, 0));
    ASSERT_NE(open.back(), 0) << i;
  }
  EXPECT_EQ(qz::FileAccessOpen(scratch_.Library("many\\m").c_str(), 0, 1, 0), 0);
  EXPECT_TRUE(log.Contains(qz::text::kArchiveFileTableFull));
  // Each handle is closed, so TearDown's release finds the archive unused.
  for (qz::FileHandle file : open) EXPECT_EQ(qz::FileAccessClose(file), 0);
}

TEST_F(ArchiveFileTest, MemberReadSeekTellAndEofMatchTheSource) {
  // The member is 8000 bytes: 5000 pattern bytes, then 3000 'r'. Reads at 7990 land in the 'r'
  // run, and reads at 2997 land in the pattern.
  const std::string bytes = PatternBytes(5000) + std::string(3000, 'r');
  // Each layout, packed and stored, is read through both a plain open and an asynchronous open.
  for (const bool pack : {true, false}) {
    SCOPED_TRACE(pack ? "packed" : "stored");
    qz::ArchiveWriteOptions options;
    options.pack = pack;
    WriteArchive(pack ? "p.vtr" : "s.vtr", FolderNode("", {FileNode("m.bin", bytes)}), options);
    const std::string path = scratch_.Library(pack ? "p\\m.bin" : "s\\m.bin");
    for (const int asynchronous : {0, 1}) {
      const qz::FileHandle file = qz::FileAccessOpen(path.c_str(), 0, 1, asynchronous);
      ASSERT_NE(file, 0);
      char buffer[16];
      EXPECT_EQ(qz::FileAccessSeek(file, 7990, 0), 0);
      // Elements count whole: 10 bytes left of 4-byte elements read as 2.
      EXPECT_EQ(qz::FileAccessRead(buffer, 4, 4, file), 2u);
      // The two leftover bytes of the partial element still advance the position to 8000 and still
      // reach the buffer.
      EXPECT_EQ(qz::FileAccessTell(file), 8000);
      EXPECT_EQ(std::string(buffer, 10), bytes.substr(7990));
      // Reaching the end exactly does not set end-of-file. Only a read that finds no bytes does
      // that, and Eof then returns -1.
      EXPECT_EQ(qz::FileAccessEof(file), 0);
      EXPECT_EQ(qz::FileAccessRead(buffer, 1, 1, file), 0u);
      EXPECT_EQ(qz::FileAccessEof(file), -1);
      // Seeks clamp to the member and clear the end.
      EXPECT_EQ(qz::FileAccessSeek(file, -100000, 1), 0);
      EXPECT_EQ(qz::FileAccessTell(file), 0);
      EXPECT_EQ(qz::FileAccessEof(file), 0);
      // Whence 2 counts from the end; an offset of 1 << 30 past it clamps to 8000.
      EXPECT_EQ(qz::FileAccessSeek(file, 1 << 30, 2), 0);
      EXPECT_EQ(qz::FileAccessTell(file), 8000);
      // Seeking -5003 from the end gives position 2997.
      EXPECT_EQ(qz::FileAccessSeek(file, -5003, 2), 0);
      EXPECT_EQ(qz::FileAccessRead(buffer, 1, 6, file), 6u);
      // An asynchronous read may still be running, so the loop spins until IdleCheck is nonzero
      // before the buffer is compared.
      while (qz::FileAccessIdleCheck(file) == 0) {
      }
      EXPECT_EQ(std::string(buffer, 6), bytes.substr(2997, 6));
      // Whence 7 is none of 0, 1 or 2, so the seek is refused with -1.
      EXPECT_EQ(qz::FileAccessSeek(file, 0, 7), -1);
      EXPECT_EQ(qz::FileAccessClose(file), 0);
      // The whole member is read once more through the table, in the same mode.
      EXPECT_EQ(ReadThroughTable(path, asynchronous), bytes);
    }
  }
}

// The largest of the live totals of tracked memory in a log.
std::int64_t PeakTrackedTotal(const std::string& log) {
  // Each number after "Total size:" is parsed with atoll, and the largest is kept; a log without
  // the mark gives 0. For example, totals 40 and 900 give 900.
  std::int64_t peak = 0;
  const std::string mark = "Total size:";
  for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    peak = std::max<std::int64_t>(peak, std::atoll(log.c_str() + at + mark.size()));
  }
  return peak;
}

// A packed member of noise then as many zeros, whose sizes are then claimed
// anew in its entry and in its packed head (0: as written).
struct DamagedMember {
  const char* name;
  std::size_t noiseBytes;
  // entryClaim overwrites the member entry's data size. headClaim overwrites the first word of the
  // packed head, which holds the unpacked size.
  std::uint32_t entryClaim;
  std::uint32_t headClaim;
};

// noiseBytes counts the noise only, and the member is twice that long. So the second row's entry
// says 6000 bytes, and its head claim of 5999 is one short.
const DamagedMember kDamagedMembers[] = {
    // 1.6 MB of coded bytes could yield 0xFFFFFFF0 at the coding's densest;
    // these yield 3.2 MB.
    {"claims_4_GiB_backed_by_1_6_MB", 1600000, 0xFFFFFFF0u, 0xFFFFFFF0u},
    {"head_one_byte_short_of_its_entry", 3000, 0, 5999},
    {"head_claims_more_than_any_coded_bytes_yield", 3000, 0, 0xFFFFFFFFu},
};

// The fixture's setup and teardown run once for each row of kDamagedMembers.
class DamagedMemberTest : public ArchiveFileTest, public ::testing::WithParamInterface<DamagedMember> {};

// Opened plainly or threaded, the member is refused alike, with the reason
// logged, and nothing the size of a claim is allocated.
TEST_P(DamagedMemberTest, BothWaysOfOpeningRefuseItAlike) {
  const DamagedMember& row = GetParam();
  qz::ArchiveSourceNode member = FileNode("m", "");
  // resize fills the member with zeros; only the first noiseBytes are then overwritten with noise.
  member.bytes.resize(row.noiseBytes * 2);
  // A fixed seed gives each row the same image on every run.
  std::mt19937 random(76);
  std::generate_n(member.bytes.begin(), row.noiseBytes, [&] { return static_cast<std::uint8_t>(random()); });
  const std::string image = AsString(Damage(MakeImage(FolderNode("", {member})), [&](auto& i) {
    // The first file-table entry lies at the block offset plus the file-table offset; with one
    // member, that entry is the member's.
    const std::uint32_t entry = qz::LoadLe32(&i[qz::kHeaderBlockOffset]) + qz::LoadLe32(&i[qz::kHeaderFileTable]);
    // Both claims concern a packed member, so the written entry must not be marked stored.
    ASSERT_NE(qz::LoadLe32(&i[entry + qz::kEntryPackedSize]), qz::kEntryStored);
    if (row.entryClaim != 0) qz::StoreLe32(&i[entry + qz::kEntryDataSize], row.entryClaim);
    // The only member's head starts the data area.
    if (row.headClaim != 0) qz::StoreLe32(&i[qz::kArchiveHeaderSize], row.headClaim);
  }));
  scratch_.Write("bad.vtr", image);
  for (const int asynchronous : {0, 1}) {
    SCOPED_TRACE(asynchronous ? "threaded" : "plain");
    // Released before each way of opening, so the second pass does not find the archive the first
    // pass left live.
    qz::ReleaseUnusedArchives();
    ScratchLog log;
    const qz::TrackedMemoryOptions previous = qz::GetTrackedMemoryOptions();
    // Only the third tracked-memory option changes, and only around the open; the other three are
    // passed through from previous.
    qz::SetTrackedMemoryOptions({previous.logEveryBlock, previous.watchedSize, 1, previous.checkEveryOp});
    const qz::FileHandle file = qz::FileAccessOpen(scratch_.Library("bad\\m").c_str(), 0, 1, asynchronous);
    qz::SetTrackedMemoryOptions(previous);
    EXPECT_EQ(file, 0);
    if (file != 0) qz::FileAccessClose(file);
    EXPECT_TRUE(log.Contains(qz::text::kArchiveBadPacked));
    // The peak must stay below the image size plus 1 MiB. Allocating the first row's claim of
    // about 4 GiB would go far past that.
    EXPECT_LT(PeakTrackedTotal(log.Contents()), static_cast<std::int64_t>(image.size()) + (1 << 20));
  }
}

// Each instance is named after its row, so a failure shows which damage was being tested.
INSTANTIATE_TEST_SUITE_P(Archives, DamagedMemberTest, ::testing::ValuesIn(kDamagedMembers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveFileTest, RandomTreesReadBackThroughTheFileTable) {
  for (std::uint32_t seed = 100; seed < 106; ++seed) {
    const qz::ArchiveSourceNode tree = RandomTree(seed);
    std::map<std::string, std::vector<std::uint8_t>> files;
    Flatten(tree, "", &files);
    qz::ArchiveWriteOptions options;
    // Odd seeds write version 4 and even seeds version 2, all with code page 932 names.
    options.version = seed % 2 ? 4 : 2;
    options.codePage = 932;
    const std::string name = "tree" + std::to_string(seed);
    WriteArchive(name + ".vtr", tree, options);
    for (const auto& [member, bytes] : files) {
      // Seeds 102 and 105, where seed % 3 == 0, read asynchronously; the others read plainly.
      EXPECT_EQ(ReadThroughTable(scratch_.Library(name + "\\" + member), static_cast<int>(seed % 3 == 0)), AsString(bytes))
          << seed << " " << member;
    }
  }
}

std::vector<std::string> List(const std::string& pattern, std::vector<int>* directories = nullptr) {
  // Names come back in the order the search gives them, with each directory flag if asked. The
  // result is empty when FindFirst returns -1, and only a search that opened is closed.
  std::vector<std::string> names;
  qz::FindRecord record;
  const qz::FindHandle search = qz::FileAccessFindFirst(pattern.c_str(), &record);
  if (search == -1) return names;
  do {
    names.push_back(record.name);
    if (directories != nullptr) directories->push_back(record.isDirectory);
  } while (qz::FileAccessFindNext(search, &record) == 0);
  EXPECT_EQ(qz::FileAccessFindClose(search), 0);
  return names;
}

TEST_F(ArchiveFileTest, FindListsArchiveDirectories) {
  WriteArchive("f.vtr",
               FolderNode("", {FolderNode("sub", {FileNode("a.png", "1"), FileNode("abc", "22"), FileNode("ABBC", "3"),
                                                  FileNode("x.b.png", "4"), FolderNode("dir.png", {})}),
                               FileNode("top", "t")}));
  std::vector<int> directories;
  // "*.PNG" matches regardless of case, and the folder dir.png is listed alongside the files. "."
  // and ".." come first and count as directories.
  EXPECT_EQ(List(scratch_.Library("f\\sub\\*.PNG"), &directories),
            (std::vector<std::string>{".", "..", "a.png", "dir.png", "x.b.png"}));
  EXPECT_EQ(directories, (std::vector<int>{1, 1, 0, 1, 0}));
  // "?" takes exactly one character, so abc matches and ABBC does not.
  EXPECT_EQ(List(scratch_.Library("f\\sub\\A?C")), (std::vector<std::string>{".", "..", "abc"}));
  // At the archive root only "." is listed, with no "..".
  EXPECT_EQ(List(scratch_.Library("f\\*")), (std::vector<std::string>{".", "sub", "top"}));
  qz::FindRecord record;
  // Searching for a file name itself gives "." first and then the file, whose size is 1 byte
  // ("t").
  const qz::FindHandle search = qz::FileAccessFindFirst(scratch_.Library("f\\top").c_str(), &record);
  ASSERT_NE(search, -1);
  EXPECT_STREQ(record.name, ".");
  ASSERT_EQ(qz::FileAccessFindNext(search, &record), 0);
  EXPECT_STREQ(record.name, "top");
  EXPECT_EQ(record.sizeLow, 1u);
  EXPECT_EQ(record.isDirectory, 0);
  qz::FileAccessFindClose(search);
  // A directory missing from the archive makes the first call fail with -1.
  EXPECT_EQ(qz::FileAccessFindFirst(scratch_.Library("f\\nothere\\*").c_str(), &record), -1);
  // Outside archives the disk is searched.
  scratch_.Write("plain/one.txt", "1");
  EXPECT_EQ(List(scratch_.Library("plain\\*.txt")), (std::vector<std::string>{"one.txt"}));
}

// Found by the fuzz target: a packed member whose entry claims 3.6 GB from a
// few coded bytes; the open refused it only after allocating that much.
constexpr char kClaimsHugeMember[] =
    "\xaa\x9c\x39\x0b\x5a\x07\xcd\x50\x6e\xc4\x56\x32\x0b\xc6\x3b\x0b\xf2\x07\xcd\x50\x0e\xc4\x56\x32"
    "\xed\xc6\x3b\x0b\xc2\x07\xcd\x50\x76\xa5\x34\x51\xfb\xb7\x39\x01\xff\x8b\xcf\x31\xb0\x8c\x67\x3c"
    "\xbb\x9d\x41\x94\x23\x2d\xdb\xe2\xd3\x70\xf0\x59\xeb\xae\xd1\x05\x86\x70\x50\x95\x89\x35\xe8\x7f"
    "\x97\x6c\x7d\x2f\x42\x08\xe4\xa2\xbd\xb3\x93\x57\x28\xde\x0f\x5b\x80\xe9\xbf\xc3\x19\x51\x9d\x12"
    "\x8f\x3a\x97\x8c\x76\x64\xd7\x74\xd8\xfc\xa4\xfe\xbd\x5e\x7c\x3f\xd5\x0f\x63\xe7\xf9\x47\x94\xed"
    "\x75\xfb\x1f\xd0\x43\x7a\x83\x6e\x5c\xef\x23\x01\xa9\xc6\x41\xed\xa4\x86\xe7\x50\xcc\x25\x24\x20"
    "\x7c\x60\x2d\x62\xef\xf9\xbc\x3a\xc3\xee\x89\xe3\x9f\x2a\x01\xb8\xcb\x23\x48\x61\x8c\xc1\xf6\xda"
    "\xe3\x29\xb8\xe1\xc8\x72\x31\xe3\x48\xe1\x56\x09\xfb\xdc\x3e\xb4\x09\xdf\xbe\x69\xb5\xec\x2b\x40"
    "\x62\x3e\xfd\xc0\xe6\xf3\x09\x6b\xa4\x4c\x8b\x0c\xc5\xd8\xb8\x16\x50\xe2\x75\x64\x58\x24\x4b\xb8"
    "\xee\xd8\x09\x07\xc9\xc4\x2d\xe9\x64\xe4\xd7\x0c\x36\x73\x87\x1f\x2e\x8c\x66\x87\xc8\x0f\x95\x7f"
    "\xfa\xc6\xfd\x0b\x93\x45\x8e\x50\x37\x86\x15\x32\xf9\xc6\x45\x0a\x9c\x48\x84\x03\xc4\xa9\x52\x95"
    "\x33\x56\x32\x78\xb7\x07\xcd\x50\x76\xc4\x56\x32\xdb\xc6\x3b\x0b\x93\x96\x29\x14\x7a\x42\x8b\x33"
    "\xba\x57\xdf\x4f\xde\x81\x10\x51\x37\x55\xb2\x76\xf7\x40\xe6\x0a\xd2\x07\xcd\x50\x60\xc4\x32\xeb"
    "\x56\xc6\x3b\x0b\xde\x07\xcd\x50\x56\xc4\x56\x32\xba\x57\xdf\x4f\xde\x81\x10\x51\x37\x55\xb2\x76"
    "\xf7\x40\xe6\x0a\x93\x96\x29\x14\x7a\x42\x8b\x33\xeb\xc6\x3b\x0b\x1a\x07\xcd\x50\x89\x3b\xff\xff"
    "\x04\x42\x3b\x0b\x2d\xf8\x32\xaf\x74\xc4\x56\x32\xfb\xc6\x3b\x0b";

TEST_F(ArchiveFileTest, FuzzFoundArchivesAreRefusedCheaply) {
  // The minus one drops the string literal's terminating zero.
  scratch_.Write("fuzz.vtr", std::string(kClaimsHugeMember, sizeof kClaimsHugeMember - 1));
  ScratchLog log;
  std::vector<std::string> names = List(scratch_.Library("fuzz\\*"));
  ASSERT_FALSE(names.empty());
  int refused = 0;
  for (const std::string& name : names) {
    if (name == ".") continue;
    const qz::FileHandle file = qz::FileAccessOpen(scratch_.Library("fuzz\\" + name).c_str(), 0, 1, 0);
    // Refused members are counted; the others are read to their end and closed.
    if (file == 0) {
      ++refused;
      continue;
    }
    char chunk[256];
    while (qz::FileAccessRead(chunk, 1, sizeof chunk, file) != 0) {
    }
    qz::FileAccessClose(file);
  }
  // At least one member must be refused, and the bad-table text must be logged.
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(log.Contains(qz::text::kArchiveBadTable));
}

TEST(ArchiveNameMatchTest, WildcardsBacktrackAndKeepPairs) {
  // The star has to backtrack here: stopping at the first dot of A.B.PNG fails, and the match is
  // tried again further on.
  EXPECT_TRUE(qz::CompareArchiveName("*.PNG", "A.B.PNG", 1));
  EXPECT_TRUE(qz::CompareArchiveName("*A*B", "XAYAB", 1));
  // A run of stars matches the empty name.
  EXPECT_TRUE(qz::CompareArchiveName("**", "", 1));
  EXPECT_TRUE(qz::CompareArchiveName("A?C", "ABC", 1));
  EXPECT_FALSE(qz::CompareArchiveName("A?C", "AC", 1));
  EXPECT_FALSE(qz::CompareArchiveName("*.PNG", "A.PNGX", 1));
  EXPECT_FALSE(qz::CompareArchiveName("ABC", "AB", 1));
  // A pair never matches half of another pair, nor a star stops inside one.
  EXPECT_FALSE(qz::CompareArchiveName("\x82\xA0", "\x82\xA1", 1));
  EXPECT_TRUE(qz::CompareArchiveName("*\x82\xA0", "\x82\xA1\x82\xA0", 1));
  // 0x82 leads a pair, so the name's "A" is that pair's trail byte and the star cannot end just
  // before it.
  EXPECT_FALSE(qz::CompareArchiveName("*A", "\x82" "A", 1));
}

}  // namespace
