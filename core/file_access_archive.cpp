// The archive-aware file set: the archive and open-file tables, resolving a
// path to an archive standing in for one of its leading directories, and
// reading members. A packed member is read, checked and unpacked whole by the
// open, whichever way it is opened: a handle once given cannot be taken back,
// so an asynchronous open judges a member as the plain one does, and only
// the reads of stored members run in the background. Searches are in
// file_access_archive_find.cpp.
#include "core/file_access_archive.h"

#include <algorithm>
#include <cstring>

#include "core/archive_codec.h"
#include "core/log.h"
#include "core/log_text.h"
#include "core/memory.h"
#include "core/multibyte.h"
#include "core/path.h"
#include "core/string_util.h"
#include "platform/clock.h"

namespace qz {

// Positional table of the archive-aware entries, in the order of FileAccessTable's members.
const FileAccessTable kArchiveFileAccessTable = {
    ArchiveOpen,      ArchiveClose,         ArchiveTell,          ArchiveSeek,
    ArchiveRead,      ArchiveEof,           ArchiveCheckIdle,     ArchiveSetCurrentDir,
    ArchiveGetCurrentDir, ArchiveFindFirst, ArchiveFindNext,      ArchiveFindClose,
};

namespace {

// One open archive shared by every member opened from it. The count rises on each resolution and
// falls on each close, and a slot at 0 stays open until ReleaseArchiveSlot closes it.
struct ArchiveSlot {
  std::int32_t referenceCount;
  ArchiveReader reader;
  char* name;  // tracked copy
};

// A nonzero pending value marks a background read whose bytes are not yet descrambled.
enum PendingRead : std::int32_t { kNoPendingRead = 0, kPendingPart = 2 };

// Read state of one member. position indexes unpacked bytes in 0..dataSize; unpacked is set only
// for packed members; the pending fields describe the single background read that
// CompleteArchiveMemberRead must finish before the next read, seek, tell or close.
struct MemberCursor {
  ArchiveReader* reader;
  ArchiveFileEntry entry;
  std::uint64_t dataFileOffset;  // where the member's bytes start in the archive
  std::uint8_t* unpacked;        // packed members, whole
  std::uint32_t position;
  std::int32_t endOfFile;
  std::int32_t asynchronous;
  std::int32_t pending;
  std::uint64_t pendingOffset;
  void* pendingDestination;
  std::uint32_t pendingSize;
};

// Either a plain disk handle (isMember 0, archiveSlot -1) or a member cursor holding a reference
// on archiveSlot.
struct OpenFileRecord {
  std::int32_t isMember;
  FileHandle plain;
  std::int32_t archiveSlot;
  MemberCursor cursor;
};

// g_liveArchives must equal the number of non-null slots, since FindArchiveSlot stops once it has
// seen that many.
ArchiveSlot* g_archives[kArchiveSlotCount];
int g_liveArchives = 0;
// A handle is an index here ORed with kArchiveHandleTag; g_openFiles counts the non-null records.
OpenFileRecord* g_files[kArchiveOpenFileCount];
int g_openFiles = 0;

// Capitalised folder prefix of the last archive found by the scan and its slot, tried first by
// ResolveArchivePath; cleared when the extension changes, since names built from it would differ.
std::string g_cachedPrefix;
int g_cachedSlot = -1;

// Empty means the default extension "QZA".
char g_extension[kArchiveExtensionMax + 1];
int g_plainFirst = 0;
int g_useKeyString = 0;
char g_keyString[256];

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Yields until the handle reports idle; there is no timeout.
void WaitFileIdle(FileHandle file) {
  while (Win32FileIdleCheck(file) == 0) plat::Sleep(0);
}

// Rejects a handle without the tag, with an index out of range, or naming a closed record, and
// logs it; for example index 3 is valid only as 3 | kArchiveHandleTag while g_files[3] is set.
OpenFileRecord* LookUp(FileHandle file) {
  const FileHandle slot = file & ~kArchiveHandleTag;
  if ((file & kArchiveHandleTag) != kArchiveHandleTag || slot < 0 || slot >= kArchiveOpenFileCount ||
      g_files[slot] == nullptr) {
    AppendLogText(text::kFileBadHandle);
    return nullptr;
  }
  return g_files[slot];
}

// Expects a non-null slot; it frees the reader, the name copy and the record, and keeps the live
// count in step.
void CloseSlot(int slot) {
  CloseArchive(&g_archives[slot]->reader);
  QZ_FREE(g_archives[slot]->name);
  QZ_FREE(g_archives[slot]);
  g_archives[slot] = nullptr;
  --g_liveArchives;
}

// Every file open asks this of each folder on its path, so the scan stops once
// it has passed every live archive.
int FindArchiveSlot(const char* name) {
  // seen counts the live slots passed, so empty slots after the last live one are never visited.
  for (int i = 0, seen = 0; i < kArchiveSlotCount && seen < g_liveArchives; ++i) {
    if (g_archives[i] == nullptr) continue;
    ++seen;
    if (std::strcmp(g_archives[i]->name, name) == 0) return i;
  }
  return -1;
}

int FirstFreeArchiveSlot() {
  for (int i = 0; i < kArchiveSlotCount; ++i) {
    if (g_archives[i] == nullptr) return i;
  }
  return -1;
}

// True when a file of that name can be opened; silent, unlike the threaded
// open the reader uses.
bool FileExists(const char* name) {
  const plat::Handle probe = plat::CreateFileA(name, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                               plat::FILE_ATTRIBUTE_NORMAL);
  if (probe == plat::INVALID_HANDLE_VALUE) return false;
  plat::CloseHandle(probe);
  return true;
}

// Where the root of a full path ends: after "X:\", "\\" or "\".
std::size_t RootLength(const std::string& full) {
  // "C:" alone gives 2 and "C:\GAME" gives 3.
  if (full.size() >= 2 && full[1] == ':') return full.size() >= 3 && IsSeparator(full[2]) ? 3 : 2;
  // A UNC path such as "\\HOST\SHARE" gives 2, so its first folder is taken as "\\HOST".
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) return 2;
  return !full.empty() && IsSeparator(full[0]) ? 1 : 0;
}

std::size_t NextSeparator(const std::string& full, std::size_t from) {
  for (std::size_t i = from; i < full.size(); ++i) {
    // The trail byte of a double-byte character is skipped so that one equal to '\\' is not taken
    // for a separator; a lead byte in the last position is treated as an ordinary byte.
    if (IsCurrentLeadByte(static_cast<unsigned char>(full[i])) && i + 1 < full.size()) {
      ++i;
    } else if (IsSeparator(full[i])) {
      return i;
    }
  }
  return std::string::npos;
}

std::string ArchiveNameOf(const std::string& prefix) {
  // For example the prefix "C:\GAME\DATA" gives "C:\GAME\DATA.QZA".
  return prefix + "." + (g_extension[0] != '\0' ? g_extension : "QZA");
}

// Seeks only when the file position differs and records where the read went; the raw bytes are
// later descrambled by CompleteArchiveMemberRead using the recorded archive offset.
void StartPartRead(MemberCursor* cursor, void* destination, std::uint64_t offset, std::uint32_t size) {
  const FileHandle file = cursor->reader->file;
  if (Win32FileTell(file) != static_cast<std::int64_t>(offset)) Win32FileSeek(file, static_cast<std::int64_t>(offset), 0);
  Win32FileRead(destination, 1, size, file);
  cursor->pendingOffset = offset;
  cursor->pendingDestination = destination;
  cursor->pendingSize = size;
}

// True when the packed bytes yield exactly the entry's size (an unpacked
// size or a decode that disagrees with the entry is logged).
bool MatchesEntry(const MemberCursor* cursor, std::int64_t got) {
  // A -1 was already logged by the codec, so only a nonnegative size that disagrees with the entry
  // is logged here.
  if (got == cursor->entry.dataSize) return true;
  if (got >= 0) AppendLogText(text::kArchiveBadPacked);
  return false;
}

// The member's packed bytes checked first, so the buffer of its claimed size
// is allocated only when they can fill it.
bool UnpackMember(MemberCursor* cursor, const std::uint8_t* packed) {
  const std::uint32_t packedSize = cursor->entry.packedSize;
  if (!MatchesEntry(cursor, CheckArchiveData(packed, packedSize))) return false;
  // The extra byte keeps the request nonzero for a member of size 0.
  cursor->unpacked = static_cast<std::uint8_t*>(QZ_ALLOC(std::size_t{cursor->entry.dataSize} + 1));
  if (cursor->unpacked == nullptr) {
    AppendLogText(text::kArchiveAllocFailed);
    return false;
  }
  // The capacity is exactly dataSize, so a stream that would write more is refused by the decoder.
  return MatchesEntry(cursor, DecodeArchiveData(packed, packedSize, cursor->unpacked, cursor->entry.dataSize));
}

// Waits for an asynchronous read of the member and finishes it.
void CompleteArchiveMemberRead(MemberCursor* cursor) {
  // With nothing pending it returns at once, which lets every operation call it first
  // unconditionally.
  if (cursor->pending == kNoPendingRead) return;
  WaitFileIdle(cursor->reader->file);
  // Descrambles in place in the caller's buffer, using the archive offset the bytes came from.
  ScrambleArchiveData(cursor->pendingSize, cursor->pendingDestination, cursor->pendingOffset, cursor->reader->key);
  cursor->pending = kNoPendingRead;
}

void ReleaseCursor(MemberCursor* cursor) {
  CompleteArchiveMemberRead(cursor);
  QZ_FREE(cursor->unpacked);
}

// 0, or -1 when the member is missing (silent) or unreadable (logged).
int OpenArchiveMember(MemberCursor* cursor, ArchiveReader* reader, const char* memberPath, int asynchronous) {
  // The archive's table must be ready before FindArchiveFile searches it.
  WaitArchiveReady(reader);
  // Zeroing leaves unpacked null, position 0 and nothing pending, so a failed open can be released
  // like a successful one.
  std::memset(cursor, 0, sizeof *cursor);
  if (FindArchiveFile(reader, memberPath, &cursor->entry) != 0) return -1;
  cursor->reader = reader;
  cursor->asynchronous = asynchronous != 0;
  const ArchiveFileEntry& entry = cursor->entry;
  // Archives below version 2 have no packed members; kEntryStored marks a stored entry in later
  // ones.
  const bool packed = reader->header.version >= 2 && entry.packedSize != kEntryStored;
  // Summed in 64 bits so a large dataStart plus a large dataOffset cannot wrap past the image size
  // check.
  cursor->dataFileOffset = std::uint64_t{reader->header.dataStart} + entry.dataOffset;
  const std::uint64_t stored = packed ? entry.packedSize : entry.dataSize;
  // A packed member is checked against the image size and the largest expansion its packed size
  // allows before anything is allocated.
  if (cursor->dataFileOffset + stored > reader->imageSize ||
      (packed && !PackedSizesPossible(entry.dataSize, entry.packedSize))) {
    AppendLogText(text::kArchiveBadTable);
    return -1;
  }
  // Stored members are read on demand by ReadArchiveMemberData.
  if (!packed) return 0;

  bool ok;
  if (reader->inMemory) {
    ok = UnpackMember(cursor, reader->image + cursor->dataFileOffset);
  } else {
    // Its size is backed by the archive file, checked above.
    auto* packedRead = static_cast<std::uint8_t*>(QZ_ALLOC(entry.packedSize));
    if (packedRead == nullptr) {
      AppendLogText(text::kArchiveAllocFailed);
      ok = false;
    } else if (ReadArchiveScrambled(reader->file, packedRead, entry.packedSize,
                                    static_cast<std::int64_t>(cursor->dataFileOffset), reader->key) != 0) {
      AppendLogText(text::kArchiveReadFailed);
      ok = false;
    } else {
      ok = UnpackMember(cursor, packedRead);
    }
    QZ_FREE(packedRead);
  }
  // A buffer allocated before a failed decode is freed and nulled so that later release does not
  // free it again.
  if (!ok) {
    QZ_FREE(cursor->unpacked);
    cursor->unpacked = nullptr;
    return -1;
  }
  return 0;
}

std::size_t ReadArchiveMemberData(MemberCursor* cursor, void* buffer, std::size_t bytes) {
  CompleteArchiveMemberRead(cursor);
  // The end flag persists until a seek clears it.
  if (cursor->endOfFile) return 0;
  const std::uint32_t size = cursor->entry.dataSize;
  // The end is flagged only once a read finds no bytes left, not when the last byte is read.
  if (cursor->position >= size) {
    cursor->endOfFile = 1;
    return 0;
  }
  // For example size 100, position 90 and 50 requested gives 10.
  const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, size - cursor->position));
  const ArchiveReader* reader = cursor->reader;
  const std::uint64_t offset = cursor->dataFileOffset + cursor->position;
  // Bytes come from the unpacked buffer, else the in-memory image, else a background read, else a
  // blocking read, in that order.
  if (cursor->unpacked != nullptr) {
    std::memcpy(buffer, cursor->unpacked + cursor->position, take);
  } else if (reader->inMemory) {
    std::memcpy(buffer, reader->image + offset, take);
  } else if (cursor->asynchronous) {
    // The count is returned and the position advanced at once, though the bytes are usable only
    // after the read completes.
    StartPartRead(cursor, buffer, offset, take);
    cursor->pending = kPendingPart;
  } else if (ReadArchiveScrambled(reader->file, buffer, take, static_cast<std::int64_t>(offset), reader->key) != 0) {
    AppendLogText(text::kArchiveReadFailed);
    return 0;
  }
  cursor->position += take;
  cursor->endOfFile = 0;
  return take;
}

