// The generated data set, as the game will read it: every picture decodes
// through the library at the size the sheet tables give, the cell-colour
// mode shows the advertised colour in every cell, every floor survives
// write, read, dump and compile and links to floors that have its entrances,
// and the sounds and settings are there. Generated once for the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_access.h"
#include "game/game_assets.h"
#include "game/map_cells.h"
#include "game/map_format.h"
#include "image/image_decode.h"
#include "platform/text_codepage.h"
#include "sound/converter_fixture.h"
#include "support/scratch_folder.h"
#include "tools/datagen/data_set.h"
#include "tools/datagen/message_files.h"

namespace {

using qz::testing::ScratchFolder;
using M = MapFileData;

// Returns the whole file as raw bytes, unchanged by newline translation. A file that cannot be
// opened gives an empty string, because the stream iterator starts at end-of-stream.
// DecodedPicture treats that empty result as a failed decode.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A picture decoded by the library's own decoders, read as 0xRRGGBB.
class DecodedPicture {
 public:
  // ok_ is false when the file is empty or missing, or when the decoder returns anything other
  // than 0. Only then are the pixels left unallocated.
  explicit DecodedPicture(const std::string& path) {
    const std::string bytes = ReadFile(path);
    ok_ = !bytes.empty() && qz::DecodeImageBytesToBaseImage(nullptr, bytes.data(), bytes.size(), 1, &image_, 0) == 0;
  }
  // Pixels are freed only after a successful decode, so a failed picture never frees memory it was
  // not given.
  ~DecodedPicture() {
    if (ok_) qz::FreeBaseImagePixels(&image_);
  }
  // Copying is deleted because two copies would share image_.pixels and each destructor would free
  // the same buffer.
  DecodedPicture(const DecodedPicture&) = delete;
  DecodedPicture& operator=(const DecodedPicture&) = delete;

  bool ok() const { return ok_; }
  int width() const { return static_cast<int>(image_.width); }
  int height() const { return static_cast<int>(image_.height); }
  // Assembles the pixel's bytesPerPixel bytes least-significant first, then lets the format
  // descriptor pull the channels out of that value. For a 3-byte pixel with bytes b0 b1 b2, packed
  // is b0 | b1<<8 | b2<<16. Alpha is dropped, so 0x00FF00 means pure green whatever its alpha. x
  // and y must lie inside the image; nothing here checks them.
  std::uint32_t Rgb(int x, int y) const {
    const int size = image_.format.bytesPerPixel;
    const std::uint8_t* p = image_.pixels + static_cast<std::size_t>(y) * image_.pitch + static_cast<std::size_t>(x) * size;
    std::uint32_t packed = 0;
    for (int i = 0; i < size; ++i) packed |= std::uint32_t{p[i]} << (8 * i);
    int r = 0, g = 0, b = 0, a = 0;
    qz::UnpackColorByDescriptor(&image_.format, packed, &r, &g, &b, &a);
    return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
  }

