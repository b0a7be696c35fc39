// Start-up loading of the pictures and sounds, in the order of the game's
// tables. A file that fails leaves -1 handles, is reported by name, and the
// game runs on without it.
#include "game/game_assets.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/log.h"
#include "game/game_files.h"
#include "game/game_paths.h"
#include "graphics/graph_from_image.h"
#include "sound/sound_load.h"
#include "sound/sound_play.h"

// Filled by LoadSpriteSheets through the handles pointers in kImages; each sheet array is indexed
// by cell, row by row.
SpriteSheets sheets;
SingleImages images;
// Indexed by SoundEffect and filled by LoadSoundEffects; each slot holds a handle or -1.
int soundEffects[kSoundEffectCount];
// These stay -1 until start-up creates the graphs, and EndGame sets all four back to -1 once the
// library end has deleted them.
int oldScreen = -1;
int newScreen = -1;
int thirdScreen = -1;
int pictureScreen = -1;
// ReportLoadFailure appends the path as the game names it, so this grows in load order; StartGame
// clears it before anything loads.
std::vector<std::string> missingGameFiles;

namespace {

// Each line names either a sheet, whose handles point at a SpriteSheets array with as many
// elements as cells, or, with cells 0, a single image whose handle is written through a pointer to
// one SingleImages field. For example, the first line reads a grid of 64 by 64 cells, 23 across
// and 9 down, into the 207 elements of sheets.player.
const StartupImage kImages[] = {
    {"pat_player_RGB.png", 207, 23, 9, 64, 64, sheets.player},
    {"pat_player_RGB_squats.png", 27, 9, 3, 96, 64, sheets.playerSquats},
    {"pat_player_RGB_dash.png", 21, 7, 3, 64, 64, sheets.playerDash},
    {"pat_player_dash_shadow.png", 7, 7, 1, 64, 64, sheets.dashShadow},
    {"pat_bullet01.png", 18, 6, 3, 24, 24, sheets.bullet01},
    {"pat_bullet02.png", 96, 12, 8, 24, 24, sheets.bullet02},
    {"pat_bullet_laser01.png", 6, 6, 1, 3, 9, sheets.laser01},
    {"pat_bullet_laser02.png", 6, 1, 6, 9, 3, sheets.laser02},
    {"chip_itembox.png", 4, 4, 1, 32, 32, sheets.itemBox},
    {"chip_cube.png", 12, 6, 2, 32, 32, sheets.cube},
    {"pat_item.png", 36, 6, 6, 32, 32, sheets.item},
    {"st_bullet.png", 3, 3, 1, 32, 32, sheets.shotIcon},
    {"st_magic_bar.png", 4, 4, 1, 9, 20, sheets.magicBar},
    {"st_itemicon.png", 32, 8, 4, 32, 32, sheets.itemIcon},
    {"st_field_icon.png", 8, 8, 1, 32, 32, sheets.fieldIcon},
    {"st_font2.png", 15, 15, 1, 9, 16, sheets.font2},
    {"st_font3.png", 13, 13, 1, 12, 15, sheets.font3},
    {"st_font4.png", 11, 11, 1, 12, 18, sheets.font4},
    {"st_font5.png", 10, 10, 1, 26, 32, sheets.font5},
    {"st_font_floor.png", 0, 0, 0, 0, 0, &images.fontFloor},
    {"st_font_time.png", 0, 0, 0, 0, 0, &images.fontTime},
    {"st_font_autosave.png", 0, 0, 0, 0, 0, &images.fontAutosave},
    {"st_font_inertia.png", 0, 0, 0, 0, 0, &images.fontInertia},
    {"st_font_jump.png", 0, 0, 0, 0, 0, &images.fontJump},
    {"st_status4.png", 5, 5, 1, 18, 18, sheets.status4},
    {"st_status1.png", 0, 0, 0, 0, 0, &images.status1},
    {"st_cursor1.png", 0, 0, 0, 0, 0, &images.cursor1},
    {"st_cursor2.png", 6, 6, 1, 48, 48, sheets.cursor2},
    {"st_cursor3.png", 6, 6, 1, 34, 32, sheets.cursor3},
    {"st_map_icon.png", 4, 4, 1, 30, 28, sheets.mapIcon},
    {"bg_floorback_blue.png", 0, 0, 0, 0, 0, &images.floorBanner},
    {"st_gameover.png", 0, 0, 0, 0, 0, &images.gameOver},
    {"st_shop_window02.png", 0, 0, 0, 0, 0, &images.shopBacks},
    {"st_shop_window01.png", 0, 0, 0, 0, 0, &images.shopFrames},
    {"ef_shot1.bmp", 12, 6, 2, 64, 64, sheets.shotFlash1},
    {"ef_shot2.bmp", 12, 6, 2, 64, 64, sheets.shotFlash2},
    {"ef_shot3.bmp", 12, 6, 2, 64, 64, sheets.shotFlash3},
    {"ef_doublejump.bmp", 8, 4, 2, 96, 16, sheets.doubleJump},
    {"ef_bullet_change.bmp", 16, 16, 1, 40, 40, sheets.bulletChange},
    {"ef_bullet_change2.bmp", 20, 10, 2, 80, 80, sheets.bulletChange2},
    {"st_star.png", 6, 6, 1, 32, 32, sheets.star},
    {"ef_hit01.bmp", 8, 8, 1, 24, 24, sheets.hit01},
    {"ef_hit02.bmp", 16, 13, 2, 48, 48, sheets.hit02},
    {"ef_hit03.bmp", 12, 5, 3, 128, 128, sheets.hit03},
    {"ef_hit_blast.bmp", 16, 8, 2, 80, 80, sheets.hitBlast},
    {"ef_bom01.bmp", 24, 8, 3, 80, 80, sheets.bom01},
    {"ef_block_break.bmp", 16, 8, 2, 48, 48, sheets.blockBreak},
    {"ef_block_create.bmp", 16, 8, 2, 64, 64, sheets.blockCreate},
    {"ef_block_decreate.bmp", 16, 8, 2, 64, 64, sheets.blockDecreate},
    {"ef_mpcharge.bmp", 16, 16, 1, 32, 32, sheets.mpCharge},
};

}  // namespace