// g_openFiles is not touched, since it rises only after a successful open; 0 is the failed handle.
FileHandle FreeRecordAndFail(int slot) {
  QZ_FREE(g_files[slot]);
  g_files[slot] = nullptr;
  return 0;
}

// Opens the path as a member when it lies in an archive: 1 opened, 0 not in
// an archive, -1 in an archive but missing or unreadable.
int TryArchiveMember(OpenFileRecord* record, const char* path, int asynchronous) {
  int slot;
  std::string archiveName, memberPath;
  // A successful resolution took a reference on the slot, which is dropped here when the member
  // cannot be opened.
  if (ResolveArchivePath(path, &slot, &archiveName, &memberPath) != 0) return 0;
  if (OpenArchiveMember(&record->cursor, &g_archives[slot]->reader, memberPath.c_str(), asynchronous) != 0) {
    DropArchiveReference(slot);
    return -1;
  }
  record->isMember = 1;
  record->archiveSlot = slot;
  return 1;
}

}  // namespace

// An index out of range or an empty slot gives null.
ArchiveReader* GetArchiveSlotReader(int slot) {
  return slot >= 0 && slot < kArchiveSlotCount && g_archives[slot] != nullptr ? &g_archives[slot]->reader : nullptr;
}

void DropArchiveReference(int slot) {
  // The count never goes below 0; a slot at 0 is only closed by ReleaseArchiveSlot.
  if (slot >= 0 && slot < kArchiveSlotCount && g_archives[slot] != nullptr && g_archives[slot]->referenceCount > 0) {
    --g_archives[slot]->referenceCount;
  }
}

