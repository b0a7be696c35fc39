// Message windows zoomed in and out over the picture under them, and the
// blocking message scene that shows a page of text (a floor cell's sign, a
// boss's words or a given line) until Confirm or Cancel.
#include "game/message_window.h"

#include <cstdio>

#include "core/file_access.h"
#include "font/text_draw.h"
#include "game/action_input.h"
#include "game/color_text.h"
#include "game/crossfade.h"
#include "game/game_assets.h"
#include "game/game_files.h"
#include "game/game_paths.h"
#include "game/game_state.h"
#include "game/map_cells.h"
#include "game/screen_frame.h"
#include "game/screen_state.h"
#include "game/screens.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_target.h"
#include "graphics/graph_handles.h"
#include "graphics/screen_present.h"

namespace {

// Each zoom step moves every edge by 1/32 of the size, so at 16 steps the window shrinks to its
// centre: kind 0 has width 544, a step of 17, and 16 × 17 = 272, half the width.
constexpr int kZoomFrames = 16;
// Up to six lines are read, but DrawMessagePage draws at most kPageRows of them.
constexpr int kPageLinesRead = 6;
constexpr int kPageRows = 5;
constexpr int kLineBufferBytes = 256;

struct WindowKind {
  const char* image;
  int width, height;
};

// Image, width and height of each kind; the sizes set both the centred position and the zoom step.
constexpr WindowKind kWindowKinds[] = {{"\\data_en\\st_msg_window01.png", 544, 160},
                                       {"\\data_en\\st_msg_window02.png", 480, 104},
                                       {"\\data_en\\st_msg_window03.png", 480, 104}};

// Kinds 0..2; callers pass no other, but an unknown one must not index past.
const WindowKind& KindOf(int kind) { return kWindowKinds[kind >= 0 && kind <= 2 ? kind : 0]; }

// The rim of a window stretched to `size` pixels of its full `fullSize`,
// rounded up so no pixel of the contents lands on it.
int StretchedRim(int size, int fullSize) { return (kMessageWindowRim * size + fullSize - 1) / fullSize; }

// The picture under the window with the window o zoom steps short of full
// size, and the window's contents inside its rim, stretched as the window is.
void DrawZoomFrame(const WindowKind& k, int o, const std::function<void()>& drawContents = nullptr) {
  const int x0 = (kScreenWidth - k.width) / 2, y0 = (kScreenHeight - k.height) / 2;
  const int sx = k.width / 32, sy = k.height / 32;
  const int left = x0 + o * sx, top = y0 + o * sy, right = x0 + k.width - o * sx, bottom = y0 + k.height - o * sy;
  qz::ClearDrawTarget(nullptr);
  // thirdScreen holds the picture under the window, captured when the window opened.
  qz::BlitGraph(0, 0, thirdScreen, 0);
  DrawWindowPieces(MessageWindowGraphs[kWindowBackPiece], MessageWindowGraphs[kWindowFramePiece], left, top, right,
                   bottom);
  if (!drawContents) return;
  // The rim scales with the window and is rounded up. At half the full size it is the full rim
  // halved, rounded up.
  const int rimX = StretchedRim(right - left, k.width), rimY = StretchedRim(bottom - top, k.height);
  // The clip keeps the contents inside the rim and is reset to the full screen afterwards.
  qz::SetClipRectangle(left + rimX, top + rimY, right - rimX, bottom - rimY);
  drawContents();
  qz::SetClipRectangle(0, 0, kScreenWidth, kScreenHeight);
}

// One animation step: present the frame, wait for the frame time, then read input.
void ShowAnimationFrame() {
  qz::PresentFrame();
  WaitFrame();
  ReadActionInput();
}

// The decimal text with "0" in front when below 10 (so -1 gives "0-1").
std::string TwoDigits(int v) {
  char text[16];
  if (v < 10) {
    std::snprintf(text, sizeof text, "0%d", v);
  } else {
    std::snprintf(text, sizeof text, "%d", v);
  }
  return text;
}

int CentredX(const char* text) {
  // X for a text centred horizontally on the screen, from its measured width.
  return kScreenWidth / 2 - qz::MeasureTextWidthDefaultFont(text, static_cast<int>(std::string(text).size()), 0) / 2;
}

GameString FloorMessagePath() {
  // The sign file is chosen by the floor number padded to 3 digits and the cell under the player:
  // its centre column, and row from y + 16.
  const std::string name = "\\text_en\\[MSG] " + std::string(IntToPaddedString(floorNumber + 1, 3).c_str()) + " " +
                           TwoDigits(PlayerCentreX(player) / kCellSize) + "-" + TwoDigits((player.y + 16) / kCellSize) + ".txt";
  return GamePath(name.c_str());
}

GameString BossMessagePath(int number) {
  return GamePath(("\\text_en\\[BOSS] " + TwoDigits(number) + ".txt").c_str());
}

}  // namespace

