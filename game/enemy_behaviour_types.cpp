// The behaviour types: each type's move in a frame, with the distances and
// times it is tuned by, and the top speed each gives an enemy.
#include "game/enemy_behaviour_types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "core/random.h"
#include "game/effects.h"
#include "game/enemies.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/map_cells.h"
#include "game/pools.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Hops on a clock come once the clock on the ground passes base + a random
// 0..spread, drawn anew each frame.
struct HopClock {
  int base, spread;
};
constexpr HopClock kWalkingHopClock{20, 80};  // walking and hopping chasing hoppers
constexpr HopClock kBouncerHopClock{10, 80};
constexpr HopClock kWandererHopClock{30, 120};
constexpr HopClock kFastChaserHopClock{16, 80};
constexpr HopClock kStandingHopClock{24, 80};
constexpr HopClock kRestingHopClock{kHopperRestFrames, 0};
// A turning hopper hops and turns round after this many frames on the ground.
constexpr int kTurningHopFrames = 30;

// A bob's height a frame follows a sine of its phase, which steps on and
// wraps, in units of pi.
constexpr double kWideBob = 2.0, kNarrowBob = 0.5;
constexpr double kBobPhaseStep = 0.025, kBobPhaseWrap = 4.0;

// Chasers speed up towards the player by these steps a frame.
constexpr double kChaseStep = 0.05, kFastChaseStep = 0.15;

// A charger charges at this many times its speed once the player comes this
// near sideways, and walks on as a plain walker after the charge's frames.
constexpr double kChargeFactor = 2.5;
constexpr int kChargeDistance = 128, kChargeFrames = 20;

// A lunger faces the player until the aim frame, then flies on at that aim
// until its period restarts the clock.
constexpr int kLungeAimFrame = 60, kLungePeriod = 120;

// A wanderer walks a pause of base + random 0..spread frames, then turns
// round with this chance in a hundred.
struct Pause {
  int base, spread;
};
constexpr Pause kWandererPause{40, 200};
constexpr Pause kHoppingWandererPause{60, 200};
constexpr int kWandererTurnChance = 40;

// A pacer stands its pause, then walks at the player its walk: each a base
// + random 0..spread frames, the walk drawn anew each frame.
constexpr Pause kPacerPause{30, 120};
constexpr Pause kPacerWalk{60, 180};

// A shadow keeps to this height, in floor pixels.
constexpr int kShadowHeight = 960;

// A lurker wakes with the player's sprite between this far above its own
// and this far below.
constexpr int kLurkerWakeAbove = 16, kLurkerWakeBelow = 128;

// A distance keeper backs away from a player nearer than the first, and
// walks at one farther than the second; between them it stands.
constexpr int kBackOffDistance = 224, kApproachDistance = 288;

// A cell facer faces right when the cell at this offset from its top-left is
// above the attribute.
constexpr int kFacerProbeX = 8, kFacerProbeY = -8, kFacerAttribute = 20;

// Height drifters wait, then drift to their height by 1/steps of the way a
// frame until the clock restarts. A height beyond the list's is random.
struct HeightDrift {
  int wait, restart, steps;
};
constexpr HeightDrift kHeightDrifterDrift{100, 200, 100};
constexpr HeightDrift kDragonHeadDrift{80, 100, 80};
constexpr HeightDrift kButterflyDrift{100, 500, 400};
constexpr std::initializer_list<int> kDrifterHeights = {384, 384, 384, 864, 864, 864};
constexpr int kDrifterRandomTop = 384, kDrifterRandomSpan = 480;
// The Butterfly's heights (sprite tops), and her random ones between them,
// keep her within the bottom screen of the field, where her hall's floor
// lies: in sight from its branch and within reach of its shots.
constexpr std::initializer_list<int> kButterflyHeights = {1120, 1152, 1184, 1216};
// The Dragon Head's: high in its shaft, its face level with the ledges its
// hall is fought from, five cells and more over the floor its bombs burst
// on. Its body never nears that floor: sunk into it, the probe at the
// body's side met the floor as a wall, and the snap off that wall slid the
// head out of its shaft across the hall, a cell a frame.
constexpr std::initializer_list<int> kDragonHeadHeights = {832, 864, 848, 848};

