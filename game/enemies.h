// The enemies of a floor: the record the 64 live enemies and the 11 kind
// templates share, the sprite-sheet tables that draw them, and the entry
// points of the kind setup, the behaviour and the attacks.
#pragma once

#include <cstdint>

#include "game/game_string.h"

inline constexpr int kEnemyKindSlots = 11;
inline constexpr int kFloorKindSlots = 8;  // slots 0..7 change with the kind set
inline constexpr int kAttackSlots = 3;
inline constexpr int kEnemyAnimSteps = 16;
inline constexpr int kEnemySheetCells = 16;
// Sheet tables: 0..7 the kind set's sheets, then the trap sheets in load
// order: 8 needle, 9..12 lasers left, right, down, up, 13..15 shooters red,
// blue, green, 16..18 magic balls red, blue, green.
inline constexpr int kNeedleSheetSlot = 8;
inline constexpr int kLaserSheetSlot = 9;
inline constexpr int kShooterSheetSlot = 13;
inline constexpr int kMagicBallSheetSlot = 16;
inline constexpr int kEnemySheetSlots = 19;
// Walkers fall with this gravity up to the cap and hop up at the hop speed
// plus their speed2, in pixels a frame.
inline constexpr double kEnemyGravity = 0.25;
inline constexpr double kEnemyFallCap = 12.0;
inline constexpr double kEnemyFirstFallSpeed = 1.0;  // off a ledge
inline constexpr double kEnemyHopSpeed = 5.0;

// A boss's attack clock starts this many frames back, so that its first
// volley leaves the player who just arrived time to take in the hall.
inline constexpr int kBossOpeningFrames = 120;

// A defeated boss's blasts run this many frames before the hall fades: long
// enough to see it fall, short enough that the blasts, which cover most of
// the screen, do not hold the player for long.
inline constexpr int kBossDefeatFrames = 105;

// The sparks a change of the moon boss looses come this many frames after
// the ring that shows it: a player at the slit sees the ring and has time to
// climb out of their way.
inline constexpr int kMoonChangeSparkDelay = 45;

// The sprite tops the Sun, the moon boss's last phase, follows the player's
// height between: in its hall, below the status bar and above the hall's
// floor, with room for the few pixels its easing overshoots.
inline constexpr int kSunHighestTop = 16, kSunLowestTop = 100;

// The behaviour types: the move each makes in a frame before the wall,
// ledge and gravity rules all share. The kind tables name one per kind.
enum EnemyBehaviour : std::int32_t {
  kWatcherBehaviour = 0,             // stands, facing the player
  kWalkerBehaviour = 1,              // walks, turning at walls
  kJumperBehaviour = 2,              // hops on the spot, facing the player
  kWalkingHopperBehaviour = 3,       // walks, hopping on a clock
  kLungerBehaviour = 4,              // takes aim, then flies at where the player was
  kWaveFlyerBehaviour = 5,           // walks, bobbing high
  kChargerBehaviour = 6,             // walks; near the player charges, then walks on
  kChaserBehaviour = 7,              // speeds up towards the player; a flyer in height too
  kHoppingChaserBehaviour = 8,       // chases sideways, hopping on a clock
  kBouncerBehaviour = 9,             // hops on a clock, walking in the air
  kFacingBouncerBehaviour = 10,      // the same, facing the player before a hop
  kTeleporterBehaviour = 11,         // appears at one of eight points in turn
  kHeightDrifterBehaviour = 12,      // drifts between two heights
  kDragonHeadBehaviour = 13,         // drifts between the heights of its shaft
  kShadowBehaviour = 14,             // keeps over the player's column at one height
  kNeedleBehaviour = 15,             // no move of its own: falls at its speed2
  kPacerBehaviour = 16,              // pauses, then walks at the player a while
  kHovererBehaviour = 17,            // walks, bobbing low, facing the player
  kWandererBehaviour = 18,           // walks, now and then turning round
  kHoppingWandererBehaviour = 19,    // the same, hopping on a clock
  kButterflyBehaviour = 20,          // drifts between the heights of her hall
  kFastChaserBehaviour = 21,         // chases sideways, quick to turn
  kFastHoppingChaserBehaviour = 22,  // the same, hopping on a clock
  kWideTeleporterBehaviour = 23,     // the teleporter over fourteen points
  kChangerBehaviour = 24,            // changes its attack, then dashes away
  kSteererBehaviour = 25,            // steers at the player, then settles
  kLeaperBehaviour = 26,             // walks, hopping whenever it stands
  kLeapingChaserBehaviour = 27,      // chases sideways, hopping whenever it stands
  kLaserBehaviour = 28,              // no move of its own
  kCellFacerBehaviour = 29,          // faces away from the cell over it
  kUpClimberBehaviour = 30,          // walks; climbs the walls it meets
  kDownClimberBehaviour = 31,        // the same, the other way round
  kStandingHopperBehaviour = 32,     // hops on a clock, facing the player
  kTurningHopperBehaviour = 33,      // walks; hops and turns on a clock
  kLurkerBehaviour = 34,             // lies in wait until the player comes near
  kDistanceKeeperBehaviour = 35,     // keeps the player at a distance
  kMoonBehaviour = 36,               // the moon boss through its phases
  kSunBehaviour = 37,                // the moon boss's last phase
  kRestingHopperBehaviour = 38,      // hops after a rest, facing the player
};
// A lurker wakes and walks once the player comes this many pixels near
// sideways: on the screen, and far enough off that its 5-pixel charge leaves
// a person over half a second to meet it.
inline constexpr int kLurkerWakeDistance = 256;
// A resting hopper (the penguin) stands this many frames on the ground
// between hops, facing the player: long enough to be shot low or jumped
// while it stands, its rhythm plain to see.
inline constexpr int kHopperRestFrames = 90;

