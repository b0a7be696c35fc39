// The player's motion a frame over a passed record (see player_motion.h):
// the steps of the game's update in its order, each on the record given.
#include "game/player_motion.h"

#include <cmath>
#include <utility>

#include "game/action_input.h"
#include "game/game_assets.h"
#include "game/map_cells.h"
#include "game/player.h"
#include "game/player_physics.h"
#include "input/pad_input.h"

namespace {


// What a frame of motion brings about beyond the record.
struct Frame {
  // References, so every step writes straight into the record, keys and latches that the caller
  // passed to StepPlayerMotion.
  PlayerRecord& p;
  MotionKeys& keys;
  MotionLatches& latches;
  CellContact contact;

  void PlayIfLive(SoundEffect effect) const {
    if (contact == CellContact::kLive) ::PlaySoundEffect(effect);
  }
  // An edge test reads 1 when that edge meets a block. At the feet, 0 means nothing is underfoot.
  int Edge(int edge) const { return PlayerEdgeTest(p, latches, edge, contact); }
  bool Owns(ProgressFlag flag) const { return p.ProgressFlags[flag] == 1; }
};

// A fresh Jump from the ground jumps, or with Down over a one-way platform
// drops through it.
void Jump(const Frame& f) {
  PlayerRecord& p = f.p;
  // With Jump not held, or while a dash timer runs, the latch clears, so the next press counts as
  // fresh.
  if (f.keys.jump != 1 || p.dashTimer >= 1) {
    f.latches.jump = 0;
    return;
  }
  // Only a grounded player with a clear latch jumps. The latch set below keeps a held Jump from
  // jumping again after landing.
  if (p.airborne == 0 && f.latches.jump == 0) {
    p.airborne = 1;
    p.dashState = 0;
    p.dashTimer = 0;
    // Down over a drop-through edge starts a slow fall instead of a jump and notes the cell row
    // under the feet.
    if ((f.keys.pad & qz::kPadDown) != 0 && f.Edge(kEdgeDropThrough) == 1) {
      p.velocityY = kGravity;
      p.jumpStartRow = (p.y + kPlayerSpriteSize) / kCellSize;
    } else {
      p.velocityY = LaunchSpeed(p, kJumpSpeed, kHighJumpSpeed);
      f.PlayIfLive(kSeJump01);
    }
  }
  f.latches.jump = 1;
}

// Leaves the ground falling slowly (walking off, a drop-through).
void StartFalling(PlayerRecord& p) {
  p.airborne = 1;
  p.velocityY = kGravity;
  p.dashState = 0;
  p.dashTimer = 0;
}

struct WalkResult {
  bool moving;
  bool squatting;
};

// Accelerate towards the cap (a faster player slows by half of a per frame),
// squat, or let friction stop the player.
WalkResult Walk(const Frame& f, double a) {
  PlayerRecord& p = f.p;
  WalkResult result{false, false};
  p.dashTimer = 0;
  const std::uint32_t pad = f.keys.pad;
  const int input = (pad & qz::kPadLeft) != 0 ? -1 : (pad & qz::kPadRight) != 0 ? 1 : 0;
  if (input != 0) {
    const double cap = kWalkCap * input;
    p.velocityX += a * input;
    // Past the cap each frame nets -a/2. With a = 0.2 and velocityX = cap + 0.3, the speed becomes
    // cap + 0.5, then cap + 0.2. A drop below the cap is clamped onto it.
    if (p.velocityX * input > kWalkCap) {
      p.velocityX -= 1.5 * a * input;
      if (p.velocityX * input < kWalkCap) p.velocityX = cap;
    }
    p.facing = input;
    result.moving = true;
    return result;
  }
  // Squatting needs Down without a side key, and either standing on the ground or riding an
  // object.
  if ((pad & qz::kPadDown) != 0 && (p.ridingObject != -1 || p.airborne == 0)) result.squatting = true;
  if (p.onSlipperyFloor == 0) {
    // Friction steps the speed by a towards zero, and a rest smaller than a snaps to 0 so the sign
    // never flips: 0.3 with a = 0.5 becomes 0.
    if (std::fabs(p.velocityX) >= a) {
      p.velocityX -= p.velocityX > 0 ? a : -a;
    } else {
      p.velocityX = 0;
    }
  }
  return result;
}

// The horizontal move; a blocked edge goes onto the cell boundary.
void MoveHorizontally(const Frame& f) {
  PlayerRecord& p = f.p;
  p.posX += p.velocityX;
  if (f.Edge(kEdgeLeft) == 1) {
    p.velocityX = 0;
    // With r the integer position modulo kCellSize, the position moves by 16 - r + 6*squat, and
    // the fraction is kept. For example, r = 5 while standing moves it 11 right.
    p.posX += 16 + 6 * p.squat - static_cast<int>(p.posX) % kCellSize;
  }
  if (f.Edge(kEdgeRight) == 1) {
    p.velocityX = 0;
    p.posX -= static_cast<int>(p.posX) % kCellSize - 16 + 6 * p.squat;
  }
}

// The fall or rise with gravity; true when the player landed.
bool MoveVertically(const Frame& f) {
  PlayerRecord& p = f.p;
  // Only a plain airborne player moves vertically, so a running dash holds its height.
  if (p.airborne != 1 || p.dashState != 0) return false;
  bool landed = false;
  p.posY += p.velocityY;
  // The feet are tested only while falling and the head only while rising. Landing gives the air
  // dash back.
  if (p.velocityY > 0 && f.Edge(kEdgeFeet) == 1) {
    p.airborne = 0;
    p.airDashUsed = 0;
    p.dashTimer = 0;
    f.latches.jumpRelease = 0;
    p.posY -= static_cast<int>(p.posY) % kCellSize;
    f.Edge(kEdgeFeet);
    f.PlayIfLive(kSeJump02);
    landed = true;
  } else if (p.velocityY < 0 && f.Edge(kEdgeHead) == 1) {
    // After a head bump, -kGravity plus the gravity added below leaves velocityY at 0, so the fall
    // starts on the next frame.
    p.velocityY = -kGravity;
    p.posY += kCellSize - static_cast<int>(p.posY) % kCellSize;
  }
  p.velocityY += kGravity;
  if (p.velocityY > kFallCap) p.velocityY = kFallCap;
  return landed;
}

void StartDash(PlayerRecord& p, int state) {
  p.dashState = state;
  p.dashTimer = kDashFrames;
}

// A held Dash repeats ground dashes; an air dash needs a fresh press.
void DashStart(const Frame& f, bool landed) {
  PlayerRecord& p = f.p;
  // Without the Dash key or the Hoverdash flag, or with a dash block set, the latch clears.
  if (f.keys.dash != 1 || !f.Owns(kHoverdash) || f.latches.dashBlock != 0) {
    f.latches.dash = 0;
    return;
  }
  if (p.airborne == 1) {
    // An air dash needs a fresh press, the Airdash flag and no air dash used since the last
    // landing.
    if (p.airDashUsed == 0 && f.latches.dash == 0 && f.Owns(kAirdash)) {
      StartDash(p, 2);
      p.airDashUsed = 1;
      p.velocityY = kGravity;
    }
  } else if (!landed) {
    StartDash(p, 1);
    f.keys.shot = 0;
  }
  f.latches.dash = 1;
  f.latches.shot = 1;
}

// Speed towards the dash cap; no jump or shot while a dash runs.
void DashRun(const Frame& f, double a) {
  PlayerRecord& p = f.p;
  // The speed rises by 2a in the facing direction. Past the cap, the 2.5a pull nets -a/2, clamped
  // onto the cap.
  p.velocityX += 2 * a * p.facing;
  if (p.velocityX > kDashCap) {
    p.velocityX -= 2.5 * a;
    if (p.velocityX < kDashCap) p.velocityX = kDashCap;
  } else if (p.velocityX < -kDashCap) {
    p.velocityX += 2.5 * a;
    if (p.velocityX > -kDashCap) p.velocityX = -kDashCap;
  }
  // Reaching 1 ends the dash, so a dash started at kDashFrames runs kDashFrames - 1 frames.
  if (--p.dashTimer < 2) {
    p.dashTimer = 0;
    if (p.dashState == 1 && f.keys.dash == 1) {
      StartDash(p, 1);
    } else {
      p.dashState = 0;
    }
  }
  f.keys.jump = 0;
  f.keys.shot = 0;
}

int ChooseAnimation(const PlayerRecord& p, const WalkResult& walk) {
  if (p.dashState >= 1) return kDash;
  if (p.airborne == 1 && p.ridingObject == -1) return p.velocityY >= 0 ? kFall : kRise;
  if (walk.squatting) return kSquat;
  return walk.moving ? kWalk : kStand;
}

}  // namespace

