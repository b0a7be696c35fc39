// The generator refuses a pillar that floats: one taller than wide, of
// kPillarRows or more, that reaches neither the ground, a ceiling nor a wall
// through solid or one-way cells. Blocks and planks to jump on stay allowed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/map_cells.h"
#include "game/map_format.h"
#include "tools/datagen/hanging_check.h"

namespace {

using datagen::kPillarRows;

// A rectangle of cells, from its top-left corner over `columns` by `rows`, each set to
// `attribute`.
struct CellRun {
  int left, top, columns, rows;
  std::int32_t attribute;
};

// One case: the runs painted in order and the exact text HangingFault must return.
struct Shape {
  const char* what;
  std::vector<CellRun> runs;
  std::string fault;  // "" when accepted
};

// The map's bottom row, made solid across every column below as the ground.
constexpr int kGroundRow = kFieldRows - 1;
// Floating shapes start at this row, so their faults name row 20.
constexpr int kMiddleRow = 20;

// In "a cell above the ground" the pillar ends one row short of the ground, and that one-row gap
// alone is refused.
TEST(HangingCheckTest, APillarWithNothingUnderOrOverItIsRefused) {
  const Shape shapes[] = {
      {"a column floating", {{10, kMiddleRow, 1, kPillarRows, kAttrSolidFrom}},
       "the pillar at (10, 20) stands on nothing and hangs from nothing"},
      {"one row short of a pillar", {{10, kMiddleRow, 1, kPillarRows - 1, kAttrSolidFrom}}, ""},
      {"as wide as tall", {{10, kMiddleRow, kPillarRows, kPillarRows, kAttrSolidFrom}}, ""},
      {"a cell above the ground", {{10, kGroundRow - 1 - kPillarRows, 2, kPillarRows, kAttrSolidBlock}},
       "the pillar at (10, 42) stands on nothing and hangs from nothing"},
      {"on the ground", {{10, kGroundRow - kPillarRows, 2, kPillarRows, kAttrSolidBlock}}, ""},
      {"from the ceiling", {{10, 0, 1, kMiddleRow, kAttrSolidFrom}}, ""},
      {"from a ledge out of the wall",
       {{1, kMiddleRow, 10, 1, kAttrSolidFrom}, {10, kMiddleRow, 1, kPillarRows + 2, kAttrSolidFrom}}, ""},
      {"on a plank that floats", {{9, kMiddleRow + kPillarRows, 3, 1, kAttrOneWay}, {10, kMiddleRow, 1, kPillarRows,
                                                                                     kAttrSolidFrom}},
       "the pillar at (9, 20) stands on nothing and hangs from nothing"},
      {"on a plank out of the wall", {{0, kMiddleRow + kPillarRows, 11, 1, kAttrOneWay}, {10, kMiddleRow, 1, kPillarRows,
                                                                                           kAttrSolidFrom}},
       ""},
  };
  // Each shape gets a new map, so one case's cells never reach the next.
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    MapFileData map;
    for (int x = 0; x < kFieldColumns; ++x) map.attributeLayer[MapFileData::CellIndex(x, kGroundRow)] = kAttrSolidFrom;
    // Column 0 is a wall down to the ground, so a ledge from column 1 or a plank from column 0
    // touches it.
    for (int y = 0; y < kGroundRow; ++y) map.attributeLayer[MapFileData::CellIndex(0, y)] = kAttrSolidBlock;
    for (const CellRun& run : shape.runs) {
      for (int x = run.left; x < run.left + run.columns; ++x) {
        // A later run overwrites cells an earlier run of the same shape set.
        for (int y = run.top; y < run.top + run.rows; ++y) map.attributeLayer[MapFileData::CellIndex(x, y)] = run.attribute;
      }
    }
    // In the floating-plank case the fault names (9, 20), the plank's left column, so pillar and
    // plank are judged as one shape.
    EXPECT_EQ(datagen::HangingFault(map), shape.fault);
  }
}

}  // namespace