namespace {

// OpenArchiveByName with the name the table keeps apart from the spelling
// the disk is asked for.
int OpenArchiveSlot(int cachedSlot, const char* name, const char* diskName, int loadWhole, int asynchronous) {
  // The cached slot is checked by name, since it may have been released and reused for another
  // archive.
  if (cachedSlot >= 0 && cachedSlot < kArchiveSlotCount && g_archives[cachedSlot] != nullptr &&
      std::strcmp(g_archives[cachedSlot]->name, name) == 0) {
    ++g_archives[cachedSlot]->referenceCount;
    return cachedSlot;
  }
  const int live = FindArchiveSlot(name);
  if (live >= 0) {
    ++g_archives[live]->referenceCount;
    return live;
  }
  int slot = FirstFreeArchiveSlot();
  if (slot < 0) {
    // With every slot taken, all unreferenced archives are closed before one more try.
    ReleaseArchiveSlot();
    slot = FirstFreeArchiveSlot();
    if (slot < 0) {
      AppendLogText(text::kArchiveTableFull);
      return -1;
    }
  }
  // A missing archive gives -1 silently; this is the common case, as every folder on a path is
  // probed.
  if (!FileExists(diskName)) return -1;
  auto* record = static_cast<ArchiveSlot*>(QZ_ALLOC_ZEROED(sizeof(ArchiveSlot)));
  const std::size_t nameBytes = std::strlen(name) + 1;
  char* copy = static_cast<char*>(QZ_ALLOC(nameBytes));
  if (record == nullptr || copy == nullptr) {
    AppendLogText(text::kArchiveAllocFailed);
    QZ_FREE(record);
    QZ_FREE(copy);
    return -1;
  }
  std::memcpy(copy, name, nameBytes);
  // The key string is passed only while its use is enabled; otherwise the key is null.
  const char* key = g_useKeyString ? g_keyString : nullptr;
  const int opened = loadWhole ? OpenArchiveFileToMemory(&record->reader, diskName, key, asynchronous)
                               : OpenArchiveFileStreamed(&record->reader, diskName, key);
  if (opened != 0) {
    QZ_FREE(record);
    QZ_FREE(copy);
    return -1;
  }
  // Name and count are set only after the archive opened, so a failure leaves the slot empty and
  // the live count unchanged.
  record->name = copy;
  record->referenceCount = 1;
  g_archives[slot] = record;
  ++g_liveArchives;
  return slot;
}

}  // namespace

