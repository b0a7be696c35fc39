// The message pump over the headless backend: how many messages a call takes,
// the end request, holding while minimised, the key-input guard, and the order
// of queued activations and per-frame services.
#include "core/message_pump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/call_trace.h"
#include "core/clock.h"
#include "core/system_info.h"
#include "core/window_state.h"
#include "platform/clock.h"
#include "sound/sound_system.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "support/event_wait.h"

namespace {

// Ids above WM_USER avoid system messages: kCounted is only recorded, kPostFollower is recorded
// and posts one kCounted, and kPumpAgain re-enters the pump.
constexpr std::uint32_t kCounted = plat::WM_USER + 1;
constexpr std::uint32_t kPostFollower = plat::WM_USER + 2;
constexpr std::uint32_t kPumpAgain = plat::WM_USER + 3;

// What the window procedure and the activation callback saw, in order.
std::vector<std::string> gEvents;

plat::LRESULT CountingProc(plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == kCounted) gEvents.push_back("message");
  if (message == kPostFollower) {
    gEvents.push_back("message");
    plat::PostMessageA(window, kCounted, 0, 0);
  }
  if (message == kPumpAgain) {
    // Pumps from inside a dispatch and records whether pumpBusy is still set once that inner call
    // returns.
    qz::PumpWindowMessages();
    gEvents.push_back(qz::GetWindowSystemState().pumpBusy ? "still busy" : "not busy");
  }
  // WM_SIZE from a simulated minimise or restore is how the pump's minimised flag changes in these
  // tests.
  if (message == plat::WM_SIZE) qz::GetWindowSystemState().minimised = wParam == plat::SIZE_MINIMIZED ? 1 : 0;
  return plat::DefWindowProcA(window, message, wParam, lParam);
}

void RecordActivation(int active, void*) { gEvents.push_back(active ? "activated" : "deactivated"); }

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the class name unique, so registration cannot clash with a
    // class another test or run left registered.
    className_ = "PumpTest" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const plat::WindowClass windowClass{plat::CS_HREDRAW | plat::CS_VREDRAW, CountingProc, 0, className_.c_str()};
    ASSERT_NE(plat::RegisterClassExA(&windowClass), 0);
    window_ = plat::CreateWindowExA(0, className_.c_str(), "pump", plat::WS_POPUP, 0, 0, 640, 480, nullptr);
    ASSERT_NE(window_, nullptr);
    // Messages posted while the window was created are drained so the counts below start from
    // zero.
    plat::Message drained{};
    while (plat::PeekMessageA(&drained, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    qz::WindowSystemState& state = qz::GetWindowSystemState();
    // The shared state is reset to defaults, then given just the window, thread and settings the
    // pump reads.
    state = qz::WindowSystemState{};
    state.mainWindow = window_;
    state.windowThreadId = plat::GetCurrentThreadId();
    state.active = 1;
    state.settings.windowMode = 1;
    state.settings.menuAutoShowOff = 1;
    gEvents.clear();
    qz::SetCallTraceEnabled(true);
  }
  void TearDown() override {
    qz::SetCallTraceEnabled(false);
    // Global state, the window, its class and real time are all restored so the next test starts
    // from the same footing.
    qz::GetWindowSystemState() = qz::WindowSystemState{};
    plat::DestroyWindow(window_);
    plat::UnregisterClassA(className_.c_str());
    plat::UseVirtualTime(false);
  }
  void Post(std::uint32_t message, int count) {
    for (int i = 0; i < count; ++i) plat::PostMessageA(window_, message, 0, 0);
  }
  static long Dispatched() { return std::count(gEvents.begin(), gEvents.end(), "message"); }

  std::string className_;
  plat::HWND window_ = nullptr;
};

