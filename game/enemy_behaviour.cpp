// Enemy behaviour and movement: the per-frame scan over the live enemies
// (behaviour, animation, laser beams, contact with the player, drawing), the
// wall, ledge and gravity rules every behaviour type shares, and the test of
// an enemy's body box against the attribute layer.
#include <algorithm>
#include <cstdlib>

#include "game/crossfade.h"
#include "game/effects.h"
#include "game/enemies.h"
#include "game/enemy_behaviour_types.h"
#include "game/floor_play.h"
#include "game/floor_records.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/map_cells.h"
#include "game/pools.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_settings.h"

// Frame index into the laser sheets that UpdateLaserBeam draws. UpdateEnemies steps it through
// 0..5 and back to 0, once every four frames.
std::int32_t laserFrame = 0;

namespace {

// Counts UpdateEnemies calls between steps of laserFrame. It resets after passing 3.
int laserTick = 0;

bool Solid(int x, int y) { return ReadAttributeAtPixel(x, y) >= kAttrSolidFrom; }
bool Climber(const EnemyRecord& e) {
  return e.behaviour == kUpClimberBehaviour || e.behaviour == kDownClimberBehaviour;
}

// Puts the body's left (or right) edge just off the wall it ran into.
void SnapToWall(EnemyRecord& e, int edge) {
  // Example: a left edge at 70 has 70 % 32 = 6, so posX gains 27 and the edge lands at 97, one
  // pixel past the cell boundary at 96. A right edge at 100 loses 5 and lands at 95.
  const int x = static_cast<int>(e.posX);
  if (edge == kEnemyEdgeLeft) e.posX += 33 - (x + e.bodyLeft) % 32;
  if (edge == kEnemyEdgeRight) e.posX -= (x + e.bodyRight) % 32 + 1;
}
// Puts the feet on the top of the floor cell, or the head under the ceiling.
void SnapToFloor(EnemyRecord& e) {
  // Example: a bottom at 130 moves up 2, onto the top of the cell starting at 128, the row that
  // the bottom-edge probe reads as floor.
  const int bottom = static_cast<int>(e.posY) + e.bodyBottom;
  e.posY -= bottom % 32;
}
void SnapToCeiling(EnemyRecord& e) {
  const int top = static_cast<int>(e.posY) + e.bodyTop;
  e.posY += 32 - top % 32;
}

// Knockback eases off by this much a frame.
constexpr double kKnockbackDecay = 0.5;

// velocityX and velocityY carry knockback. Each frame moves by them, snaps off any wall, floor or
// ceiling hit, then eases them 0.5 towards zero. A velocityX of 3.0 moves 3, 2.5, 2, 1.5, 1 and
// 0.5: 10.5 pixels over six frames.
void ApplyKnockback(int i) {
  EnemyRecord& e = enemies[i];
  if (e.velocityX != 0.0) {
    e.posX += e.velocityX;
    const int edge = e.velocityX < 0.0 ? kEnemyEdgeLeft : kEnemyEdgeRight;
    if (EnemyMapCollision(edge, i) != 0) SnapToWall(e, edge);
    e.velocityX = MoveTowards(e.velocityX, 0.0, kKnockbackDecay);
  }
  if (e.velocityY != 0.0) {
    e.posY += e.velocityY;
    if (e.velocityY < 0.0 && EnemyMapCollision(kEnemyEdgeTop, i) != 0) SnapToCeiling(e);
    if (e.velocityY > 0.0 && EnemyMapCollision(kEnemyEdgeBottom, i) != 0) SnapToFloor(e);
    e.velocityY = MoveTowards(e.velocityY, 0.0, kKnockbackDecay);
  }
}

// The edge tested is the leading one, chosen by facing. A climber that hits a wall switches to
// vertical travel: behaviourClock 1 stops its Walk in RunBehaviourStep, and moveState 1 with
// speed2 lets FlyVertically move it. Other types reverse only while turnFlag is set, which
// UpdateEnemyBehaviour sets to 1 before each behaviour step.
void TurnAtWall(int i) {
  EnemyRecord& e = enemies[i];
  const int edge = e.facing > 0 ? kEnemyEdgeRight : kEnemyEdgeLeft;
  if (EnemyMapCollision(edge, i) == 0) return;
  SnapToWall(e, edge);
  if (Climber(e)) {
    const double up = e.behaviour == kUpClimberBehaviour ? 1.0 : -1.0;
    e.behaviourClock = 1;
    e.moveState = 1;
    e.speed2 = (e.facing > 0 ? e.speed : -e.speed) * up;
  } else if (e.turnFlag != 0) {
    e.facing = -e.facing;
  }
}

// moveState 0 is grounded and 1 airborne. Landing is tested only while fallSpeed is positive, so
// the rising frames of a hop never land. A ceiling hit sets fallSpeed to -1 before gravity is
// added, and the sum is capped at kEnemyFallCap.
void FallOrLand(int i) {
  EnemyRecord& e = enemies[i];
  if (e.moveState == 0 && EnemyMapCollision(kEnemyEdgeBottom, i) == 0) {
    e.moveState = 1;
    e.fallSpeed = kEnemyFirstFallSpeed;
  }
  if (e.moveState != 1) return;
  e.posY += e.fallSpeed;
  if (e.fallSpeed > 0.0 && EnemyMapCollision(kEnemyEdgeBottom, i) != 0) {
    SnapToFloor(e);
    e.moveState = 0;
    e.fallSpeed = 0.0;
    return;
  }
  if (e.fallSpeed < 0.0 && EnemyMapCollision(kEnemyEdgeTop, i) != 0) {
    SnapToCeiling(e);
    e.fallSpeed = -1.0;
  }
  e.fallSpeed = std::min(e.fallSpeed + kEnemyGravity, kEnemyFallCap);
}

// Moves only airborne records with a non-zero speed2. On a floor or ceiling hit, a climber goes
// back to walking, with its facing taken from the direction it was moving. Other types bounce back
// while turnFlag is set.
void FlyVertically(int i) {
  EnemyRecord& e = enemies[i];
  if (e.moveState != 1 || e.speed2 == 0.0) return;
  const double moved = e.speed2;
  e.posY += moved;
  const int edge = moved > 0.0 ? kEnemyEdgeBottom : kEnemyEdgeTop;
  if (EnemyMapCollision(edge, i) == 0) return;
  if (edge == kEnemyEdgeBottom) SnapToFloor(e);
  else SnapToCeiling(e);
  if (Climber(e)) {
    e.behaviourClock = 0, e.moveState = 0, e.speed2 = 0.0;
    const int downFacing = e.behaviour == kUpClimberBehaviour ? 1 : -1;
    e.facing = moved > 0.0 ? downFacing : -downFacing;
  } else if (e.turnFlag != 0) {
    e.speed2 = -e.speed2;
  }
}

// A life of 0 frees the slot. Callers must remove a record only once, or enemyCount and
// requiredDefeats drop too far.
void Remove(EnemyRecord& e) {
  e.life = 0;
  --enemyCount;
  if (e.counted == 1) --requiredDefeats;
}

// The field is 2464 by 1536 pixels. A sprite must lie a further 32 pixels beyond the left or top
// edge before it counts as outside, so a 64-wide one leaves only at x < -96.
bool OutsideField(const EnemyRecord& e) {
  return e.x < -32 - e.width || e.x > 2464 || e.y < -32 - e.height || e.y > 1536;
}

// A step lasts its duration plus one frame, because the test is <=. A duration of 3 holds for four
// frames. A zero duration, or the end of the table, wraps the animation to step 0.
void AdvanceAnimation(EnemyRecord& e) {
  if (++e.animTick <= e.animDurations[e.animFrame]) return;
  e.animTick = 0;
  ++e.animFrame;
  if (e.animFrame >= kEnemyAnimSteps || e.animDurations[e.animFrame] == 0) e.animFrame = 0;
}

struct Box {
  int left, top, right, bottom;
};
// A box 24 wide. Each unit of squat lowers its top by 28.
Box PlayerBox() {
  return {player.x + 20, player.y + 8 + 28 * player.squat, player.x + 44, player.y + 54};
}
// A record facing left mirrors the body offsets within its width. With width 64, bodyLeft 10 and
// bodyRight 40, the box spans 24..54.
Box BodyBox(const EnemyRecord& e) {
  if (e.facing > 0) return {e.x + e.bodyLeft, e.y + e.bodyTop, e.x + e.bodyRight, e.y + e.bodyBottom};
  return {e.x + e.width - e.bodyRight, e.y + e.bodyTop, e.x + e.width - e.bodyLeft, e.y + e.bodyBottom};
}
// The comparisons are strict, so boxes that only share an edge do not overlap.
bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void HurtPlayer(int damage, double knockback, int invulnerable, int effectX, int effectY) {
  player.invulnerableFrames = invulnerable;
  // Negative damage counts as 0, and life never drops below 0.
  player.life = std::max(player.life - std::max(damage, 0), 0);
  player.velocityX = knockback;
  PlaySoundEffect(kSeHit01);
  StartEffect(8, 16, 1, effectX, effectY, 0.0, 1.0);
}

// Contact is skipped during a fade request or while the player is invulnerable. contactKnockback 1
// pushes 8, 2 pushes 12 and any other value pushes 2.5, with 16 invulnerable frames.
void TouchPlayer(const EnemyRecord& e) {
  if (fadeRequest != 0 || player.invulnerableFrames > 0 || !Overlap(BodyBox(e), PlayerBox())) return;
  const double push = e.contactKnockback == 1 ? 8.0 : e.contactKnockback == 2 ? 12.0 : 2.5;
  // Backwards from the way the player faces, as every other hit on the player.
  HurtPlayer(e.contactDamage, -push * player.facing, 16, player.x + 8, player.y + 8);
}

void DrawEnemy(const EnemyRecord& e, bool flashing) {
  const int* cells = nullptr;
  const int count = EnemySheetCells(e.sheetSlot, &cells);
  const int cell = e.animFrames[e.animFrame];
  // animFrames maps the animation step to a sheet cell. An out-of-range cell, or a handle of -1,
  // draws nothing.
  if (cell < 0 || cell >= count || cells[cell] == -1) return;
  const int sx = e.x - cameraX, sy = e.y - cameraY;
  // A flashing record gets a second, additive pass at full strength. The blend mode is reset after
  // each pass.
  for (int pass = 0; pass < (flashing ? 2 : 1); ++pass) {
    if (pass == 1) qz::SetBlendModeAndParam(qz::kBlendAdd, 255);
    else if (e.alpha > 0) qz::SetBlendModeAndParam(qz::kBlendAlpha, e.alpha);
    // At sizeFactor 1 the sprite is blitted from its top-left corner. Any other factor goes to the
    // rotated blit, centred, at angle 0.
    if (e.sizeFactor == 1) {
      if (e.facing < 1) qz::BlitGraphMirrored(sx, sy, cells[cell], 1);
      else qz::BlitGraph(sx, sy, cells[cell], 1);
    } else {
      qz::BlitGraphRotated(sx + e.width / 2, sy + e.height / 2, e.sizeFactor, 0.0, cells[cell], 1,
                           e.facing < 1 ? 1 : 0);
    }
    qz::SetBlendModeAndParam(qz::kBlendNone, 0);
  }
}

// The beam of a laser trap: from the trap to the first solid cell along
// `direction` (the field edge when none), clipped to the screen.
void UpdateLaserBeam(int direction, const EnemyRecord& e) {
  // Direction 0 runs left, 1 right, 2 down and 3 up. The start point lies 8 pixels beyond the
  // 32-pixel square at the record's top-left.
  static constexpr int kStart[4][2] = {{-8, 8}, {40, 8}, {8, 40}, {8, -8}};
  static constexpr int kStep[4][2] = {{-32, 0}, {32, 0}, {0, 32}, {0, -32}};
  int px = e.x + kStart[direction][0], py = e.y + kStart[direction][1];
  // A trap whose first probe is already solid draws no beam and deals no damage.
  if (ReadAttributeAtPixel(px, py) >= kAttrSolidFrom) return;
  while (!Solid(px, py) && px > 0 && px < 2464 && py > 0 && py < 1536) {
    px += kStep[direction][0];
    py += kStep[direction][1];
  }
  // The far end lies 8 pixels into the cell that stopped the beam.
  const int cellLeft = px - ((px % 32) + 32) % 32, cellTop = py - ((py % 32) + 32) % 32;
  const int shift = e.behaviour == kWalkerBehaviour ? -e.facing : e.speed2 > 0.0 ? -1 : e.speed2 < 0.0 ? 1 : 0;
  Box beam{};
  const bool across = direction < 2;
  if (across) {
    // Example: a trap at x 320 firing right steps 360, 392, 424, 456, 488. A solid cell at 480
    // stops it there, so the beam spans 336..488.
    const int end = direction == 0 ? cellLeft + 24 : cellLeft + 8;
    beam = {std::min(e.x + 16, end), e.y + 12 + shift, std::max(e.x + 16, end), e.y + 20 + shift};
  } else {
    const int end = direction == 3 ? cellTop + 24 : cellTop + 8;
    beam = {e.x + 12 + shift, std::min(e.y + 16, end), e.x + 20 + shift, std::max(e.y + 16, end)};
  }
  const int* sheet = across ? sheets.laser01 : sheets.laser02;
  qz::SetBlendModeAndParam(qz::kBlendAdd, 255);
  qz::BlitGraphStretched(std::max(beam.left - cameraX, 0), std::max(beam.top - cameraY, 0),
                         std::min(beam.right - cameraX, kViewWidth), std::min(beam.bottom - cameraY, kViewHeight),
                         sheet[laserFrame], 1);
  qz::SetBlendModeAndParam(qz::kBlendNone, 0);
  // The beam deals 5 damage with 64 invulnerable frames. Unlike contact, it does not check
  // fadeRequest.
  if (player.invulnerableFrames > 0 || !Overlap(beam, PlayerBox())) return;
  HurtPlayer(5, -2.5 * player.facing, 64, player.x + 8, player.y + 8);
}

// An enemy this near the view still counts as in it.
constexpr int kViewMargin = 64;
bool InView(const EnemyRecord& e) {
  const int sx = e.x - cameraX, sy = e.y - cameraY;
  return sx < kViewWidth + kViewMargin && sx + e.width > -kViewMargin && sy < kViewHeight + kViewMargin &&
         sy + e.height > -kViewMargin;
}

}  // namespace

