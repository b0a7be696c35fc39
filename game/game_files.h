// Probes of the game's files through the library's file layer, which sees
// the archives that stand for folders as well as the folders themselves, and
// the words that tell the player why a file could not be written.
#pragma once

#include "core/file_replace.h"
#include "game/game_string.h"

// 1 when the library's file layer opens path (closed again at once), else 0.
int CanOpenFile(GameString path);
// A few words on why a write failed, for the player.
const char* DescribeWriteFailure(qz::FileReplaceError error);