// Mode 0 gives the sign file for the player's position; any other mode gives the boss file for
// `number`.
GameString MessagePagePath(int mode, int number) { return mode == 0 ? FloorMessagePath() : BossMessagePath(number); }

std::vector<std::string> ReadMessagePage(const GameString& path) {
  std::vector<std::string> lines;
  const qz::FileHandle file = qz::OpenFileForRead(path.c_str(), 0);
  // A file that cannot be opened (handle 0) gives an empty page.
  if (file == 0) return lines;
  char buffer[kLineBufferBytes];
  // Reading stops after six lines, at end of file, or when a read fails.
  while (lines.size() < kPageLinesRead && qz::IsFilePositionAtEnd(file) == 0) {
    buffer[0] = '\0';
    if (qz::ReadFileLine(buffer, kLineBufferBytes, file) < 0) break;
    lines.emplace_back(buffer);
  }
  qz::FileAccessClose(file);
  return lines;
}

void DrawMessagePage(const std::vector<std::string>& lines) {
  // Centres the block vertically with 28 pixels per line. Three lines give a top of 244 - 42 = 202
  // and rows at 202, 230 and 258.
  const int top = 244 - 14 * static_cast<int>(lines.size());
  for (int i = 0; i < kPageRows && i < static_cast<int>(lines.size()); ++i) {
    // An empty line draws nothing but keeps its row.
    if (!lines[i].empty()) DrawColorText(CentredX(lines[i].c_str()), top + 28 * i, GameString(lines[i].c_str()), 0);
  }
}

void AnimateMessageWindow(int mode, int kind, const std::function<void()>& drawContents) {
  const WindowKind& k = KindOf(kind);
  if (mode == 1) {
    // Opening releases the window graphs first, then loads the sheet for this kind.
    ReleaseMessageWindowGraphs();
    LoadSheet(k.image, 2, 1, 2, k.width, k.height, MessageWindowGraphs);
    // The picture under the window is kept in thirdScreen before any zoom frame draws over it.
    CaptureScreen(thirdScreen);
    PlaySoundEffect(kSeWindowOpen);
    // Opening counts o down from 16 to 1 and then draws full size; when animations are cut to
    // their end, only the full-size frame is drawn.
    for (int o = AnimationsCutToTheirEnd() ? 0 : kZoomFrames; o >= 1; --o) {
      DrawZoomFrame(k, o, drawContents);
      ShowAnimationFrame();
    }
    DrawZoomFrame(k, 0, drawContents);
    return;
  }
  PlaySoundEffect(kSeWindowClose);
  // Closing runs o from 0 to 15; when animations are cut, no frame is drawn.
  for (int o = AnimationsCutToTheirEnd() ? kZoomFrames : 0; o < kZoomFrames; ++o) {
    DrawZoomFrame(k, o, drawContents);
    ShowAnimationFrame();
  }
  // thirdScreen is replaced by a blank graph the size of the screen, and the window graphs are
  // released.
  qz::ReleaseGraph(thirdScreen);
  thirdScreen = qz::CreateBlankGraph(kScreenWidth, kScreenHeight);
  ReleaseMessageWindowGraphs();
}

void RunMessageScene(int mode, int number, GameString text) {
  if (mode == 2) {
    // Mode 2 reads no file: window kind 1 shows the given line centred at y 230.
    AnimateMessageWindow(1, 1, [&] { DrawColorText(CentredX(text.c_str()), 230, text, 0); });
    CaptureScreen(oldScreen);
    // When the wait ends without a dismissal, the scene returns at once, without the closing zoom.
    if (!WaitForDismissal()) return;
    RenewOldScreen();
    AnimateMessageWindow(0, 1, [&] { DrawColorText(CentredX(text.c_str()), 230, text, 0); });
    SetInputLatches(1);
    return;
  }
  // eventCode is cleared before the file check, so a sign without a file still clears it.
  if (mode == 0) player.eventCode = 0;
  // Modes other than 0, 1 and 2 do nothing more.
  if (mode != 0 && mode != 1) return;
  const GameString path = MessagePagePath(mode, number);
  // A page file that cannot be opened shows no window at all.
  if (CanOpenFile(path) == 0) return;
  const std::vector<std::string> lines = ReadMessagePage(path);
  AnimateMessageWindow(1, 0, [&] { DrawMessagePage(lines); });
  CaptureScreen(oldScreen);
  ReadActionInput();
  if (!WaitForDismissal()) return;
  AnimateMessageWindow(0, 0, [&] { DrawMessagePage(lines); });
  RenewOldScreen();
  SetInputLatches(1);
}

void ShowFloorFailureAndEnterTitle(int floor) {
  // The floor number is padded to 3 places, as in the sign file names.
  const std::string text = "Floor " + std::string(IntToPaddedString(floor, 3).c_str()) + " could not be loaded.";
  RunMessageScene(2, 0, GameString(text.c_str()));
  // Enters the title scene only when no quit has been requested and the game is not already at the
  // title.
  if (gameState.quitRequested == 0 && gameState.scene != kSceneTitle) EnterTitleScene();
}