 private:
  qz::BaseImage image_{};
  bool ok_ = false;
};

// Expected layout of a sheet: cell count, cells across and down, and cell width and height. A
// width of 0 means only the cell count is compared.
struct Grid {
  int cells, across, down, w, h;
};

// The images the game loads at start-up (its own table: a single image of
// any size), the trap sheets and the enemy sheets (one row of 16 cells of
// the kind's unscaled size), the latter written out here from the game's
// kind tables rather than taken from the generator.
const std::map<std::string, Grid>& ExpectedSheets() {
  // Built once on first use and shared by every test. The table holds the five fixed start-up
  // pictures, then the game's start-up table, then the trap and enemy sheets.
  static const std::map<std::string, Grid> sheets = [] {
    std::map<std::string, Grid> m = {
        {"circle_logo.png", {1, 1, 1, 640, 480}},   {"BG_Black.png", {1, 1, 1, 640, 480}},
        {"mask_candle01.png", {1, 1, 1, 480, 480}}, {"mask_candle02.png", {1, 1, 1, 480, 480}},
        {"bg_floorback_blue.png", {1, 1, 1, 640, 480}},
    };
    // emplace leaves a key that is already present untouched, so the five fixed entries above win
    // over a start-up table entry with the same file. An entry with 0 cells becomes one cell of
    // unchecked size.
    for (const StartupImage& i : StartupImages()) {
      m.emplace(i.file, i.cells == 0 ? Grid{1, 1, 1, 0, 0} : Grid{i.cells, i.across, i.down, i.w, i.h});
    }
    // These five sheets and the six coloured ones below are the 11 trap sheets counted by the
    // code-page test. Assignment here overwrites any earlier entry for the same name.
    for (const char* name : {"enemy_ニードルトラップ.png", "enemy_レーザートラップL.png", "enemy_レーザートラップR.png",
                             "enemy_レーザートラップD.png", "enemy_レーザートラップU.png"}) {
      m[name] = {6, 6, 1, 32, 32};
    }
    for (const char* colour : {"赤", "青", "緑"}) {
      m[std::string("enemy_シューター_") + colour + ".png"] = {4, 4, 1, 32, 32};
      m[std::string("enemy_マジックボール_") + colour + ".png"] = {5, 5, 1, 32, 32};
    }
    // Adds one 16-cell single-row sheet per name with the given cell size. The four calls below
    // add 24, 7, 1 and 8 names, which gives the 40 enemy sheets counted by the code-page test.
    auto enemies = [&m](std::initializer_list<const char*> names, int w, int h) {
      for (const char* name : names) m[std::string("enemy_") + name + ".png"] = {16, 16, 1, w, h};
    };
    enemies({"スライム_青", "スライム_緑", "スライム_赤", "スライム_金", "スライム_黒", "スライムボス_青", "ウィスプボス_茶",
             "ブタヌキ_青", "ブタヌキ_黄", "ブタヌキ_赤", "ウィッチ", "モグラ_茶", "きのこ_緑", "バタフライ",
             "シェルダー_緑", "シェルダー_白", "ペンギン_青", "バルーンスライム_青", "スネーク_青", "ラット_茶",
             "ドラゴンヘッド_青", "リザード_青", "ボマー_赤", "目玉_紫"},
            64, 64);
    enemies({"ビー_黄", "ビー_赤", "ビー_黒", "バット_青", "バット_黄", "火の玉_赤", "火の玉_青"}, 32, 32);
    enemies({"ウィッチ2"}, 64, 96);
    enemies({"ガーディアン_水", "ガーディアン_土", "ガーディアン_風", "ガーディアン_火", "ムーン01", "ムーン02", "ムーン03",
             "サン"},
            96, 96);
    return m;
  }();
  return sheets;
}

class DataSetTest : public ::testing::Test {
 protected:
  // Generates two complete data sets into scratch folders once for the whole suite: one with
  // default options, and one with options {7, kCellColours}. EXPECT is used rather than ASSERT so
  // both generations run and report their errors; the per-test SetUp stops each test when either
  // one failed.
  static void SetUpTestSuite() {
    readable_ = std::make_unique<ScratchFolder>();
    colours_ = std::make_unique<ScratchFolder>();
    std::string error;
    readableOk_ = datagen::WriteDataSet(readable_->root(), {}, &error);
    EXPECT_TRUE(readableOk_) << error;
    coloursOk_ = datagen::WriteDataSet(colours_->root(), {7, datagen::ArtStyle::kCellColours}, &error);
    EXPECT_TRUE(coloursOk_) << error;
  }
  static void TearDownTestSuite() {
    readable_.reset();
    colours_.reset();
  }
  void SetUp() override { ASSERT_TRUE(readableOk_ && coloursOk_); }

  static std::string Readable(const std::string& relative) { return readable_->Posix(relative); }
  static std::string Colours(const std::string& relative) { return colours_->Posix(relative); }

  // Parses map/<name>.map from the readable set. A parse failure is recorded against the floor
  // name, but the test carries on with whatever the parser left in d.
  static MapFileData LoadFloor(const std::string& name) {
    const std::string bytes = ReadFile(Readable("map/" + name + ".map"));
    MapFileData d;
    EXPECT_TRUE(ParseMapFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &d)) << name;
    return d;
  }

  // Static members shared by all tests in the suite. They live from SetUpTestSuite until
  // TearDownTestSuite resets them and removes the folders.
  static inline std::unique_ptr<ScratchFolder> readable_;
  static inline std::unique_ptr<ScratchFolder> colours_;
  static inline bool readableOk_ = false;
  static inline bool coloursOk_ = false;
};

// Each image in the generator's list must decode in both data sets at across times cell width by
// down times cell height. For example, a 16-across sheet of 64x64 cells must be 1024x64. Files
// listed in the table above must also match its layout.
TEST_F(DataSetTest, EveryPictureDecodesAtTheSizeOfItsSheetTable) {
  std::set<std::string> written;
  for (const datagen::ImageSpec& s : datagen::DataSetImages()) {
    written.insert(s.fileName);
    SCOPED_TRACE(s.fileName);
    for (const auto& path : {Readable("data_en/" + s.fileName), Colours("data_en/" + s.fileName)}) {
      const DecodedPicture picture(path);
      ASSERT_TRUE(picture.ok());
      EXPECT_EQ(picture.width(), s.across * s.cellWidth);
      EXPECT_EQ(picture.height(), s.down * s.cellHeight);
    }
    const auto expected = ExpectedSheets().find(s.fileName);
    if (expected == ExpectedSheets().end()) continue;  // chip sets and backgrounds: checked through the floors
    const Grid& g = expected->second;
    EXPECT_EQ(s.cells, g.cells);
    if (g.w == 0) continue;
    EXPECT_EQ(std::tie(s.across, s.down, s.cellWidth, s.cellHeight), std::tie(g.across, g.down, g.w, g.h));
  }
  // written is a set, so a count of 1 just means the table's file was generated. This catches
  // table entries the generator never writes.
  for (const auto& [name, grid] : ExpectedSheets()) EXPECT_EQ(written.count(name), 1u) << name << " is missing";
  EXPECT_TRUE(std::filesystem::is_directory(Readable("text_en")));
  EXPECT_FALSE(std::filesystem::exists(Readable("debug.ini")));
}

