// Effects draw cell `frame` of their kind's sheet; a frame past the sheet
// draws nothing rather than reading past the handle table.
#include "game/effects.h"

#include <cstddef>

#include "core/random.h"
#include "game/floor_play.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/pools.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_settings.h"

namespace {

// Radians in one degree: SpawnEffect turns a random whole-degree draw into the angle the rotated
// blits take.
constexpr double kDegree = 0.017453292;

// A spawnable preset, chosen by SpawnEffect's type: the effect kind it starts, the frames it
// lives, whether its angle is random, and its draw scale.
struct EffectType {
  int kind;
  int duration;
  bool randomAngle;
  double scale;
};

// For example, type 0 starts kind 13 for 16 frames at scale 1.5 with a random angle, and type 5
// starts kind 16 for 20 frames at scale 5.0.
constexpr EffectType kEffectTypes[] = {
    {13, 16, true, 1.5}, {8, 16, false, 1.0}, {17, 16, true, 1.5},
    {12, 16, true, 1.0}, {7, 8, true, 1.0},   {16, 20, true, 5.0}, {9, 12, false, 1.0},
};

enum class DrawStyle {
  kNone,
  kAroundPlayer,  // rotated about (sx + 20, sy + 20), x relative to the player
  kMagicPip,      // fixed on the HUD over magic pip `param`
  kShotIcon,      // fixed on the HUD over the shot icon
  kPlain,         // at (sx, sy), opaque
  kRotated,       // rotated at (sx, sy) with scale and angle, transparent
};

// cells points into one of the sheet arrays in `sheets`, and cellCount is the bound DrawEffect
// checks frame against.
struct EffectKind {
  const int* cells;
  int cellCount;
  DrawStyle style;
};

// The cell count is deduced from the array itself, so it always matches the sheet's real size.
template <std::size_t N>
EffectKind Kind(const int (&cells)[N], DrawStyle style) {
  return {cells, static_cast<int>(N), style};
}

EffectKind KindOf(int kind) {
  switch (kind) {
    case 0: return Kind(sheets.shotFlash1, DrawStyle::kAroundPlayer);
    case 1: return Kind(sheets.shotFlash2, DrawStyle::kAroundPlayer);
    case 2: return Kind(sheets.shotFlash3, DrawStyle::kAroundPlayer);
    case 4: return Kind(sheets.mpCharge, DrawStyle::kMagicPip);
    case 5: return Kind(sheets.bulletChange, DrawStyle::kShotIcon);
    case 7: return Kind(sheets.hit01, DrawStyle::kPlain);
    case 8: return Kind(sheets.hit02, DrawStyle::kPlain);
    case 9: return Kind(sheets.hit03, DrawStyle::kRotated);
    case 10: return Kind(sheets.bom01, DrawStyle::kRotated);
    case 11: return Kind(sheets.hitBlast, DrawStyle::kRotated);
    case 12: return Kind(sheets.blockBreak, DrawStyle::kRotated);
    case 13: return Kind(sheets.blockCreate, DrawStyle::kRotated);
    case 14: return Kind(sheets.bulletChange, DrawStyle::kRotated);
    case 15: return Kind(sheets.doubleJump, DrawStyle::kPlain);
    case 16: return Kind(sheets.bulletChange2, DrawStyle::kRotated);
    case 17: return Kind(sheets.blockDecreate, DrawStyle::kRotated);
    default: return {nullptr, 0, DrawStyle::kNone};  // kinds 3 and 6 draw nothing
  }
}

void DrawEffect(const EffectRecord& effect) {
  const EffectKind kind = KindOf(effect.kind);
  // An effect whose frame falls outside the sheet draws nothing, yet DrawEffects still advances it
  // and frees it when its duration runs out.
  if (kind.style == DrawStyle::kNone || effect.frame < 0 || effect.frame >= kind.cellCount) return;
  const int graph = kind.cells[effect.frame];
  // Only kAroundPlayer effects keep x as an offset from player.x; every other style keeps world
  // pixels, and the camera is subtracted from both.
  const int relativeTo = kind.style == DrawStyle::kAroundPlayer ? player.x : 0;
  const int sx = static_cast<int>(effect.x) + relativeTo - cameraX;
  const int sy = static_cast<int>(effect.y) - cameraY;
  switch (kind.style) {
    case DrawStyle::kAroundPlayer: qz::BlitGraphRotated(sx + 20, sy + 20, 1.0, effect.angle, graph, 0, 0); break;
    // Ignores the effect's position: param 0 draws at screen x 90 and param 1 at x 99, always at y
    // 1.
    case DrawStyle::kMagicPip: qz::BlitGraph((effect.param + 10) * 9, 1, graph, 0); break;
    case DrawStyle::kShotIcon: qz::BlitGraph(4, 4, graph, 0); break;
    case DrawStyle::kPlain: qz::BlitGraph(sx, sy, graph, 0); break;
    case DrawStyle::kRotated: qz::BlitGraphRotated(sx, sy, effect.scale, effect.angle, graph, 1, 0); break;
    case DrawStyle::kNone: break;
  }
}

}  // namespace

// Fills the first free slot with frame 0 and inUse 1, and keeps effectCount in step with the live
// records; returns -1 with nothing started when the pool is full.
int StartEffect(int kind, int duration, int param, double x, double y, double angle, double scale) {
  const int slot = FindFreeSlot(kPoolEffects);
  if (slot < 0) return -1;
  effects[slot] = EffectRecord{x, y, kind, 0, duration, param, angle, scale, 1};
  ++effectCount;
  return slot;
}

// The pool is checked before the angle is drawn, so an unknown type or a full pool draws no random
// number.
void SpawnEffect(int type, int x, int y) {
  if (type < 0 || type >= static_cast<int>(std::size(kEffectTypes))) return;
  if (FindFreeSlot(kPoolEffects) < 0) return;
  const EffectType& spec = kEffectTypes[type];
  const double angle = spec.randomAngle ? qz::GetRandomUpTo(360) * kDegree : 0.0;
  StartEffect(spec.kind, spec.duration, 1, x, y, angle, spec.scale);
}

// Each effect is drawn at its current frame and then advanced. A duration of 16 draws frames 0 to
// 15; a duration of 1 or less draws frame 0 once.
void DrawEffects() {
  if (effectCount == 0) return;
  // Every effect is drawn with additive blending, and blending is switched off afterwards so later
  // drawing is unaffected.
  qz::SetBlendModeAndParam(qz::kBlendAdd, 255);
  // Also bounded by the pool, should an owner's count ever run high.
  for (int i = 0; i < kEffectPoolSize && effectCount > 0; ++i) {
    EffectRecord& effect = effects[i];
    if (effect.inUse == 0) continue;
    DrawEffect(effect);
    if (++effect.frame >= effect.duration) {
      effect.inUse = 0;
      --effectCount;
    }
  }
  qz::SetBlendModeAndParam(qz::kBlendNone, 0);
}
