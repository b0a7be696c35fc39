// Windows and classes of the stand-in: registration and duplicates, the
// messages sent while a window is made and destroyed, rectangles and frames,
// styles and procedures, and finding a window of this process or of another
// running copy through the class's instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "support/scratch_folder.h"
#include "tests/platform/window_recorder.h"

namespace {

using qz::testing::DrainMessages;
using qz::testing::Recorded;
using qz::testing::RecordingClass;
using qz::testing::TakeRecorded;
using Seen = std::tuple<std::uint32_t, plat::WPARAM, plat::LPARAM>;

// Window procedure that fails WM_CREATE by returning -1 and hands every other message to
// DefWindowProcA; the test expects CreateWindowExA to return null for its class and leave no
// window that can be found.
plat::LRESULT RefuseCreation(plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == plat::WM_CREATE) return -1;
  return plat::DefWindowProcA(window, message, wParam, lParam);
}

// Whether a lock file of the class lies in any folder locks are kept in.
bool LockFileLeft(const std::string& className) {
  // Builds "qzlib-instance-", then the class name lowercased, then ".lock"; a class named "QzCopy"
  // gives "qzlib-instance-qzcopy.lock".
  std::string file = "qzlib-instance-";
  for (const char c : className) file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  file += ".lock";
  // Each folder is checked only when its variable is set; a file in any of the three places
  // counts, so true does not say which folder held it.
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* folder = std::getenv(variable);
    if (folder != nullptr && access((std::string(folder) + "/" + file).c_str(), F_OK) == 0) return true;
  }
  return access(("/tmp/" + file).c_str(), F_OK) == 0;
}

TEST(WindowClass, RegistersOnceAndUnregistersOnlyWithoutWindows) {
  RecordingClass windowClass;
  EXPECT_NE(windowClass.atom(), 0);
  const plat::WindowClass again{0, qz::testing::RecordingProc, 0, windowClass.name()};
  // Registering a name that is already registered returns atom 0, as do a class without a
  // procedure and a null class pointer.
  EXPECT_EQ(plat::RegisterClassExA(&again), 0);
  const plat::WindowClass noProcedure{0, nullptr, 0, "qz_no_procedure"};
  EXPECT_EQ(plat::RegisterClassExA(&noProcedure), 0);
  EXPECT_EQ(plat::RegisterClassExA(nullptr), 0);
  EXPECT_EQ(plat::CreateWindowExA(0, "qz_never_registered", "t", 0, 0, 0, 10, 10, nullptr), nullptr);

  plat::HWND window = windowClass.Create();
  ASSERT_NE(window, nullptr);
  // Unregistering fails while a window of the class exists and succeeds once it is destroyed; a
  // second unregister of the name fails, and the name can then be registered anew.
  EXPECT_FALSE(plat::UnregisterClassA(windowClass.name()));
  ASSERT_TRUE(plat::DestroyWindow(window));
  EXPECT_TRUE(plat::UnregisterClassA(windowClass.name()));
  EXPECT_FALSE(plat::UnregisterClassA(windowClass.name()));
  EXPECT_NE(plat::RegisterClassExA(&again), 0);
}

TEST(WindowClass, CreationSendsCreateSizeMoveAndDestroySendsDestroy) {
  RecordingClass windowClass;
  plat::HWND window = windowClass.Create();
  ASSERT_NE(window, nullptr);
  // Creation sends exactly three messages in this order: WM_CREATE, then WM_SIZE with the 640 by
  // 480 client size, then WM_MOVE with the client origin at 100,100.
  EXPECT_EQ(TakeRecorded(), (std::vector<Seen>{{plat::WM_CREATE, 0, 0},
                                                 {plat::WM_SIZE, plat::SIZE_RESTORED, plat::MakeLParam(640, 480)},
                                                 {plat::WM_MOVE, 0, plat::MakeLParam(100, 100)}}));
  EXPECT_TRUE(plat::IsWindow(window));

  // DefWindowProcA closes by destroying; WM_DESTROY arrives while the window still exists.
  DrainMessages();
  // Queued messages left over from creation are drained and the record emptied, so the expectation
  // below holds only the close sequence.
  Recorded().clear();
  plat::SimulateCloseRequest(window);
  // Each message the close request queued is dispatched in turn; afterwards IsWindow reports the
  // window gone and a second DestroyWindow fails.
  for (const plat::Message& message : DrainMessages()) plat::DispatchMessageA(&message);
  EXPECT_EQ(TakeRecorded(), (std::vector<Seen>{{plat::WM_CLOSE, 0, 0}, {plat::WM_DESTROY, 0, 0}}));
  EXPECT_FALSE(plat::IsWindow(window));
  EXPECT_FALSE(plat::DestroyWindow(window));

  const std::string refusing = qz::testing::UniqueClassName("qzrefuse");
  const plat::WindowClass refuser{0, RefuseCreation, 0, refusing.c_str()};
  ASSERT_NE(plat::RegisterClassExA(&refuser), 0);
  EXPECT_EQ(plat::CreateWindowExA(0, refusing.c_str(), "t", 0, 0, 0, 10, 10, nullptr), nullptr);
  EXPECT_EQ(plat::FindWindowA(refusing.c_str(), nullptr), nullptr);
  EXPECT_TRUE(plat::UnregisterClassA(refusing.c_str()));
}