// The game names its sheets in its code page ("\data_en\enemy_..." as CP932
// bytes); the files on disk carry UTF-8 names that the file layer must reach.
TEST_F(DataSetTest, TheGameReachesEveryPictureByItsCodePageName) {
  // Library gives the folder in the form the file layer takes, and names are joined to it with a
  // backslash. Each name is first converted exactly to the code page, so a name that cannot be
  // converted fails the test.
  const std::string folder = readable_->Library("data_en");
  int japanese = 0;
  for (const datagen::ImageSpec& s : datagen::DataSetImages()) {
    std::string name;
    ASSERT_TRUE(plat::Utf8ToCodePageExact(s.fileName, &name)) << s.fileName;
    // Pure ASCII names convert to themselves, so only names with Japanese characters count. The
    // expected 51 is the 11 trap sheets plus the 40 enemy sheets built in ExpectedSheets.
    japanese += name != s.fileName;
    const qz::FileHandle file = qz::OpenFileForRead((folder + "\\" + name).c_str(), 0);
    EXPECT_NE(file, 0) << s.fileName;
    if (file != 0) qz::FileAccessClose(file);
  }
  EXPECT_EQ(japanese, 11 + 40) << "the trap and enemy sheets";
}

// seen spans every image, so no two cells anywhere in the cell-colour data set may share a colour.
TEST_F(DataSetTest, CellColourModeShowsTheAdvertisedColourInEveryCell) {
  std::set<std::uint32_t> seen;
  for (const datagen::ImageSpec& s : datagen::DataSetImages()) {
    if (s.fileName.starts_with("mask_candle")) continue;  // masks keep their picture
    SCOPED_TRACE(s.fileName);
    const DecodedPicture picture(Colours("data_en/" + s.fileName));
    ASSERT_TRUE(picture.ok());
    for (int cell = 0; cell < s.cells; ++cell) {
      // Cells are numbered row by row. With 4 across and 32x32 cells, cell 5 starts at x = (5 % 4)
      // * 32 = 32 and y = (5 / 4) * 32 = 32.
      const int x = (cell % s.across) * s.cellWidth, y = (cell / s.across) * s.cellHeight;
      const std::uint32_t colour = datagen::CellColour(s.fileName, cell);
      // The centre pixel and the bottom-right pixel must both carry the cell's colour, while the
      // top-left pixel must be the 0x00FF00 transparent key. The colour itself may be neither the
      // key nor black.
      EXPECT_EQ(picture.Rgb(x + s.cellWidth / 2, y + s.cellHeight / 2), colour) << "cell " << cell;
      EXPECT_EQ(picture.Rgb(x + s.cellWidth - 1, y + s.cellHeight - 1), colour) << "cell " << cell;
      EXPECT_EQ(picture.Rgb(x, y), 0x00FF00u) << "transparent corner of cell " << cell;
      EXPECT_NE(colour, 0x00FF00u);
      EXPECT_NE(colour, 0u);
      EXPECT_TRUE(seen.insert(colour).second) << "cell " << cell << " repeats a colour";
    }
  }
}

// Only sprite sheets whose cells are at least 9 pixels on each side are checked. Every pixel of
// each cell is sorted into transparent (exactly 0x00FF00) or drawn.
TEST_F(DataSetTest, ReadableArtHasTransparentAndOpaquePixelsInEverySpriteCell) {
  for (const datagen::ImageSpec& s : datagen::DataSetImages()) {
    const bool sprite = s.fileName.starts_with("pat_") || s.fileName.starts_with("enemy_") ||
                        s.fileName == "st_font5.png" || s.fileName == "pat_item.png";
    if (!sprite || std::min(s.cellWidth, s.cellHeight) < 9) continue;
    SCOPED_TRACE(s.fileName);
    const DecodedPicture picture(Readable("data_en/" + s.fileName));
    ASSERT_TRUE(picture.ok());
    for (int cell = 0; cell < s.cells; ++cell) {
      int transparent = 0, drawn = 0;
      const int x0 = (cell % s.across) * s.cellWidth, y0 = (cell / s.across) * s.cellHeight;
      for (int y = y0; y < y0 + s.cellHeight; ++y) {
        for (int x = x0; x < x0 + s.cellWidth; ++x) (picture.Rgb(x, y) == 0x00FF00u ? transparent : drawn)++;
      }
      EXPECT_GT(transparent, 0) << "cell " << cell;
      // The drawn share must exceed one twentieth of the cell. For a 32x32 cell that is more than
      // 1024 / 20 = 51 pixels.
      EXPECT_GT(drawn, s.cellWidth * s.cellHeight / 20) << "cell " << cell << " is nearly empty";
    }
  }
}

