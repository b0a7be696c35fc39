// The desktop backend's video start against a stand-in X server that lets
// the display probe in and then drops the video driver's own connection, as
// a server resetting after its last client left does: a server that lets us
// in is tried once more, one that refuses is not, and the failure names SDL's
// reason and the tries.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/window.h"
#include "tests/platform/window_recorder.h"

namespace {

// Listens on the abstract socket of a free local display number. Connections
// counted from 1: odd ones (the probe's) get the answer given, even ones (the
// video driver's) are dropped unanswered.
class DroppingServer {
 public:
  explicit DroppingServer(bool acceptsProbe) : acceptsProbe_(acceptsProbe) {
    for (number_ = 4300; number_ < 4400 && (fd_ = Listen()) < 0; ++number_) {
    }
    serving_ = std::thread([this] { Serve(); });
  }
  ~DroppingServer() {
    shutdown(fd_, SHUT_RDWR);
    serving_.join();
    close(fd_);
  }
  std::string Display() const { return ":" + std::to_string(number_); }
  int connections() const { return connections_.load(); }

 private:
  int Listen() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number_);
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0) return fd;
    close(fd);
    return -1;
  }
  void Serve() {
    for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0; close(client)) {
      if (++connections_ % 2 == 0) continue;
      char request[12];
      recv(client, request, sizeof request, MSG_WAITALL);
      // Success with no setup data, or a refusal with no reason.
      const char reply[8] = {acceptsProbe_ ? '\1' : '\0', 0, 11, 0, 0, 0, 0, 0};
      send(client, reply, sizeof reply, MSG_NOSIGNAL);
    }
  }
  bool acceptsProbe_;
  int number_ = 0;
  int fd_ = -1;
  std::atomic<int> connections_{0};
  std::thread serving_;
};

// An environment variable set for a scope, then put back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) saved_ = before;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string saved_;
};

// Both servers live through the test, so each row names a display of its
// own (a failed start is not tried again on the same display variables).
TEST(WindowVideoStart, AServerThatLetsUsInIsTriedOnceMoreAndTheFailureSaysWhy) {
  DroppingServer accepting(true), refusing(false);
  const struct {
    DroppingServer& server;
    int connections;  // a probe and the driver's open per try
    const char* said;
  } rows[] = {
      {accepting, 4, "lets us in, but the video driver could not start on it (SDL: "},
      {refusing, 2, "refused the connection"},
  };
  for (const auto& row : rows) {
    const ScopedVariable display("DISPLAY", row.server.Display());
    const ScopedVariable driver("SDL_VIDEODRIVER", "x11");
    plat::SetBackendKindForTest(plat::BackendKind::kDesktop);
    qz::testing::RecordingClass windowClass;
    EXPECT_EQ(windowClass.Create(), nullptr);
    plat::SetBackendKindForTest(plat::BackendKind::kHeadless);
    EXPECT_EQ(row.server.connections(), row.connections) << row.said;
    const std::string failure = plat::GetDisplayOpenFailure();
    EXPECT_NE(failure.find("DISPLAY=" + row.server.Display() + ": "), std::string::npos) << failure;
    EXPECT_NE(failure.find(row.said), std::string::npos) << failure;
    EXPECT_EQ(failure.find("tried 2 times, 500 ms apart") != std::string::npos, &row.server == &accepting) << failure;
  }
}

}  // namespace
