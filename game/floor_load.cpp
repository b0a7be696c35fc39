// The floor loader. A map file is outside data: it is parsed into its own
// record and checked against every fixed table it indexes before the floor is
// emptied, so a short or malformed file is refused with the floor intact.
#include "game/floor_load.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "core/file_access.h"
#include "core/log.h"
#include "game/doors.h"
#include "game/enemies.h"
#include "game/floor_play.h"
#include "game/floor_records.h"
#include "game/game_files.h"
#include "game/game_assets.h"
#include "game/game_paths.h"
#include "game/game_state.h"
#include "game/map_cells.h"
#include "game/music.h"
#include "game/pools.h"
#include "graphics/graph_handles.h"

namespace {

// Larger than any well-formed file (names of 255 bytes, every list full).
constexpr std::size_t kMaxMapFileBytes = 64 * 1024;
// The chip sheet's grid, passed to LoadSheet to cut it into chipGraphs of kCellSize by kCellSize
// each.
constexpr int kChipSheetAcross = 8;
constexpr int kChipSheetDown = 28;
// Bounds an object's type in MapFileFault; floor play picks the item picture as type * 6 + frame,
// so type 5 reaches the last six cells.
constexpr int kPickUpTypes = 6;  // pat_item holds six frames of six types
// ApplyBossDefeated is run for every boss index below this, on each floor load.
constexpr int kBossSlots = 16;
// Played instead of a map's music when that file cannot be opened under \sound\.
constexpr const char* kFallbackMusic = "BGM_F001.mp3";

// A pixel position for the player's sprite cell.
struct Position {
  int x, y;
};

// Reads the whole file: false with *fault saying why when it cannot.
bool ReadWholeFile(const GameString& path, std::vector<std::uint8_t>* bytes, const char** fault) {
  // A handle of 0 means the open failed.
  const qz::FileHandle file = qz::OpenFileForRead(path.c_str(), 0);
  *fault = "the file cannot be opened";
  if (file == 0) return false;
  // Room for one byte more than the limit, so an oversize file is caught without reading it all. A
  // 65536-byte file fills 65536 bytes and passes; a longer one fills all 65537 and is refused.
  bytes->resize(kMaxMapFileBytes + 1);
  std::size_t total = 0;
  while (total < bytes->size()) {
    const std::size_t got = qz::FileAccessRead(bytes->data() + total, 1, bytes->size() - total, file);
    // Reads may return part of the request; a read of nothing ends the loop at end of file or on
    // error.
    if (got == 0) break;
    total += got;
  }
  qz::FileAccessClose(file);
  // Shrinks to what was read, so the parser never sees unread zero bytes.
  bytes->resize(total);
  *fault = "it is longer than any floor file";
  return total <= kMaxMapFileBytes;
}

// CheckedCellIndex gives a negative index for a tile outside the map.
bool TileInMap(const MapFileData::Placement& p) { return CheckedCellIndex(p.tileX, p.tileY) >= 0; }

template <typename List>
bool AllInMap(const List& list) {
  return std::all_of(list.begin(), list.end(), TileInMap);
}

// Entering at a cell: the player's 64-pixel cell stands centred over it.
Position StartOfCell(int x, int y) { return {x * kCellSize - 16, y * kCellSize}; }

// The cell of attribute `attribute` the file meets last (row by row), as the
// original reader leaves it; false when the floor has none.
bool FindLastCell(const MapFileData& data, std::int32_t attribute, Position* at) {
  // Keeps scanning after a match, so a later cell replaces an earlier one.
  bool found = false;
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      if (data.attributeLayer[MapCellIndex(x, y)] != attribute) continue;
      *at = StartOfCell(x, y);
      found = true;
    }
  }
  return found;
}

