// Readable art of the story slides of the opening and the ending and of the
// score page: a scene in the slide's colour and up to two caption lines. An
// entry's label is "motif|first line|second line". Scenes are painted at
// half size and shown at twice that, so they keep the sprites' hard pixels,
// and the heroine, the monsters and the stones are the game's own sprites
// and icons.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "game/chest_contents.h"
#include "tools/datagen/art_common.h"
#include "tools/datagen/creature_parts.h"

namespace datagen {
namespace {

constexpr std::uint32_t kCaption = 0xF0F0F8;
constexpr int kCaptionScale = 2;
constexpr int kGlyphUnits = 6;
constexpr int kCaptionTop = 392;
// The scene's pixels are this many screen pixels wide; the heroine, drawn
// into the scene at kHeroineScale, shows at kSceneScale * kHeroineScale.
constexpr int kSceneScale = 2;
constexpr int kHeroineScale = 2;
constexpr std::uint32_t kHeroineRobe = kShotColours[0];
constexpr std::uint32_t kStone = 0x807890, kStoneDark = 0x585068, kLitWindow = 0xFFE080;

std::vector<std::string> SplitLabel(std::string_view label) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar = label.find('|'); bar != std::string_view::npos; bar = label.find('|', start)) {
    parts.emplace_back(label.substr(start, bar - start));
    start = bar + 1;
  }
  parts.emplace_back(label.substr(start));
  parts.resize(3);
  return parts;
}

// The half-size scene and what painting it needs.
struct Scene {
  Canvas& k;
  int w, h;
  std::uint32_t tint;
  Random& random;
};

// The sky darkens upward from the slide's colour; small stars and a few
// crossed bright ones in its upper half.
void Sky(const Scene& s) {
  for (int y = 0; y < s.h; ++y) {
    s.k.FillRect(0, y, s.w, 1, Mix(Shade(s.tint, 0.4), s.tint, static_cast<double>(y) / s.h));
  }
  for (int i = 0; i < 36; ++i) {
    const int x = s.random.Below(s.w), y = s.random.Below(s.h / 2);
    s.k.Put(x, y, 0xFFFFF0);
    if (i % 6 == 0) {
      for (const int d : {-1, 1}) {
        s.k.Put(x + d, y, 0xA0A0C0);
        s.k.Put(x, y + d, 0xA0A0C0);
      }
    }
  }
}

void Hills(const Scene& s, int base, std::uint32_t colour) {
  for (int x = 0; x < s.w; ++x) {
    const int top = base + Round(9 * std::sin(x / 35.0) + 5 * std::sin(x / 11.5));
    s.k.FillRect(x, top, 1, s.h - top, colour);
    s.k.Put(x, top, Shade(colour, 1.4));
  }
}

// Flat ground from y = top down: a grass sod over earth.
void Ground(const Scene& s, int top) {
  s.k.FillRect(0, top, s.w, s.h - top, 0x4A3424);
  s.k.FillRect(0, top, s.w, 5, 0x3C7030);
  s.k.FillRect(0, top, s.w, 1, 0x5A9040);
  for (int x = 3; x < s.w; x += 7) s.k.Put(x, top - 1, 0x5A9040);
}

// A crescent: the lit part of the disc that the carving disc leaves, so the
// sky and its stars go on showing where the moon is dark.
void Crescent(const Scene& s, int cx, int cy, int r) {
  const int carveX = cx + r / 2, carveY = cy - r / 4, carveR = r - 2;
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      const int dx = x - cx, dy = y - cy, ex = x - carveX, ey = y - carveY;
      if (dx * dx + dy * dy > r * r || ex * ex + ey * ey <= carveR * carveR) continue;
      const bool rim = ex * ex + ey * ey <= (carveR + 2) * (carveR + 2);
      s.k.Put(x, y, rim ? 0xC8C8A8 : 0xF0F0D0);
    }
  }
}

// A sprite-sized picture drawn by `paint` on a transparent canvas, inked
// round like the sheets, shown at `scale` with its bottom centre at
// (cx, bottom).
template <typename Paint>
void Sprite(const Scene& s, int w, int h, int cx, int bottom, int scale, Paint paint) {
  Canvas sprite(w, h, kTransparent);
  paint(sprite);
  sprite.OutlineShapes(kInk);
  s.k.Stamp(sprite, cx - w * scale / 2, bottom - h * scale, scale);
}

void Heroine(const Scene& s, int cx, int bottom, bool wandOut) {
  Sprite(s, 48, 64, cx, bottom, kHeroineScale, [&](Canvas& k) { PaintHeroine(k, 24, 64, kHeroineRobe, wandOut); });
}

// Monsters show at the heroine's scale in play: their sheets' own size.
void Monster(const Scene& s, const char* kind, std::uint32_t colour, int frame, int cx, int bottom) {
  Sprite(s, 64, 64, cx, bottom, 1, [&](Canvas& k) {
    PaintEnemyKind(kind, Creature{k, 64, 64, frame, colour, Shade(colour, 0.5), Shade(colour, 1.5), ""});
  });
}

