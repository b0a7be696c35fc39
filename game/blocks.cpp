// The block rules as tables: what each breakable code hides, the two
// directions each pipe carries, and the switch pairs of each group.
#include "game/blocks.h"

#include <cmath>
#include <numbers>

#include "game/effects.h"
#include "game/floor_records.h"
#include "game/game_assets.h"
#include "game/game_state.h"
#include "game/map_cells.h"
#include "game/shot_record.h"

namespace {

// Breakable codes with side effects in SetBlockKind: 81 also places the recovery mark, 82..84 open
// door links and 86 records a shop.
constexpr std::int32_t kRecoveryCode = 81;
constexpr std::int32_t kFirstDoorCode = 82;  // doors 1..3
constexpr std::int32_t kShopCode = 86;

// Directions are numpad digits (2 down, 4 left, 6 right, 8 up); a shot moving in enter[i] leaves
// in leave[i], and a straight pipe keeps the shot's velocity.
struct PipeTurn {
  std::int32_t attribute;
  int enter[2];
  int leave[2];
  bool straight;
};

// For example the first pipe turns a shot moving left (4) downward (2) and one moving up (8) to
// the right (6).
constexpr PipeTurn kPipes[] = {
    {kAttrPipeFirst, {4, 8}, {2, 6}, false},     {kAttrPipeFirst + 1, {6, 8}, {2, 4}, false},
    {kAttrPipeFirst + 2, {4, 2}, {8, 6}, false}, {kAttrPipeFirst + 3, {6, 2}, {8, 4}, false},
    {kAttrPipeFirst + 4, {6, 4}, {6, 4}, true},  {kAttrPipeLast, {2, 8}, {2, 8}, true},
};

struct SwitchPair {
  std::int32_t open, closed;
  std::int32_t openChip, closedChip;
};

// Each group's two attributes and their chips, swapped in place by ToggleSwitchBlocks.
constexpr SwitchPair kSwitchGroups[] = {{kAttrSwitchOpen0, kAttrSwitchClosed0, 44, 45},
                                        {kAttrSwitchOpen0 + 1, kAttrSwitchClosed0 + 1, 52, 53},
                                        {kAttrSwitchOpen0 + 2, kAttrSwitchClosed0 + 2, 60, 61}};

const PipeTurn* FindPipe(std::int32_t attribute) {
  for (const PipeTurn& pipe : kPipes) {
    if (pipe.attribute == attribute) return &pipe;
  }
  return nullptr;
}

// The cell one step in numpad direction `direction`.
void StepCell(int direction, int* column, int* row) {
  switch (direction) {
    case 2: ++*row; break;
    case 4: --*column; break;
    case 6: ++*column; break;
    case 8: --*row; break;
    default: break;
  }
}

// A cell off the map counts as not empty; the index check comes first so AttributeAt is only read
// for cells on the map.
bool EmptyCell(int column, int row) {
  return CheckedCellIndex(column, row) >= 0 && AttributeAt(column, row) == kAttrEmpty;
}

bool FloorNumberValid() { return floorNumber >= 0 && floorNumber < kFloorCount; }

void SpawnAtCellCentre(int column, int row) { SpawnEffect(0, column * kCellSize + 16, row * kCellSize + 16); }

}  // namespace

// The hidden chip and attribute come from kBrokenBlockCells at code minus kAttrBreakableFirst; a
// code outside that table changes nothing.
void SetBlockKind(std::int32_t code, int column, int row) {
  const int index = code - kAttrBreakableFirst;
  if (index < 0 || index >= static_cast<int>(std::size(kBrokenBlockCells))) return;
  const BrokenBlockCell& hidden = kBrokenBlockCells[index];
  SetCell(column, row, hidden.chip, hidden.attribute);
  if (code == kRecoveryCode) {
    // The recovery point always takes the last mark slot, replacing any earlier one.
    marks[kMarkCount - 1] = MapObjectRecord{column * kCellSize, row * kCellSize, kMarkRecoveryPoint, 1};
  }
  if (FloorNumberValid() && code >= kFirstDoorCode && code < kFirstDoorCode + 3) {
    std::int32_t& link = gameState.FloorProgress.doorLinks[floorNumber][code - kFirstDoorCode + 1];
    // Code 83 touches link 2; only an unset link of -1 becomes 0, and a link already recorded is
    // kept.
    if (link == -1) link = 0;
  }
  if (FloorNumberValid() && code == kShopCode) gameState.FloorProgress.shopFound[floorNumber] = 1;
  if (hidden.discovery) PlaySoundEffect(kSeDiscovery);
}