// A changer attacks until the dash frame, then dashes the distance over the
// dash's frames (its two legs add up to it), kept within the area, until the
// period restarts its clock.
constexpr int kChangeDashFrame = 200, kChangePeriod = 250;
constexpr int kChangeDashDistance = 608, kChangeDashFrames = 50;
constexpr int kChangeAreaLeft = 704, kChangeAreaRight = 2272, kChangeAreaTop = 160, kChangeAreaBottom = 1280;
constexpr int kChangeDashCell = 6;

// A steerer steers at the player by its step a frame for the steering
// frames, then settles to a stop until the period restarts its clock.
constexpr int kSteerFrames = 180, kSteerPeriod = 300;
constexpr double kSteerStep = 0.02;

// The Sun, the moon boss's last phase, follows the player's height at the
// follow speed by the step a frame, its middle kept level with the player's
// head this far under the sprite's top.
constexpr double kSunFollowSpeed = 0.75, kSunFollowStep = 0.05;
constexpr int kSunAimBelowTop = 16;

int Random(int max) { return qz::GetRandomUpTo(max); }

void FacePlayer(EnemyRecord& e) { e.facing = e.x + e.width / 2 < PlayerCentreX(player) ? 1 : -1; }
void Walk(EnemyRecord& e) { e.posX += e.facing * e.speed; }
void Hop(int i) {
  EnemyRecord& e = enemies[i];
  if (e.moveState == 0 && EnemyMapCollision(kEnemyEdgeTop, i) == 0) StartEnemyJump(e);
}
bool OnGround(const EnemyRecord& e) { return e.flying == 0 && e.moveState == 0; }
void HopOnClock(int i, HopClock clock) {
  EnemyRecord& e = enemies[i];
  if (!OnGround(e)) return;
  if (++e.secondClock <= clock.base + Random(clock.spread)) return;
  e.secondClock = 0;
  Hop(i);
}
// A bob of amplitude `a`: speed2 follows a sine of the phase in driftY.
void Bob(EnemyRecord& e, double a) {
  e.speed2 = a * std::sin(kPi * e.driftY);
  e.driftY += kBobPhaseStep;
  if (e.driftY > kBobPhaseWrap) e.driftY = 0.0;
}
// Accelerates towards the player by `step` up to `speed`; flyers also
// vertically (through speed2).
void Chase(EnemyRecord& e, double step, bool vertical) {
  const double cx = e.posX + e.width / 2.0;
  e.driftX = MoveTowards(e.driftX, PlayerCentreX(player) > cx ? e.speed : -e.speed, step);
  e.posX += e.driftX;
  if (e.driftX != 0.0) e.facing = e.driftX > 0.0 ? 1 : -1;
  if (vertical && e.flying == 1) {
    const double cy = e.posY + e.height / 2.0;
    e.speed2 = MoveTowards(e.speed2, PlayerCentreY(player) > cy ? e.speed : -e.speed, step);
  }
}
// After the wait drifts vertically towards one of `heights` (or a random
// height `randomSpan` down from `randomTop`).
void DriftToHeight(EnemyRecord& e, HeightDrift drift, std::initializer_list<int> heights, int randomTop,
                   int randomSpan) {
  ++e.behaviourClock;
  if (e.behaviourClock == drift.wait) {
    const int pick = Random(static_cast<int>(heights.size()));
    const int target =
        pick < static_cast<int>(heights.size()) ? heights.begin()[pick] : randomTop + Random(randomSpan);
    e.velocityY = 0.0;
    e.driftY = (target - e.posY) / drift.steps;
  }
  if (e.behaviourClock > drift.wait) e.posY += e.driftY, e.posX += e.driftX;
  if (e.behaviourClock >= drift.restart) e.behaviourClock = 0;
}
// A drift whose random heights lie between the first and last of `heights`.
void DriftWithin(EnemyRecord& e, HeightDrift drift, std::initializer_list<int> heights) {
  DriftToHeight(e, drift, heights, heights.begin()[0], heights.end()[-1] - heights.begin()[0]);
}

struct Point {
  int x, y;
};
// The teleporter's eight points.
constexpr Point kTeleportPoints[] = {{416, 576}, {416, 768}, {416, 960}, {704, 672},
                                     {704, 960}, {992, 576}, {992, 768}, {992, 960}};
