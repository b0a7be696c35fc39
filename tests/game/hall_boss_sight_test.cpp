// Each boss is seen whole and in front of its hall: over the fight as the
// campaign's route plays it, every drawn pixel of the boss (its sheet's art,
// not its body box) lies in the view below the status bar and over no solid
// cell on nearly every frame of each of its phases.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/enemies.h"
#include "game/floor_play.h"
#include "game/game_state.h"
#include "game/map_cells.h"
#include "game/pools.h"
#include "tests/game/floor_trial.h"
#include "tools/datagen/image_table.h"

namespace {

using veltrin::testing::FindFloor;
using veltrin::testing::FloorInCampaign;
using veltrin::testing::ScriptedPlay;

constexpr int kLeastPercentSeen = 95;

struct Hall {
  const char* floor;
  std::vector<const char*> sheets;  // the boss's sheet in each phase
};

// The drawn pixels of each cell of a sheet, as the test data set paints it.
struct Pixel {
  int x, y;
};
using CellPixels = std::vector<std::vector<Pixel>>;

CellPixels DrawnPixels(const char* fileName) {
  const auto& entries = datagen::ImageEntries();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const datagen::ImageEntry& e) { return e.spec.fileName == fileName; });
  if (entry == entries.end()) return {};
  const datagen::ImageSpec& s = entry->spec;
  datagen::Canvas canvas(s.across * s.cellWidth, s.down * s.cellHeight, datagen::kTransparent);
  datagen::PaintReadableArt(*entry, datagen::DataSetOptions{}.seed, canvas);
  CellPixels cells(static_cast<std::size_t>(s.cells));
  for (int cell = 0; cell < s.cells; ++cell) {
    const int left = cell % s.across * s.cellWidth, top = cell / s.across * s.cellHeight;
    for (int y = 0; y < s.cellHeight; ++y) {
      for (int x = 0; x < s.cellWidth; ++x) {
        if (canvas.At(left + x, top + y) != datagen::kTransparent) cells[cell].push_back({x, y});
      }
    }
  }
  return cells;
}

bool SolidAt(int x, int y) { return ReadAttributeAtPixel(x, y) >= kAttrSolidFrom; }

// Every pixel block the boss draws this frame (its cell scaled by its size
// and mirrored when it faces left) inside the view and over no solid cell.
bool SeenWhole(const EnemyRecord& e, const CellPixels& sheet) {
  const int cell = e.animFrames[e.animFrame];
  if (cell < 0 || cell >= static_cast<int>(sheet.size())) return false;
  const int f = e.sizeFactor, cellWidth = e.width / f;
  for (const Pixel& p : sheet[cell]) {
    const int u = e.facing < 1 ? cellWidth - 1 - p.x : p.x;
    const int left = e.x + u * f, top = e.y + p.y * f, right = left + f - 1, bottom = top + f - 1;
    if (left < cameraX || right >= cameraX + kViewWidth || top < cameraY + kStatusBarHeight ||
        bottom >= cameraY + kViewHeight) {
      return false;
    }
    // A block is smaller than a cell: its corners meet every cell it covers.
    if (SolidAt(left, top) || SolidAt(right, top) || SolidAt(left, bottom) || SolidAt(right, bottom)) return false;
  }
  return true;
}

class HallBossSightTest : public veltrin::testing::FloorTrialTest, public ::testing::WithParamInterface<Hall> {};

TEST_P(HallBossSightTest, TheBossIsWholeAndClearOfWallsInEveryPhase) {
  const Hall& hall = GetParam();
  const FloorInCampaign where = FindFloor(hall.floor);
  ASSERT_NE(where.area, nullptr);
  std::vector<CellPixels> sheets;
  for (const char* name : hall.sheets) {
    sheets.push_back(DrawnPixels(name));
    ASSERT_FALSE(sheets.back().empty()) << name;
  }
  ScriptedPlay play;
  SaveRecord entered;
  ASSERT_NO_FATAL_FAILURE(EnterFloor(play, where, &entered));
  std::map<int, std::pair<int, int>> seenOfWatched;  // by phase
  play.SetFrameObserver([&] {
    if (gameState.scene != kSceneFloorPlay || !OnFloor(hall.floor)) return;
    for (const EnemyRecord& e : enemies) {
      if (e.life <= 0 || e.bossIndex < 0) continue;
      const std::size_t phase = std::min<std::size_t>(static_cast<std::size_t>(e.phase), sheets.size() - 1);
      auto& [seen, watched] = seenOfWatched[static_cast<int>(phase)];
      ++watched;
      if (SeenWhole(e, sheets[phase])) ++seen;
    }
  });
  const std::string problem =
      veltrin::testing::PlayTrial(play, entered, where.Route(), {}, where.Route().seed);
  play.SetFrameObserver({});
  EXPECT_EQ(problem, "");
  ASSERT_EQ(seenOfWatched.size(), hall.sheets.size());
  for (const auto& [phase, counts] : seenOfWatched) {
    const auto [seen, watched] = counts;
    std::printf("hall %s phase %d: seen whole in %d of %d frames\n", hall.floor, phase, seen, watched);
    EXPECT_GE(seen * 100, watched * kLeastPercentSeen) << "phase " << phase << ": " << seen << " of " << watched;
  }
}

// The halls laid out for it.
const Hall kHalls[] = {
    {"010", {"enemy_スライムボス_青.png"}},
    {"025", {"enemy_ウィスプボス_茶.png"}},
    {"040", {"enemy_ウィッチ2.png"}},
    {"055", {"enemy_バタフライ.png"}},
    {"070", {"enemy_バルーンスライム_青.png"}},
    {"085", {"enemy_ドラゴンヘッド_青.png"}},
    {"100", {"enemy_ムーン01.png", "enemy_ムーン02.png", "enemy_ムーン03.png", "enemy_サン.png"}},
};

INSTANTIATE_TEST_SUITE_P(Halls, HallBossSightTest, ::testing::ValuesIn(kHalls),
                         [](const ::testing::TestParamInfo<Hall>& info) {
                           return std::string("Floor") + info.param.floor;
                         });

}  // namespace
