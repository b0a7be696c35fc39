/*
 * Finds drawn structure that floats. A flood fill over solid and one-way cells first claims
 * everything joined to the field's edge as the frame. It then grows each remaining group on its
 * own and measures the group's bounding box. A group at least kPillarRows tall and taller than
 * wide counts as a floating pillar. FloatingPillar runs this over each floor that compiles and
 * names the first floor that has one.
 */
#include "tools/datagen/hanging_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/map_cells.h"

namespace datagen {
namespace {

bool Structure(const MapFileData& map, int x, int y) {
  const std::int32_t a = map.attributeLayer[MapFileData::CellIndex(x, y)];
  // Structure is a cell at or above kAttrSolidFrom, or a one-way cell, so a plank can hold a
  // pillar up just as a wall can.
  return a >= kAttrSolidFrom || a == kAttrOneWay;
}

}  // namespace

std::string HangingFault(const MapFileData& map) {
  // Each cell's group: 0 none yet, 1 the frame (grown from the field's edge),
  // then one number per free group.
  std::vector<int> group(MapFileData::kCellCount, 0);
  const auto grow = [&](int sx, int sy, int id, int* left, int* top, int* right, int* bottom) {
    std::vector<std::pair<int, int>> next{{sx, sy}};
    group[MapFileData::CellIndex(sx, sy)] = id;
    while (!next.empty()) {
      const auto [x, y] = next.back();
      next.pop_back();
      *left = std::min(*left, x), *right = std::max(*right, x), *top = std::min(*top, y), *bottom = std::max(*bottom, y);
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= kFieldColumns || ny >= kFieldRows) continue;
        int& g = group[MapFileData::CellIndex(nx, ny)];
        // The cell is marked when it is queued, not when it is popped, so no cell enters the stack
        // twice.
        if (g == 0 && Structure(map, nx, ny)) g = id, next.push_back({nx, ny});
      }
    }
  };
  int left = 0, top = 0, right = 0, bottom = 0;
  for (int x = 0; x < kFieldColumns; ++x) {
    for (int y = 0; y < kFieldRows; ++y) {
      const bool edge = x == 0 || y == 0 || x == kFieldColumns - 1 || y == kFieldRows - 1;
      if (edge && group[MapFileData::CellIndex(x, y)] == 0 && Structure(map, x, y)) {
        grow(x, y, 1, &left, &top, &right, &bottom);
      }
    }
  }
  int id = 1;
  for (int x = 0; x < kFieldColumns; ++x) {
    for (int y = 0; y < kFieldRows; ++y) {
      if (group[MapFileData::CellIndex(x, y)] != 0 || !Structure(map, x, y)) continue;
      // The frame pass's box is never read; each free group starts its box at its seed cell.
      left = right = x, top = bottom = y;
      grow(x, y, ++id, &left, &top, &right, &bottom);
      const int rows = bottom - top + 1, columns = right - left + 1;
      // A lone column five rows by one column is reported, and so is a group one column wide of
      // exactly kPillarRows rows. A three-by-three block passes, since rows must exceed columns.
      if (rows >= kPillarRows && rows > columns) {
        return "the pillar at (" + std::to_string(left) + ", " + std::to_string(top) +
               ") stands on nothing and hangs from nothing";
      }
    }
  }
  return "";
}

std::string FloatingPillar(const std::vector<FloorSource>& floors) {
  for (const FloorSource& floor : floors) {
    MapFileData map;
    std::string problem;
    if (!CompileFloorText(floor.text, &map, &problem)) continue;
    problem = HangingFault(map);
    if (!problem.empty()) return "floor " + floor.name + ": " + problem;
  }
  return "";
}

}  // namespace datagen
