// The on-screen log: 80 lines kept here, drawn over the screen in a 16-pixel
// edge font by font/screen_log_draw.h.
#pragma once

namespace qz {

inline constexpr int kScreenLogLines = 80;
inline constexpr int kScreenLogLineBytes = 255;

struct ScreenLogState {
  int started;
  int fontSize;
  int fontHandle;   // -1 when none
  int fontNeeded;   // 1 until a font exists; the font's deletion sets it again
  int fontDeleted;  // set by the library end once it deleted the font
  int lineCount;
  char lines[kScreenLogLines][kScreenLogLineBytes];
};

ScreenLogState& GetScreenLogState();
int GetScreenLogLineCount();

}  // namespace qz