// The start of `entranceWanted`; a floor without it starts at the first
// entrance (then the check cube) it has, else its top-left free cell.
Position StartPosition(const MapFileData& data, int entranceWanted) {
  Position at{0, 0};
  // The wanted entrance's attribute is kAttrEntrance0 plus its number; LoadMapFile has already
  // bounded that number.
  if (FindLastCell(data, kAttrEntrance0 + entranceWanted, &at)) return at;
  // The fallback tries attributes in number order, from the first entrance through the check cube,
  // and takes the first one that is present.
  for (std::int32_t attribute = kAttrEntrance0; attribute <= kAttrCheckCube; ++attribute) {
    if (FindLastCell(data, attribute, &at)) {
      qz::AppendLogFormat("Floor %s has no entrance %d: started at attribute %d\n", mapName.c_str(), entranceWanted,
                          attribute);
      return at;
    }
  }
  // Only cells whose top-left corner lies inside the field are tried, row by row; this start is
  // not shifted the way StartOfCell shifts an entrance.
  for (int y = 0; y * kCellSize <= kFieldBottomPixel; ++y) {
    for (int x = 0; x * kCellSize <= kFieldRightPixel; ++x) {
      if (data.attributeLayer[MapCellIndex(x, y)] != kAttrEmpty) continue;
      qz::AppendLogFormat("Floor %s has no entrance: started at free cell %d,%d\n", mapName.c_str(), x, y);
      return {x * kCellSize, y * kCellSize};
    }
  }
  qz::AppendLogFormat("Floor %s has no entrance and no free cell\n", mapName.c_str());
  // With neither an entrance nor a free cell the player starts at pixel 0,0.
  return at;
}

// Clears every piece of floor state before a new file is committed, so nothing from the floor left
// behind survives into the next one.
void EmptyFloor() {
  std::fill(std::begin(chipLayer), std::end(chipLayer), 0);
  std::fill(std::begin(attributeLayer), std::end(attributeLayer), 0);
  // Recounted after the attribute layer is zeroed so the count matches the empty floor.
  RecountSlipperyCells();
  ResetFloorAnimation();
  floorTime = floorTimeTick = 0;
  player.infiniteMagic = 0;
  ResetEnemyRecords();
  requiredDefeats = 0;
  std::fill(std::begin(mapObjects), std::end(mapObjects), MapObjectRecord{});
  objectCount = 0;
  std::fill(std::begin(floorSlots), std::end(floorSlots), MapObjectRecord{});
  // Each door starts as FloorDoor{1, 0} until CommitLists copies the file's doors over it.
  std::fill(std::begin(doors), std::end(doors), FloorDoor{1, 0});
  std::fill(std::begin(marks), std::end(marks), MapObjectRecord{});
  std::fill(std::begin(movingObjects), std::end(movingObjects), MapObjectRecord{});
  movingCount = 0;
  std::fill(std::begin(timedCells), std::end(timedCells), TimedCellRecord{});
  timedCellCount = 0;
}

// Cells in file order (row by row): recovery points and check cubes become
// marks, a fifth and later overwriting the fourth.
void CommitCells(const MapFileData& data) {
  std::copy(data.chipLayer.begin(), data.chipLayer.end(), chipLayer);
  std::copy(data.attributeLayer.begin(), data.attributeLayer.end(), attributeLayer);
  // The slippery count follows the attribute layer, so it is taken again once the file's
  // attributes are in.
  RecountSlipperyCells();
  std::copy(data.chipTable.begin(), data.chipTable.end(), chipTable);
  int nextMark = 0;
  for (int y = 0; y < kMapRows; ++y) {
    for (int x = 0; x < kMapColumns; ++x) {
      const std::int32_t attribute = AttributeAt(x, y);
      if (attribute != kAttrRecoveryPoint && attribute != kAttrCheckCube) continue;
      const std::int32_t kind = attribute == kAttrRecoveryPoint ? kMarkRecoveryPoint : kMarkCheckCube;
      // Marks hold pixel coordinates, while map objects and slots keep tile coordinates, which
      // floor play compares against view cells.
      marks[nextMark] = MapObjectRecord{x * kCellSize, y * kCellSize, kind, 1};
      // Clamping keeps the index inside marks.
      nextMark = std::min(nextMark + 1, kMarkCount - 1);
    }
  }
}

