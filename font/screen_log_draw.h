// Drawing the on-screen log (core/screen_log.h) in white with a black edge.
// Its font is made on demand and made again after the font code deletes it
// (the font system's reset deletes every font).
#pragma once

namespace qz {

// 0, or -1 while the graphics screen or the main window does not exist.
int StartScreenLog();
int RebuildScreenLogFont();
int DrawScreenLog();
// Deletes the font unless the font system's end already did.
void EndScreenLog();

}  // namespace qz