MotionKeys MotionKeysOf(int way, bool down, bool jump) {
  const std::uint32_t pad = (down ? qz::kPadDown : 0u) | (way < 0 ? qz::kPadLeft : 0u) | (way > 0 ? qz::kPadRight : 0u);
  return {pad, jump ? 1 : 0, 0, 0};
}

// These read the global input state, and KeepMotionInput writes it back field by field, so a step
// can run on copies.
MotionKeys MotionKeysNow() { return {padState, ActionFlags.jump, ActionFlags.dash, ActionFlags.shot}; }

MotionLatches MotionLatchesNow() { return {jumpLatch, jumpReleaseLock, dashLatch, dashBlock, shotLatch}; }

void KeepMotionInput(const MotionKeys& keys, const MotionLatches& latches) {
  ActionFlags.jump = keys.jump;
  ActionFlags.dash = keys.dash;
  ActionFlags.shot = keys.shot;
  jumpLatch = latches.jump;
  jumpReleaseLock = latches.jumpRelease;
  dashLatch = latches.dash;
  dashBlock = latches.dashBlock;
  shotLatch = latches.shot;
}

void StepPlayerMotion(PlayerRecord& p, MotionKeys& keys, MotionLatches& latches, CellContact contact) {
  const Frame f{p, keys, latches, contact};
  const double a = WalkAcceleration(p);
  Jump(f);
  // Releasing Jump while rising with no release lock cuts the rise: -kGravity plus the later
  // gravity leaves 0.
  if (p.velocityY < 0 && latches.jump == 0 && latches.jumpRelease == 0) p.velocityY = -kGravity;
  if (f.Edge(kEdgeFeet) == 0 && p.airborne == 0 && p.dashState != 2) StartFalling(p);
  WalkResult walk{false, false};
  if (p.dashState == 0) walk = Walk(f, a);
  MoveHorizontally(f);
  const bool landed = MoveVertically(f);
  p.x = static_cast<int>(p.posX);
  p.y = static_cast<int>(p.posY);
  // A timer below 1 means no dash is running, so one may start. Otherwise the running dash
  // advances.
  if (p.dashTimer < 1) {
    DashStart(f, landed);
  } else {
    DashRun(f, a);
  }
  latches.dashBlock = 0;
  SetAnimation(p, ChooseAnimation(p, walk));
}

