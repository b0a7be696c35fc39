// The X display probe against stand-in servers on the abstract socket a local
// display number names (or its TCP port): one that never answers (as a
// grabbed server), one that hangs up, one that refuses, one that accepts, and
// a number nothing listens on; and the desktop video start on a server that
// lets the probe in but drops the video driver, as one resetting does.
#include "platform/x11_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "platform/backend.h"
#include "platform/window.h"
#include "tests/platform/window_recorder.h"

namespace {

// kSuccessThenDrop: every other connection, from the second, is dropped unanswered.
enum class Answer { kNone, kHangUp, kFailed, kSuccess, kSuccessThenDrop };
enum class Reach { kLocal, kTcp };

// Listens on "@/tmp/.X11-unix/X<n>" (local) or loopback port 6000 + n (TCP)
// for a free n; answers each connection, counting them.
class StandInServer {
 public:
  explicit StandInServer(Answer answer, Reach reach = Reach::kLocal, std::string reason = "No protocol specified\n")
      : answer_(answer), reach_(reach), reason_(std::move(reason)) {
    for (number_ = 4100; number_ < 4200 && (fd_ = Listen()) < 0; ++number_) {
    }
    serving_ = std::thread([this] { Serve(); });
  }
  ~StandInServer() {
    shutdown(fd_, SHUT_RDWR);
    serving_.join();
    close(fd_);
  }
  std::string Display() const {
    return (reach_ == Reach::kTcp ? "127.0.0.1:" : ":") + std::to_string(number_) + ".0";
  }
  int connections() const { return connections_.load(); }

