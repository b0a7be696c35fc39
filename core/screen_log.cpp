// The on-screen log's lines; the font side draws them over the screen
// (font/screen_log_draw.h).
#include "core/screen_log.h"

namespace qz {
namespace {

ScreenLogState gScreenLog = {0, 0, -1, 1, 0, 0, {}};

}  // namespace

ScreenLogState& GetScreenLogState() { return gScreenLog; }

int GetScreenLogLineCount() { return gScreenLog.lineCount; }

}  // namespace qz
