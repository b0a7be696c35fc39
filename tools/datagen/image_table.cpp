// The table of every picture the generator writes under data_en/: the
// start-up sheets and single images, the trap and enemy sheets, the darkness
// masks, and the chip sets and backgrounds the built-in floors name.
#include "tools/datagen/image_table.h"

#include <stdexcept>
#include <string_view>

#include "game/game_assets.h"

namespace datagen {
namespace {

// Builds one table entry. The file name and its grid (cell count, cells across and down, and each
// cell's width and height) go into the ImageSpec. Beside it go the painter's art kind, its tint
// and an optional label that defaults to empty.
ImageEntry Sheet(const char* name, int cells, int across, int down, int w, int h, Art art, std::uint32_t tint,
                 const char* label = "") {
  return ImageEntry{ImageSpec{name, cells, across, down, w, h}, art, tint, label};
}

// A one-cell sheet whose single cell is the whole w by h picture, as used for the 640 by 480
// backgrounds and slides.
ImageEntry Single(const char* name, int w, int h, Art art, std::uint32_t tint, const char* label = "") {
  return Sheet(name, 1, 1, 1, w, h, art, tint, label);
}

// A sheet the game cuts at start-up, in the game's grid.
ImageEntry StartupSheet(const char* name, Art art, std::uint32_t tint, const char* label = "") {
  // Looks the name up among the game's start-up images, so the written sheet is cut on the same
  // grid the game uses when it loads it.
  for (const StartupImage& image : StartupImages()) {
    // An entry with zero or fewer cells is passed over as if the name were absent, so it ends in
    // the throw below.
    if (std::string_view(image.file) == name && image.cells > 0) {
      return Sheet(name, image.cells, image.across, image.down, image.w, image.h, art, tint, label);
    }
  }
  // A name with no usable start-up entry is a table error. It is thrown while the table is being
  // built, so no sheet is written with a guessed grid.
  throw std::logic_error(std::string("no start-up sheet ") + name);
}

// Enemy sheets: one row of 16 cells of the kind's unscaled sprite size; the
// label names the kind the painter draws, then its variant if it has one.
ImageEntry Enemy(const char* name, int w, int h, std::uint32_t tint, const char* shape) {
  // Every enemy sheet is 16 cells side by side in one row. For example, the 96 by 96 guardian
  // kinds get 16 cells of 96 by 96 each.
  return Sheet(name, 16, 16, 1, w, h, Art::kEnemy, tint, shape);
}

// Traps use 32 by 32 cells in a single row, as many across as the sheet has cells. A six-cell
// needle sheet is therefore six cells across and one down.
ImageEntry Trap(const char* name, int cells, std::uint32_t tint, const char* shape) {
  return Sheet(name, cells, cells, 1, 32, 32, Art::kTrap, tint, shape);
}

// Shared tints let sheets of the same colour variant match, for example the red shooter, red ball,
// red slime and red bee. The last four tints colour the guardian sheets labelled water, earth,
// wind and fire.
constexpr std::uint32_t kBlue = 0x3A6FE0, kGreen = 0x3CB043, kRed = 0xE03A3A, kGold = 0xE8C031, kBlack = 0x40404C,
                        kYellow = 0xF0E040, kBrown = 0x9A6234, kPurple = 0x9B4FD0, kWhite = 0xE8E8F0,
                        kWater = 0x40C8E8, kEarth = 0xB08850, kWind = 0x90E090, kFire = 0xFF8020;

// Each area covers firstFloor to lastFloor inclusive and names its chip set and background files,
// their tints, and the ground and sky style labels. The ranges run from 1 to 100 with no gap or
// overlap, so each floor in that span has exactly one area.
constexpr AreaLook kAreaLooks[] = {
    {1, 10, "chip_meadow.png", 0x6A8F3A, "grass", "BG_Meadow.png", 0x3A80D8, "sky"},
    {11, 25, "chip_cavern.png", 0x7A6A90, "rock", "BG_Cavern.png", 0x302838, "cave"},
    {26, 40, "chip_sky.png", 0xB0A080, "cloud", "BG_Sky.png", 0x4A80E0, "clouds"},
    {41, 55, "chip_forest.png", 0x4A7030, "moss", "BG_Forest.png", 0x305830, "forest"},
    {56, 70, "chip_snow.png", 0xA8C0D8, "snow", "BG_Snow.png", 0x8090B8, "snow"},
    {71, 85, "chip_castle.png", 0x806060, "flagstone", "BG_Castle.png", 0x302028, "castle"},
    {86, 100, "chip_hall.png", 0x5A4C8C, "marble", "BG_Hall.png", 0x1A1440, "hall"},
};
// Floor 90 lies inside the hall's range, but AreaLookOfFloor answers it with the meadow look
// before any range is checked.
constexpr int kGalleryFloor = 90;  // off the route: every kind of cell on the meadow's ground

std::vector<ImageEntry> BuildEntries();

// Appends one chip set and one background per area after the fixed entries, so the area pictures
// always come last, in kAreaLooks order.
std::vector<ImageEntry> WithAreaLooks(std::vector<ImageEntry> entries) {
  for (const AreaLook& look : kAreaLooks) {
    // A chip set is 224 cells of 32 by 32, laid 8 across and 28 down (8 × 28 = 224), labelled with
    // the area's ground style.
    entries.push_back(Sheet(look.chipSet, 224, 8, 28, 32, 32, Art::kChipSet, look.chipTint, look.ground));
    // The background is a single 640 by 480 cell labelled with the area's sky style.
    entries.push_back(Single(look.background, 640, 480, Art::kBackground, look.skyTint, look.style));
  }
  // The vector is taken by value and returned, so the caller's list from BuildEntries is extended
  // without a second copy of the table.
  return entries;
}

// Slide labels are written as a style word followed by caption lines, each part set off by '|'.
// Labels on kLabel pictures are the text itself; trailing spaces, as in the MP one, are kept as
// room.
std::vector<ImageEntry> BuildEntries() {
  // Each StartupSheet call here throws if the game's start-up list lacks that name or gives it no
  // cells. One bad name therefore stops the whole table from being built.
  return {
      // Start-up sheets, in load order.
      StartupSheet("pat_player_RGB.png", Art::kPlayer, 0xE05050),
      StartupSheet("pat_player_RGB_squats.png", Art::kPlayerSquat, 0xE05050),
      StartupSheet("pat_player_RGB_dash.png", Art::kPlayerDash, 0xE05050),
      StartupSheet("pat_player_dash_shadow.png", Art::kDashShadow, 0x8080FF),
      StartupSheet("pat_bullet01.png", Art::kShot, 0xFF8030),
      StartupSheet("pat_bullet02.png", Art::kEnemyBullet, 0xFF4040),
      StartupSheet("pat_bullet_laser01.png", Art::kLaser, 0xFF4080),
      StartupSheet("pat_bullet_laser02.png", Art::kLaser, 0xFF4080),
      StartupSheet("chip_itembox.png", Art::kChest, 0xB07030),
      StartupSheet("chip_cube.png", Art::kCube, 0x60E0FF),
      StartupSheet("pat_item.png", Art::kItem, 0x60A0FF),
      StartupSheet("st_bullet.png", Art::kShotIcon, 0xFF8030),
      StartupSheet("st_magic_bar.png", Art::kMagicBar, 0x4080FF),
      StartupSheet("st_itemicon.png", Art::kItemIcon, 0xC0A060),
      StartupSheet("st_field_icon.png", Art::kFieldIcon, 0xFFFFFF),
      StartupSheet("st_font2.png", Art::kDigits, 0xFFFFFF, "small"),
      StartupSheet("st_font3.png", Art::kDigits, 0xA0E0FF, "bar"),
      StartupSheet("st_font4.png", Art::kDigits, 0xFFE080, "floor"),
      StartupSheet("st_font5.png", Art::kDigits, 0xFFFFFF, "banner"),
      Single("st_font_floor.png", 101, 32, Art::kLabel, 0xFFFFFF, "FLOOR"),
      Single("st_font_time.png", 136, 32, Art::kLabel, 0xFFE080, "TIME"),
      Single("st_font_autosave.png", 160, 24, Art::kLabel, 0xA0FFA0, "AUTO SAVE"),
      Single("st_font_inertia.png", 36, 16, Art::kLabel, 0x80E0FF, "ICE"),
      Single("st_font_jump.png", 24, 16, Art::kLabel, 0xFFC060, "JP"),
      StartupSheet("st_status4.png", Art::kStatusIcon, 0xFFFFFF),
      Single("st_status1.png", 60, 24, Art::kLabel, 0x80C0FF, "MP   "),  // room for the MP number
      Single("st_cursor1.png", 16, 16, Art::kCursor, 0xFFFF60),
      StartupSheet("st_cursor2.png", Art::kCursor, 0xFFFF60),
      StartupSheet("st_cursor3.png", Art::kCursor, 0x60FFFF),
      StartupSheet("st_map_icon.png", Art::kMapIcon, 0x80FF80),
      Single("bg_floorback_blue.png", 640, 480, Art::kBackground, 0x102060, "banner"),
      Single("st_gameover.png", 340, 80, Art::kLabel, 0xFF4040, "GAME OVER"),
      StartupSheet("ef_shot1.bmp", Art::kEffect, 0xFF8030, "burst"),
      StartupSheet("ef_shot2.bmp", Art::kEffect, 0xB050FF, "burst"),
      StartupSheet("ef_shot3.bmp", Art::kEffect, 0x40C0FF, "burst"),
      StartupSheet("ef_doublejump.bmp", Art::kEffect, 0xC0C0FF, "puff"),
      StartupSheet("ef_bullet_change.bmp", Art::kEffect, 0xFFFF80, "ring"),
      StartupSheet("ef_bullet_change2.bmp", Art::kEffect, 0x80FFFF, "ring"),
      StartupSheet("st_star.png", Art::kStar, 0xFFE040),
      StartupSheet("ef_hit01.bmp", Art::kEffect, 0xFFFFA0, "spark"),
      StartupSheet("ef_hit02.bmp", Art::kEffect, 0xFFA060, "spark"),
      StartupSheet("ef_hit03.bmp", Art::kEffect, 0xFF6040, "burst"),
      StartupSheet("ef_hit_blast.bmp", Art::kEffect, 0xFF8040, "burst"),
      StartupSheet("ef_bom01.bmp", Art::kEffect, 0xFFA020, "burst"),
      StartupSheet("ef_block_break.bmp", Art::kEffect, 0xC09060, "debris"),
      StartupSheet("ef_block_create.bmp", Art::kEffect, 0x60FF90, "ring"),
      StartupSheet("ef_block_decreate.bmp", Art::kEffect, 0xFF6090, "ring"),
      StartupSheet("ef_mpcharge.bmp", Art::kEffect, 0x60A0FF, "spark"),
      // Screens around the floors.
      Single("circle_logo.png", 640, 480, Art::kLogo, 0xFFFFFF),
      // The ending's pause between pages: no caption, a dark night.
      Single("BG_Black.png", 640, 480, Art::kSlide, 0x101830, "night"),
      Sheet("st_msg_window02.png", 2, 1, 2, 480, 104, Art::kPanel, 0x203080),
      // The title and its windows; a window image holds its frame piece above
      // its back piece.
      Single("BG_F026_Blue.png", 640, 480, Art::kBackground, 0x1838A0, "starry"),
      Single("BG_Title01.png", 640, 480, Art::kBackground, 0x3060A0, "drift"),
      Single("BG_Title02.png", 580, 240, Art::kLabel, 0xFFE060, "VELTRIN! P"),
      Single("st_title_window01.png", 288, 176, Art::kPanel, 0x203080),
      Single("st_title_window02.png", 288, 176, Art::kPanel, 0x101840),
      Sheet("st_msg_window01.png", 2, 1, 2, 544, 160, Art::kPanel, 0x203080),
      Sheet("st_msg_window03.png", 2, 1, 2, 480, 104, Art::kPanel, 0x203080),
      Sheet("st_config_window.png", 2, 1, 2, 480, 288, Art::kPanel, 0x203080),
      Single("BG_Opening1-1.png", 640, 480, Art::kSlide, 0x402060, "tower-stones"),
      Single("BG_Opening1-2.png", 640, 480, Art::kSlide, 0x402060,
             "tower-stones|LONG AGO FOUR ELEMENT STONES|KEPT THE HUNDRED FLOORS OF THE TOWER AT PEACE."),
      Single("mask_candle01.png", 480, 480, Art::kMask, 0, "small"),
      Single("mask_candle02.png", 480, 480, Art::kMask, 0, "large"),
      // Trap sheets, in load order.
      Trap("enemy_ニードルトラップ.png", 6, 0xC0C0D0, "needle"),
      Trap("enemy_レーザートラップL.png", 6, 0xFF4080, "laser L"),
      Trap("enemy_レーザートラップR.png", 6, 0xFF4080, "laser R"),
      Trap("enemy_レーザートラップD.png", 6, 0xFF4080, "laser D"),
      Trap("enemy_レーザートラップU.png", 6, 0xFF4080, "laser U"),
      Trap("enemy_シューター_赤.png", 4, kRed, "shooter"),
      Trap("enemy_シューター_青.png", 4, kBlue, "shooter"),
      Trap("enemy_シューター_緑.png", 4, kGreen, "shooter"),
      Trap("enemy_マジックボール_赤.png", 5, kRed, "ball"),
      Trap("enemy_マジックボール_青.png", 5, kBlue, "ball"),
      Trap("enemy_マジックボール_緑.png", 5, kGreen, "ball"),
      // Enemy sheets of every kind set.
      Enemy("enemy_スライム_青.png", 64, 64, kBlue, "slime"),
      Enemy("enemy_スライム_緑.png", 64, 64, kGreen, "slime"),
      Enemy("enemy_スライム_赤.png", 64, 64, kRed, "slime"),
      Enemy("enemy_スライム_金.png", 64, 64, kGold, "slime"),
      Enemy("enemy_スライム_黒.png", 64, 64, kBlack, "slime"),
      Enemy("enemy_スライムボス_青.png", 64, 64, 0x2050C0, "slimeboss"),
      Enemy("enemy_ビー_黄.png", 32, 32, kYellow, "bee"),
      Enemy("enemy_ビー_赤.png", 32, 32, kRed, "bee"),
      Enemy("enemy_ビー_黒.png", 32, 32, kBlack, "bee"),
      Enemy("enemy_ウィスプボス_茶.png", 64, 64, kBrown, "wisp"),
      Enemy("enemy_バット_青.png", 32, 32, kBlue, "bat"),
      Enemy("enemy_バット_黄.png", 32, 32, kYellow, "bat"),
      Enemy("enemy_ブタヌキ_青.png", 64, 64, kBlue, "beast"),
      Enemy("enemy_ブタヌキ_黄.png", 64, 64, kYellow, "beast"),
      Enemy("enemy_ブタヌキ_赤.png", 64, 64, kRed, "beast"),
      Enemy("enemy_ウィッチ.png", 64, 64, kPurple, "witch"),
      Enemy("enemy_ウィッチ2.png", 64, 96, 0x6030A0, "witch2"),
      Enemy("enemy_モグラ_茶.png", 64, 64, kBrown, "mole"),
      Enemy("enemy_きのこ_緑.png", 64, 64, kGreen, "mushroom"),
      Enemy("enemy_バタフライ.png", 64, 64, 0xF080C0, "butterfly"),
      Enemy("enemy_シェルダー_緑.png", 64, 64, kGreen, "shell"),
      Enemy("enemy_シェルダー_白.png", 64, 64, kWhite, "shell"),
      Enemy("enemy_ペンギン_青.png", 64, 64, kBlue, "penguin"),
      Enemy("enemy_ボマー_赤.png", 64, 64, kRed, "bomber"),
      Enemy("enemy_火の玉_赤.png", 32, 32, kRed, "flame"),
      Enemy("enemy_火の玉_青.png", 32, 32, kBlue, "flame"),
      Enemy("enemy_バルーンスライム_青.png", 64, 64, 0x60A0FF, "balloon"),
      Enemy("enemy_スネーク_青.png", 64, 64, kBlue, "snake"),
      Enemy("enemy_目玉_紫.png", 64, 64, kPurple, "eye"),
      Enemy("enemy_ラット_茶.png", 64, 64, 0x8A7A6A, "rat"),
      Enemy("enemy_ドラゴンヘッド_青.png", 64, 64, kBlue, "dragon"),
      Enemy("enemy_リザード_青.png", 64, 64, 0x30A0A0, "lizard"),
      Enemy("enemy_ガーディアン_水.png", 96, 96, kWater, "guardian water"),
      Enemy("enemy_ガーディアン_土.png", 96, 96, kEarth, "guardian earth"),
      Enemy("enemy_ガーディアン_風.png", 96, 96, kWind, "guardian wind"),
      Enemy("enemy_ガーディアン_火.png", 96, 96, kFire, "guardian fire"),
      Enemy("enemy_ムーン01.png", 96, 96, 0xF0F0B0, "moon full"),
      Enemy("enemy_ムーン02.png", 96, 96, 0xE0E0C0, "moon half"),
      Enemy("enemy_ムーン03.png", 96, 96, 0xD8D8D0, "moon crescent"),
      Enemy("enemy_サン.png", 96, 96, 0xFFB020, "sun"),
      // The opening's and the ending's slides and the score page.
      Single("BG_Opening2-1.png", 640, 480, Art::kSlide, 0x182040, "moon"),
      Single("BG_Opening2-2.png", 640, 480, Art::kSlide, 0x182040,
             "moon|ONE NIGHT THE STONES WERE STOLEN|AND GLASS REPLICAS LEFT IN THEIR PLACE."),
      Single("BG_Opening2-3.png", 640, 480, Art::kSlide, 0x182040,
             "monsters|MONSTERS CLIMBED OUT OF THE TOWER|AND THE SEASONS BEGAN TO FADE."),
      Single("BG_Opening3-1.png", 640, 480, Art::kSlide, 0x4070B0, "mage"),
      Single("BG_Opening3-2.png", 640, 480, Art::kSlide, 0x4070B0,
             "mage|VELTRIN THE YOUNGEST MAGE OF THE VILLAGE|TOOK UP HER STAFF AND HER BLAZE SHOT."),
      Single("BG_Opening4-1.png", 640, 480, Art::kSlide, 0x302850, "door"),
      Single("BG_Opening4-2.png", 640, 480, Art::kSlide, 0x302850,
             "door|THE TOWER DOOR OPENED FOR HER ALONE.|FLOOR 001 IS WAITING."),
      Single("BG_Ending_01.png", 640, 480, Art::kSlide, 0x302850,
             "tower|THE LAST GUARDIAN FELL|AND THE TOWER WENT QUIET."),
      Single("BG_Ending_02.png", 640, 480, Art::kSlide, 0x302850,
             "stones|VELTRIN CARRIED THE FOUR STONES HOME|AND SET EACH ONE IN ITS PLACE."),
      Single("BG_Ending_03.png", 640, 480, Art::kSlide, 0x6090D0,
             "sunrise|THE SEASONS CAME BACK TO THE LAND."),
      Single("BG_Ending_04.png", 640, 480, Art::kSlide, 0x6090D0, "mage|THE VILLAGE SANG FOR SEVEN DAYS."),
      Single("BG_Ending_05.png", 640, 480, Art::kSlide, 0x402060, "tower|THE TOWER SLEEPS ONCE MORE."),
      Single("BG_Ending_06.png", 640, 480, Art::kSlide, 0x182040,
             "moon|BUT ITS HUNDRED FLOORS|STILL KEEP THEIR SECRETS..."),
      Single("BG_Ending_07.png", 640, 480, Art::kSlide, 0x4070B0, "stones|...FOR THOSE WHO COME LOOKING."),
      Single("BG_Ending_08.png", 640, 480, Art::kSlide, 0x6090D0, "sunrise|VELTRIN! P|THANK YOU FOR PLAYING"),
      Single("BG_Score.png", 640, 480, Art::kSlide, 0x102040, "score"),
      Single("BG_Ending_09.png", 640, 480, Art::kSlide, 0x302850, "door|THE END"),
      // The status screen's background, under its floor map and panel.
      Single("st_menu_window.png", 640, 480, Art::kStatusScreen, 0x182858),
      // The shop: its room, its keeper (added over the room, so on black) and
      // the list's windows, the backs drawn half-transparent under the frames.
      // Each area's shop has its room and keeper: meadow, forest, snow, keep.
      Single("BG_Shop01.png", 640, 480, Art::kShop, 0x5A3A24, "room meadow"),
      Single("BG_Shop02.png", 640, 480, Art::kShop, 0x5A3A24, "room forest"),
      Single("BG_Shop03.png", 640, 480, Art::kShop, 0x5A3A24, "room snow"),
      Single("BG_Shop04.png", 640, 480, Art::kShop, 0x5A3A24, "room keep"),
      Single("chara_shopkeeper01.png", 200, 300, Art::kShop, 0x4060C0, "keeper meadow"),
      Single("chara_shopkeeper02.png", 200, 300, Art::kShop, 0x4060C0, "keeper forest"),
      Single("chara_shopkeeper03.png", 200, 300, Art::kShop, 0x4060C0, "keeper snow"),
      Single("chara_shopkeeper04.png", 200, 300, Art::kShop, 0x4060C0, "keeper keep"),
      Single("st_shop_window01.png", 608, 416, Art::kShop, 0xE0C070, "frames"),
      Single("st_shop_window02.png", 608, 416, Art::kShop, 0x141C40, "backs"),
  };
}

}  // namespace

// Hands out a view of the fixed area array. Because the array has static storage, the span stays
// valid for the whole run.
std::span<const AreaLook> AreaLooks() { return kAreaLooks; }

// Returns the area whose inclusive range holds the floor, or nullptr for floors outside 1 to 100,
// such as 0 or 101. For example, floor 25 gives the cavern and floor 26 the sky.
const AreaLook* AreaLookOfFloor(int floor) {
  if (floor == kGalleryFloor) return &kAreaLooks[0];
  for (const AreaLook& look : kAreaLooks) {
    // Areas are checked in table order and the first match wins; since the ranges do not overlap,
    // at most one can match.
    if (floor >= look.firstFloor && floor <= look.lastFloor) return &look;
  }
  // Callers must handle nullptr, since floors beyond the table have no look.
  return nullptr;
}

// Builds the table on the first call and returns the same vector afterwards. Callers may keep the
// reference, since the vector lives until the program ends.
const std::vector<ImageEntry>& ImageEntries() {
  // A function-local static is initialised once even under concurrent first calls. If the build
  // throws, the static stays uninitialised and the next call tries again.
  static const std::vector<ImageEntry> entries = WithAreaLooks(BuildEntries());
  return entries;
}

}  // namespace datagen