// The wide teleporter's fourteen are this game's own (no table gives them):
// the teleporter's column spacing of 288 carried over seven columns across
// the field, on its top and bottom rows.
constexpr Point kWideTeleportPoints[] = {{416, 576},  {704, 576},  {992, 576},  {1280, 576}, {1568, 576},
                                         {1856, 576}, {2144, 576}, {416, 960},  {704, 960},  {992, 960},
                                         {1280, 960}, {1568, 960}, {1856, 960}, {2144, 960}};
constexpr int kTeleportPeriod = 120;
constexpr int kTeleportCell = 11, kTeleportFadeCell = 6, kTeleportFadeClock = 109;

// Puts the animation on its first step that shows sheet cell `cell`; a table
// without that cell keeps its animation.
void ShowCell(EnemyRecord& e, int cell) {
  for (int step = 0; step < kEnemyAnimSteps; ++step) {
    if (e.animFrames[step] == cell) {
      e.animFrame = step;
      e.animTick = 0;
      return;
    }
  }
}

// Moves to a random point of `points` that no other enemy of the same type
// has chosen; with every point taken it stays where it is (a retry would
// never end).
template <std::size_t N>
void Teleport(int i, const Point (&points)[N]) {
  EnemyRecord& e = enemies[i];
  int free[N];
  int count = 0;
  for (int p = 0; p < static_cast<int>(N); ++p) {
    bool taken = false;
    for (int j = 0; j < kEnemyPoolSize; ++j) {
      const EnemyRecord& other = enemies[j];
      taken = taken || (j != i && other.life > 0 && other.behaviour == e.behaviour && other.behaviourTarget == p);
    }
    if (!taken) free[count++] = p;
  }
  if (count == 0) return;
  e.behaviourTarget = free[Random(count - 1)];
  e.posX = points[e.behaviourTarget].x;
  e.posY = points[e.behaviourTarget].y;
}

// A new point every period, appearing in one cell and fading out in another
// before the next jump.
template <std::size_t N>
void TeleportOnClock(int i, const Point (&points)[N]) {
  EnemyRecord& e = enemies[i];
  FacePlayer(e);
  const int clock = ++e.behaviourClock;
  if (clock == 1) {
    Teleport(i, points);
    ShowCell(e, kTeleportCell);
  }
  if (clock == kTeleportFadeClock) ShowCell(e, kTeleportFadeCell);
  if (clock >= kTeleportPeriod) e.behaviourClock = 0;
}

// The changer's four attack patterns: aim mode, bullets, volleys, spread
// divisor, interval, speed, damage.
struct ChangingPattern {
  int aim, bullets, volleys, divisor, interval;
  double speed;
  int damage;
};
constexpr ChangingPattern kChangingPatterns[4] = {
    {1, 3, 1, 10, 3, 8.0, 24}, {1, 15, 5, 16, 50, 5.5, 23}, {1, 1, 1, 10, 2, 17.0, 17}, {3, 1, 1, 10, 8, 7.0, 28}};
constexpr int kChangingBulletKindFirst = 5;

void ChangeAttacker(EnemyRecord& e) {
  const int clock = ++e.behaviourClock;
  if (clock == 1) {
    e.animFrame = e.animTick = 0;
    e.driftX = e.speed2 = 0.0;
    std::fill(std::begin(e.damageFactor), std::end(e.damageFactor), 0.9);
    const int k = Random(3);
    // k 3 names no shot kind: every factor stays 0.9.
    if (k < 3) e.damageFactor[k] = 1.0;
    const ChangingPattern& p = kChangingPatterns[k];
    e.bulletKind[0] = k + kChangingBulletKindFirst, e.bulletMode[0] = 1;
    e.aimMode[0] = p.aim, e.bulletsPerVolley[0] = p.bullets, e.volleysPerBurst[0] = p.volleys;
    e.spreadDivisor[0] = p.divisor, e.bulletSpeed[0] = p.speed, e.bulletDamage[0] = p.damage;
    e.baseInterval = e.attackInterval = p.interval;
    e.attackTimer = e.volleyCount = 0, e.attackSlot = -1;
  }
  if (clock < kChangeDashFrame) FacePlayer(e);
  if (clock == kChangeDashFrame) {
    e.volleysPerBurst[0] = 0;
    ShowCell(e, kChangeDashCell);
    const int across = Random(kChangeDashDistance);
    double mx = across, my = kChangeDashDistance - across;
    if (Random(1) == 0) mx = -mx;
    if (Random(1) == 0) my = -my;
    if (e.posX + mx < kChangeAreaLeft || e.posX + mx > kChangeAreaRight) mx = -mx;
    if (e.posY + my < kChangeAreaTop || e.posY + my > kChangeAreaBottom) my = -my;
    e.driftX = mx / kChangeDashFrames, e.speed2 = my / kChangeDashFrames;
  }
  if (clock > kChangeDashFrame) e.posX += e.driftX;
  if (clock >= kChangePeriod) e.behaviourClock = 0;
}

