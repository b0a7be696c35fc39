// Probes of the game's files through the library's file layer, which sees
// the archives that stand for folders as well as the folders themselves, and
// the words that tell the player why a file could not be written.
#pragma once

#include "core/file_access.h"
#include "core/file_replace.h"
#include "game/game_string.h"

// 1 when the library's file layer opens path (closed again at once), else 0.
int CanOpenFile(GameString path);
// Whether the file layer lists an entry at path (a file or folder on disk, a
// member of an archive), whether or not it opens; its record when it does.
bool FindListedEntry(const GameString& path, qz::FindRecord* record);
// Whether a file that could not be used is there at all: one that opens, or
// a listed one the library refuses (a damaged archive member), is damaged
// rather than missing.
bool FileIsThere(const GameString& path);
// A few words on why a write failed, for the player.
const char* DescribeWriteFailure(qz::FileReplaceError error);
