// Pick-ups (magic, the infinity star, time) and the floor slots the player
// walks into: the key switch that converts the floor's switch codes with a
// white flash, the key, and the chest (chest.cpp).
#include "game/items.h"

#include "game/crossfade.h"
#include "game/effects.h"
#include "game/floor_records.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/hud.h"
#include "game/map_cells.h"
#include "game/pools.h"
#include "game/screen_frame.h"
#include "graphics/color_value.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_shapes.h"
#include "graphics/draw_target.h"

namespace {

// Effect kind started once for each MP point a pick-up adds, with the point's index as its third
// argument.
constexpr int kMagicPipEffect = 4;
// Types of the floor slots checked by CollectItem; any other slot type is opened as a chest.
enum SlotType : int { kKeySwitch = 4, kKey = 5 };
// Object types CheckObjectTouch rewards; an object of any other type is still used up, silently
// and with no reward.
enum PickUpType : int { kMagicSmall = 0, kMagicLarge = 1, kInfinityStar = 2, kTimeBonus = 3 };

// Open intervals (a, a + 24) and (lo, hi) overlap.
bool Overlaps(int a, int lo, int hi) { return a + 4 < hi && lo < a + 28; }

bool FloorNumberValid() { return floorNumber >= 0 && floorNumber < kFloorCount; }

// Marks entry `entry` of the current floor's floorItems as 1, and does nothing when floorNumber is
// out of range.
void SetFloorItem(int entry) {
  if (FloorNumberValid()) gameState.FloorProgress.floorItems[floorNumber][entry] = 1;
}

// Converts the switch codes under a white flash, then fades into the result.
void UseKeySwitch(MapObjectRecord& slot) {
  // Deactivated first, so later CollectItem calls no longer find this slot.
  slot.active = 0;
  PlaySoundEffect(kSeKeySwitch);
  // The picture as it stood is captured before the whole target is painted white with the HUD on
  // top.
  CaptureScreen(oldScreen);
  qz::ClearDrawTarget(nullptr);
  qz::DrawSolidRectangle(0, 0, kScreenWidth, kScreenHeight, qz::MakeColorValue(255, 255, 255));
  // The codes are converted while the white covers the field, with the creation effect on each
  // converted cell.
  ConvertMapCodes(1);
  DrawHud();
  CrossfadeToDrawnScreen(1);
  // Captured again after the crossfade, so oldScreen holds the white picture and not the floor as
  // it was before the switch.
  CaptureScreen(oldScreen);
  fadeRequest = 2;
  skipFade = 1;
  SetFloorItem(kSlotKeySwitch);
}

}  // namespace

// The cell's band starts 4 pixels in and is 24 wide; the player's box spans x+20..x+44, and
// y+8..y+54 (or y+36 when squat is 1). Column 3 with player.x 70: band 100..124 against 90..114,
// so they overlap.
int IsTouchingPlayer(int column, int row) {
  const bool across = Overlaps(column * kCellSize, player.x + 20, player.x + 44);
  const bool down = Overlaps(row * kCellSize, player.y + 8 + 28 * player.squat, player.y + 54);
  return across && down ? 1 : 0;
}

void CheckObjectTouch() {
  if (objectCount <= 0) return;
  const int before = player.magic;
  MapObjectRecord* touched = nullptr;
  // Only the first active object touching the player is taken on each call.
  for (MapObjectRecord& object : mapObjects) {
    if (object.active == 1 && IsTouchingPlayer(object.x, object.y) == 1) {
      touched = &object;
      break;
    }
  }
  // An object whose cell is solid (attribute 51 or more) is neither collected nor deactivated.
  if (touched == nullptr || AttributeAt(touched->x, touched->y) >= kAttrSolidFrom) return;
  switch (touched->type) {
    case kMagicSmall: player.magic += 5; break;
    case kMagicLarge: player.magic += 10; break;
    case kInfinityStar:
      player.magic += 99;
      player.infiniteMagic = 1;
      break;
    case kTimeBonus: AddFloorTime(10); break;
    default: break;
  }
  if (touched->type >= kMagicSmall && touched->type <= kTimeBonus) {
    PlaySoundEffect(touched->type == kInfinityStar ? kSeInfinityStar : kSeItemGet02);
  }
  // Clamped after adding. With maxMagic 12, magic 9 and a small pick-up: 14 becomes 12, and the
  // loop below starts three pip effects, for 9, 10 and 11.
  if (player.magic > player.maxMagic) player.magic = player.maxMagic;
  touched->active = 0;
  for (int pip = before; pip < player.magic; ++pip) StartEffect(kMagicPipEffect, 16, pip, 0, 0, 0.0, 1.0);
}

void CollectItem() {
  MapObjectRecord* touched = nullptr;
  // Slots are scanned from kSlotKeySwitch to kSlotChest, and the first active one touching the
  // player wins.
  for (int i = kSlotKeySwitch; i <= kSlotChest; ++i) {
    MapObjectRecord& slot = floorSlots[i];
    if (slot.active == 1 && IsTouchingPlayer(slot.x, slot.y) == 1) {
      touched = &slot;
      break;
    }
  }
  if (touched == nullptr || AttributeAt(touched->x, touched->y) >= kAttrSolidFrom) return;
  if (touched->type == kKeySwitch) {
    UseKeySwitch(*touched);
  } else if (touched->type == kKey) {
    // At kKeyCap the key is still used up and recorded, but the count stays where it is.
    if (player.keys < kKeyCap) ++player.keys;
    touched->active = 0;
    SetFloorItem(kSlotKey);
    PlaySoundEffect(kSeKeyGet);
  } else {
    OpenChest(*touched);
  }
}