void SteerAndSettle(EnemyRecord& e) {
  const int clock = ++e.behaviourClock;
  if (clock <= kSteerFrames) {
    const double cx = e.posX + e.width / 2.0, cy = e.posY + e.height / 2.0;
    e.driftX = MoveTowards(e.driftX, PlayerCentreX(player) > cx ? e.speed : -e.speed, kSteerStep);
    e.speed2 = MoveTowards(e.speed2, PlayerCentreY(player) > cy ? e.speed : -e.speed, kSteerStep);
    if (e.driftX != 0.0) e.facing = e.driftX > 0.0 ? 1 : -1;
  } else {
    e.driftX = MoveTowards(e.driftX, 0.0, kSteerStep);
    e.speed2 = MoveTowards(e.speed2, 0.0, kSteerStep);
    if (e.driftX == 0.0) FacePlayer(e);
  }
  e.posX += e.driftX;
  if (clock > kSteerPeriod) e.behaviourClock = 0;
}

void FireChangeSparksWhenDue(int i) {
  EnemyRecord& e = enemies[i];
  // behaviourClock counts the change's delay down: the moon and the sun have
  // no other use for it.
  if (e.behaviourClock > 0 && --e.behaviourClock == 0) EnemyFireBullet(i);
}

// The moon boss's phases, entered as its life falls below 25, 17 and 9.
void StepMoonPhase(int i) {
  EnemyRecord& e = enemies[i];
  FireChangeSparksWhenDue(i);
  constexpr int kThresholds[] = {25, 17, 9};
  if (e.phase >= 3 || e.life >= kThresholds[e.phase]) return;
  ++e.phase;
  ++e.sheetSlot;
  SpawnEffect(5, e.x + e.width / 2, e.y + e.height / 2);
  PlaySoundEffect(kSeBom01);
  if (e.phase == 1) e.baseInterval = 110, e.slotChance[0] = 70, e.slotChance[1] = 5, e.volleysPerBurst[0] = 2;
  if (e.phase == 2) e.baseInterval = 100, e.slotChance[0] = 65, e.volleysPerBurst[0] = 1, e.bulletsPerVolley[1] = 3;
  if (e.phase == 3) {
    e.baseInterval = 80, e.slotChance[0] = 70, e.bulletsPerVolley[1] = 5, e.spreadDivisor[1] = 24;
    e.damageFactor[0] = 1.0, e.damageFactor[2] = 0.0;
    // The kind has no speed of its own: the chase needs one to move at all.
    e.speed = kSunFollowSpeed;
    e.behaviour = kSunBehaviour;
  }
  e.behaviourClock = kMoonChangeSparkDelay;
}

// The Sun follows the player's height, easing, but never sideways, its body
// (a ghost) kept behind the wall it floats beyond rather than coming through
// it onto the player. Its middle, where the sparks start, keeps level with
// the player's head, within its hall's heights: level with the middle it
// would sit on the floor of the slit, which would stop the sparks at once.
void FollowHeight(int i) {
  EnemyRecord& e = enemies[i];
  FacePlayer(e);
  const double top = std::clamp(player.y + kSunAimBelowTop - e.height / 2.0, double{kSunHighestTop},
                                double{kSunLowestTop});
  e.speed2 = MoveTowards(e.speed2, top > e.posY ? e.speed : -e.speed, kSunFollowStep);
  FireChangeSparksWhenDue(i);
}

void Lunge(EnemyRecord& e) {
  if (++e.behaviourClock < kLungeAimFrame) {
    FacePlayer(e);
    return;
  }
  if (e.behaviourClock == kLungeAimFrame) {
    const double a = std::atan2(PlayerCentreY(player) - (e.posY + e.height / 2.0),
                                PlayerCentreX(player) - (e.posX + e.width / 2.0));
    e.driftX = std::cos(a) * e.speed, e.driftY = std::sin(a) * e.speed;
  }
  e.posX += e.driftX, e.posY += e.driftY;
  if (e.behaviourClock >= kLungePeriod) e.behaviourClock = 0;
}