// Element stone i (fire, water, wind, earth) as its icon, at `scale`.
void StoneIcon(const Scene& s, int i, int x, int y, int scale) {
  Canvas icon(32, 32, kTransparent);
  PaintItemIconPicture(kChestFirstTreasure + i, icon);
  s.k.Stamp(icon, x, y, scale);
}

// The tower of a hundred floors: brick courses, lit arched windows, a
// crenellated top with a pennant, its door at the foot.
void Tower(const Scene& s, int cx, int foot, int top, bool doorOpen) {
  const int half = 26;
  Canvas& k = s.k;
  k.FillRect(cx - half - 1, top - 1, 2 * half + 2, foot - top + 1, kInk);
  k.FillRect(cx - half, top, 2 * half, foot - top, kStone);
  for (int y = top + 6; y < foot; y += 6) {
    k.FillRect(cx - half, y, 2 * half, 1, kStoneDark);
    for (int x = cx - half + ((y / 6) % 2) * 5; x < cx + half; x += 10) k.FillRect(x, y - 5, 1, 5, kStoneDark);
  }
  k.FillRect(cx - half, top, 4, foot - top, Shade(kStone, 1.2));  // the lit side
  for (int x = cx - half - 3; x < cx + half + 3; x += 8) {        // battlements
    k.FillRect(x - 1, top - 7, 7, 8, kInk);
    k.FillRect(x, top - 6, 5, 7, kStone);
  }
  k.FillRect(cx - 1, top - 26, 2, 20, kInk);
  k.FillTriangle(cx + 1, top - 26, cx + 15, top - 22, cx + 1, top - 18, 0x7A3CB4);
  for (int y = top + 12; y < foot - 36; y += 22) {
    for (const int dx : {-12, 8}) {
      k.FillRect(dx + cx - 1, y - 1, 6, 10, kInk);
      k.FillRect(dx + cx, y, 4, 8, kLitWindow);
    }
  }
  k.FillRect(cx - 11, foot - 26, 22, 26, kInk);
  k.FillEllipse(cx - 11, foot - 33, 22, 16, kInk);
  const std::uint32_t door = doorOpen ? 0xFFE8A0 : 0x6A4020;
  k.FillRect(cx - 9, foot - 25, 18, 25, door);
  k.FillEllipse(cx - 9, foot - 31, 18, 14, door);
  if (!doorOpen) k.FillRect(cx - 1, foot - 25, 2, 25, 0x40280C);
}

// A cottage of the village: a plank wall, a red roof and a lit window.
void Cottage(const Scene& s, int x, int foot, int w) {
  Canvas& k = s.k;
  const int wallTop = foot - w * 2 / 3;
  k.FillRect(x - 1, wallTop - 1, w + 2, foot - wallTop + 1, kInk);
  k.FillRect(x, wallTop, w, foot - wallTop, 0xC09060);
  for (int y = wallTop + 4; y < foot; y += 4) k.FillRect(x, y, w, 1, 0x987048);
  k.FillTriangle(x - 6, wallTop + 1, x + w + 6, wallTop + 1, x + w / 2, wallTop - w / 2 - 1, kInk);
  k.FillTriangle(x - 4, wallTop, x + w + 4, wallTop, x + w / 2, wallTop - w / 2 + 1, 0xB04030);
  k.FillRect(x + w / 4 - 1, wallTop + 5, 10, 9, kInk);
  k.FillRect(x + w / 4, wallTop + 6, 8, 7, kLitWindow);
  k.FillRect(x + w * 5 / 8, foot - 14, 8, 14, 0x6A4020);
}

// The four stones raised on an altar, each as its icon, glowing.
void Stones(const Scene& s) {
  static constexpr std::uint32_t kGlow[4] = {0xE02840, 0x2860E0, 0x20B050, 0xE8D8A8};
  const int foot = 170;
  Ground(s, foot);
  for (int step = 2; step >= 0; --step) {
    const int half = 140 + 8 * step, top = foot - 10 * (3 - step);
    s.k.FillRect(s.w / 2 - half - 1, top - 1, 2 * half + 2, 12, kInk);
    s.k.FillRect(s.w / 2 - half, top, 2 * half, 10, Shade(0x8080A0, 1.0 - 0.1 * step));
    s.k.FillRect(s.w / 2 - half, top, 2 * half, 1, Shade(0x8080A0, 1.3));
  }
  for (int i = 0; i < 4; ++i) {
    const int x = s.w / 2 - 146 + i * 76;
    s.k.FillEllipse(x - 2, 68, 68, 70, Mix(s.tint, kGlow[i], 0.35));
    StoneIcon(s, i, x, 70, 2);
  }
}