// Reads the truncated posX and posY, so it sees this frame's movement before e.x and e.y are
// synced. Edges are probed every 32 pixels plus their far end, so no cell along a long edge is
// skipped. Ghosts report only ledges.
int EnemyMapCollision(int edge, int i) {
  const EnemyRecord& e = enemies[i];
  if (e.ghost != 0 && edge != kEnemyEdgeLedge) return 0;
  const int X = static_cast<int>(e.posX), Y = static_cast<int>(e.posY);
  const int L = X + e.bodyLeft, T = Y + e.bodyTop, W = e.bodyRight - e.bodyLeft, H = e.bodyBottom - e.bodyTop;
  const auto blocked = [](int x, int y, int above) { return ReadAttributeAtPixel(x, y) > above; };
  switch (edge) {
    case kEnemyEdgeLeft:
    case kEnemyEdgeRight: {
      // The lowest point is the body's last row: the row below it is the
      // floor a walker stands on, which must not count as a wall.
      const int ex = edge == kEnemyEdgeLeft ? L : X + e.bodyRight;
      for (int k = 0; 32 * k < H; ++k) {
        if (blocked(ex, T + 32 * k, kAttrOneWay)) return 1;
      }
      return blocked(ex, Y + e.bodyBottom - 1, kAttrOneWay) ? 1 : 0;
    }
    case kEnemyEdgeTop:
      for (int k = 0; 32 * k < W; ++k) {
        if (blocked(L + 32 * k, T, kAttrOneWay)) return 1;
      }
      return blocked(X + e.bodyRight, T, kAttrOneWay) ? 1 : 0;
    case kEnemyEdgeBottom: {
      const int above = e.flying == 1 ? kAttrOneWay : kAttrOneWay - 1;  // one-way platforms carry walkers
      for (int k = 0; 32 * k < W; ++k) {
        if (blocked(L + 32 * k, Y + e.bodyBottom, above)) return 1;
      }
      return blocked(X + e.bodyRight, Y + e.bodyBottom, above) ? 1 : 0;
    }
    case kEnemyEdgeLedge: {
      // Airborne records never report a ledge. The probe sits 8 pixels inside the leading side and
      // 16 below the feet, and an attribute under kAttrOneWay there means no floor.
      if (e.moveState == 1) return 0;
      const int probeX = e.facing < 0 ? X + 8 : X + e.bodyRight - 8;
      return ReadAttributeAtPixel(probeX, Y + e.bodyBottom + 16) < kAttrOneWay ? 1 : 0;
    }
    default: return 0;
  }
}

