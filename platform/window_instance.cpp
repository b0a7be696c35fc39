// Instance locks: a running copy of the program holds an exclusive flock on a
// file named after its window class, so another process can see it through
// FindWindowA. The kernel drops the lock when the process dies, so a crash
// never leaves a stale "already running" behind; a process that exits with
// windows still open removes their files on its way out, and so does one
// stopped by SIGTERM, SIGINT or SIGHUP where nothing else handles them; the
// files a kill -9 left are removed by the first lock the next process takes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

struct HeldLock {
  int fd = -1;
  int users = 0;
  int signalSlot = -1;  // in gSignalSlots, or -1
};

std::mutex gInstanceMutex;
std::map<std::string, HeldLock> gHeld;      // by sanitised name
std::set<std::string> gSimulatedOthers;     // by sanitised name
std::set<std::string> gSweptFolders;        // lock folders already rid of dead copies' files

// The held lock files' paths where a signal handler may read them: fixed
// storage, each slot published by its flag.
struct SignalSlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
constexpr int kSignalSlots = 16;
SignalSlot gSignalSlots[kSignalSlots];
constexpr int kStoppingSignals[] = {SIGTERM, SIGINT, SIGHUP};
bool gSignalsTaken[std::size(kStoppingSignals)] = {};

constexpr char kLockPrefix[] = "qzlib-instance-";
constexpr char kLockSuffix[] = ".lock";

// Letters (folded to lower case), digits, '-' and '_' stay; any other byte
// becomes %XX, so distinct class names give distinct files.
std::string SanitisedName(const std::string& className) {
  std::string result;
  for (unsigned char c : className) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      result += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      result += static_cast<char>(c - 'A' + 'a');
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      result += hex;
    }
  }
  return result;
}

std::string LockFolder() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/' && access(value, W_OK | X_OK) == 0) return value;
  }
  return "/tmp";
}

std::string LockPath(const std::string& sanitised) { return LockFolder() + "/" + kLockPrefix + sanitised + kLockSuffix; }

// Whether fd is still the file at path (the holder unlinks it on release).
bool IsCurrentFile(int fd, const std::string& path) {
  struct stat byFd {};
  struct stat byPath {};
  return fstat(fd, &byFd) == 0 && stat(path.c_str(), &byPath) == 0 && byFd.st_dev == byPath.st_dev &&
         byFd.st_ino == byPath.st_ino;
}

// Keeps the lock file at path when a live process holds it (true). A file
// nobody holds was left by a copy that died: holding its lock for the look,
// we remove it as its holder would have. A file unlinked between our open and
// our lock is a lock released meanwhile.
bool KeepIfHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool busy = !taken && errno == EWOULDBLOCK;
  const bool current = IsCurrentFile(fd, path);
  if (taken && current) unlink(path.c_str());
  close(fd);  // closing drops the lock we may have taken for the look
  return busy && current;
}

bool IsLockFileName(const std::string& name) {
  const std::size_t prefix = sizeof kLockPrefix - 1, suffix = sizeof kLockSuffix - 1;
  return name.size() >= prefix + suffix && name.compare(0, prefix, kLockPrefix) == 0 &&
         name.compare(name.size() - suffix, suffix, kLockSuffix) == 0;
}

// Names with a pid in them (test and fuzz runs) are never taken again, so the
// files of their killed copies would pile up: every lock file of the folder
// that nobody holds goes, once per folder and process.
void RemoveDeadCopiesLockFiles(const std::string& folder) {
  if (!gSweptFolders.insert(folder).second) return;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    if (IsLockFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& name : names) KeepIfHeld(folder + "/" + name);
}

// The lock fd, or -1 when another process holds the lock or the file cannot
// be made. A file unlinked by its previous holder between our open and our
// lock is opened again.
int TakeLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      OutputDebugStringA("instance lock: cannot open the lock file\n");
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    if (IsCurrentFile(fd, path)) return fd;
    close(fd);
  }
  return -1;
}