TEST(WindowGeometry, FrameClientAndWindowRectanglesAgree) {
  RecordingClass windowClass;
  const std::uint32_t captioned = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU;
  plat::WinRect rect{0, 0, 640, 480};
  ASSERT_TRUE(plat::AdjustWindowRectEx(&rect, captioned, plat::FALSE, 0x300));
  // The caption frame adds 16 across and 39 down: 640 + 8 + 8 = 656 and 480 + 31 + 8 = 519, where
  // 8 and 31 are the client offset that WM_MOVE reports below for a window at 0,0.
  EXPECT_EQ(rect.right - rect.left, 656);
  EXPECT_EQ(rect.bottom - rect.top, 519);
  plat::WinRect borderless{0, 0, 640, 480};
  ASSERT_TRUE(plat::AdjustWindowRectEx(&borderless, plat::WS_POPUP | plat::WS_SYSMENU, plat::FALSE, 0));
  // Without WS_CAPTION the rectangle comes back unchanged, so a borderless popup's window size
  // equals its client size.
  EXPECT_EQ(borderless.right, 640);
  EXPECT_EQ(borderless.left, 0);

  plat::HWND window = windowClass.Create(captioned);
  ASSERT_NE(window, nullptr);
  plat::WinRect client{};
  plat::WinRect outer{};
  ASSERT_TRUE(plat::GetClientRect(window, &client));
  ASSERT_TRUE(plat::GetWindowRect(window, &outer));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // The client origin is 100,100, so the outer rectangle starts 8 to the left of it and 31 above
  // it: left 92, top 69, bottom 69 + 519 = 588.
  EXPECT_EQ(outer.left, 92);
  EXPECT_EQ(outer.bottom, 69 + 519);
  plat::Point origin{5, 6};
  // ClientToScreen adds the client origin, so (5,6) becomes (105,106).
  ASSERT_TRUE(plat::ClientToScreen(window, &origin));
  EXPECT_EQ(origin.x, 105);
  EXPECT_EQ(origin.y, 106);

  // A move sends WM_MOVE and WM_SIZE only for what changed.
  Recorded().clear();
  ASSERT_TRUE(plat::MoveWindow(window, 0, 0, 656, 519, plat::TRUE));
  // Moving to 0,0 at the same outer size puts the client at 8,31 and sends only WM_MOVE, because
  // the client size does not change.
  EXPECT_EQ(TakeRecorded(), (std::vector<Seen>{{plat::WM_MOVE, 0, plat::MakeLParam(8, 31)}}));
  // SWP_NOMOVE keeps the position; 816 by 639 minus the 16 by 39 frame gives the 800 by 600 client
  // in WM_SIZE, and HWND_TOPMOST sets WS_EX_TOPMOST.
  ASSERT_TRUE(plat::SetWindowPos(window, plat::HWND_TOPMOST, 0, 0, 816, 639, plat::SWP_NOMOVE));
  EXPECT_EQ(TakeRecorded(), (std::vector<Seen>{{plat::WM_SIZE, plat::SIZE_RESTORED, plat::MakeLParam(800, 600)}}));
  EXPECT_NE(plat::GetWindowLongA(window, plat::GWL_EXSTYLE) & plat::WS_EX_TOPMOST, 0);

  // Dropping the caption keeps the window rectangle; the client grows into the frame.
  const std::intptr_t before = plat::SetWindowLongA(window, plat::GWL_STYLE, plat::WS_POPUP);
  // SetWindowLongA returns the old style, which has WS_VISIBLE added to the style the window was
  // created with.
  EXPECT_EQ(static_cast<std::uint32_t>(before), captioned | plat::WS_VISIBLE);
  ASSERT_TRUE(plat::GetClientRect(window, &client));
  // With only WS_POPUP left, the client fills the whole 816 by 639 window rectangle.
  EXPECT_EQ(client.right, 816);
  EXPECT_EQ(client.bottom, 639);
  // A null rectangle pointer and a negative width are both rejected with false.
  EXPECT_FALSE(plat::GetClientRect(window, nullptr));
  EXPECT_FALSE(plat::MoveWindow(window, 0, 0, -1, 10, plat::FALSE));
}