// The map folder must hold exactly one file per built-in floor. Each floor must then give back the
// same bytes after parse and write, and the same bytes again after dump and compile. Dumping the
// recompiled floor must reproduce the text, so the text form is a fixed point.
TEST_F(DataSetTest, EveryFloorSurvivesReadWriteDumpAndCompile) {
  std::set<std::string> maps;
  for (const auto& entry : std::filesystem::directory_iterator(Readable("map"))) {
    maps.insert(entry.path().filename().string());
  }
  ASSERT_EQ(maps.size(), datagen::BuiltInFloors().size());
  for (const datagen::FloorSource& floor : datagen::BuiltInFloors()) {
    SCOPED_TRACE(floor.name);
    const std::string file = ReadFile(Readable("map/" + floor.name + ".map"));
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    MapFileData d;
    ASSERT_TRUE(ParseMapFile(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(WriteMapFile(d), bytes);
    const std::string text = datagen::DumpFloorText(d);
    MapFileData again;
    std::string error;
    ASSERT_TRUE(datagen::CompileFloorText(text, &again, &error)) << error;
    EXPECT_EQ(WriteMapFile(again), bytes);
    EXPECT_EQ(datagen::DumpFloorText(again), text);
  }
}

// Checks each built-in floor: at least one floor sets mapFlags[1] to 1, the time limit is at least
// 40 and the kind set lies in 1..9. The chip set must be 256x896, a background if named must be
// 640x480, and the music file must exist in sound/.
TEST_F(DataSetTest, FloorsArePlayableAndTheirDoorsLeadToEntrancesThatExist) {
  ASSERT_TRUE(std::filesystem::exists(Readable("map/001.map")));
  bool darkFloor = false;
  for (const datagen::FloorSource& floor : datagen::BuiltInFloors()) {
    SCOPED_TRACE(floor.name);
    const MapFileData d = LoadFloor(floor.name);
    darkFloor |= d.mapFlags[1] == 1;
    EXPECT_GE(d.timeLimit, 40);
    EXPECT_TRUE(d.kindSet >= 1 && d.kindSet <= 9);
    const DecodedPicture chips(Readable("data_en/" + d.chipSetName));
    ASSERT_TRUE(chips.ok()) << d.chipSetName;
    EXPECT_EQ(chips.width(), 256);
    EXPECT_EQ(chips.height(), 896);
    if (!d.backgroundName.empty()) {
      const DecodedPicture background(Readable("data_en/" + d.backgroundName));
      EXPECT_TRUE(background.ok() && background.width() == 640 && background.height() == 480);
    }
    EXPECT_TRUE(std::filesystem::exists(Readable("sound/" + d.musicName))) << d.musicName;
    for (const M::Placement& enemy : d.enemyPlacements) EXPECT_LT(enemy.value, 8) << "trap slots are not placed";
    // The reachable field is closed by solid border cells; each entrance has
    // the cell below empty and solid ground two rows down.
    for (int x = 0; x < 76; ++x) {
      // The attribute grid is 76 cells across and 47 down. The outermost ring, columns 0 and 75
      // and rows 0 and 46, must hold attributes of at least 51.
      for (int y = 0; y < 47; ++y) {
        const int a = d.attributeLayer[M::CellIndex(x, y)];
        if (x == 0 || x == 75 || y == 0 || y == 46) {
          EXPECT_GE(a, 51) << "border cell " << x << "," << y;
        }
        // Attributes 27 to 30 mark entrances 0 to 3. Rows 45 and 46 are skipped because y + 2
        // would then fall past row 46.
        if (a < 27 || a > 30 || y >= 45) continue;
        EXPECT_EQ(d.attributeLayer[M::CellIndex(x, y + 1)], 0) << "entrance " << a - 27;
        EXPECT_GE(d.attributeLayer[M::CellIndex(x, y + 2)], 50) << "entrance " << a - 27;
      }
    }
    // Every door in use leads to a built-in floor that has that entrance.
    for (int door = 0; door < 4; ++door) {
      bool cell = false;
      // A door counts as in use only if some cell carries attribute 4 + door. Unused doors may
      // hold any target.
      for (int i = 0; i < M::kCellCount; ++i) cell |= d.attributeLayer[i] == 4 + door;
      const M::Door& target = d.doors[door];
      if (!cell) continue;
      ASSERT_TRUE(target.targetFloor >= 1 && target.targetFloor <= 101) << "door " << door;
      if (target.targetFloor == 101) continue;  // the ending
      // Four bytes hold the three-digit name plus its terminator. targetFloor is at most 100 here,
      // so "%03d" never needs more.
      char name[4];
      std::snprintf(name, sizeof name, "%03d", target.targetFloor);
      const MapFileData next = LoadFloor(name);
      // The target floor must contain at least one cell with the entrance's attribute, 27 plus the
      // entrance index.
      const int wanted = 27 + target.targetEntrance;
      EXPECT_TRUE(std::count(next.attributeLayer.begin(), next.attributeLayer.end(), wanted) >= 1)
          << "door " << door << " leads to floor " << name << " entrance " << target.targetEntrance;
    }
  }
  EXPECT_TRUE(darkFloor);
  // On floor 100, every gate cell named by kGateRows and the gate columns must have an attribute
  // of at least 51 and a nonzero chip.
  const MapFileData last = LoadFloor("100");
  for (int row : kGateRows) {
    for (int x = kGateColumnFirst; x <= kGateColumnLast; ++x) {
      EXPECT_GE(last.attributeLayer[M::CellIndex(x, row)], 51) << "gate cell " << x << "," << row;
      EXPECT_NE(last.chipLayer[M::CellIndex(x, row)], 0) << "gate cell " << x << "," << row;
    }
  }
}

TEST_F(DataSetTest, FloorTextMistakesNameTheirLine) {
  MapFileData d;
  std::string error;
  // rfind with position 0 only matches at the start, so these checks require the error to begin
  // with the offending line number.
  EXPECT_FALSE(datagen::CompileFloorText("chipset a.png\nspeed 3\n", &d, &error));
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  EXPECT_FALSE(datagen::CompileFloorText("cells\n##Q#\n", &d, &error)) << "no legend for Q";
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  EXPECT_FALSE(datagen::CompileFloorText("cells\n" + std::string(79, '#') + "\n", &d, &error)) << "row too long";
  EXPECT_FALSE(datagen::CompileFloorText("door 4 1 0\n", &d, &error));
  EXPECT_FALSE(datagen::CompileFloorText("time 1 2\n", &d, &error));
  EXPECT_FALSE(datagen::CompileFloorText("music \\xZZ\n", &d, &error));
  std::string many;
  // 16 objects are not rejected here; the 17th must make compilation fail.
  for (int i = 0; i < 17; ++i) many += "object 1 1 0\n";
  EXPECT_FALSE(datagen::CompileFloorText(many, &d, &error)) << "17 objects";

  // Names with any bytes and cells with more pairs than characters still
  // round-trip through the text form.
  MapFileData wide;
  // The name carries a backslash, a space and the UTF-8 bytes of a non-ASCII character. The
  // attribute values run up to 299, so the text form must encode them all.
  wide.chipSetName = "chip \\ \xE3\x81\x82.png";
  for (int i = 0; i < M::kCellCount; ++i) wide.attributeLayer[i] = i % 300;
  ASSERT_TRUE(datagen::CompileFloorText(datagen::DumpFloorText(wide), &d, &error)) << error;
  EXPECT_EQ(WriteMapFile(d), WriteMapFile(wide));
}

// Art as a player meets it: the title's front layer scrolls up and wraps,
// so nothing of it spans the picture's width at either edge (hills would hang
// from the top); a chest's coin shows the status bar's gold coin; the empty
// magic pips and the bar's end stay visible over the black of a dark floor.
TEST_F(DataSetTest, TitleLayerCoinIconAndEmptyMagicPipsReadWhereTheyAreShown) {
  // In every column, both the top 100 rows and the bottom 100 rows must contain at least one
  // transparent pixel. This lets the wrapped layer join without an opaque band crossing the seam.
  const DecodedPicture front(Readable("data_en/BG_Title01.png"));
  ASSERT_TRUE(front.ok());
  for (int x = 0; x < front.width(); ++x) {
    for (const int y0 : {0, front.height() - 100}) {
      bool clear = false;
      for (int y = y0; y < y0 + 100 && !clear; ++y) clear = front.Rgb(x, y) == 0x00FF00u;
      ASSERT_TRUE(clear) << "column " << x << " is covered from row " << y0;
    }
  }

  const DecodedPicture icons(Readable("data_en/st_itemicon.png"));
  const DecodedPicture status(Readable("data_en/st_status4.png"));
  ASSERT_TRUE(icons.ok() && status.ok());
  // Compares a pixel in cell 6 of the 32-wide item icons with a pixel in cell 2 of the 18-wide
  // status picture. Both must decode to the identical colour.
  EXPECT_EQ(icons.Rgb(6 * 32 + 10, 16), status.Rgb(2 * 18 + 5, 9)) << "the coin's gold";

  const DecodedPicture bar(Readable("data_en/st_magic_bar.png"));
  ASSERT_TRUE(bar.ok());
  // The three points lie in the bar's cells 2 and 3, which are 9 pixels wide. The channel sum must
  // reach 0x180 = 384, an average of 128 per channel.
  for (const auto& [x, y] : {std::pair{2 * 9, 0}, std::pair{2 * 9 + 7, 10}, std::pair{3 * 9 + 1, 10}}) {
    const std::uint32_t rgb = bar.Rgb(x, y);
    EXPECT_GE((rgb >> 16) + (rgb >> 8 & 0xFF) + (rgb & 0xFF), 0x180u) << std::hex << rgb << " at " << x;
  }
}

// Every page of the opening and the ending shows an inked scene: no picture
// is one colour (the ending's pauses included) or a sky without a motif.
TEST_F(DataSetTest, EveryStoryPageShowsAnInkedScene) {
  // Only the area above row 392 is counted, so the caption band does not count. In a 640-wide
  // page, no single colour may cover half of 640 * 392 = 250880 pixels, and the exact ink colour
  // must appear more than 400 times.
  constexpr std::uint32_t kInk = 0x101018;
  constexpr int kCaptionTop = 392;
  for (const char* page : {"BG_Opening1-1.png", "BG_Opening1-2.png", "BG_Opening2-1.png", "BG_Opening2-2.png",
                           "BG_Opening2-3.png", "BG_Opening3-1.png", "BG_Opening3-2.png", "BG_Opening4-1.png",
                           "BG_Opening4-2.png", "BG_Black.png", "BG_Ending_01.png", "BG_Ending_02.png",
                           "BG_Ending_03.png", "BG_Ending_04.png", "BG_Ending_05.png", "BG_Ending_06.png",
                           "BG_Ending_07.png", "BG_Ending_08.png", "BG_Score.png", "BG_Ending_09.png"}) {
    const DecodedPicture picture(Readable(std::string("data_en/") + page));
    ASSERT_TRUE(picture.ok()) << page;
    std::map<std::uint32_t, int> counts;
    for (int y = 0; y < kCaptionTop; ++y) {
      for (int x = 0; x < picture.width(); ++x) ++counts[picture.Rgb(x, y)];
    }
    const int most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                     })->second;
    EXPECT_LT(most, picture.width() * kCaptionTop / 2) << page << " is mostly one colour";
    EXPECT_GT(counts[kInk], 400) << page << " has no inked motif";
  }
}