// At exit: the files of locks still held go, as their release would remove
// them (the kernel drops the locks themselves).
void RemoveHeldLockFiles() {
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  for (const auto& [name, held] : gHeld) {
    if (held.fd >= 0) unlink(LockPath(name).c_str());
  }
}

// The signal ends the process as it would have, once the files are gone
// (SA_RESETHAND put the default action back; the raised signal waits for the
// return).
void RemoveLockFilesAndStop(int signal) {
  for (SignalSlot& slot : gSignalSlots) {
    if (slot.used.load(std::memory_order_acquire)) unlink(slot.path);
  }
  raise(signal);
}

int PublishForSignals(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int index = 0; index < kSignalSlots; ++index) {
    SignalSlot& slot = gSignalSlots[index];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    path.copy(slot.path, path.size());
    slot.path[path.size()] = '\0';
    slot.used.store(true, std::memory_order_release);
    return index;
  }
  return -1;
}

// Only signals left to their default: a program's own handler, or SDL's that
// turns them into a quit on the desktop (whose close releases the locks),
// stays. Taken while any lock is held, given back with the last.
void TakeStoppingSignals() {
  for (std::size_t index = 0; index < std::size(kStoppingSignals); ++index) {
    struct sigaction current {};
    if (gSignalsTaken[index] || sigaction(kStoppingSignals[index], nullptr, &current) != 0 ||
        (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction handler {};
    handler.sa_handler = RemoveLockFilesAndStop;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESETHAND;
    gSignalsTaken[index] = sigaction(kStoppingSignals[index], &handler, nullptr) == 0;
  }
}

void GiveBackStoppingSignals() {
  for (std::size_t index = 0; index < std::size(kStoppingSignals); ++index) {
    struct sigaction current {};
    if (!gSignalsTaken[index] || sigaction(kStoppingSignals[index], nullptr, &current) != 0) continue;
    // Someone who replaced ours since keeps theirs.
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == RemoveLockFilesAndStop) {
      std::signal(kStoppingSignals[index], SIG_DFL);
    }
    gSignalsTaken[index] = false;
  }
}

}  // namespace

void AcquireInstanceLock(const std::string& className) {
  const std::string name = SanitisedName(className);
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  HeldLock& held = gHeld[name];
  ++held.users;
  if (held.fd >= 0) return;
  RemoveDeadCopiesLockFiles(LockFolder());
  // When another copy holds it, ours stays a window without the lock.
  held.fd = TakeLockFile(LockPath(name));
  if (held.fd < 0) return;
  held.signalSlot = PublishForSignals(LockPath(name));
  TakeStoppingSignals();
  static const bool removedAtExit = std::atexit(RemoveHeldLockFiles) == 0;
  (void)removedAtExit;
}

void ReleaseInstanceLock(const std::string& className) {
  const std::string name = SanitisedName(className);
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  auto it = gHeld.find(name);
  if (it == gHeld.end()) return;
  if (--it->second.users > 0) return;
  if (it->second.fd >= 0) {
    // Unlink before unlocking, so a waiter never locks a file that is gone.
    unlink(LockPath(name).c_str());
    flock(it->second.fd, LOCK_UN);
    close(it->second.fd);
  }
  if (it->second.signalSlot >= 0) gSignalSlots[it->second.signalSlot].used.store(false, std::memory_order_release);
  gHeld.erase(it);
  if (std::none_of(gHeld.begin(), gHeld.end(), [](const auto& entry) { return entry.second.fd >= 0; })) {
    GiveBackStoppingSignals();
  }
}

bool IsInstanceLockedElsewhere(const std::string& className) {
  const std::string name = SanitisedName(className);
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (gSimulatedOthers.count(name) != 0) return true;
  if (gHeld.count(name) != 0 && gHeld[name].fd >= 0) return false;
  return KeepIfHeld(LockPath(name));
}

void SimulateOtherInstance(const char* className, bool running) {
  if (className == nullptr) return;
  const std::string name = SanitisedName(className);
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (running) {
    gSimulatedOthers.insert(name);
  } else {
    gSimulatedOthers.erase(name);
  }
}

}  // namespace plat