// Answers WM_USER with 99 and every other message with 0, so the result of a send shows which
// procedure is installed.
plat::LRESULT Replacement(plat::HWND, std::uint32_t message, plat::WPARAM, plat::LPARAM) {
  return message == plat::WM_USER ? 99 : 0;
}

TEST(WindowGeometry, ProcedureCanBeReplacedAndRestored) {
  RecordingClass windowClass;
  plat::HWND window = windowClass.Create();
  ASSERT_NE(window, nullptr);
  // Setting GWL_WNDPROC returns the procedure it replaces; passing that value back restores
  // RecordingProc, which answers WM_USER with 0.
  const std::intptr_t old = plat::SetWindowLongA(window, plat::GWL_WNDPROC, reinterpret_cast<std::intptr_t>(Replacement));
  EXPECT_EQ(old, reinterpret_cast<std::intptr_t>(qz::testing::RecordingProc));
  EXPECT_EQ(plat::SendMessageA(window, plat::WM_USER, 0, 0), 99);
  plat::SetWindowLongA(window, plat::GWL_WNDPROC, old);
  EXPECT_EQ(plat::SendMessageA(window, plat::WM_USER, 0, 0), 0);
}

TEST(WindowFind, OwnWindowSimulatedCopyAndCaseOfNames) {
  RecordingClass windowClass;
  EXPECT_EQ(plat::FindWindowA(windowClass.name(), nullptr), nullptr);
  // SimulateOtherInstance makes FindWindowA report a window of another running copy; the handle is
  // non-null but not a window of this process, and turning the simulation off hides the class
  // again.
  plat::SimulateOtherInstance(windowClass.name(), true);
  plat::HWND other = plat::FindWindowA(windowClass.name(), nullptr);
  EXPECT_NE(other, nullptr);
  EXPECT_FALSE(plat::IsWindow(other));
  plat::SimulateOtherInstance(windowClass.name(), false);
  EXPECT_EQ(plat::FindWindowA(windowClass.name(), nullptr), nullptr);

  plat::HWND window = windowClass.Create();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(plat::FindWindowA(windowClass.name(), nullptr), window);
  // A given title must match the window's title; a different title finds nothing.
  EXPECT_EQ(plat::FindWindowA(windowClass.name(), "title"), window);
  EXPECT_EQ(plat::FindWindowA(windowClass.name(), "other title"), nullptr);
  std::string upper = windowClass.name();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Class names match without regard to case, so the fully uppercased name still finds the window.
  EXPECT_EQ(plat::FindWindowA(upper.c_str(), nullptr), window);
}

