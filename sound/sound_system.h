// The sound system's start and end, and the services the pump runs: stream
// refills and software-sound players, whenever no sound-stream thread runs
// them every 30 ms (one processor, or a thread that could not be made).
#pragma once

namespace qz {

// 0, or -1 when the sound device could not be made (the library runs on;
// sound calls then fail one by one).
int InitializeSound();
// Joins the sound-stream thread, then deletes every sound and releases the device.
int TerminateSound();
int ProcessAllStreamSounds();
int RefillAllSoftSoundPlayers();
// Whether the sound-stream thread feeds the streams; while it does not, the
// pump and waiting plays do.
bool SoundStreamThreadRunning();

// Test hook: -1 lets the processor count decide whether the next start makes
// the sound-stream thread; 0 never, 1 always.
void SetSoundStreamThreadForTest(int enabled);

}  // namespace qz