int OpenArchiveByName(int cachedSlot, const char* name, int loadWhole, int asynchronous) {
  return OpenArchiveSlot(cachedSlot, name, name, loadWhole, asynchronous);
}

int ResolveArchivePath(const char* path, int* slot, std::string* archiveName, std::string* memberPath) {
  if (path == nullptr) return -1;
  // Extra room for MakeFullPath to prepend the current directory to a relative path.
  std::string full(std::strlen(path) + 4096, '\0');
  if (MakeFullPath(path, full.data(), full.size()) != 0) return -1;
  // Shrinks to the length MakeFullPath actually wrote.
  full.resize(std::strlen(full.c_str()));
  // The table matches archive names in capitals; the disk is asked in the
  // caller's spelling, so that every folder on the way that exists as spelled
  // is found without a search of its parent's listing (capitals would match
  // no folder of a case-sensitive disk exactly).
  const std::string spelled = full;
  UpperCaseMultiByte(full.data());

  const std::size_t cached = g_cachedPrefix.size();
  // A cache hit needs the prefix followed by a separator and at least one more character: with the
  // prefix "C:\GAME", "C:\GAME\A.BMP" matches, while "C:\GAMES\A" and "C:\GAME\" do not.
  if (cached > 0 && full.size() > cached + 1 && full.compare(0, cached, g_cachedPrefix) == 0 &&
      IsSeparator(full[cached])) {
    const std::string name = ArchiveNameOf(g_cachedPrefix);
    const int found =
        OpenArchiveSlot(g_cachedSlot, name.c_str(), ArchiveNameOf(spelled.substr(0, cached)).c_str(), 0, 0);
    if (found >= 0) {
      *slot = found;
      *archiveName = name;
      *memberPath = full.substr(cached + 1);
      return 0;
    }
  }
  // Shortest prefix first: for "C:\GAME\DATA\A.BMP" it tries "C:\GAME.QZA", then
  // "C:\GAME\DATA.QZA"; the first one that opens wins.
  for (std::size_t from = RootLength(full);;) {
    const std::size_t separator = NextSeparator(full, from);
    // The scan ends at the last component, which has no separator after it, or at an empty
    // component such as the one between "\\" in the middle of a path.
    if (separator == std::string::npos || separator == from) return -1;
    const std::string prefix = full.substr(0, separator);
    // Every candidate is asked of the disk each time (the file stand-in keeps
    // its directory listings fresh), so an archive made during a run is found.
    const std::string name = ArchiveNameOf(prefix);
    const int found = OpenArchiveSlot(-1, name.c_str(), ArchiveNameOf(spelled.substr(0, separator)).c_str(), 0, 0);
    if (found >= 0) {
      g_cachedPrefix = prefix;
      g_cachedSlot = found;
      *slot = found;
      *archiveName = name;
      *memberPath = full.substr(separator + 1);
      return 0;
    }
    from = separator + 1;
  }
}