// Each area's shop names a room and a keeper of its own, and they are
// pictures of their own, not one picture under four names.
TEST_F(DataSetTest, EachAreasShopShowsItsOwnRoomAndKeeper) {
  std::vector<std::string> rooms, keepers;
  for (const char* floor : {"003", "041", "056", "086"}) {
    // In each shop text, the second line names the room picture and the third the keeper picture.
    // A trailing CR from CRLF endings is cut off before use.
    std::istringstream text(ReadFile(Readable(std::string("text_en/[SHOP] ") + floor + ".txt")));
    std::string heading, room, keeper;
    std::getline(text, heading);
    std::getline(text, room);
    std::getline(text, keeper);
    rooms.push_back(room.substr(0, room.find('\r')));
    keepers.push_back(keeper.substr(0, keeper.find('\r')));
  }
  // Every pair of rooms and every pair of keepers is compared over the first picture's area. More
  // than a fifth of its pixels must differ.
  for (const std::vector<std::string>* names : {&rooms, &keepers}) {
    for (std::size_t a = 0; a < names->size(); ++a) {
      const DecodedPicture first(Readable("data_en/" + (*names)[a]));
      ASSERT_TRUE(first.ok()) << (*names)[a];
      for (std::size_t b = a + 1; b < names->size(); ++b) {
        const DecodedPicture second(Readable("data_en/" + (*names)[b]));
        ASSERT_TRUE(second.ok()) << (*names)[b];
        int differing = 0;
        for (int y = 0; y < first.height(); ++y) {
          for (int x = 0; x < first.width(); ++x) differing += first.Rgb(x, y) != second.Rgb(x, y);
        }
        EXPECT_GT(differing, first.width() * first.height() / 5) << (*names)[a] << " and " << (*names)[b];
      }
    }
  }
}