void CommitLists(const MapFileData& data) {
  // The list sizes come from the parsed record, and the counts that floor play tests are set from
  // them.
  objectCount = static_cast<std::int32_t>(data.mapObjects.size());
  for (int i = 0; i < objectCount; ++i) {
    const MapFileData::Placement& p = data.mapObjects[static_cast<std::size_t>(i)];
    mapObjects[i] = MapObjectRecord{p.tileX, p.tileY, p.value, 1};
  }
  for (int i = 0; i < kFloorSlotCount; ++i) {
    const MapFileData::Slot& s = data.slots[static_cast<std::size_t>(i)];
    // Any active value other than 1 is stored as 0, so slots hold only 0 or 1.
    floorSlots[i] = MapObjectRecord{s.tileX, s.tileY, s.type, s.active == 1 ? 1 : 0};
  }
  movingCount = static_cast<std::int32_t>(data.movingObjects.size());
  for (int i = 0; i < movingCount; ++i) {
    const MapFileData::Placement& p = data.movingObjects[static_cast<std::size_t>(i)];
    // Moving objects, unlike placed objects, are turned into pixels here.
    movingObjects[i] = MapObjectRecord{p.tileX * kCellSize, p.tileY * kCellSize, p.value, 1};
  }
  for (int i = 0; i < kMapFlagCount; ++i) mapFlags[i] = data.mapFlags[static_cast<std::size_t>(i)] == 1 ? 1 : 0;
  for (int i = 0; i < kFloorDoorCount; ++i) {
    doors[i] = FloorDoor{data.doors[static_cast<std::size_t>(i)].targetFloor,
                         data.doors[static_cast<std::size_t>(i)].targetEntrance};
  }
  // This is the base time; LoadMapFile then adjusts it for a check-cube entry and for the
  // hourglass.
  floorTime = data.timeLimit;
}

void ReleaseChipGraphs() {
  for (int& graph : chipGraphs) {
    // Handles 0 and -1 hold no graph; every slot ends at 0.
    if (graph != 0 && graph != -1) qz::ReleaseGraph(graph);
    graph = 0;
  }
}

void ReloadChipSet(const std::string& name) {
  // Same sheet as the loaded one: the graphs are kept and nothing is reloaded.
  if (GameStringEquals(chipSetName, name.c_str()) == 1) return;
  GameStringAssign(chipSetName, name.c_str());
  ReleaseChipGraphs();
  if (name.empty()) return;
  LoadSheet(("\\data_en\\" + name).c_str(), kChipGraphCount, kChipSheetAcross, kChipSheetDown, kCellSize, kCellSize,
            chipGraphs);
}

void ReloadBackground(const std::string& name) {
  if (GameStringEquals(backgroundName, name.c_str()) == 1) return;
  GameStringAssign(backgroundName, name.c_str());
  if (backgroundGraph != -1) qz::ReleaseGraph(backgroundGraph);
  // -1 marks no background, and DrawBackground then draws nothing.
  backgroundGraph = -1;
  if (name.empty()) return;
  backgroundGraph = LoadImage(("\\data_en\\" + name).c_str());
}

// The same music keeps playing across floors that name it.
void ReloadMusic(const std::string& name) {
  if (GameStringEquals(bgmName, name.c_str()) == 1) return;
  if (name.empty()) {
    PlayBgm(GameString(), 2);
    return;
  }
  GameString chosen(name.c_str());
  // The fallback replaces only a track that cannot be opened.
  if (CanOpenFile(GameStringConcatString(GamePath("\\sound\\"), chosen)) == 0) chosen = GameString(kFallbackMusic);
  // Checked again after the fallback, so a floor whose missing track falls back to the one already
  // playing does not restart it.
  if (GameStringEquals(bgmName, chosen.c_str()) == 1) return;
  bgmName = chosen;
  PlayBgm(chosen, 0);
}