// Handles of this table are tagged indices into g_files, so they never collide with 0, the failure
// value.
FileHandle ArchiveOpen(const char* path, int useCache, int reserved, int asynchronous) {
  if (path == nullptr || path[0] == '\0') {
    AppendLogText(text::kFileBadArgument);
    return 0;
  }
  if (g_openFiles >= kArchiveOpenFileCount) {
    AppendLogText(text::kArchiveFileTableFull);
    return 0;
  }
  int slot = 0;
  while (g_files[slot] != nullptr) ++slot;
  auto* record = static_cast<OpenFileRecord*>(QZ_ALLOC_ZEROED(sizeof(OpenFileRecord)));
  if (record == nullptr) {
    AppendLogText(text::kArchiveFileRecordAllocFailed);
    return 0;
  }
  g_files[slot] = record;
  record->archiveSlot = -1;
  // Plain-first tries the disk and falls back to an archive member; otherwise the archive comes
  // first, and a path inside an archive whose member is missing or unreadable fails without trying
  // the disk.
  if (g_plainFirst) {
    record->plain = Win32FileOpen(path, useCache, reserved, asynchronous);
    if (record->plain == 0 && TryArchiveMember(record, path, asynchronous) != 1) return FreeRecordAndFail(slot);
  } else {
    const int member = TryArchiveMember(record, path, asynchronous);
    if (member < 0) return FreeRecordAndFail(slot);
    if (member == 0) {
      record->plain = Win32FileOpen(path, useCache, reserved, asynchronous);
      if (record->plain == 0) return FreeRecordAndFail(slot);
    }
  }
  ++g_openFiles;
  return slot | kArchiveHandleTag;
}

