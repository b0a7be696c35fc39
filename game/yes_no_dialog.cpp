/*
 * AskYesNo draws the window, the question and both answers once, then captures that picture into
 * oldScreen so that each frame only has to repaint it and the cursor. RunYesNoFrame repaints,
 * slides the cursor through StepYesNoCursor and records a confirm. The loop in AskYesNo ends on
 * confirm or cancel, or leaves early when a quit is requested or the scene has become the title.
 * The answer is read from where the cursor stands when the window closes.
 */
#include "game/yes_no_dialog.h"

#include <cstdint>

#include "game/action_input.h"
#include "game/color_text.h"
#include "game/crossfade.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/screen_frame.h"
#include "game/screen_state.h"
#include "game/screens.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_target.h"
#include "graphics/screen_present.h"
#include "input/pad_input.h"

namespace {

// The window index given to AnimateMessageWindow, both to open and to close the dialog.
constexpr int kDialogWindow = 2;
constexpr int kCursorX = 96;
// A slide is 8 frames of 3 pixels, from one answer to the other.
constexpr int kSlideStep = (kYesNoCursorNoY - kYesNoCursorYesY) / 8;
constexpr int kSlideFrames = 8;
constexpr std::uint32_t kPadVertical = qz::kPadDown | qz::kPadUp;

// Up or down slides the resting cursor to the other answer.
void StepYesNoCursor(CursorRecord& cursor) {
  // A slide starts only from rest, so holding up or down during a slide cannot turn it around.
  // From No the step is negative, toward Yes; from anywhere else it is positive, toward No.
  if (cursor.moving == 0 && (padState & kPadVertical) != 0) {
    cursor.yStep = cursor.y == kYesNoCursorNoY ? -kSlideStep : kSlideStep;
    cursor.moving = 1;
    cursor.frameCounter = 0;
    PlaySoundEffect(kSeSelect);
  }
  // Each frame of a slide moves one step, and the slide stops after the eighth frame. That covers
  // eight steps, which is the whole gap only when the gap divides by 8.
  if (cursor.moving == 0) return;
  cursor.y += cursor.yStep;
  if (++cursor.frameCounter >= kSlideFrames) cursor.moving = 0;
}

// One frame of the window: the captured picture, the cursor and its slide.
void RunYesNoFrame(bool& confirmed) {
  // The captured picture already holds the window and its text, so clearing and blitting it
  // redraws everything except the cursor. The cursor is drawn before it steps, so each move shows
  // on the next frame.
  WaitFrame();
  ReadActionInput();
  qz::ClearDrawTarget(nullptr);
  qz::BlitGraph(0, 0, oldScreen, 0);
  qz::BlitGraph(kCursorX, DialogCursor.y, images.cursor1, 1);
  StepYesNoCursor(DialogCursor);
  // The flag is only set here; the loop in AskYesNo tests it at the top of its next pass.
  if (ActionFlags.confirm != 0) {
    PlaySoundEffect(kSeOk);
    confirmed = true;
  }
  qz::PresentFrame();
}

}  // namespace

YesNoAnswer AskYesNo(const GameString& question) {
  AnimateMessageWindow(1, kDialogWindow);
  DrawColorText(96, 206, question, kTextYellow);
  DrawColorText(152, 230, GameString("Yes"), kTextWhite);
  DrawColorText(152, 254, GameString("No"), kTextWhite);
  CaptureScreen(oldScreen);
  // The cursor always opens on No, at rest.
  DialogCursor.y = kYesNoCursorNoY;
  DialogCursor.frameCounter = 0;
  DialogCursor.moving = 0;
  bool confirmed = false;
  for (;;) {
    // Confirm or cancel ends the loop only when CheckQuitRequest returns 0. A quit request, or the
    // scene having become the title, returns kLeftScreen without running the closing animation or
    // RenewOldScreen.
    if (CheckQuitRequest() == 0 && (confirmed || ActionFlags.cancel != 0)) break;
    if (gameState.quitRequested != 0 || gameState.scene == kSceneTitle) return YesNoAnswer::kLeftScreen;
    RunYesNoFrame(confirmed);
  }
  AnimateMessageWindow(0, kDialogWindow);
  RenewOldScreen();
  // Cancel gives kCancel wherever the cursor stands.
  if (!confirmed) return YesNoAnswer::kCancel;
  // A confirm pressed mid-slide counts the side the cursor has reached: above the middle is Yes,
  // anything else is No.
  return DialogCursor.y < kYesNoMiddleY ? YesNoAnswer::kYes : YesNoAnswer::kNo;
}
