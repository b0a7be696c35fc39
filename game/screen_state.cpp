// The screens' shared state, the quit check (screens.h) and the window and
// cursor steps they repeat.
#include "game/screen_state.h"

#include "game/action_input.h"
#include "game/game_state.h"
#include "game/screen_frame.h"
#include "game/screens.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_target.h"
#include "graphics/graph_handles.h"
#include "graphics/screen_present.h"
#include "input/pad_input.h"

// Zero-initialised, so each cursor starts at row 0, at rest, with its frame counter at 0.
CursorRecord MenuCursor{};
CursorRecord DialogCursor{};
// -1 means no graph is held, which is the value ReleaseGraphOnce checks for and leaves behind.
int MessageWindowGraphs[2] = {-1, -1};
std::int32_t WindowState = 0;
std::int32_t WindowFrame = 0;
std::int32_t TitleStartRequest = 0;
int sceneBackground = -1;
int titleGraphs[kTitleGraphCount] = {-1, -1, -1, -1};

namespace {

constexpr int kWindowBackAlpha = 216;
// A slide adds its step this many frames, then snaps to its target.
constexpr int kSlideFrames = 8;

}  // namespace

// Calling this again on the same variable does nothing, because the first call leaves -1.
void ReleaseGraphOnce(int& graph) {
  if (graph != -1) qz::ReleaseGraph(graph);
  graph = -1;
}

void ReleaseMessageWindowGraphs() {
  for (int& graph : MessageWindowGraphs) ReleaseGraphOnce(graph);
}

int CheckQuitRequest() {
  if (EscapePressed()) {
    if (gameState.scene != kSceneTitle) {
      EnterTitleScene();
    } else {
      gameState.quitRequested = 1;
    }
  }
  // The pump's result is returned whether or not Escape was pressed.
  return PumpWindowMessages();
}

bool WaitForDismissal() {
  for (;;) {
    // Confirm or Cancel counts only while the pump returns 0, so a closing window falls through to
    // the quit test below.
    if (CheckQuitRequest() == 0 && (ActionFlags.confirm != 0 || ActionFlags.cancel != 0)) return true;
    if (gameState.quitRequested != 0 || gameState.scene == kSceneTitle) return false;
    WaitFrame();
    // Input is read after the wait, so the next check sees this frame's flags.
    ReadActionInput();
    qz::ClearDrawTarget(nullptr);
    qz::BlitGraph(0, 0, oldScreen, 0);
    qz::PresentFrame();
  }
}

void RenewOldScreen() {
  qz::ReleaseGraph(oldScreen);
  oldScreen = qz::CreateBlankGraph(kScreenWidth, kScreenHeight);
}

void DrawWindowPieces(int back, int frame, int x1, int y1, int x2, int y2) {
  auto draw = [&](int graph) {
    if (x2 < 0) {
      qz::BlitGraph(x1, y1, graph, 1);
    } else {
      qz::BlitGraphStretched(x1, y1, x2, y2, graph, 1);
    }
  };
  qz::SetBlendModeAndParam(qz::kBlendAlpha, kWindowBackAlpha);
  draw(back);
  // The blend mode is reset so the frame, and any drawing after this call, is not blended.
  qz::SetBlendModeAndParam(qz::kBlendNone, 0);
  draw(frame);
}

bool StepCursorSlide(CursorRecord& cursor) {
  if (cursor.moving == 0) return false;
  cursor.y += cursor.yStep;
  if (++cursor.frameCounter >= kSlideFrames) {
    // Snapping here absorbs truncation in yStep: moving from y 220 to 100, (100 - 220) / 7 gives
    // -17, and eight steps would stop at 84.
    cursor.y = cursor.targetY;
    cursor.moving = 0;
  }
  return true;
}

void StepCursorMove(CursorRecord& cursor) {
  constexpr int kSteppedFrames = 8;
  if (cursor.moving == 0) return;
  if (cursor.frameCounter == 0) PlaySoundEffect(kSeSelect);
  if (++cursor.frameCounter > kSteppedFrames) {
    cursor.x = cursor.targetX;
    cursor.y = cursor.targetY;
    cursor.moving = 0;
    // The counter goes back to 0, so the next move plays the select sound again.
    cursor.frameCounter = 0;
  } else {
    cursor.x += cursor.xStep;
    cursor.y += cursor.yStep;
  }
}

void StartCursorMove(CursorRecord& cursor, int direction, int lastRow, int firstY, int pitch, int step) {
  // The edge row in the direction of travel, where a step wraps instead.
  const int wrapRow = direction < 0 ? 0 : lastRow;
  if (cursor.row == wrapRow) {
    // Maps row 0 to lastRow and lastRow to 0.
    cursor.row = lastRow - wrapRow;
    cursor.targetY = firstY + pitch * cursor.row;
    cursor.yStep = (cursor.targetY - cursor.y) / 7;
  } else {
    cursor.row += direction;
    // The target is relative to the current y, not to firstY.
    cursor.targetY = cursor.y + direction * pitch;
    cursor.yStep = direction * step;
  }
  cursor.frameCounter = 0;
  cursor.moving = 1;
  PlaySoundEffect(kSeSelect);
}

void MoveCursorByPad(CursorRecord& cursor, int lastRow, int firstY, int pitch, int step) {
  // Down alone, so that both held never leave the row and the target apart.
  if ((padState & qz::kPadDown) != 0) {
    StartCursorMove(cursor, 1, lastRow, firstY, pitch, step);
  } else if ((padState & qz::kPadUp) != 0) {
    StartCursorMove(cursor, -1, lastRow, firstY, pitch, step);
  }
}
