/*
 * Checks whether game files can be opened or are listed through the library's file layer, and
 * turns file-replace errors into words for the player. FileIsThere combines the open probe of
 * CanOpenFile with the listing of FindListedEntry. A file that is listed but refuses to open
 * therefore counts as present.
 */
#include "game/game_files.h"

#include <cstring>

#include "core/file_access.h"

int CanOpenFile(GameString path) {
  const qz::FileHandle file = qz::OpenFileForRead(path.c_str(), 0);
  if (file == 0) return 0;
  qz::FileAccessClose(file);
  return 1;
}

bool FindListedEntry(const GameString& path, qz::FindRecord* record) {
  const qz::FindHandle search = qz::FileAccessFindFirst(path.c_str(), record);
  if (search == -1) return false;
  // A search inside an archive lists its directory's "." and ".." first.
  bool listed = true;
  // Skips the dot entries, so a listing that holds only those counts as not listed.
  while (listed && (std::strcmp(record->name, ".") == 0 || std::strcmp(record->name, "..") == 0)) {
    listed = qz::FileAccessFindNext(search, record) == 0;
  }
  qz::FileAccessFindClose(search);
  return listed;
}

bool FileIsThere(const GameString& path) {
  qz::FindRecord record{};
  // The open probe runs first; the listing is searched only when the file does not open.
  return CanOpenFile(path) != 0 || FindListedEntry(path, &record);
}

const char* DescribeWriteFailure(qz::FileReplaceError error) {
  switch (error) {
    case qz::FileReplaceError::kDiskFull: return "the disk is full";
    case qz::FileReplaceError::kAccessDenied: return "access is denied";
    case qz::FileReplaceError::kNoFolder: return "the save folder is missing";
    default: return "the disk refused the write";
  }
}