// A child process holds the class's lock through a window of its own; the
// parent sees a running copy until the child destroys the window, and again
// until the child dies holding the lock of a second window.
TEST(WindowFind, AnotherProcessIsSeenThroughTheInstanceLock) {
  const std::string className = qz::testing::UniqueClassName("qzcopy");
  // ready carries the child's bytes to the parent and proceed carries the parent's bytes to the
  // child; each side blocks on a one-byte read, so the two take turns.
  int ready[2];
  int proceed[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(proceed), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const plat::WindowClass windowClass{0, plat::DefWindowProcA, 0, className.c_str()};
    plat::RegisterClassExA(&windowClass);
    char byte = 0;
    // In round 0 the child creates a window, reports, waits, destroys it and reports; in round 1
    // it first waits for the go-ahead, then creates a second window, reports, waits and reports
    // without destroying it.
    for (int round = 0; round < 2; ++round) {
      if (round == 1) (void)!read(proceed[0], &byte, 1);
      plat::HWND window = plat::CreateWindowExA(0, className.c_str(), "copy", 0, 0, 0, 10, 10, nullptr);
      byte = window != nullptr ? 'y' : 'n';
      (void)!write(ready[1], &byte, 1);
      (void)!read(proceed[0], &byte, 1);
      if (round == 0) plat::DestroyWindow(window);
      (void)!write(ready[1], &byte, 1);
    }
    _exit(0);  // dies holding the second window's lock
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  // While the child's first window lives, FindWindowA returns a non-null handle that is not a
  // window of this process.
  plat::HWND seen = plat::FindWindowA(className.c_str(), nullptr);
  EXPECT_NE(seen, nullptr);
  EXPECT_FALSE(plat::IsWindow(seen));
  ASSERT_EQ(write(proceed[1], &byte, 1), 1);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // The child destroyed its window before answering, so the class is no longer found.
  EXPECT_EQ(plat::FindWindowA(className.c_str(), nullptr), nullptr);

  ASSERT_EQ(write(proceed[1], &byte, 1), 1);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_NE(plat::FindWindowA(className.c_str(), nullptr), nullptr);
  ASSERT_EQ(write(proceed[1], &byte, 1), 1);
  int status = 0;
  // After the child's _exit, FindWindowA finds nothing, even though the second window was never
  // destroyed.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(plat::FindWindowA(className.c_str(), nullptr), nullptr);
  EXPECT_FALSE(LockFileLeft(className)) << "the look that found the dead copy's lock free removed its file";
  for (int fd : {ready[0], ready[1], proceed[0], proceed[1]}) close(fd);
}

TEST(WindowFind, AProcessThatExitsWithItsWindowOpenLeavesNoLockFile) {
  const std::string className = qz::testing::UniqueClassName("qzexit");
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const plat::WindowClass windowClass{0, plat::DefWindowProcA, 0, className.c_str()};
    plat::RegisterClassExA(&windowClass);
    // The child reports 'y' only if the window was made and its own lock file exists while the
    // window is open.
    const bool made = plat::CreateWindowExA(0, className.c_str(), "open", 0, 0, 0, 10, 10, nullptr) != nullptr;
    const char byte = made && LockFileLeft(className) ? 'y' : 'n';
    (void)!write(held[1], &byte, 1);
    std::exit(0);  // a normal exit, the window still open
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y') << "the child held its lock file";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // std::exit took the child's normal exit path with the window still open; afterwards no lock
  // file of the class remains in any folder that LockFileLeft checks.
  EXPECT_FALSE(LockFileLeft(className));
  close(held[0]);
  close(held[1]);
}

// The first lock a process takes removes the lock files of its folder that
// no live process holds, whatever class they name.
TEST(WindowFind, TheFirstLockRemovesTheFilesOfDeadCopies) {
  // Each entry gives a file name, whether another descriptor holds an flock on it, and whether it
  // must still exist after the first lock; unheld instance files go, including one with an empty
  // class part, while a held file and names outside the "qzlib-instance-...lock" pattern stay.
  const struct {
    const char* name;
    bool held, kept;
  } files[] = {{"qzlib-instance-qzfuzz4242.lock", false, false}, {"qzlib-instance-.lock", false, false},
               {"qzlib-instance-qzgame7.lock", true, true},      {"qzlib-instance-x.lock.txt", false, true},
               {"other.lock", false, true}};
  qz::testing::ScratchFolder folder;
  const std::string previous = std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "";
  // Pointing XDG_RUNTIME_DIR at the scratch folder puts the files written below in the folder
  // where the test expects the sweep to happen.
  setenv("XDG_RUNTIME_DIR", folder.root().c_str(), 1);
  std::vector<int> holders;  // another open file's flock conflicts as another process's would
  for (const auto& file : files) {
    folder.Write(file.name, "");
    if (file.held) holders.push_back(open(folder.Posix(file.name).c_str(), O_RDONLY | O_CLOEXEC));
    // The check always passes for unheld entries; for a held one, the exclusive non-blocking flock
    // must succeed on its own descriptor.
    EXPECT_TRUE(!file.held || flock(holders.back(), LOCK_EX | LOCK_NB) == 0);
  }
  {
    RecordingClass windowClass;
    // Creating the first window takes the class's lock; the files are checked while the window
    // still exists, before RecordingClass leaves scope.
    ASSERT_NE(windowClass.Create(), nullptr);
    for (const auto& file : files) EXPECT_EQ(folder.Exists(file.name), file.kept) << file.name;
  }
  // Closing the holders releases their flocks.
  for (int fd : holders) close(fd);
  setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);  // "" is no folder: the default
}

// A copy stopped by a signal nothing else handles still dies of it, and its
// lock file goes as at a clean exit; a kill -9 leaves it to the next look.
TEST(WindowFind, ACopyStoppedByASignalRemovesItsLockFileUnlessKilled) {
  // In each case the child must die of the signal; only SIGKILL, which no handler can catch, is
  // expected to leave the lock file behind.
  for (const auto& [signal, fileLeft] : {std::pair{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGKILL, true}}) {
    const std::string className = qz::testing::UniqueClassName("qzstop");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      const plat::WindowClass windowClass{0, plat::DefWindowProcA, 0, className.c_str()};
      plat::RegisterClassExA(&windowClass);
      (void)!write(ready[1], plat::CreateWindowExA(0, className.c_str(), "", 0, 0, 0, 9, 9, nullptr) ? "y" : "n", 1);
      // The child idles until a signal ends it.
      for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_TRUE(byte == 'y' && LockFileLeft(className));
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_EQ(LockFileLeft(className), fileLeft) << signal;
    // In every case, SIGKILL included, no copy is found afterwards, because the dead child holds
    // no lock.
    EXPECT_EQ(plat::FindWindowA(className.c_str(), nullptr), nullptr) << signal;
    for (int fd : ready) close(fd);
  }
}

}  // namespace
