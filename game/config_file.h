// The configuration the game starts with: "\save\config.ini", section
// "Config" (screen mode, volume, button map, the software-rendering switch),
// read at start-up and written by the configuration window.
#pragma once

#include <cstdint>
#include <string>

extern std::int32_t volumePercent;     // 0..100
extern std::int32_t no3DAcceleration;  // 1: software renderer

// Sets the built-in values (window mode, the built-in button map, volume 80,
// 3D allowed), then reads the file when it can be opened. A key the file
// lacks, or whose value is not a whole number in the key's range, takes the
// key's default; both are named on stderr.
void ReadConfigFile();
// Writes the ten keys from the live values, keeping the file's other lines:
// "" when saved. On failure the file keeps what it held, the path and the
// reason go to stderr, and the reason comes back in a few words.
std::string WriteConfigFile();
// Removes the temporaries of settings writes cut off by a kill.
void RemoveInterruptedConfigWrites();