 private:
  int Listen() const {
    const int fd = socket(reach_ == Reach::kTcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un local{};
    sockaddr_in tcp{};
    socklen_t length = sizeof tcp;
    if (reach_ == Reach::kTcp) {
      tcp.sin_family = AF_INET;
      tcp.sin_port = htons(static_cast<std::uint16_t>(6000 + number_));
      tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      local.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number_);
      std::memcpy(local.sun_path + 1, path.data(), path.size());
      length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    }
    const auto* address = reach_ == Reach::kTcp ? reinterpret_cast<const sockaddr*>(&tcp)
                                                : reinterpret_cast<const sockaddr*>(&local);
    if (bind(fd, address, length) == 0 && listen(fd, 1) == 0) return fd;
    close(fd);
    return -1;
  }
  void Serve() {
    for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0; close(client)) {
      if (++connections_ % 2 == 0 && answer_ == Answer::kSuccessThenDrop) continue;
      Reply(client);
    }
  }
  void Reply(int client) {
    char request[12];
    recv(client, request, sizeof request, MSG_WAITALL);
    if (answer_ == Answer::kFailed) {
      // In two pieces, the first a single byte: the prober must read on.
      std::string reply(8, '\0');
      reply[0] = 0;
      reply[1] = static_cast<char>(reason_.size());
      reply += reason_;
      send(client, reply.data(), 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send(client, reply.data() + 1, reply.size() - 1, MSG_NOSIGNAL);
    } else if (answer_ == Answer::kSuccess || answer_ == Answer::kSuccessThenDrop) {
      const char reply[8] = {1, 0, 11, 0, 0, 0, 0, 0};
      send(client, reply, sizeof reply, MSG_NOSIGNAL);
    } else if (answer_ == Answer::kNone) {
      char ignored;
      recv(client, &ignored, 1, 0);  // until the prober hangs up
    }
  }
  Answer answer_;
  Reach reach_;
  std::string reason_;
  int number_ = 0;
  int fd_ = -1;
  std::atomic<int> connections_{0};
  std::thread serving_;
};

TEST(X11ProbeTest, TellsNoServerFromARefusalFromAServerThatDoesNotAnswer) {
  std::string reason;
  // Both sides of the name's bounds: one digit, nine, and twelve characters of
  // number and screen are names; no digits, ten (past an int: this threw) and
  // thirteen characters are not.
  const std::pair<const char*, bool> names[] = {{"nonsense", false}, {":", false},           {":4199x", false},
                                                {":7", true},        {":999999999", true},   {":4199.0000000", true},
                                                {":.0", false},      {":9999999999", false}, {":4199.00000000", false}};
  for (const auto& [name, parsable] : names) {
    EXPECT_EQ(plat::ProbeX11Display(name, 200, &reason) != plat::X11ProbeResult::kUnparsable, parsable) << name;
  }
  // Every probe below closes its socket, whatever it found.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto filesBefore = openFiles();
  const auto elapsedOf = [&](const std::string& display, int timeoutMs, plat::X11ProbeResult* result) {
    const auto start = std::chrono::steady_clock::now();
    *result = plat::ProbeX11Display(display, timeoutMs, &reason);
    return std::chrono::steady_clock::now() - start;
  };
  plat::X11ProbeResult result;
  {
    // The whole wait, to the millisecond; and signals arriving mid-wait
    // neither cut it short nor stretch it (each one used to start the wait over).
    const StandInServer silent(Answer::kNone);
    EXPECT_GE(elapsedOf(silent.Display(), 300, &result), std::chrono::milliseconds(300)) << "it waited its time";
    EXPECT_EQ(result, plat::X11ProbeResult::kNoAnswer);
    struct sigaction quiet {}, saved {};
    quiet.sa_handler = [](int) {};
    sigaction(SIGUSR1, &quiet, &saved);
    const pthread_t prober = pthread_self();
    std::atomic<bool> probing{true};
    // Every 50 ms for at most 10 s: a wait begun anew at each signal would
    // last them all out, and a busy machine stretches a sound one by far less.
    std::thread interrupter([prober, &probing] {
      for (int sent = 0; sent < 200 && probing; ++sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (probing) pthread_kill(prober, SIGUSR1);
      }
    });
    const auto interrupted = elapsedOf(silent.Display(), 300, &result);
    probing = false;
    interrupter.join();
    EXPECT_GE(interrupted, std::chrono::milliseconds(300)) << "interrupted";
    EXPECT_LT(interrupted, std::chrono::milliseconds(5000)) << "signals stretched the wait";
    EXPECT_EQ(result, plat::X11ProbeResult::kNoAnswer);
    sigaction(SIGUSR1, &saved, nullptr);
    const std::string said = plat::DescribeX11Probe(plat::X11ProbeResult::kNoAnswer, 3000, "");
    EXPECT_NE(said.find("did not let us in within 3 s"), std::string::npos) << said;
    EXPECT_NE(said.find("grabbed"), std::string::npos) << said;
  }
  {
    // Hung up on without a word is refused at once, not at the end of the wait.
    const StandInServer hangingUp(Answer::kHangUp);
    EXPECT_LT(elapsedOf(hangingUp.Display(), 20000, &result), std::chrono::milliseconds(10000));
    EXPECT_EQ(result, plat::X11ProbeResult::kRefused);
  }
  {
    const StandInServer refusing(Answer::kFailed);
    EXPECT_EQ(plat::ProbeX11Display(refusing.Display(), 2000, &reason), plat::X11ProbeResult::kRefused);
    EXPECT_EQ(reason, "No protocol specified");
    EXPECT_EQ(plat::DescribeX11Probe(plat::X11ProbeResult::kRefused, 2000, reason),
              "an X server answers there but refused the connection (\"No protocol specified\")");
    const StandInServer terse(Answer::kFailed, Reach::kLocal, "!");
    EXPECT_EQ(plat::ProbeX11Display(terse.Display(), 2000, &reason), plat::X11ProbeResult::kRefused);
    EXPECT_EQ(reason, "!") << "a reason of one character";
  }
  std::string local, remote;
  {
    const StandInServer accepting(Answer::kSuccess);
    local = accepting.Display();
    EXPECT_EQ(plat::ProbeX11Display(local, 2000, &reason), plat::X11ProbeResult::kAccepted);
    EXPECT_EQ(reason, "");
  }
  {
    // A host name reaches the server over TCP, not the local socket of that number.
    const StandInServer accepting(Answer::kSuccess, Reach::kTcp);
    remote = accepting.Display();
    EXPECT_EQ(plat::ProbeX11Display(remote, 2000, &reason), plat::X11ProbeResult::kAccepted);
  }
  // The servers gone, no one is behind the same numbers either way.
  EXPECT_EQ(plat::ProbeX11Display(local, 200, &reason), plat::X11ProbeResult::kNoServer);
  EXPECT_EQ(plat::ProbeX11Display(remote, 200, &reason), plat::X11ProbeResult::kNoServer);
  EXPECT_EQ(openFiles(), filesBefore);
  EXPECT_EQ(plat::DescribeX11Probe(plat::X11ProbeResult::kNoServer, 200, ""), "no X server answers there");
}

// A server that lets the probe in is tried once more after the video driver
// fails on it (a resetting server drops a connection made meanwhile); one that
// refuses is not. The failure names SDL's reason and the tries.
TEST(X11ProbeTest, TheVideoStartTriesAServerThatLetsUsInOnceMore) {
  StandInServer dropping(Answer::kSuccessThenDrop), refusing(Answer::kFailed);
  const struct {
    StandInServer& server;
    int connections;  // a probe and the driver's open per try
    const char* said;
  } rows[] = {{dropping, 4, "could not start on it (SDL: "}, {refusing, 2, "refused the connection"}};
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  const std::string driver = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  plat::SetBackendKindForTest(plat::BackendKind::kDesktop);
  for (const auto& row : rows) {
    setenv("DISPLAY", row.server.Display().c_str(), 1);
    EXPECT_EQ(qz::testing::RecordingClass().Create(), nullptr);
    EXPECT_EQ(row.server.connections(), row.connections);
    const std::string failure = plat::GetDisplayOpenFailure();
    EXPECT_NE(failure.find(row.said), std::string::npos) << failure;
    EXPECT_EQ(failure.find("tried 2 times, 500 ms apart") != std::string::npos, row.connections == 4) << failure;
  }
  plat::SetBackendKindForTest(plat::BackendKind::kHeadless);
  setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
