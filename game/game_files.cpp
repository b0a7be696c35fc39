#include "game/game_files.h"

#include "core/file_access.h"

int CanOpenFile(GameString path) {
  const qz::FileHandle file = qz::OpenFileForRead(path.c_str(), 0);
  if (file == 0) return 0;
  qz::FileAccessClose(file);
  return 1;
}

const char* DescribeWriteFailure(qz::FileReplaceError error) {
  switch (error) {
    case qz::FileReplaceError::kDiskFull: return "the disk is full";
    case qz::FileReplaceError::kAccessDenied: return "access is denied";
    case qz::FileReplaceError::kNoFolder: return "the save folder is missing";
    default: return "the disk refused the write";
  }
}
