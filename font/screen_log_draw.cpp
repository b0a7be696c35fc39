/*
 * Manages the on-screen log's font and draws its lines from the shared ScreenLogState.
 * RebuildScreenLogFont creates the font only while fontNeeded is set, and registers that flag as
 * the pointer the font code sets on deletion. DrawScreenLog rebuilds first on every call, so a
 * deleted font is recreated before the next draw.
 */
#include "font/screen_log_draw.h"

#include <algorithm>
#include <cstring>

#include "core/call_trace.h"
#include "core/screen_log.h"
#include "core/window_state.h"
#include "font/font_handle.h"
#include "font/text_draw.h"
#include "graphics/color_value.h"
#include "graphics/graphics_state.h"

namespace qz {
namespace {

constexpr int kScreenLogFontSize = 16;
constexpr int kScreenLogFontThickness = 4;
constexpr int kScreenLogFontType = 1;

}  // namespace

int StartScreenLog() {
  RecordCall("StartScreenLog");
  if (GetWindowSystemState().mainWindow == nullptr || GetGraphicsState().started == 0) return -1;
  ScreenLogState& log = GetScreenLogState();
  if (log.started != 0) return 0;
  // Clearing the whole state also empties lineCount and every line, so a restart begins with a
  // blank log.
  std::memset(&log, 0, sizeof(log));
  log.started = 1;
  log.fontSize = kScreenLogFontSize;
  log.fontHandle = -1;
  log.fontNeeded = 1;
  RebuildScreenLogFont();
  return 0;
}

int RebuildScreenLogFont() {
  ScreenLogState& log = GetScreenLogState();
  if (log.started == 0 && StartScreenLog() != 0) return 0;
  if (log.fontNeeded == 0) return 0;
  log.fontHandle =
      CreateFontToHandle(nullptr, log.fontSize, kScreenLogFontThickness, kScreenLogFontType, -1, -1, 0, -1, -1);
  // On failure fontNeeded stays 1, so the next draw tries again.
  if (log.fontHandle == -1) return 0;
  log.fontNeeded = 0;
  SetFontDeleteNotifyPointer(log.fontHandle, &log.fontNeeded);
  return 0;
}

int DrawScreenLog() {
  RebuildScreenLogFont();
  const ScreenLogState& log = GetScreenLogState();
  if (log.started == 0) return 0;
  // A 480-pixel screen shows 480/16 = 30 lines. A 2000-pixel screen would give 125, which is
  // capped at 80.
  const int lines = std::min(GetGraphicsState().screenHeight / log.fontSize, kScreenLogLines);
  const ColorValue white = MakeColorValue(255, 255, 255);
  const ColorValue black = MakeColorValue(0, 0, 0);
  for (int i = 0; i < lines; ++i) {
    // Stored lines can fill all 255 bytes with no terminator. The extra zeroed byte ends the copy.
    char line[kScreenLogLineBytes + 1] = {};
    std::memcpy(line, log.lines[i], kScreenLogLineBytes);
    DrawTextWithFont(0, i * log.fontSize, line, white, log.fontHandle, black, 0);
  }
  return 0;
}

void EndScreenLog() {
  ScreenLogState& log = GetScreenLogState();
  if (log.started == 0) return;
  if (log.fontDeleted == 0 && log.fontHandle != -1) DeleteFontHandle(log.fontHandle);
  log.fontDeleted = 1;
  log.fontHandle = -1;
  log.started = 0;
}

}  // namespace qz