// Fields in storage order.
struct EnemyRecord {
  std::int32_t x, y;  // top-left of the sprite cell
  std::int32_t width, height;
  double posX, posY;
  double fallSpeed;
  std::int32_t facing;  // -1 left, +1 right
  std::int32_t hurtTimer;
  std::int32_t moveState;  // 0 on the ground, 1 in the air (flyers: moving vertically)
  std::int32_t bodyLeft, bodyTop, bodyRight, bodyBottom;
  std::int32_t weakLeft, weakTop, weakRight, weakBottom;  // weakTop -1: no weak spot
  std::int32_t counted;  // spawned by an attack: its defeat lowers requiredDefeats
  std::int32_t sizeFactor;
  std::int32_t muzzleX, muzzleY;
  std::int32_t behaviourClock, secondClock;
  std::int32_t secondPause;  // the pause type 16 drew for its second clock
  double driftX, driftY;
  std::int32_t behaviourTarget;  // teleport point, -1 none
  std::int32_t phase;            // the moon boss's phase 0..3
  double velocityX, velocityY;   // knockback
  std::int32_t sheetSlot;
  std::int32_t turnFlag;  // 1: a wall ahead turns it (type steps may clear it)
  std::int32_t animTick, animFrame;
  std::int32_t animFrames[kEnemyAnimSteps];
  std::int32_t animDurations[kEnemyAnimSteps];  // 0 ends the sequence
  std::int32_t attackTimer, attackInterval, baseInterval, volleyCount;
  std::int32_t attackSlot;  // -1: choose anew
  std::int32_t burstInterval[kAttackSlots];
  std::int32_t slotChance[kAttackSlots];
  std::int32_t aimMode[kAttackSlots];
  std::int32_t bulletsPerVolley[kAttackSlots];
  std::int32_t volleysPerBurst[kAttackSlots];  // 0 in slot 0: never attacks
  std::int32_t spreadDivisor[kAttackSlots];
  double bulletSpeed[kAttackSlots];
  std::int32_t bulletColour[kAttackSlots];  // 4: random 0..3
  std::int32_t bulletKind[kAttackSlots];
  std::int32_t bulletDamage[kAttackSlots];
  std::int32_t bulletMode[kAttackSlots];
  std::int32_t behaviour;
  std::int32_t contactDamage;
  std::int32_t contactKnockback;  // 0: 2.5, 1: 8, 2: 12
  std::int32_t life;              // alive while above 0
  std::int32_t maxLife;
  double speed, speed2;
  std::int32_t flying, ghost, actsWhileHurt;
  std::int32_t ledgeMode;  // 0 none, 1 turn, 2 jump
  std::int32_t knockbackClass;
  std::int32_t bossIndex;     // -1, or boss 0..6
  std::int32_t shotResponse;  // 0 normal, 1 shots bounce, 2 shots pass
  double damageFactor[3];     // Blaze, Gravity, Magic
  std::int32_t alpha;         // 0 opaque, else the alpha-blend parameter
};
using EnemyKindRecord = EnemyRecord;

extern EnemyKindRecord enemyKinds[kEnemyKindSlots];
// Cell handles of the kind sets' sheets; -1 where no cell was loaded.
extern int enemySheets[kFloorKindSlots][kEnemySheetCells];
extern std::int32_t laserFrame;  // 0..5, shared by every laser beam

// --- kinds (enemy_kinds.cpp)
// Rebuilds templates 0..7 and their sheets for the kind set loadedKindSet.
void SetupFloorEnemies();
// Fills template `slot` from a kind name and colour variant and, for slots
// 0..7, loads its sheet; an unknown name or variant leaves the defaults.
void InitEnemyKind(const GameString& name, int variant, int slot);
// The template slot `slot` of kind set `kindSet` holds once the floor is set
// up (8..10: the trap kinds), without loading its sheet.
EnemyKindRecord FloorEnemyKind(int kindSet, int slot);
// Copies template `slot` into live record `enemy`; the caller has placed it.
void CopyEnemyFromKind(int enemy, int slot);
// Frees every live enemy with its working fields reset.
void ResetEnemyRecords();
// Sets the trap templates 8..10; called once at start-up.
void SetupTrapKinds();
// The cell handles of sheet table `slot` and their count (0 for none).
int EnemySheetCells(int slot, const int** cells);

// --- behaviour (enemy_behaviour.cpp)
// Moves, lets attack, hurts the player on contact and draws every live enemy.
void UpdateEnemies();
void UpdateEnemyBehaviour(int enemy);
// The most pixels a frame an enemy's behaviour type moves it sideways and up
// or down; knockback, and a walker's falls and hops in place, aside.
struct EnemyTopSpeed {
  double sideways, vertical;
};
EnemyTopSpeed TopSpeedOfBehaviour(const EnemyRecord& e);
// The edges EnemyMapCollision tests: 1 when the body's edge is blocked, or
// for kEnemyEdgeLedge when no floor lies ahead.
enum EnemyEdge : int { kEnemyEdgeLeft, kEnemyEdgeRight, kEnemyEdgeTop, kEnemyEdgeBottom, kEnemyEdgeLedge };
int EnemyMapCollision(int edge, int enemy);

// --- attacks (enemy_attacks.cpp)
void UpdateEnemyAttack(int enemy);
void EnemyFireBullet(int enemy);
// Removes a beaten enemy; byMagic 1 turns it into a block.
void DefeatEnemy(int enemy, int byMagic);