void SetAnimation(PlayerRecord& p, int state) {
  if (state == p.animState || state < kStand || state > kDash) return;
  int lead = 0;
  auto put = [&p](int index, int cell, int frames) {
    p.animFrames[index] = cell;
    p.animDurations[index] = frames;
  };
  // Leaving a squat for standing first plays cells 1 and 0 for 3 frames each. Leaving a dash plays
  // cell 0 once.
  if (state == kStand && p.animState == kSquat) {
    put(0, 1, 3);
    put(1, 0, 3);
    lead = 2;
  } else if (state == kStand && p.animState == kDash) {
    put(0, 0, 3);
    lead = 1;
  }
  p.animLeadIn = lead;
  p.animLoopIndex = lead;
  p.animState = state;
  p.animTick = 0;
  p.animFrame = 0;
  p.squat = 0;
  int end = lead;
  switch (state) {
    case kStand:
      for (int cell : {0, 1, 2, 3, 4, 4, 3, 2, 1}) {
        put(end, cell, end == lead ? 9 : 5);
        ++end;
      }
      break;
    case kWalk:
      for (int cell = 5; cell <= 16; ++cell) put(end++, cell, 3);
      break;
    case kRise:
      for (auto [cell, frames] : {std::pair{17, 3}, {18, 3}, {19, 999}}) put(end++, cell, frames);
      break;
    case kFall:
      for (auto [cell, frames] : {std::pair{20, 4}, {21, 4}, {22, 999}}) put(end++, cell, frames);
      break;
    case kSquat:
      for (auto [cell, frames] : {std::pair{0, 3}, {1, 3}, {2, 9999}}) put(end++, cell, frames);
      p.squat = 1;
      p.animLoopIndex = 2;
      break;
    case kDash:
      for (int cell = 0; cell <= 6; ++cell) put(end++, cell, 3);
      p.animLoopIndex = 1;
      break;
  }
  // A zero-length entry at cell 0 closes the list. After squat to stand, that entry is index 11 (2
  // lead-in plus 9).
  put(end, 0, 0);
}