// The order matters. The behaviour moves the record first, then knockback, the wall and ledge
// rules, and gravity or flight correct the position. Only then are e.x and e.y synced, so the
// attack and the outside-field test use the final position. ledgeMode 1 turns back at a ledge;
// ledgeMode 2 hops if grounded.
void UpdateEnemyBehaviour(int i) {
  EnemyRecord& e = enemies[i];
  e.turnFlag = 1;
  RunBehaviourStep(i);
  ApplyKnockback(i);
  TurnAtWall(i);
  if (e.ledgeMode != 0 && EnemyMapCollision(kEnemyEdgeLedge, i) != 0) {
    if (e.ledgeMode == 1) e.facing = -e.facing;
    if (e.ledgeMode == 2 && e.moveState == 0) StartEnemyJump(e);
  }
  if (e.flying == 0) FallOrLand(i);
  else FlyVertically(i);
  e.x = static_cast<int>(e.posX);
  e.y = static_cast<int>(e.posY);
  UpdateEnemyAttack(i);
  if (e.life > 0 && OutsideField(e)) Remove(e);
}

void UpdateEnemies() {
  // Snapshotting the count means removals during the scan do not cut it short. The scan stops once
  // that many live records have been seen.
  const int live = enemyCount;
  if (live <= 0) return;
  int seen = 0;
  for (int i = 0; i < kEnemyPoolSize && seen < live; ++i) {
    EnemyRecord& e = enemies[i];
    if (e.life <= 0) continue;
    ++seen;
    // A hurt record freezes, unless actsWhileHurt is set, while hurtTimer counts down its flashing
    // frames.
    const bool acts = e.hurtTimer < 1 || e.actsWhileHurt != 0;
    const bool flashing = e.hurtTimer > 0;
    if (acts) {
      UpdateEnemyBehaviour(i);
      AdvanceAnimation(e);
    }
    if (flashing) --e.hurtTimer;
    // A record its own behaviour removed is done for this frame: counting it
    // off again below would leave the live counter too low.
    if (e.life <= 0) continue;
    // Laser traps are the records whose sheet slot lies from kLaserSheetSlot up to
    // kShooterSheetSlot. The offset from kLaserSheetSlot gives the beam's direction.
    if (e.sheetSlot >= kLaserSheetSlot && e.sheetSlot < kShooterSheetSlot) {
      UpdateLaserBeam(e.sheetSlot - kLaserSheetSlot, e);
    }
    // An out-of-view record with bossIndex below 0 is removed if counted, and otherwise kept
    // without drawing or contact.
    if (!InView(e) && e.bossIndex < 0) {
      if (e.counted == 1) Remove(e);
      continue;
    }
    TouchPlayer(e);
    DrawEnemy(e, flashing);
  }
  if (++laserTick > 3) {
    laserTick = 0;
    laserFrame = laserFrame >= 5 ? 0 : laserFrame + 1;
  }
}