// Returns 1 when a pipe redirected the shot, 0 when the cell is no pipe or the shot does not move
// along one of its entries.
int ApplyShotToBlock(std::int32_t attribute, int column, int row, ShotRecord& shot) {
  const PipeTurn* pipe = FindPipe(attribute);
  if (pipe == nullptr) return 0;
  int leave = 0;
  for (int i = 0; i < 2; ++i) {
    if (shot.direction == pipe->enter[i]) leave = pipe->leave[i];
  }
  if (leave == 0) return 0;
  const int oldX = static_cast<int>(shot.x);
  const int oldY = static_cast<int>(shot.y);
  const int left = column * kCellSize;
  const int top = row * kCellSize;
  // The shot is placed just outside the pipe cell on its leaving side, so the next step does not
  // hit the same pipe.
  switch (leave) {
    case 2: shot.x = left + 4, shot.y = top + 36; break;
    case 4: shot.x = left - 28, shot.y = top + 4; break;
    case 6: shot.x = left + 36, shot.y = top + 4; break;
    default: shot.x = left + 4, shot.y = top - 28; break;
  }
  const bool vertical = leave == 2 || leave == 8;
  // A bend moves the incoming speed onto the new axis: a shot with vx -5 leaving downward gets vx
  // 0 and vy 5.
  if (!pipe->straight) {
    const double speed = std::fabs(vertical ? shot.vx : shot.vy);
    shot.vx = vertical ? 0.0 : (leave == 4 ? -speed : speed);
    shot.vy = vertical ? (leave == 8 ? -speed : speed) : 0.0;
  }
  shot.direction = leave;
  constexpr double kPi = std::numbers::pi;
  shot.angle = leave == 2 ? kPi / 2 : leave == 4 ? kPi : leave == 6 ? 0.0 : -kPi / 2;
  // The shot's life is lengthened by a step per graphic group: graphicBase 6 adds 20.
  shot.life += (shot.graphicBase / 6 + 1) * 10;
  SpawnEffect(2, oldX + 12, oldY + 12);
  SpawnEffect(0, static_cast<int>(shot.x) + 12, static_cast<int>(shot.y) + 12);
  PlaySoundEffect(kSePipe);
  return 1;
}

void PushBlock(std::int32_t attribute, int column, int row, int direction) {
  // Spikes through crumbling blocks and slippery blocks never move, and only the four numpad
  // directions push.
  if ((attribute >= kAttrSpikesUp && attribute <= kAttrCrumbles) || attribute == kAttrSlippery) return;
  if (direction != 2 && direction != 4 && direction != 6 && direction != 8) return;
  // A pipe does not move along the directions it carries shots in.
  if (const PipeTurn* pipe = FindPipe(attribute)) {
    if (pipe->enter[0] == direction || pipe->enter[1] == direction) return;
  }
  int targetColumn = column;
  int targetRow = row;
  StepCell(direction, &targetColumn, &targetRow);
  if (!EmptyCell(targetColumn, targetRow)) return;
  int farColumn = targetColumn;
  int farRow = targetRow;
  StepCell(direction, &farColumn, &farRow);
  // The block slides two cells when the second cell beyond is empty too, otherwise one.
  if (EmptyCell(farColumn, farRow)) {
    targetColumn = farColumn;
    targetRow = farRow;
  }
  // The target is written before the source is cleared, as the chip is still read from the source.
  SetCell(targetColumn, targetRow, ChipAt(column, row), attribute);
  SpawnAtCellCentre(targetColumn, targetRow);
  SetCell(column, row, 0, 0);
  SpawnAtCellCentre(column, row);
  PlaySoundEffect(kSePush);
}

// Every open cell of the group becomes closed and every closed one open in one pass; other cells
// are skipped without an effect.
void ToggleSwitchBlocks(int group) {
  if (group < 0 || group >= static_cast<int>(std::size(kSwitchGroups))) return;
  const SwitchPair& pair = kSwitchGroups[group];
  for (int column = 0; column < kMapColumns; ++column) {
    for (int row = 0; row < kMapRows; ++row) {
      const std::int32_t attribute = AttributeAt(column, row);
      if (attribute == pair.open) {
        SetCell(column, row, pair.closedChip, pair.closed);
      } else if (attribute == pair.closed) {
        SetCell(column, row, pair.openChip, pair.open);
      } else {
        continue;
      }
      SpawnAtCellCentre(column, row);
    }
  }
}
