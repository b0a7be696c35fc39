/*
 * Answers the route player's questions about the floor being played by reading the game's live
 * globals: the player, enemies, enemy bullets, the camera, floor slots and moving objects. A
 * move's course and the flight of bullets are worked out on copies stepped with the game's own
 * motion and bullet judgement. CourseOf feeds Carries, ObstacleAhead and FirstBulletHit, so each
 * judges the same body the game would move. Places turn into columns through the floor's built-in
 * text, which is cached per floor, or through the map's cells and slots.
 */
#include "tools/route_sight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "game/enemy_bullets.h"
#include "game/floor_play.h"
#include "game/map_format.h"
#include "game/player.h"
#include "game/player_motion.h"
#include "game/player_physics.h"
#include "game/player_shots.h"
#include "game/pools.h"
#include "game/shot_record.h"
#include "tools/datagen/data_set.h"

namespace veltrin::routes {
namespace {

constexpr int kBulletSize = 2 * kBulletHitOffset;  // a side; bullets strike at their middle

// The cell nearest the body's middle whose attribute is `attribute`; with
// `ahead`, of those at or right of it.
int NearestColumnWith(std::int32_t attribute, bool ahead) {
  // The body's cell is taken at the sprite's middle, not its top-left corner.
  const int bodyColumn = (player.x + kPlayerSpriteSize / 2) / kCellSize, bodyRow = (player.y + kPlayerSpriteSize / 2) / kCellSize;
  int best = -1, bestDistance = 0;
  // Distance is counted in cells across plus cells down. On a tie the first cell scanned is kept:
  // the leftmost column, then the topmost row. With `ahead`, columns left of the body are skipped
  // but any row counts. The result is -1 when no cell has the attribute.
  for (int x = ahead ? bodyColumn : 0; x < kMapColumns; ++x) {
    for (int y = 0; y < kMapRows; ++y) {
      if (AttributeAt(x, y) != attribute) continue;
      const int distance = std::abs(x - bodyColumn) + std::abs(y - bodyRow);
      if (best < 0 || distance < bestDistance) best = x, bestDistance = distance;
    }
  }
  return best;
}

// The marks and enemy placements of the floor being played's text, read
// again only once another floor is played (the routes ask every frame).
struct FloorReading {
  int floor = -1;
  std::vector<datagen::FloorMark> marks;
  std::vector<MapFileData::Placement> enemies;
};
const FloorReading& FloorBeingPlayed() {
  static FloorReading reading;
  // The cache is keyed only by floor number. If no built-in source has the name, marks stay empty,
  // so a mark's column is -1.
  if (reading.floor == floorNumber) return reading;
  reading = {floorNumber, {}, {}};
  char floor[16];
  // Source names are three digits and one-based, so floorNumber 0 looks for "001".
  std::snprintf(floor, sizeof floor, "%03d", floorNumber + 1);
  for (const datagen::FloorSource& source : datagen::BuiltInFloors()) {
    if (source.name != floor) continue;
    reading.marks = datagen::FloorMarks(source.text);
    MapFileData data;
    // If compiling fails, the enemies stay empty while the marks already read are kept.
    if (datagen::CompileFloorText(source.text, &data, nullptr)) reading.enemies = data.enemyPlacements;
  }
  return reading;
}

// A copy of the player and its latches, stepped with the game's motion.
struct Body {
  // The member initializers copy the live player and latches, so each Body starts from the present
  // frame.
  PlayerRecord record = player;
  MotionLatches latches = MotionLatchesNow();
  void Step(int way, bool down = false, bool jump = false) {
    MotionKeys keys = MotionKeysOf(way, down, jump);
    StepPlayerMotion(record, keys, latches, CellContact::kFelt);
  }
  BodyPlace Place() const { return {record.posX, record.posY, record.squat != 0, record.airborne == 0}; }
};

// The body along a course as the bullets strike it, widened by `margin`.
BulletTarget TargetAt(const BodyPlace& at, int margin) {
  // The copy starts from the live player so that every field not set here keeps its present value;
  // only x, y and squat are moved to the course's place.
  PlayerRecord body = player;
  body.x = static_cast<int>(at.x), body.y = static_cast<int>(at.y), body.squat = at.crouched ? 1 : 0;
  BulletTarget target = PlayerTarget(body);
  target.left -= margin, target.right += margin, target.top -= margin, target.bottom += margin;
  target.open = true;
  return target;
}

}  // namespace

int ColumnOf(const Place& place) {
  switch (place.kind) {
    case Place::Kind::kColumn: return place.number;
    case Place::Kind::kMark:
      for (const datagen::FloorMark& mark : FloorBeingPlayed().marks) {
        if (mark.name == place.name) return mark.x;
      }
      return -1;
    case Place::Kind::kCells: return NearestColumnWith(place.number, place.ahead);
    case Place::Kind::kSlot: return floorSlots[place.number].active == 1 ? floorSlots[place.number].x : -1;
  }
  return -1;
}

int StandingX(int column) { return column * kCellSize + kCellSize / 2 - kPlayerSpriteSize / 2; }

bool InView(double x, double y, int width, int height) {
  return x + width > cameraX && x < cameraX + kViewWidth && y + height > cameraY && y < cameraY + kViewHeight;
}

int WayOf(double speed) { return speed > 0.0 ? 1 : speed < 0.0 ? -1 : 0; }

std::vector<BodyPlace> CourseOf(int wait, const Move& move, int frames, int heldWay) {
  Body body;
  std::vector<BodyPlace> course{body.Place()};
  // A drop is one press of Down and Jump; a crouch goes on while the move waits.
  const int press = move.drop ? std::max(move.press, 1) : move.press;
  for (int t = 0; t < frames; ++t) {
    // Example: with wait 2 and press 3, frames 0–1 walk `heldWay` and keep the present crouch,
    // frames 2–4 hold the move, and later frames hold nothing. The course gets frames+1 places.
    const bool held = t >= wait && t < wait + press;
    const bool down = t < wait ? player.squat != 0 : held && (move.crouch || move.drop);
    body.Step(t < wait ? heldWay : held ? move.way : 0, down, held && (move.jump || move.drop));
    course.push_back(body.Place());
  }
  return course;
}

bool Carries(const std::vector<BodyPlace>& course, int height) {
  const BodyPlace& end = course.back();
  // The comparison is against player.y, not against `height` itself. A height above the body (a
  // smaller y) needs the end at least one pixel higher, a height below needs it at least one pixel
  // lower, and the body's own height needs only footing.
  return end.grounded && (height == player.y || (height < player.y ? end.y <= player.y - 1 : end.y >= player.y + 1));
}

double RestX(int way, int frames, int heldWay, int late) {
  // A slide still moving after this many frames is cut off, and the x it reached is returned.
  constexpr int kLongestSlide = 120;
  Body body;
  // The first `late` frames walk `heldWay`, as a key change that reaches the game late would.
  for (int t = 0; t < late + frames; ++t) body.Step(t < late ? heldWay : way);
  const double a = WalkAcceleration(body.record);
  for (int t = 0; t < kLongestSlide && body.record.velocityX != 0.0; ++t) {
    const bool onIce = body.record.onSlipperyFloor != 0 && body.record.airborne == 0;
    // On ice the body brakes by pressing against its own motion. Braking stops once the speed is
    // under one frame's acceleration, so the brake never turns the walk around.
    if (onIce && std::fabs(body.record.velocityX) < a) break;
    body.Step(onIce ? -WayOf(body.record.velocityX) : 0);
  }
  return body.record.posX;
}

int FirstBulletHit(const std::vector<BodyPlace>& course, int horizon, int margin) {
  std::vector<ShotRecord> flights;
  for (const ShotRecord& b : enemyBullets) {
    // Only bullets in view count, as a person would see them.
    if (b.inUse != 0 && InView(b.x, b.y, kBulletSize, kBulletSize)) flights.push_back(b);
  }
  for (int t = 0; t < horizon && !flights.empty(); ++t) {
    // The game moves the player before the bullets: judged against the body
    // a frame earlier than it meets, a dodge keeps a frame in hand.
    const BulletTarget target = TargetAt(course[std::min(static_cast<std::size_t>(t), course.size() - 1)], margin);
    std::vector<ShotRecord> next;
    for (ShotRecord& b : flights) {
      const BulletFate fate = JudgeEnemyBullet(b, target);
      const bool blasted = fate == BulletFate::kStrikesWall && b.blastSize > 0 &&
                           EnemyBlastReaches(static_cast<int>(b.x) + kBulletHitOffset, static_cast<int>(b.y) + kBulletHitOffset,
                                             b.blastSize, target.left, target.top, target.right, target.bottom);
      if (fate == BulletFate::kHitsPlayer || blasted) return t;
      // A split or re-aimed bullet is replaced by its fork. A bullet whose fate is none of those
      // tested is dropped from the flights. With `horizon` 0 the loop never runs and 0 is
      // returned.
      if (fate == BulletFate::kSplits || fate == BulletFate::kReaims) {
        const BulletFork fork = ForkEnemyBullet(b, target);
        next.insert(next.end(), fork.bullets, fork.bullets + fork.count);
      } else if (fate == BulletFate::kFlies) {
        FlyEnemyBullet(b);
        next.push_back(b);
      }
    }
    flights = std::move(next);
  }
  return horizon;
}

const EnemyRecord* Boss() {
  for (const EnemyRecord& enemy : enemies) {
    // The first live enemy with a boss index, in array order.
    if (enemy.life > 0 && enemy.bossIndex >= 0) return &enemy;
  }
  return nullptr;
}

const EnemyRecord* EnemyOfKindAt(const Place& place) {
  const int column = ColumnOf(place);
  const auto& placed = FloorBeingPlayed().enemies;
  // Only the first placement in the column is used. Any live enemy that shares that kind's sheet
  // slot matches, wherever it stands.
  const auto at = std::find_if(placed.begin(), placed.end(), [column](const auto& p) { return p.tileX == column; });
  if (at == placed.end()) return nullptr;
  for (const EnemyRecord& enemy : enemies) {
    if (enemy.life > 0 && enemy.sheetSlot == enemyKinds[at->value].sheetSlot) return &enemy;
  }
  return nullptr;
}

int EnemyAhead(int above) {
  int nearest = -1;
  for (const EnemyRecord& e : enemies) {
    // The enemy's body and the player's must overlap vertically, with the player's top raised by
    // `above`.
    const bool level =
        e.y + e.bodyBottom > player.y + kBodyTop - above && e.y + e.bodyTop < player.y + kPlayerSpriteSize;
    // An enemy counts once its right edge is past the player's left. One that overlaps the player
    // gives a distance of 0.
    if (e.life > 0 && level && e.x + e.width > player.x && InView(e.x, e.y, e.width, e.height)) {
      const int away = std::max(0, e.x - player.x);
      nearest = nearest < 0 ? away : std::min(nearest, away);
    }
  }
  return nearest;
}

bool ObstacleAhead(int lead) {
  if (player.airborne != 0) return false;
  // The walk goes on in the present velocity's direction for `lead` frames; a body in the air is
  // never judged here.
  const int then = static_cast<int>(CourseOf(0, Move{WayOf(player.velocityX), false, false, false, lead}, lead).back().x);
  const int front = then + kPlayerSpriteSize * 3 / 4 + 10, feet = player.y + kPlayerSpriteSize + 8;
  const int wall = std::max(ReadAttributeAtPixel(front, player.y + kBodyTop), ReadAttributeAtPixel(front, player.y + kBodyBottom));
  const int ground = ReadAttributeAtPixel(front + kCellSize * 3 / 4, feet);
  // A wall counts if either the body's top or its bottom meets solid cells at the front. A gap is
  // ground below the one-way attribute.
  return wall >= kAttrSolidFrom || ground < kAttrOneWay || (ground >= kAttrSpikesUp && ground <= kAttrSpikesLeft);
}

int PlatformDistance(int x) {
  int nearest = kFieldRightPixel;
  // The count is clamped to the array's size. With no travelling platform, kFieldRightPixel is
  // returned.
  for (int i = 0; i < std::min<int>(movingCount, kMovingObjectCount); ++i) {
    if (movingObjects[i].type <= kLastTravellingType) nearest = std::min(nearest, std::abs(movingObjects[i].x - x));
  }
  return nearest;
}

}  // namespace veltrin::routes