void Motif(const Scene& s, const std::string& motif) {
  const int cx = s.w / 2;
  if (motif == "tower") {
    Hills(s, 160, 0x203020);
    Tower(s, cx, 196, 40, false);
  } else if (motif == "tower-stones") {  // the stones keep the tower, shining round its top
    Hills(s, 160, 0x203020);
    Tower(s, cx, 196, 64, false);
    for (int i = 0; i < 4; ++i) StoneIcon(s, i, cx - 84 + i * 42 + (i >= 2 ? 16 : -16), i % 3 == 0 ? 36 : 8, 1);
  } else if (motif == "stones") {
    Stones(s);
  } else if (motif == "moon") {
    Crescent(s, 250, 50, 34);
    Hills(s, 165, 0x101820);
    Tower(s, 70, 196, 70, false);
  } else if (motif == "monsters") {  // the tower's door open and its monsters coming out
    Crescent(s, 250, 44, 28);
    Hills(s, 165, 0x101820);
    Tower(s, 80, 186, 40, true);
    Ground(s, 186);
    Monster(s, "slime", 0x3CB043, 2, 96, 188);
    Monster(s, "slime", 0xE03A3A, 0, 170, 188);
    Monster(s, "beast", 0xE8C031, 1, 240, 188);
    Monster(s, "bat", 0x3A6FE0, 1, 150, 100);
    Monster(s, "bee", 0xF0D040, 0, 210, 120);
  } else if (motif == "mage") {  // the heroine before her village
    Hills(s, 150, 0x284828);
    Cottage(s, 30, 176, 48);
    Cottage(s, 230, 176, 56);
    Ground(s, 176);
    Heroine(s, cx, 178, true);
  } else if (motif == "door") {  // the tower's foot: its wall, the open door, the heroine before it
    s.k.FillRect(cx - 110, 0, 220, 175, 0x686078);
    for (int row = 0; row < 175 / 12; ++row) {
      s.k.FillRect(cx - 110, row * 12 + 11, 220, 1, 0x484058);
      for (int x = cx - 110 + (row % 2) * 15; x < cx + 110; x += 30) s.k.FillRect(x, row * 12, 1, 11, 0x484058);
    }
    s.k.FrameRect(cx - 111, -1, 222, 177, kInk);
    Ground(s, 175);
    s.k.FillRect(cx + 4, 60, 90, 115, 0x504858);
    s.k.FillEllipse(cx + 4, 30, 90, 60, 0x504858);
    s.k.FillRect(cx + 19, 75, 60, 100, 0xFFE8A0);
    s.k.FillEllipse(cx + 19, 50, 60, 50, 0xFFE8A0);
    Heroine(s, cx - 50, 177, false);
  } else if (motif == "sunrise") {
    s.k.FillEllipse(cx - 35, 125, 70, 70, 0xFFC040);
    s.k.FillEllipse(cx - 27, 133, 54, 54, 0xFFE080);
    for (int i = 0; i < 9; ++i) {
      const double a = M_PI + i * M_PI / 8;
      s.k.Line(cx + Round(44 * std::cos(a)), 160 + Round(44 * std::sin(a)), cx + Round(60 * std::cos(a)),
               160 + Round(60 * std::sin(a)), 0xFFE080);
    }
    Hills(s, 165, 0x3C7030);
    Tower(s, 50, 196, 100, false);
  } else if (motif == "night") {  // between pages: the tower far off under the stars
    Hills(s, 175, 0x0C1010);
    Tower(s, 240, 196, 120, false);
  }
}

void Caption(Canvas& k, int w, int y, const std::string& line) {
  if (line.empty()) return;
  const int width = static_cast<int>(line.size()) * kGlyphUnits * kCaptionScale;
  k.Text((w - width) / 2, y, line, kCaptionScale, kCaptionScale, kCaption, kInk);
}

// The score page: a framed board the statistics are written on.
void ScoreBoard(const CellContext& c) {
  Canvas& k = c.canvas;
  for (int y = 0; y < c.h; ++y) k.FillRect(0, y, c.w, 1, Mix(Shade(c.entry.tint, 0.4), c.entry.tint, 1.0 * y / c.h));
  k.FillRect(140, 130, 360, 270, kInk);
  k.FillRect(142, 132, 356, 266, 0xC0C8E0);
  k.FillRect(146, 136, 348, 258, 0x182040);
  k.TextInBox(140, 40, 360, 60, "RESULTS", 0xFFE060, kInk);
}

}  // namespace

void PaintSlide(const CellContext& c) {
  const std::vector<std::string> parts = SplitLabel(c.entry.label);
  if (parts[0] == "score") {
    ScoreBoard(c);
    return;
  }
  Canvas scene(c.w / kSceneScale, c.h / kSceneScale, kTransparent);
  const Scene s{scene, scene.width(), scene.height(), c.entry.tint, c.random};
  Sky(s);
  Motif(s, parts[0]);
  c.canvas.Stamp(scene, 0, 0, kSceneScale);
  if (parts[1].empty()) return;
  c.canvas.FillRect(0, kCaptionTop, c.w, c.h - kCaptionTop, 0x000000);
  Caption(c.canvas, c.w, kCaptionTop + 12, parts[1]);
  Caption(c.canvas, c.w, kCaptionTop + 48, parts[2]);
}

}  // namespace datagen