int ArchiveClose(FileHandle file) {
  OpenFileRecord* record = LookUp(file);
  if (record == nullptr) return -1;
  int result = 0;
  // Only the reference is dropped; the archive stays open for reuse until ReleaseArchiveSlot.
  if (record->isMember) {
    DropArchiveReference(record->archiveSlot);
    // A background read into the caller's buffer is finished before the cursor is freed.
    ReleaseCursor(&record->cursor);
  } else {
    result = Win32FileClose(record->plain);
  }
  QZ_FREE(record);
  g_files[file & ~kArchiveHandleTag] = nullptr;
  --g_openFiles;
  return result;
}

std::int64_t ArchiveTell(FileHandle file) {
  OpenFileRecord* record = LookUp(file);
  if (record == nullptr) return -1;
  if (!record->isMember) return Win32FileTell(record->plain);
  // A pending read is completed first, as it was counted in the position.
  CompleteArchiveMemberRead(&record->cursor);
  return record->cursor.position;
}

int ArchiveSeek(FileHandle file, std::int64_t offset, int origin) {
  OpenFileRecord* record = LookUp(file);
  if (record == nullptr) return -1;
  if (!record->isMember) return Win32FileSeek(record->plain, offset, origin);
  MemberCursor* cursor = &record->cursor;
  CompleteArchiveMemberRead(cursor);
  std::int64_t base;
  // An unknown origin is logged and AppendLogText's result is returned.
  if (!SeekOriginBase(origin, cursor->position, cursor->entry.dataSize, &base)) {
    return AppendLogText(text::kFileBadArgument);
  }
  // Clamped without overflow: an offset beyond either end lands on it.
  const std::int64_t size = cursor->entry.dataSize;
  // Comparing the offset with the bounds before adding means no sum can overflow: with size 100
  // and base 50, offset INT64_MAX lands on 100 and INT64_MIN on 0, while offset -80 gives -30,
  // clamped to 0 below.
  const std::int64_t target = offset < -size - base ? 0 : offset > size - base ? size : base + offset;
  cursor->position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, size));
  cursor->endOfFile = 0;
  return 0;
}

std::size_t ArchiveRead(void* buffer, std::size_t elementSize, std::size_t count, FileHandle file) {
  OpenFileRecord* record = LookUp(file);
  if (record == nullptr) return 0;
  if (!record->isMember) return Win32FileRead(buffer, elementSize, count, record->plain);
  // A zero-sized request returns 0 without touching the cursor or its end flag.
  if (elementSize == 0 || count == 0) return 0;
  if (buffer == nullptr) {
    AppendLogText(text::kFileBadArgument);
    return 0;
  }
  // Refuses a byte count elementSize * count that would overflow size_t.
  if (count > SIZE_MAX / elementSize) {
    AppendLogText(text::kFileReadTooLarge);
    return 0;
  }
  // Only whole elements are reported: with 4-byte elements and 10 bytes left it returns 2, while
  // the position advances by all 10 bytes.
  return ReadArchiveMemberData(&record->cursor, buffer, elementSize * count) / elementSize;
}