// Indexed by SoundEffect, so each name must stay at its enum's position: kSeOk is 0 and reads
// se_ok.wav, and kSeMagical is 41 and reads se_magical.wav.
const char* const kSoundEffectFiles[kSoundEffectCount] = {
    "se_ok.wav",        "se_cansel.wav",     "se_select.wav",      "se_shot01.wav",      "se_shot02.wav",
    "se_shot03.wav",    "se_change.wav",     "se_jump01.wav",      "se_jump02.wav",      "se_jump03.wav",
    "se_nodamage.wav",  "se_hit01.wav",      "se_hit02.wav",       "se_enemy_shot01.wav", "se_boxopen01.wav",
    "se_boxopen02.wav", "se_itemget01.wav",  "se_itemget02.wav",   "se_fieldicon.wav",   "se_warp.wav",
    "se_recovery.wav",  "se_shoping.wav",    "se_windowopen.wav",  "se_windowclose.wav", "se_blockbreak.wav",
    "se_blast.wav",     "se_blast2.wav",     "se_blockcreate.wav", "se_blockchange.wav", "se_bom01.wav",
    "se_keyswitch.wav", "se_shopopen.wav",   "se_magicblock.wav",  "se_dead.wav",        "se_pipe.wav",
    "se_push.wav",      "se_infinitystar.wav", "se_keyget.wav",    "se_count.wav",       "se_checkcube.wav",
    "se_discovery.wav", "se_magical.wav",
};

// The span takes its length from the array, so a new table line needs no count kept elsewhere.
std::span<const StartupImage> StartupImages() { return kImages; }

void ReportGameProblem(const char* format, ...) {
  // vsnprintf cuts text longer than 1023 characters and always leaves a terminator.
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // Passed through "%s" so that a percent sign in a formatted file name is not read again as a
  // format.
  qz::AppendLogFormat("%s", text);
  std::fprintf(stderr, "veltrin: %s\n", text);
}

void ReportLoadFailure(const char* relativePath, const GameString& path, bool there) {
  // Records the game's own name for the file, while the message shows its name on disk.
  missingGameFiles.emplace_back(relativePath);
  const char* why = there ? "the file is damaged or of an unknown format" : "the file is missing";
  ReportGameProblem("could not load %s: %s", DiskFileName(path).c_str(), why);
}

void ReportLoadFailure(const char* relativePath) {
  // Builds the full path and probes it here, so a caller that knows only the relative path still
  // gets missing and damaged told apart.
  const GameString path = GamePath(relativePath);
  ReportLoadFailure(relativePath, path, FileIsThere(path));
}

int LoadSheet(const char* relativePath, int cells, int across, int down, int w, int h, int* handles) {
  if (qz::ReadImageFileAsGraphGrid(GamePath(relativePath).c_str(), cells, across, down, w, h, handles, 0) == 0) {
    return 0;
  }
  // Every cell is set to -1 whatever the read left in it, so a failed sheet holds only -1 handles.
  std::fill_n(handles, cells, -1);
  ReportLoadFailure(relativePath);
  return -1;
}

int LoadImage(const char* relativePath) {
  const int graph = qz::ReadImageFileAsGraph(GamePath(relativePath).c_str(), 0);
  // The graph is returned as it is, so after the report a failed load hands -1 to the caller.
  if (graph == -1) ReportLoadFailure(relativePath);
  return graph;
}

void LoadSpriteSheets() {
  for (const StartupImage& entry : kImages) {
    // The table names files under kImageFolder, so "pat_item.png" becomes "\data_en\pat_item.png",
    // which GamePath then puts after the start directory.
    const std::string path = kImageFolder + std::string(entry.file);
    // A cells value of 0 marks a single image, whose handles points at one SingleImages field.
    if (entry.cells == 0) {
      *entry.handles = LoadImage(path.c_str());
    } else {
      // The return value is not needed here: on failure LoadSheet has already filled the handles
      // with -1 and reported the file.
      LoadSheet(path.c_str(), entry.cells, entry.across, entry.down, entry.w, entry.h, entry.handles);
    }
  }
}

int LoadSound(const char* relativePath) {
  const int sound = qz::LoadSoundFile(GamePath(relativePath).c_str(), 3, -1);
  if (sound == -1) ReportLoadFailure(relativePath);
  return sound;
}

void LoadSoundEffects() {
  // Set before the loop because LoadSound reads in the current create mode, so every effect is
  // loaded whole.
  qz::SetSoundCreateMode(qz::kSoundCreateWhole);
  for (int effect = 0; effect < kSoundEffectCount; ++effect) {
    // A failed file leaves -1 in its slot, and the loop goes on with the next effect.
    soundEffects[effect] = LoadSound((kSoundFolder + std::string(kSoundEffectFiles[effect])).c_str());
  }
}

// Needs LoadSoundEffects to have run first, since it plays the handle stored for the effect.
void PlaySoundEffect(SoundEffect effect, int playType) { qz::PlaySoundHandle(soundEffects[effect], playType, 1); }