void Charge(EnemyRecord& e) {
  Walk(e);
  if (e.secondClock == 0 && std::abs(e.x + e.width / 2 - PlayerCentreX(player)) <= kChargeDistance) {
    e.secondClock = 1, e.speed *= kChargeFactor;
  }
  if (e.secondClock > 0 && ++e.secondClock > kChargeFrames) e.behaviour = kWalkerBehaviour;
}

void Bounce(int i) {
  EnemyRecord& e = enemies[i];
  if (!OnGround(e)) {
    Walk(e);
    return;
  }
  if (e.behaviour == kFacingBouncerBehaviour && e.secondClock == 0) FacePlayer(e);
  HopOnClock(i, kBouncerHopClock);
}

// Turns round now and then, after a pause drawn when the last ended.
void TurnNowAndThen(EnemyRecord& e, Pause pause) {
  if (e.secondPause == 0) e.secondPause = pause.base + Random(pause.spread);
  if (++e.behaviourClock < e.secondPause) return;
  e.behaviourClock = e.secondPause = 0;
  if (Random(99) < kWandererTurnChance) e.facing = -e.facing;
}

void Pace(EnemyRecord& e) {
  if (e.secondPause == 0) e.secondPause = kPacerPause.base + Random(kPacerPause.spread);
  if (++e.behaviourClock < e.secondPause) return;
  FacePlayer(e);
  Walk(e);
  if (e.behaviourClock >= e.secondPause + kPacerWalk.base + Random(kPacerWalk.spread)) {
    e.behaviourClock = e.secondPause = 0;
  }
}

void HopAndTurn(int i) {
  EnemyRecord& e = enemies[i];
  Walk(e);
  if (!OnGround(e)) return;
  if (++e.behaviourClock > kTurningHopFrames) {
    e.behaviourClock = 0;
    Hop(i);
    e.facing = -e.facing;
  }
}

void Lurk(EnemyRecord& e) {
  const int dx = std::abs(player.x - e.x);
  if (dx <= kLurkerWakeDistance && player.y >= e.y - kLurkerWakeAbove && player.y <= e.y + kLurkerWakeBelow) {
    e.behaviour = kWalkerBehaviour;
  }
}

void KeepDistance(EnemyRecord& e) {
  if (!OnGround(e)) return;
  FacePlayer(e);
  const int distance = std::abs(e.x + e.width / 2 - PlayerCentreX(player));
  if (distance < kBackOffDistance) e.facing = -e.facing, Walk(e);
  if (distance > kApproachDistance) Walk(e);
}

}  // namespace