TEST_F(PumpTest, APassTakesAtMostFiveMessages) {
  // Twelve messages at most five per call: 5, then 10, then the last 2 for 12.
  Post(kCounted, 12);
  for (long expected : {5, 10, 12}) {
    EXPECT_EQ(qz::PumpWindowMessages(), 0);
    EXPECT_EQ(Dispatched(), expected);
  }

  // A pass that ran dry is followed by another one, which sees what the
  // dispatched messages posted; a full pass ends the call.
  gEvents.clear();
  Post(kCounted, 2);
  Post(kPostFollower, 1);
  // The first pass takes only 3 (ran dry), so a second pass picks up the kCounted that the
  // follower posted: 4 in all.
  EXPECT_EQ(qz::PumpWindowMessages(), 0);
  EXPECT_EQ(Dispatched(), 4);

  gEvents.clear();
  Post(kCounted, 4);
  Post(kPostFollower, 1);
  // Five messages fill one pass and end the call, so the follower's posted message waits for the
  // next call: 5, then 6.
  EXPECT_EQ(qz::PumpWindowMessages(), 0);
  EXPECT_EQ(Dispatched(), 5);
  EXPECT_EQ(qz::PumpWindowMessages(), 0);
  EXPECT_EQ(Dispatched(), 6);
}

TEST_F(PumpTest, QuitEndsThisAndEveryLaterCall) {
  plat::PostQuitMessage(0);
  EXPECT_EQ(qz::PumpWindowMessages(), -1);
  // Quit returns -1 and sets endRequest; later calls return -1 without dispatching and leave
  // pumpBusy cleared.
  EXPECT_EQ(qz::GetWindowSystemState().endRequest, 1);
  // Once ending, messages are no longer dispatched.
  Post(kCounted, 2);
  EXPECT_EQ(qz::PumpWindowMessages(), -1);
  EXPECT_EQ(qz::PumpWindowMessages(), -1);
  EXPECT_EQ(Dispatched(), 0);
  EXPECT_EQ(qz::GetWindowSystemState().pumpBusy, 0);
}

TEST_F(PumpTest, NestedCallLeavesTheOuterCallBusy) {
  Post(kPumpAgain, 1);
  EXPECT_EQ(qz::PumpWindowMessages(), 0);
  // "still busy" shows the inner call did not clear the flag the outer call had set; only the
  // outer return clears it.
  EXPECT_EQ(gEvents, std::vector<std::string>{"still busy"});
  EXPECT_EQ(qz::GetWindowSystemState().pumpBusy, 0);
}

TEST_F(PumpTest, KeyInputGuardReturnsAtOnce) {
  // With the guard set the call returns 0 at once: nothing dispatched and no traced service runs.
  qz::GetWindowSystemState().keyInputGuard = 1;
  Post(kCounted, 3);
  EXPECT_EQ(qz::PumpWindowMessages(), 0);
  EXPECT_EQ(Dispatched(), 0);
  EXPECT_TRUE(qz::TakeCallTrace().empty());
}

TEST_F(PumpTest, QueuedActivationsRunAfterTheMessagesThenTheServicesInOrder) {
  qz::WindowSystemState& state = qz::GetWindowSystemState();
  state.settings.activationCallback = RecordActivation;
  // Two entries that wrap around the end of the ring.
  state.activationRead = qz::kActivationQueueSize - 1;
  state.activationQueue[qz::kActivationQueueSize - 1] = plat::WA_INACTIVE;
  state.activationQueue[0] = plat::WA_ACTIVE;
  state.activationWrite = 1;
  state.activationCount = 2;
  Post(kCounted, 2);

  EXPECT_EQ(qz::PumpWindowMessages(), 0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"message", "message", "deactivated", "activated"}));
  EXPECT_EQ(state.activationCount, 0);
  EXPECT_EQ(state.activationRead, 1);
  EXPECT_EQ(state.active, 1);

  std::vector<std::string> services{"ProcessAllStreamSounds",   "RefillAllSoftSoundPlayers",
                                          "UpdateMusicPlayStates",    "UpdateKeyboardState",
                                          "UpdatePadVibrationTimers", "PumpNetworkMessages",
                                          "UpdateActiveKeyInput"};
  std::vector<std::string> seen = qz::TakeCallTrace();
  // Only the service names are kept, in the order the trace recorded them.
  std::erase_if(seen, [&](const std::string& call) {
    return std::find(services.begin(), services.end(), call) == services.end();
  });
  // Without a stream thread the pump feeds the stream sounds itself.
  if (qz::SoundStreamThreadRunning()) services.erase(services.begin(), services.begin() + 2);
  EXPECT_EQ(seen, services);
}