int ArchiveEof(FileHandle file) {
  OpenFileRecord* record = LookUp(file);
  if (record == nullptr) return -1;
  if (!record->isMember) return Win32FileEof(record->plain);
  return record->cursor.endOfFile ? -1 : 0;
}

int ArchiveCheckIdle(FileHandle file) {
  OpenFileRecord* record = LookUp(file);
  if (record == nullptr) return -1;
  if (!record->isMember) return Win32FileIdleCheck(record->plain);
  MemberCursor* cursor = &record->cursor;
  // Nothing pending counts as idle; a read that is still running gives 0, and a finished one is
  // descrambled before reporting 1.
  if (cursor->pending == kNoPendingRead) return 1;
  if (Win32FileIdleCheck(cursor->reader->file) == 0) return 0;
  CompleteArchiveMemberRead(cursor);
  return 1;
}

int ArchiveSetCurrentDir(const char* path) { return Win32SetCurrentDir(path); }
int ArchiveGetCurrentDir(char* buffer, std::size_t bufferSize) { return Win32GetCurrentDir(buffer, bufferSize); }

int StoreArchiveExtension(const char* extension) {
  const std::size_t length = extension != nullptr ? std::strlen(extension) : 0;
  // An empty, null or too long extension reverts to the default.
  if (length == 0 || length > kArchiveExtensionMax) {
    g_extension[0] = '\0';
  } else {
    std::memcpy(g_extension, extension, length + 1);
  }
  g_cachedPrefix.clear();
  g_cachedSlot = -1;
  return 0;
}

int SetArchiveFileExtension(const char* extension) { return StoreArchiveExtension(extension); }

int SetArchivePlainFirst(int plainFirst) {
  g_plainFirst = plainFirst != 0;
  return 0;
}

int SetArchiveUseKeyString(int use) {
  g_useKeyString = use != 0;
  return 0;
}

int SetArchiveKeyString(const char* keyString) {
  // At most 255 bytes are kept; a null key string stores an empty one.
  CopyStringBytesMax(g_keyString, keyString != nullptr ? keyString : "", sizeof g_keyString - 1);
  return 0;
}

// Closes every archive with no references, not just one slot.
int ReleaseArchiveSlot() {
  for (int i = 0; i < kArchiveSlotCount; ++i) {
    if (g_archives[i] != nullptr && g_archives[i]->referenceCount < 1) CloseSlot(i);
  }
  return 0;
}

int ReleaseUnusedArchives() { return ReleaseArchiveSlot(); }
int SweepUnusedArchives() { return ReleaseArchiveSlot(); }

// Reports where a member's stored bytes lie in the archive file without opening a cursor, under
// the same bounds check as OpenArchiveMember but without its expansion check.
int GetArchiveFileLocation(ArchiveReader* reader, const char* path, std::uint32_t* offset, std::uint32_t* size) {
  if (reader == nullptr || path == nullptr || offset == nullptr || size == nullptr) return -1;
  ArchiveFileEntry entry;
  if (FindArchiveFile(reader, path, &entry) != 0) return -1;
  const bool packed = reader->header.version >= 2 && entry.packedSize != kEntryStored;
  const std::uint64_t start = std::uint64_t{reader->header.dataStart} + entry.dataOffset;
  const std::uint32_t stored = packed ? entry.packedSize : entry.dataSize;
  if (start + stored > reader->imageSize) return AppendLogText(text::kArchiveBadTable);
  *offset = static_cast<std::uint32_t>(start);
  *size = stored;
  return 0;
}

// Frees the reader itself, so it is meant for a reader allocated on its own, not one inside a
// slot.
int CloseArchiveObject(ArchiveReader* reader) {
  if (reader == nullptr) return -1;
  CloseArchive(reader);
  QZ_FREE(reader);
  return 0;
}

// -1 when no open archive has that name; names are matched exactly as the table stores them.
int GetArchiveReferenceCount(const char* name) {
  const int slot = FindArchiveSlot(name);
  return slot < 0 ? -1 : g_archives[slot]->referenceCount;
}

int GetLiveArchiveCount() { return g_liveArchives; }

}  // namespace qz
