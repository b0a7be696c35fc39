// Reading and writing the configuration over one table of its keys. Without
// a file the volume is 80, the value the "Volume" key defaults to and the
// configuration window shows, so a first run is not silent. A value out of
// its key's range is never taken: a huge volume would overflow the volume
// arithmetic, and a button no key reaches would leave no way to confirm.
#include "game/config_file.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_access.h"
#include "core/file_replace.h"
#include "game/action_input.h"
#include "game/game_assets.h"
#include "game/game_files.h"
#include "game/game_paths.h"
#include "game/game_state.h"
#include "platform/profile.h"

std::int32_t volumePercent = 80;
std::int32_t no3DAcceleration = 0;

namespace {

constexpr const char* kConfigSection = "Config";
constexpr const char* kConfigPath = "\\save\\config.ini";
constexpr int kBuiltInVolume = 80;

// A key, the value it takes when missing or refused, and the values it may hold.
struct ConfigKey {
  const char* name;
  int defaultValue;
  int low, high;
};

enum ConfigKeyIndex : int {
  kScreenModeKey,
  kVolumeKey,
  kConfirmKey,
  kCancelKey,
  kJumpKey,
  kShotKey,
  kShotChangeKey,
  kDashKey,
  kMenuKey,
  kNo3DKey,
  kConfigKeyCount
};

constexpr int kLastButton = kActionButtonCount - 1;

// In the order the window writes them.
constexpr ConfigKey kConfigKeys[kConfigKeyCount] = {
    {"Screen mode", 0, 0, 1},
    {"Volume", kBuiltInVolume, 0, 100},
    {"Confirm", 1, 0, kLastButton},
    {"Cancel", 2, 0, kLastButton},
    {"Jump", 2, 0, kLastButton},
    {"Shot", 3, 0, kLastButton},
    {"Shot Change", 0, 0, kLastButton},
    {"Dash", 4, 0, kLastButton},
    {"Menu", 8, 0, kLastButton},
    {"Don't use 3D Acceleration", 0, 0, 1},
};

using ConfigValues = std::array<int, kConfigKeyCount>;

// The live values as the file stores them: screen mode 1 is full screen.
ConfigValues LiveConfigValues() {
  const ButtonMapRecord& b = ButtonMap;
  return {gameState.windowMode == 1 ? 0 : 1, volumePercent, b.confirm, b.cancel, b.jump, b.shot, b.shotChange,
          b.dash, b.menu, no3DAcceleration};
}

void SetLiveConfigValues(const ConfigValues& v) {
  gameState.windowMode = v[kScreenModeKey] == 1 ? 0 : 1;
  volumePercent = v[kVolumeKey];
  ButtonMap.confirm = v[kConfirmKey];
  ButtonMap.cancel = v[kCancelKey];
  ButtonMap.jump = v[kJumpKey];
  ButtonMap.shot = v[kShotKey];
  ButtonMap.shotChange = v[kShotChangeKey];
  ButtonMap.dash = v[kDashKey];
  ButtonMap.menu = v[kMenuKey];
  no3DAcceleration = v[kNo3DKey];
}

// The whole text as a decimal integer, if it is one.
std::optional<long long> WholeNumber(const char* text) {
  const std::string_view view(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (view.empty() || error != std::errc{} || end != view.data() + view.size()) return std::nullopt;
  return value;
}

// The file's keys, read one by one; a key the file lacks takes its default
// and is noted, so a damaged file does not change the keys silently.
class ConfigReader {
 public:
  explicit ConfigReader(GameString path) : path_(std::move(path)) {}

  int Value(const ConfigKey& key) {
    const std::string defaultText = std::to_string(key.defaultValue);
    const GameString value = Read(key.name, defaultText.c_str());
    // A key is missing when two different defaults both come back.
    const char* other = key.defaultValue == 0 ? "1" : "0";
    if (GameStringEquals(value, defaultText.c_str()) == 1 && GameStringEquals(Read(key.name, other), other) == 1) {
      missing_ += missing_.empty() ? "" : ", ";
      missing_ += key.name;
      return key.defaultValue;
    }
    const std::optional<long long> number = WholeNumber(value.c_str());
    if (number && *number >= key.low && *number <= key.high) return static_cast<int>(*number);
    ReportGameProblem("%s: [%s] %s=%s is not a whole number in %d..%d; %d is used instead",
                      DiskFileName(path_).c_str(), kConfigSection, key.name, value.c_str(), key.low, key.high,
                      key.defaultValue);
    return key.defaultValue;
  }

  void ReportMissingKeys() const {
    if (missing_.empty()) return;
    ReportGameProblem("%s lacks the [%s] keys %s; their defaults are used", DiskFileName(path_).c_str(),
                      kConfigSection, missing_.c_str());
  }

 private:
  GameString Read(const char* key, const char* defaultValue) const {
    GameString value;
    plat::GetPrivateProfileStringA(kConfigSection, key, defaultValue, value.buffer,
                                   static_cast<std::uint32_t>(value.capacity), path_.c_str());
    return value;
  }

  GameString path_;
  std::string missing_;
};

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadFileText(const GameString& path) {
  const qz::FileHandle file = qz::OpenFileForRead(path.c_str(), 0);
  if (file == 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = qz::ReadFileBytes(chunk, sizeof chunk, file)) != 0;) text.append(chunk, got);
  qz::FileAccessClose(file);
  return text;
}

}  // namespace

void ReadConfigFile() {
  gameState.windowMode = 1;
  ButtonMap = kBuiltInButtonMap;
  volumePercent = kBuiltInVolume;
  no3DAcceleration = 0;
  const GameString path = GamePath(kConfigPath);
  if (CanOpenFile(path) == 0) return;
  ConfigReader file(path);
  ConfigValues values{};
  for (int i = 0; i < kConfigKeyCount; ++i) values[i] = file.Value(kConfigKeys[i]);
  SetLiveConfigValues(values);
  file.ReportMissingKeys();
}

std::string WriteConfigFile() {
  const GameString path = GamePath(kConfigPath);
  const std::optional<std::string> before = ReadFileText(path);
  const ConfigValues values = LiveConfigValues();
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const std::string value = std::to_string(values[i]);
    if (plat::WritePrivateProfileStringA(kConfigSection, kConfigKeys[i].name, value.c_str(), path.c_str()) != 0) {
      continue;
    }
    const char* why = DescribeWriteFailure(qz::ErrorOfLastFileWrite());
    // Keys written before the failure are taken back: the file stays all old.
    if (i > 0 && before) qz::ReplaceFileBytes(path.c_str(), before->data(), before->size(), nullptr);
    ReportGameProblem("could not save the settings to %s: %s; the previous settings are kept",
                      DiskFileName(path).c_str(), why);
    return why;
  }
  return "";
}

void RemoveInterruptedConfigWrites() { plat::RemoveInterruptedProfileWrites(GamePath(kConfigPath).c_str()); }