// Runs after LoadMapFile sets floorNumber and commits the cells, since it reads both.
void MarkDoorsAndShopsSeen() {
  FloorProgressRecord& progress = gameState.FloorProgress;
  for (int x = 0; x < kMapColumns; ++x) {
    for (int y = 0; y < kMapRows; ++y) {
      const std::int32_t attribute = AttributeAt(x, y);
      if (attribute >= kAttrDoor0 && attribute < kAttrDoor0 + kDoorsPerFloor) {
        std::int32_t& link = progress.doorLinks[floorNumber][attribute - kAttrDoor0];
        // -1 means the door has not been seen; 0 marks it seen, and any link already recorded is
        // kept.
        if (link == -1) link = 0;
      } else if (attribute == kAttrShop) {
        progress.shopFound[floorNumber] = 1;
      }
    }
  }
}

// LoadMapFile calls this after SetupFloorEnemies. Each kind slot was checked against
// kEnemyKindSlots by MapFileFault.
void PlaceEnemies(const MapFileData& data) {
  enemyCount = static_cast<std::int32_t>(data.enemyPlacements.size());
  for (int i = 0; i < enemyCount; ++i) {
    const MapFileData::Placement& p = data.enemyPlacements[static_cast<std::size_t>(i)];
    EnemyRecord& enemy = enemies[i];
    enemy.x = p.tileX * kCellSize;
    enemy.y = p.tileY * kCellSize;
    // The tracked position starts on the placed pixel position.
    enemy.posX = enemy.x;
    enemy.posY = enemy.y;
    CopyEnemyFromKind(i, p.value);
  }
}

// Reapplies what the saved progress of this floor records. It must follow CommitLists, whose slot
// values it switches off.
void ApplyFloorProgress() {
  const std::int32_t* items = gameState.FloorProgress.floorItems[floorNumber];
  // Entries 0, 1 and 2 record the key switch, the key and the chest as already used.
  if (items[0] == 1) {
    floorSlots[kSlotKeySwitch].active = 0;
    ConvertMapCodes(0);
  }
  if (items[1] == 1) floorSlots[kSlotKey].active = 0;
  if (items[2] == 1) floorSlots[kSlotChest].active = 0;
  for (int boss = 0; boss < kBossSlots; ++boss) ApplyBossDefeated(boss);
  if (floorNumber == kGateFloor) ClearGateCellsByFlags();
}

// The floor index mapName names, or -1 when it names no floor 1..100.
int FloorIndexOfMapName() {
  const int number = ParseIntAndFree(mapName);
  // For example "12" gives 11, while "0" or a number past kFloorCount gives -1.
  return number >= 1 && number <= kFloorCount ? number - 1 : -1;
}

GameString MapFilePath() { return GameStringConcat(GameStringConcatString(GamePath("\\map\\"), mapName), ".map"); }

}  // namespace

// Returns an empty string when every indexed value fits its table, else a short name of the first
// field out of range. Checks run in a fixed order, so only the first fault is named.
const char* MapFileFault(const MapFileData& data) {
  for (std::int32_t chip : data.chipLayer) {
    if (chip < 0 || chip >= kChipGraphCount) return "chip number";
  }
  for (const MapFileData::Placement& p : data.enemyPlacements) {
    if (p.value < 0 || p.value >= kEnemyKindSlots) return "enemy kind slot";
  }
  if (!AllInMap(data.enemyPlacements)) return "enemy position";
  for (const MapFileData::Placement& p : data.mapObjects) {
    if (p.value < 0 || p.value >= kPickUpTypes) return "object type";
  }
  if (!AllInMap(data.mapObjects)) return "object position";
  // Every slot's position is checked, inactive ones too; the type is checked below only for an
  // active one.
  for (const MapFileData::Slot& s : data.slots) {
    if (CheckedCellIndex(s.tileX, s.tileY) < 0) return "slot position";
  }
  // A chest records its type as the floor's found item, which a save keeps.
  for (int i = kSlotKeySwitch; i <= kSlotChest; ++i) {
    const MapFileData::Slot& s = data.slots[static_cast<std::size_t>(i)];
    if (s.active == 1 && (s.type < 0 || s.type > kLastChestContent)) return "slot type";
  }
  if (!AllInMap(data.movingObjects)) return "moving object position";
  for (const MapFileData::Door& door : data.doors) {
    if (door.targetEntrance < 0 || door.targetEntrance >= kDoorsPerFloor) return "door target entrance";
  }
  if (data.timeLimit < 0) return "time";
  return "";
}

