// The player's frame: the give-up combo, the motion (player_motion.cpp),
// shot change and firing, the death and the floor clock.
#include "game/player.h"

#include <cmath>

#include "core/random.h"
#include "game/action_input.h"
#include "game/config_file.h"
#include "game/effects.h"
#include "game/floor_play.h"
#include "game/floor_records.h"
#include "game/game_assets.h"
#include "game/game_over.h"
#include "game/map_cells.h"
#include "game/music.h"
#include "game/player_motion.h"
#include "game/player_shots.h"
#include "game/screen_frame.h"
#include "sound/sound_play.h"

DashTrailRecord dashTrail[kDashTrailLength];
std::int32_t dashTrailCount = 0;
std::int32_t fieldIconKind = 0;
std::int32_t fieldIconGrow = 0;

namespace {

constexpr int kDeathWaitMilliseconds = 640;
constexpr int kFramesPerSecond = 60;
constexpr int kCountdownFrom = 11;
// Converts degrees to radians.
constexpr double kDegree = 0.017453292;

// The next kind with a level, at most three steps round.
void ChangeShot() {
  // Releasing the button clears the latch, so one press changes the shot kind at most once.
  if (ActionFlags.shotChange != 1) {
    shotChangeLatch = 0;
    return;
  }
  if (shotChangeLatch != 0) return;
  const int before = player.shotKind;
  int kind = before;
  // Tries the following kinds in turn. With kind 0 and levels {1,0,1}, kind 1 is skipped and kind
  // 2 is taken. If only the current kind has a level, the loop comes back to it and nothing
  // changes.
  for (int step = 0; step < 3; ++step) {
    kind = (kind + 1) % 3;
    if (player.shotLevel[kind] != 0) break;
  }
  shotChangeLatch = 1;
  if (player.shotLevel[kind] == 0 || kind == before) return;
  player.shotKind = kind;
  StartEffect(5, 16, 1, 0, 0, 0.0, 1.0);
  PlaySoundEffect(kSeChange);
  StartEffect(16, 20, 1, PlayerCentreX(player), player.y + 34, qz::GetRandomUpTo(360) * kDegree, 1.6);
  PlaySoundEffect(kSeChange);
  player.shotPending = 0;
}

// A fresh press fires; a press during the cool-down stays pending.
void Shoot() {
  if (ActionFlags.shot != 1 && player.shotPending != 1) {
    shotLatch = 0;
    return;
  }
  // Holding the button does not fire again: once the latch is set, only a pending shot fires.
  if (shotLatch == 0 || player.shotPending == 1) FirePlayerShot(player.shotKind);
  shotLatch = 1;
}

void ScatterGameOverStars() {
  const double cx = player.x - cameraX + 16;
  const double cy = player.y - cameraY + 32;
  for (GameOverStarRecord& star : gameOverStars) {
    star.x = cx;
    star.y = cy;
    star.frame = qz::GetRandomUpTo(5);
    star.tick = 0;
    const double dy = qz::GetRandomUpTo(480) - 240;
    // Each star heads toward a random point in a 640 by 480 box centred on the player. Its speed
    // is 0.3 plus a tenth of a random integer.
    const double angle = std::atan2(dy, qz::GetRandomUpTo(640) - 320);
    const double speed = qz::GetRandomUpTo(48) * 0.1 + 0.3;
    star.vx = std::cos(angle) * speed;
    star.vy = std::sin(angle) * speed;
    star.active = 1;
  }
}

// The hit's frame is drawn (the burst, the body flashing) with the music
// silenced; the next frame holds that picture for the death beat.
void Die() {
  SpawnEffect(kEffectPlayerHit, PlayerCentreX(player), PlayerCentreY(player));
  qz::SetSoundHandleVolume(0, bgmHandle);
  player.life = 0;
  player.dashState = 0;
  player.dashTimer = 0;
  player.dead = 1;
  // The held picture and death sound come from HoldDeathBeat when sceneFrame reads 1.
  gameState.sceneFrame = 0;
  ScatterGameOverStars();
  if (gameOvers < kGameOversCap) ++gameOvers;
}

void HoldDeathBeat() {
  HoldPicture(kDeathWaitMilliseconds);
  PlaySoundEffect(kSeDead);
  // Restores the music that Die silenced.
  qz::SetSoundHandleVolume(VolumeLevel(volumePercent), bgmHandle);
}

void RunFloorClock() {
  // A second is taken only once the tick passes kFramesPerSecond.
  if (++floorTimeTick <= kFramesPerSecond) return;
  floorTimeTick = 0;
  AddFloorTime(-1);
  // A count sound plays from 10 seconds down; dropping from 11 to 10 is the first.
  if (floorTime < kCountdownFrom) PlaySoundEffect(kSeCount);
  if (floorTime < 1) {
    // Timing out only zeroes life; the death follows in UpdatePlayer's life check.
    player.life = 0;
    floorTime = 0;
  }
}

}  // namespace

void UpdatePlayer() {
  if (player.dead == 1) {
    if (gameState.sceneFrame == 1) HoldDeathBeat();  // the hit's frame is on the screen
    return;
  }
  // Holding all four buttons gives up. The flags are cleared so shooting and shot change ignore
  // them, and Die runs later in this same call.
  if (ActionFlags.shot == 1 && ActionFlags.shotChange == 1 && ActionFlags.jump == 1 && ActionFlags.dash == 1) {
    player.life = 0;
    ActionFlags.shot = ActionFlags.shotChange = ActionFlags.jump = ActionFlags.dash = 0;
    PlaySoundEffect(kSeHit01);
  }
  MotionKeys keys = MotionKeysNow();
  MotionLatches latches = MotionLatchesNow();
  StepPlayerMotion(player, keys, latches, CellContact::kLive);
  KeepMotionInput(keys, latches);
  ChangeShot();
  if (player.shotCooldown > 0) --player.shotCooldown;
  Shoot();
  if (player.life < 1 && player.dead == 0) {
    Die();
  } else {
    // The clock stops on the frame of death and after it.
    RunFloorClock();
  }
}

void SetPlayerAnimation(int state) { SetAnimation(player, state); }

int IsPointInBox(int x, int y, int left, int right, int top, int bottom) {
  // Bounds are inclusive on all sides.
  return left <= x && x <= right && top <= y && y <= bottom ? 1 : 0;
}
