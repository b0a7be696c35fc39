// The cell layers and the code tables that switches, touches, the True Eye
// and the replicas apply to them. Every cell access passes CheckedCellIndex,
// so a rule that reaches past the map reads 0 and writes nothing.
#include "game/map_cells.h"

#include <algorithm>
#include <iterator>

#include "game/effects.h"
#include "game/game_assets.h"
#include "game/game_state.h"

// Indexed through MapCellIndex, column by column.
std::int32_t chipLayer[kMapCells];
std::int32_t attributeLayer[kMapCells];
std::int32_t chipTable[kChipTableSize];

namespace {

// Switch codes that also reveal a door or a shop (the touch codes that do
// are 114..116 and 118).
constexpr std::int32_t kSwitchDoorCodeFirst = 21;
constexpr std::int32_t kSwitchShopCode = 25;
constexpr std::int32_t kTouchDoorCodeFirst = 114;
constexpr std::int32_t kTouchShopCode = 118;
// Touch codes that also play the discovery sound; the codes are distinct, so the sound plays at
// most once for each touch.
constexpr std::int32_t kTouchCodeDiscoveries[] = {111, 113, 114, 115, 116, 118};

bool FloorNumberValid() { return floorNumber >= 0 && floorNumber < kFloorCount; }

// Door 1..3 of the current floor is seen: a link of -1 becomes 0.
void MarkDoorSeen(int door) {
  // Guards the floorNumber index into doorLinks.
  if (!FloorNumberValid()) return;
  std::int32_t& link = gameState.FloorProgress.doorLinks[floorNumber][door];
  // Only an unknown link (-1) changes; a link that is already known is kept.
  if (link == -1) link = 0;
}

void MarkShopFound() {
  if (FloorNumberValid()) gameState.FloorProgress.shopFound[floorNumber] = 1;
}

// Bounds pixels to the reachable field, leaving out the storage columns and row.
bool InField(int x, int y) { return x >= 0 && x <= kFieldRightPixel && y >= 0 && y <= kFieldBottomPixel; }

// Must equal the number of kAttrSlippery cells. SetCell keeps it current, and RecountSlipperyCells
// restores it after bulk writes.
int slipperyCells = 0;  // cells of attributeLayer holding kAttrSlippery

}  // namespace

int CheckedCellIndex(int x, int y) {
  // Checked before MapCellIndex because an out-of-range y would land in another column: (0, 48)
  // would give index 48, which is cell (1, 0).
  if (x < 0 || x >= kMapColumns || y < 0 || y >= kMapRows) return -1;
  return MapCellIndex(x, y);
}

std::int32_t ChipAt(int x, int y) {
  const int index = CheckedCellIndex(x, y);
  return index < 0 ? 0 : chipLayer[index];
}

std::int32_t AttributeAt(int x, int y) {
  const int index = CheckedCellIndex(x, y);
  return index < 0 ? 0 : attributeLayer[index];
}

bool AnySlipperyCell() { return slipperyCells > 0; }

void RecountSlipperyCells() {
  slipperyCells = static_cast<int>(std::count(std::begin(attributeLayer), std::end(attributeLayer), kAttrSlippery));
}

void SetCell(int x, int y, std::int32_t chip, std::int32_t attribute) {
  const int index = CheckedCellIndex(x, y);
  if (index < 0) return;
  // Adjusts the count by the difference. Slippery over non-slippery adds 1, the reverse subtracts
  // 1, and slippery over slippery leaves it as it was.
  slipperyCells += (attribute == kAttrSlippery ? 1 : 0) - (attributeLayer[index] == kAttrSlippery ? 1 : 0);
  chipLayer[index] = chip;
  attributeLayer[index] = attribute;
}

std::int32_t ChipTableValue(std::int32_t chip) {
  return chip >= 0 && chip < kChipTableSize ? chipTable[chip] : 0;
}

std::int32_t ReadAttributeAtPixel(int x, int y) {
  if (!InField(x, y)) return 0;
  // Pixel to cell by division: pixel (100, 40) is cell (3, 1).
  return AttributeAt(x / kCellSize, y / kCellSize);
}

std::int32_t WriteTileTypeAtPixel(int x, int y) {
  if (!InField(x, y)) return 0;
  const int cellX = x / kCellSize;
  const int cellY = y / kCellSize;
  const std::int32_t code = AttributeAt(cellX, cellY);
  const CellRule* rule = FindCellRule(kTouchRules, code);
  // A code without a touch rule changes nothing and is returned as it was.
  if (rule == nullptr) return code;
  SetCell(cellX, cellY, rule->chip, rule->attribute);
  // Codes 114..116 reveal doors 1..3.
  if (code >= kTouchDoorCodeFirst && code < kTouchDoorCodeFirst + 3) MarkDoorSeen(code - kTouchDoorCodeFirst + 1);
  if (code == kTouchShopCode) MarkShopFound();
  for (std::int32_t discovery : kTouchCodeDiscoveries) {
    if (code == discovery) PlaySoundEffect(kSeDiscovery);
  }
  // Spawns the effect at the centre of the 32-pixel cell.
  SpawnEffect(3, cellX * kCellSize + 16, cellY * kCellSize + 16);
  PlaySoundEffect(kSeBlockBreak);
  // Returns the rewritten attribute, so the caller sees the cell as it now is.
  return rule->attribute;
}

void ConvertMapCodes(int withEffects) {
  // Walks every cell of the storage in pixel steps; ReadAttributeAtPixel gives 0 outside the
  // field, and 0 has no switch rule, so only field cells are converted.
  for (int x = 0; x < kMapColumns * kCellSize; x += kCellSize) {
    for (int y = 0; y < kMapRows * kCellSize; y += kCellSize) {
      const std::int32_t code = ReadAttributeAtPixel(x, y);
      const CellRule* rule = FindCellRule(kSwitchRules, code);
      if (rule == nullptr) continue;
      SetCell(x / kCellSize, y / kCellSize, rule->chip, rule->attribute);
      // Codes 21..23 reveal doors 1..3.
      if (code >= kSwitchDoorCodeFirst && code < kSwitchDoorCodeFirst + 3) {
        MarkDoorSeen(code - kSwitchDoorCodeFirst + 1);
      }
      if (code == kSwitchShopCode) MarkShopFound();
      if (withEffects == 1) SpawnEffect(0, x + 16, y + 16);
    }
  }
}

void RevealTrueEyeBlocks() {
  // Does nothing unless the True Eye flag is exactly 1.
  if (player.ProgressFlags[kTrueEye] != 1) return;
  for (int x = 0; x < kMapColumns; ++x) {
    for (int y = 0; y < kMapRows; ++y) {
      if (AttributeAt(x, y) == kTrueEyeRule.code) SetCell(x, y, kTrueEyeRule.chip, kTrueEyeRule.attribute);
    }
  }
}

void ClearGateCellsByFlags() {
  // The four replica flags follow kFireRubyReplica in order and pair with kGateRows by index.
  for (int replica = 0; replica < 4; ++replica) {
    if (player.ProgressFlags[kFireRubyReplica + replica] != 1) continue;
    // Empties chip and attribute of gate columns 69..72 on the replica's row.
    for (int x = kGateColumnFirst; x <= kGateColumnLast; ++x) SetCell(x, kGateRows[replica], 0, 0);
  }
}
