// Moving objects: platforms that travel 2 pixels a frame and turn at walls,
// and platforms that blink on a 240-frame cycle; the player stands on them
// and travels with them.
#include "game/floor_play.h"
#include "game/floor_records.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/items.h"
#include "game/map_cells.h"
#include "game/player.h"
#include "graphics/draw_graph.h"

// Shared blink clock, 0 to 239. Every blinking object reads the same value in a frame, so objects
// of one type blink in step. UpdateMovingObjects advances it once per frame, after all objects
// have moved.
std::int32_t movingObjectCycle = 0;

namespace {

// Types 0 to 3 travel and reverse at walls; types 4 to 7 stay in place and only switch their
// active flag.
enum MovingType : int {
  kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kFirstBlinking = 4, kLastBlinking = 7
};
static_assert(kDown == kLastTravellingType && kFirstBlinking == kLastTravellingType + 1);
constexpr int kStep = kMovingObjectStep;
constexpr int kCycleFrames = 240;
constexpr std::int32_t kNoRiderRoomAbove = 49;
constexpr int kTravellingChip = 2, kBlinkingChip = 3;

// Cycle counters at which blinking types 4..7 are solid.
bool BlinkingActive(int type, int cycle) {
  // Each blinking type is solid for 120 of the 240 frames, and each type's window starts 60 frames
  // after the previous one. Type 5 is solid on cycles 60 to 179, and type 7 on cycles 0 to 59 and
  // 180 to 239.
  switch (type) {
    case 4: return cycle < 120;
    case 5: return cycle >= 60 && cycle < 180;
    case 6: return cycle >= 120;
    default: return cycle < 60 || cycle >= 180;
  }
}

void Move(MapObjectRecord& object) {
  const int oldX = object.x;
  const int oldY = object.y;
  switch (object.type) {
    case kLeft:
      object.x -= kStep;
      // The probe sits 2 pixels outside the old left edge. On a hit the step is undone and the
      // object reverses, so it never enters the wall.
      if (ReadAttributeAtPixel(oldX - 2, object.y) > kMoverTurnsAbove) {
        object.x = oldX;
        object.type = kRight;
      }
      break;
    case kRight:
      object.x += kStep;
      // The probe is one pixel past the 32-pixel body, so an object at x 100 tests pixel 133.
      if (ReadAttributeAtPixel(oldX + 33, object.y) > kMoverTurnsAbove) {
        object.x = oldX;
        object.type = kLeft;
      }
      break;
    case kUp:
      // Unlike the horizontal cases, the vertical turns keep this frame's step and only reverse
      // for the next frame.
      object.y -= kStep;
      // Turns early when a rider would meet the ceiling.
      if (ReadAttributeAtPixel(object.x, oldY - 2) > kMoverTurnsAbove ||
          ReadAttributeAtPixel(object.x, object.y - kPlayerSpriteSize) > kNoRiderRoomAbove) {
        object.type = kDown;
      }
      break;
    case kDown:
      object.y += kStep;
      if (ReadAttributeAtPixel(object.x, oldY + 33) > kMoverTurnsAbove) object.type = kUp;
      break;
    default:
      if (object.type >= kFirstBlinking && object.type <= kLastBlinking) {
        object.active = BlinkingActive(object.type, movingObjectCycle) ? 1 : 0;
      }
      break;
  }
}

void Draw(const MapObjectRecord& object, int sx, int sy) {
  // The sx and sy values were taken before Move, so the object is drawn where it stood before this
  // frame's step.
  if (sx <= -32 || sx >= 640) return;
  if (object.type >= kLeft && object.type <= kDown) {
    qz::BlitGraph(sx, sy + (object.type == kDown ? 4 : 0), chipGraphs[kTravellingChip], 1);
  } else if (object.active == 1) {
    qz::BlitGraph(sx, sy, chipGraphs[kBlinkingChip], 1);
  }
}

void Carry(int type) {
  switch (type) {
    case kLeft: player.posX -= kStep; break;
    case kRight: player.posX += kStep; break;
    case kUp: player.posY -= kStep; break;
    case kDown: player.posY += kStep; break;
    default: break;
  }
}

// The first active object under the feet carries the player; none: no ride.
void CarryPlayer(int count) {
  // The feet test is the live one, so cell effects under the feet also fire here. Rising while
  // airborne never mounts an object.
  const bool unsupported = PlayerMapCollision(kEdgeFeet) == 0 || player.ridingObject != -1;
  if (!unsupported || (player.velocityY <= 0 && player.airborne != 0)) return;
  const int X = static_cast<int>(player.posX);
  const int feet = static_cast<int>(player.posY) + kPlayerSpriteSize + 1;
  for (int i = 0; i < count; ++i) {
    const MapObjectRecord& object = movingObjects[i];
    // The player's span X+21 to X+43 must overlap the object's x to x+32, and the feet must be
    // within 16 pixels below its top. An object at x 100 accepts X from 57 to 111.
    if (X + 21 > object.x + 32 || object.x > X + 43 || feet < object.y || feet > object.y + 16) continue;
    if (object.active == 1) {
      player.posY = object.y - kPlayerSpriteSize;
      player.velocityY = 0;
      player.airborne = 0;
      player.airDashUsed = 0;
      if (player.ridingObject == -1) PlaySoundEffect(kSeJump02);
      player.ridingObject = i;
    }
    // An overlapped inactive object does not end the search, so a later active object can still
    // take the rider.
    Carry(object.type);
    if (object.active == 1) return;
  }
  // With no active object found, the next mount counts as fresh and plays the sound again.
  player.ridingObject = -1;
}

}  // namespace

void UpdateMovingObjects() {
  if (movingCount <= 0) return;
  // The count is clamped to the array's capacity.
  const int count = movingCount < kMovingObjectCount ? movingCount : kMovingObjectCount;
  for (int i = 0; i < count; ++i) {
    MapObjectRecord& object = movingObjects[i];
    const int sx = object.x - cameraX;
    const int sy = object.y - cameraY;
    Move(object);
    Draw(object, sx, sy);
  }
  if (++movingObjectCycle >= kCycleFrames) movingObjectCycle = 0;
  // Runs after every move, so the rider shifts by the same step its object took this frame.
  CarryPlayer(count);
}