double MoveTowards(double value, double target, double step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

void StartEnemyJump(EnemyRecord& e) {
  e.moveState = 1;
  e.fallSpeed = -kEnemyHopSpeed - e.speed2;
}

void RunBehaviourStep(int i) {
  EnemyRecord& e = enemies[i];
  switch (e.behaviour) {
    case kWatcherBehaviour: FacePlayer(e); break;
    case kWalkerBehaviour: Walk(e); break;
    case kJumperBehaviour:
      FacePlayer(e);
      Hop(i);
      break;
    case kWalkingHopperBehaviour:
      Walk(e);
      HopOnClock(i, kWalkingHopClock);
      break;
    case kLungerBehaviour: Lunge(e); break;
    case kWaveFlyerBehaviour:
      Walk(e);
      Bob(e, kWideBob);
      break;
    case kChargerBehaviour: Charge(e); break;
    case kChaserBehaviour: Chase(e, kChaseStep, true); break;
    case kHoppingChaserBehaviour:
      Chase(e, kChaseStep, false);
      HopOnClock(i, kWalkingHopClock);
      break;
    case kBouncerBehaviour:
    case kFacingBouncerBehaviour: Bounce(i); break;
    case kTeleporterBehaviour: TeleportOnClock(i, kTeleportPoints); break;
    case kHeightDrifterBehaviour:
      FacePlayer(e);
      DriftToHeight(e, kHeightDrifterDrift, kDrifterHeights, kDrifterRandomTop, kDrifterRandomSpan);
      break;
    case kDragonHeadBehaviour:
      e.facing = -1;
      DriftWithin(e, kDragonHeadDrift, kDragonHeadHeights);
      break;
    case kShadowBehaviour:
      e.posX = player.x;
      e.posY = kShadowHeight;
      break;
    case kPacerBehaviour: Pace(e); break;
    case kHovererBehaviour:
      Walk(e);
      Bob(e, kNarrowBob);
      FacePlayer(e);
      break;
    case kWandererBehaviour:
      Walk(e);
      TurnNowAndThen(e, kWandererPause);
      break;
    case kHoppingWandererBehaviour:
      Walk(e);
      HopOnClock(i, kWandererHopClock);
      TurnNowAndThen(e, kHoppingWandererPause);
      break;
    case kButterflyBehaviour:
      FacePlayer(e);
      DriftWithin(e, kButterflyDrift, kButterflyHeights);
      break;
    case kFastChaserBehaviour: Chase(e, kFastChaseStep, false); break;
    case kFastHoppingChaserBehaviour:
      Chase(e, kFastChaseStep, false);
      HopOnClock(i, kFastChaserHopClock);
      break;
    case kWideTeleporterBehaviour: TeleportOnClock(i, kWideTeleportPoints); break;
    case kChangerBehaviour: ChangeAttacker(e); break;
    case kSteererBehaviour: SteerAndSettle(e); break;
    case kLeaperBehaviour:
      Walk(e);
      Hop(i);
      break;
    case kLeapingChaserBehaviour:
      Chase(e, kChaseStep, false);
      Hop(i);
      break;
    case kCellFacerBehaviour:
      e.facing = ReadAttributeAtPixel(e.x + kFacerProbeX, e.y + kFacerProbeY) > kFacerAttribute ? 1 : -1;
      break;
    case kUpClimberBehaviour:
    case kDownClimberBehaviour:
      if (e.behaviourClock == 0) Walk(e);
      break;
    case kStandingHopperBehaviour:
      FacePlayer(e);
      HopOnClock(i, kStandingHopClock);
      break;
    case kRestingHopperBehaviour:
      FacePlayer(e);
      HopOnClock(i, kRestingHopClock);
      break;
    case kTurningHopperBehaviour: HopAndTurn(i); break;
    case kLurkerBehaviour: Lurk(e); break;
    case kDistanceKeeperBehaviour: KeepDistance(e); break;
    case kMoonBehaviour:
      Bob(e, kNarrowBob);
      FacePlayer(e);
      StepMoonPhase(i);
      break;
    case kSunBehaviour: FollowHeight(i); break;
    default: break;  // the needle and the laser have no move of their own
  }
}

EnemyTopSpeed TopSpeedOfBehaviour(const EnemyRecord& e) {
  const double speed = std::abs(e.speed), speed2 = std::abs(e.speed2);
  // A height drift covers 1/steps of the way to its height a frame: at most
  // the field's height over the steps.
  const auto drift = [](HeightDrift d) { return static_cast<double>(kFieldBottomPixel) / d.steps; };
  constexpr double kDash = static_cast<double>(kChangeDashDistance) / kChangeDashFrames;
  switch (e.behaviour) {
    case kWatcherBehaviour:
    case kJumperBehaviour:
    case kStandingHopperBehaviour:
    case kRestingHopperBehaviour: return {0.0, e.flying == 1 ? speed2 : 0.0};
    case kTeleporterBehaviour:
    case kShadowBehaviour:
    case kNeedleBehaviour:
    case kWideTeleporterBehaviour:
    case kLaserBehaviour:
    case kCellFacerBehaviour: return {0.0, 0.0};
    case kLungerBehaviour:
    case kChaserBehaviour:
    case kSteererBehaviour: return {speed, std::max(speed, speed2)};
    case kSunBehaviour: return {0.0, std::max(speed, speed2)};
    case kWaveFlyerBehaviour: return {speed, kWideBob};
    case kChargerBehaviour: return {speed * kChargeFactor, speed2};
    case kHeightDrifterBehaviour: return {0.0, drift(kHeightDrifterDrift)};
    case kDragonHeadBehaviour: return {0.0, drift(kDragonHeadDrift)};
    case kHovererBehaviour: return {speed, kNarrowBob};
    case kButterflyBehaviour: return {0.0, drift(kButterflyDrift)};
    case kUpClimberBehaviour:
    case kDownClimberBehaviour: return {speed, speed};  // round a wall's corner
    case kChangerBehaviour: return {kDash, kDash};
    case kMoonBehaviour: return {0.0, kNarrowBob};
    default: return {speed, e.flying == 1 ? speed2 : 0.0};
  }
}