TEST_F(PumpTest, CursorIsClippedOnceInsideTheHalfOpenClientArea) {
  qz::WindowSystemState& state = qz::GetWindowSystemState();
  state.settings.clipCursor = 1;
  plat::GetClientRect(window_, &state.clientRect);
  const int width = state.clientRect.right;
  plat::Point origin{0, 0};
  plat::ClientToScreen(window_, &origin);
  // Client width and height are offset by the client origin's screen position, giving the client
  // area in screen coordinates.
  state.clientRect = plat::WinRect{origin.x, origin.y, origin.x + width, origin.y + state.clientRect.bottom};

  // x equal to the width lies on the excluded right edge, so no clip; (0, 0) is inside and clips
  // once.
  plat::SimulateMouseMove(window_, width, 10);  // on the right edge: outside
  qz::PumpWindowMessages();
  EXPECT_EQ(state.cursorClipped, 0);
  plat::SimulateMouseMove(window_, 0, 0);  // the top-left corner is inside
  qz::PumpWindowMessages();
  EXPECT_EQ(state.cursorClipped, 1);
  // Releasing the clip keeps later tests from running with a confined cursor.
  plat::ClipCursor(nullptr);
}

TEST_F(PumpTest, MinimisedBlocksUntilRestoredWhileServicing) {
  plat::UseVirtualTime(true);
  plat::SimulateMinimise(window_, true);
  std::atomic<bool> restored{false};
  const std::int32_t start = qz::GetMillisecondCount();
  // Restored once the pump has idled 200 ms of virtual time (eight passes),
  // however slowly a busy machine runs them.
  std::thread restorer([&] {
    // The real-time deadline ends the wait even if the virtual clock never reaches 200 ms, so the
    // pump cannot stay blocked.
    const auto deadline = std::chrono::steady_clock::now() + qz::testing::kEventWaitLimit;
    while (qz::ElapsedMilliseconds(qz::GetMillisecondCount(), start) < 200 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    restored = true;
    plat::SimulateMinimise(window_, false);
  });
  const int result = qz::PumpWindowMessages();
  const std::int32_t elapsed = qz::ElapsedMilliseconds(qz::GetMillisecondCount(), start);
  restorer.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(restored.load());
  EXPECT_EQ(qz::GetWindowSystemState().idleSeen, 1);

  // Each idle pass sleeps 25 ms and pumps the network once; the screen is
  // shown again only after more than 64 ms, so three passes or more apart.
  const std::vector<std::string> trace = qz::TakeCallTrace();
  // Allowing 30 ms per pass instead of 25 leaves slack: 200 ms elapsed requires at least 6 network
  // pumps where 8 are expected.
  EXPECT_GE(std::count(trace.begin(), trace.end(), "PumpNetworkMessages"), elapsed / 30);
  std::vector<long> repaintPasses;
  long passes = 0;
  for (const std::string& call : trace) {
    // Passes are numbered by their network pump; each repaint records its pass, and since 2 × 25 =
    // 50 is not over 64 but 3 × 25 = 75 is, repaints fall at least three passes apart.
    if (call == "PumpNetworkMessages") ++passes;
    if (call == "RepaintScreen") repaintPasses.push_back(passes);
  }
  ASSERT_GE(repaintPasses.size(), 2u);
  for (std::size_t i = 1; i < repaintPasses.size(); ++i) EXPECT_GE(repaintPasses[i] - repaintPasses[i - 1], 3);
}

}  // namespace