// The icon over the player at a door says "press Up here" alike for each of
// the floor's four doors: their index means nothing to the player.
TEST_F(DataSetTest, EveryDoorShowsTheSameFieldIconAndItDiffersFromTheSigns) {
  const DecodedPicture icons(Readable("data_en/st_field_icon.png"));
  ASSERT_TRUE(icons.ok());
  // The field icons are 32x32 cells in one row. Two cells are the same only if all 1024 pixels
  // match.
  const auto sameCells = [&](int a, int b) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (icons.Rgb(32 * a + x, y) != icons.Rgb(32 * b + x, y)) return false;
      }
    }
    return true;
  };
  constexpr int kSignCell = 0, kFirstDoorCell = 3;
  // Door cells 3 to 6 must equal cell 3, and the sign cell 0 must differ from it.
  for (int door = 1; door < 4; ++door) EXPECT_TRUE(sameCells(kFirstDoorCell, kFirstDoorCell + door)) << door;
  EXPECT_FALSE(sameCells(kSignCell, kFirstDoorCell));
}

// Every sign and boss page is shown whole by the message window, and the
// generator refuses a page that could not be.
TEST_F(DataSetTest, EveryMessagePageFitsTheMessageWindow) {
  int pages = 0;
  // Only [MSG] and [BOSS] files are read. Their lines lose a trailing CR before being judged, and
  // an empty problem string means the page fits.
  for (const auto& entry : std::filesystem::directory_iterator(Readable("text_en"))) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("[MSG]") && !name.starts_with("[BOSS]")) continue;
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(entry.path().string()));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    EXPECT_EQ(datagen::SignPageProblem(lines), "") << name;
    ++pages;
  }
  EXPECT_GT(pages, 20);

  // The limits pinned here: a 52-character line and five lines fit, a 53-character line is
  // reported with its length, and six lines are refused.
  EXPECT_EQ(datagen::SignPageProblem({std::string(52, 'w'), "", "", "", ""}), "");
  const std::string tooLong = datagen::SignPageProblem({"short", std::string(53, 'w')});
  EXPECT_NE(tooLong.find("a line of 53 characters"), std::string::npos) << tooLong;
  EXPECT_NE(datagen::SignPageProblem(std::vector<std::string>(6, "six lines")), "");
}