// Returns 1 on success. Every refusal happens before EmptyFloor, so a bad floor name, entrance or
// file leaves the current floor as it was.
int LoadMapFile(int entranceWanted) {
  const int floorIndex = FloorIndexOfMapName();
  if (floorIndex < 0 || entranceWanted < 0 || entranceWanted > kCheckCubeEntrance) {
    ReportGameProblem("floor %s entrance %d refused: there is no such floor or entrance", mapName.c_str(),
                      entranceWanted);
    return 0;
  }
  const GameString path = MapFilePath();
  std::vector<std::uint8_t> bytes;
  // The record is allocated on the heap.
  auto data = std::make_unique<MapFileData>();
  // Starts empty; ReadWholeFile or ParseMapFile point it at the reason when they fail.
  const char* damage = "";
  if (!ReadWholeFile(path, &bytes, &damage) || !ParseMapFile(bytes.data(), bytes.size(), data.get(), &damage)) {
    ReportGameProblem("floor file %s refused: %s", DiskFileName(path).c_str(), damage);
    return 0;
  }
  if (const char* fault = MapFileFault(*data); fault[0] != '\0') {
    ReportGameProblem("floor file %s refused: %s out of range", DiskFileName(path).c_str(), fault);
    return 0;
  }

  EmptyFloor();
  CommitCells(*data);
  CommitLists(*data);
  // Coming back through the check cube costs 30 from the floor time, applied after CommitLists has
  // set that time.
  if (entranceWanted == kCheckCubeEntrance) AddFloorTime(-30);
  // Taken from the parsed record rather than the committed layers, though both now hold the same
  // cells.
  const Position start = StartPosition(*data, entranceWanted);
  player.x = start.x;
  player.y = start.y;
  player.posX = start.x;
  player.posY = start.y;
  entrance = entranceWanted;
  ReloadChipSet(data->chipSetName);
  ReloadBackground(data->backgroundName);
  ReloadMusic(data->musicName);
  // Enemy kinds are set up again only when the kind set changes from the loaded one.
  if (data->kindSet != loadedKindSet) {
    loadedKindSet = data->kindSet;
    SetupFloorEnemies();
  }
  RevealTrueEyeBlocks();
  if (player.ProgressFlags[kHourglass] == 1) AddFloorTime(10);
  // floorNumber must be set before the calls below, which all index progress by it.
  floorNumber = floorIndex;
  gameState.FloorProgress.visited[floorNumber] = 1;
  MarkDoorsAndShopsSeen();
  PlaceEnemies(*data);
  ApplyFloorProgress();
  // The first screen already frames what looms in a hall.
  PlaceCamera();
  return 1;
}

int LoadFloor(int entranceWanted) {
  // A missing file is reported here as missing, apart from LoadMapFile's read failures.
  if (CanOpenFile(MapFilePath()) == 0) {
    ReportGameProblem("floor file %s refused: the file is missing", DiskFileName(MapFilePath()).c_str());
    return 0;
  }
  if (LoadMapFile(entranceWanted) == 0) return 0;
  // Shots and effects are cleared only once the load has succeeded; a refused floor keeps them.
  EmptyShotAndEffectPools();
  player.shotCooldown = 0;
  player.shotPending = 0;
  return 1;
}