TEST_F(DataSetTest, SoundsAndSettingsAreThere) {
  // The generator's list must be as long as the game's table, and each table file must appear in
  // it exactly once.
  ASSERT_EQ(datagen::SoundEffectNames().size(), static_cast<std::size_t>(kSoundEffectCount));
  for (const char* name : kSoundEffectFiles) {
    EXPECT_EQ(std::count(datagen::SoundEffectNames().begin(), datagen::SoundEffectNames().end(), name), 1) << name;
    const std::string wave = ReadFile(Readable(std::string("sound/") + name));
    // At least 44 bytes are required, the size of a canonical RIFF WAVE header. The length is then
    // derived as 2 bytes per frame at 22050 frames per second. For example, 4454 bytes give (4454
    // - 44) / 44100 = 0.1 seconds, inside the 0.03 to 0.2 window.
    ASSERT_GT(wave.size(), 44u) << name;
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    const double seconds = static_cast<double>(wave.size() - 44) / (22050 * 2);
    EXPECT_TRUE(seconds >= 0.03 && seconds <= 0.2) << name << " lasts " << seconds;
  }
  for (const char* music : {"BGM_F001.mp3", "BGM_Ending.mp3", "BGM_StoneGet.mp3", "BGM_Title.mp3", "BGM_Shop.mp3"}) {
    const std::string mp3 = ReadFile(Readable(std::string("sound/") + music));
    ASSERT_GT(mp3.size(), 1000u) << music;
    // An MPEG audio frame header: sync bits, layer III.
    EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF) << music;
    // Mask 0xE6 keeps the top three bits, which end the 11-bit sync, and bits 2 and 1, the layer
    // field. 0xE2 requires the sync bits set and the layer field equal to 01, which is layer III,
    // while ignoring version and protection.
    EXPECT_EQ(static_cast<unsigned char>(mp3[1]) & 0xE6, 0xE2) << music;
  }
  const std::string ini = ReadFile(Readable("save/config.ini"));
  // Each setting must appear as a whole CRLF-terminated line somewhere in the file. Order is not
  // checked.
  for (const char* line : {"[Config]\r\n", "Screen mode=0\r\n", "Volume=80\r\n", "Confirm=0\r\n", "Cancel=1\r\n",
                           "Jump=0\r\n", "Shot=1\r\n", "Shot Change=2\r\n", "Dash=3\r\n", "Menu=4\r\n",
                           "Don't use 3D Acceleration=1\r\n"}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  }
}

// The music is decoded as the game decodes it: a tune sounds on through its
// loop point, the jingle starts and ends in silence, and no note starts or
// stops dead, a loop's seam included.
TEST_F(DataSetTest, MusicDecodesToAudibleLoopsThatRunOnThroughTheirSeams) {
  // The stream interfaces and the ACM entry points must be ready before any converter is built.
  // They are released after the last tune.
  qz::InitStreamInterfaces();
  ASSERT_EQ(qz::LoadAcmEntryPoints(), 0);
  for (const std::string& name : datagen::MusicNames()) {
    SCOPED_TRACE(name);
    const std::string file = ReadFile(Readable("sound/" + name));
    qz::testing::ConverterOver converter(qz::testing::Bytes(file.begin(), file.end()));
    ASSERT_TRUE(converter.ok());
    plat::WaveFormatEx format{};
    ASSERT_EQ(qz::GetConverterPcmFormat(converter.get(), &format), 0);
    ASSERT_EQ(format.bitsPerSample, 16);
    const std::vector<std::int16_t> samples = qz::testing::ToSamples(converter.ReadAll());
    // Frames are interleaved samples divided by the channel count. The jingle must last at least
    // 0.2 seconds and every other tune at least 2 seconds.
    const std::size_t frames = samples.size() / format.channels;
    const double seconds = static_cast<double>(frames) / format.samplesPerSec;
    EXPECT_GE(seconds, name == "BGM_StoneGet.mp3" ? 0.2 : 2.0);
    // Levels of 1 ms windows: sound fades in from and out to silence, never
    // starts or stops dead.
    const std::size_t window = format.samplesPerSec / 1000 * format.channels;
    std::vector<double> levels;
    int loudest = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
      double sum = 0;
      for (std::size_t i = start; i < start + window; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
        loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
      }
      // Each window's level is its root mean square. loudest tracks the largest absolute sample
      // across the whole tune.
      levels.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    EXPECT_GT(loudest, 4000) << "audible";
    ASSERT_GT(levels.size(), 2u);
    if (name == "BGM_StoneGet.mp3") {
      EXPECT_LT(levels.front(), 50) << "starts at silence";
      EXPECT_LT(levels.back(), 50) << "ends at silence";
    } else {
      // A looping tune must be sounding in its first and last windows, so playback carries
      // straight across the loop point.
      EXPECT_GT(std::min(levels.front(), levels.back()), 50) << "rests at the loop point";
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
      // The previous window wraps round, so window 0 is compared with the last window. The loop
      // seam is therefore held to the same rule as every other step.
      const double before = levels[(i + levels.size() - 1) % levels.size()];
      // A window below level 50 counts as silence. The window before silence, or after it, must
      // stay under 1500, which rules out an abrupt cut or start.
      if (levels[i] < 50) {
        EXPECT_LT(before, 1500) << "a cut into silence at " << i << " ms";
      }
      if (before < 50) {
        EXPECT_LT(levels[i], 1500) << "a jump out of silence at " << i << " ms";
      }
    }
  }
  qz::FreeAcmEntryPoints();
}

// The masks are subtracted from the dark floor: black lets the light
// through, white is darkness, and the Eternal Candle's mask lights farther.
TEST_F(DataSetTest, CandleMasksAreLightInTheMiddleAndTheCandleReachesFarther) {
  // Both data sets are checked, since cell-colour mode leaves the masks as they are. The 480x480
  // mask must be black at its centre (240,240) and white at the corner and at the bottom edge's
  // middle.
  for (const auto& path : {Readable("data_en/mask_candle01.png"), Colours("data_en/mask_candle01.png")}) {
    const DecodedPicture small(path);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small.Rgb(240, 240), 0x000000u);
    EXPECT_EQ(small.Rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(small.Rgb(240, 479), 0xFFFFFFu);
  }
  const DecodedPicture small(Readable("data_en/mask_candle01.png"));
  const DecodedPicture large(Readable("data_en/mask_candle02.png"));
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large.Rgb(240, 240), 0x000000u);
  // At 150 pixels right of centre, the larger mask is still fully black. The smaller mask's low
  // byte, its blue channel, is already above 0x80 there.
  EXPECT_EQ(large.Rgb(240 + 150, 240), 0x000000u) << "still light 150 pixels out";
  EXPECT_GT(small.Rgb(240 + 150, 240) & 0xFF, 0x80u) << "mostly dark 150 pixels out";
}

TEST_F(DataSetTest, AFolderThatCannotBeMadeIsReportedNotSkipped) {
  ScratchFolder scratch;
  // A plain file occupies the path where the data set's folder should be created. Generation must
  // fail, and the error must name that path.
  scratch.Write("taken", "a file where the data set should go");
  std::string error;
  EXPECT_FALSE(datagen::WriteDataSet(scratch.Posix("taken"), {}, &error));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
}

TEST_F(DataSetTest, TheSameSeedWritesTheSameFiles) {
  // Writes a fresh default data set and compares each of its files byte for byte with the suite's
  // readable set at the same relative path. More than 150 files must be found, so the comparison
  // cannot pass over an empty folder.
  ScratchFolder again;
  std::string error;
  ASSERT_TRUE(datagen::WriteDataSet(again.root(), {}, &error)) << error;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(again.root())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), again.root()).string();
    EXPECT_EQ(ReadFile(entry.path().string()), ReadFile(Readable(relative))) << relative;
    ++files;
  }
  EXPECT_GT(files, 150);
}

}  // namespace
