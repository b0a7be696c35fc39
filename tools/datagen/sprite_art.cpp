// Readable art of the moving things: the player (a little figure facing
// right, one colour per shot kind), player shots and enemy bullets, enemies
// (handed by kind to enemy_art.cpp and boss_art.cpp) and traps.
#include <cmath>
#include <string>
#include <utility>

#include "tools/datagen/art_common.h"
#include "tools/datagen/creature_parts.h"

namespace datagen {
namespace {

constexpr std::uint32_t kSkin = 0xF8D0A8;
constexpr std::uint32_t kHatPurple = 0x7A3CB4;

struct Pose {
  int legSwing = 0;   // pixels the front foot moves forward (negative: back)
  bool airborne = false;
  bool armOut = false;  // shooting pose: arm and wand forward
  bool crouch = false;
  int lean = 0;  // pixels the upper body leans forward
};

// The heroine's purple pointed hat on the head at (hx, headY): a wide brim,
// a cone whose tip bends back, a band of the shot's colour; inked round.
void DrawWitchHat(Canvas& c, int hx, int headY, int headSize, std::uint32_t band) {
  const auto hat = [&](int dx, int dy, std::uint32_t colour) {
    c.FillEllipse(hx - 5 + dx, headY + 1 + dy, headSize + 10, 5, colour);
    c.FillTriangle(hx + 1 + dx, headY + 3 + dy, hx + headSize - 1 + dx, headY + 3 + dy, hx + 6 + dx, headY - 11 + dy,
                   colour);
    c.FillTriangle(hx + 4 + dx, headY - 7 + dy, hx + 8 + dx, headY - 9 + dy, hx - 3 + dx, headY - 14 + dy, colour);
  };
  for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) hat(dx, dy, kInk);
  hat(0, 0, kHatPurple);
  c.FillRect(hx + 1, headY, headSize - 2, 2, band);
  c.FillEllipse(hx - 3, headY + 2, headSize + 6, 2, Shade(kHatPurple, 1.3));
}

// A figure facing right whose feet touch the bottom of the box centred on cx.
void DrawFigure(Canvas& c, int cx, int bottom, std::uint32_t tint, const Pose& pose) {
  const int bodyH = pose.crouch ? 12 : 18;
  const int legH = pose.crouch ? 6 : 10;
  const int hipY = bottom - legH;
  const int bodyTop = hipY - bodyH;
  const int headSize = 16;
  const int headY = bodyTop - headSize + 3;
  // Legs: two boots.
  const int swing = pose.airborne ? 4 : pose.legSwing;
  c.FillRect(cx - 6 - swing / 2, hipY, 5, legH - (pose.airborne ? 3 : 0), Shade(tint, 0.45));
  c.FillRect(cx + 1 + swing / 2, hipY, 5, legH - (pose.airborne ? 5 : 0), Shade(tint, 0.45));
  c.FillRect(cx - 8 - swing / 2, bottom - 3 - (pose.airborne ? 3 : 0), 8, 3, kInk);
  c.FillRect(cx + 1 + swing / 2, bottom - 3 - (pose.airborne ? 5 : 0), 8, 3, kInk);
  // Body (a robe) with an outline.
  const int bx = cx - 8 + pose.lean;
  c.FillRect(bx - 1, bodyTop - 1, 18, bodyH + 2, kInk);
  c.FillRect(bx, bodyTop, 16, bodyH, tint);
  c.FillRect(bx, bodyTop + bodyH - 4, 16, 2, Shade(tint, 1.4));
  // Arm: down at the side, or forward holding a wand.
  if (pose.armOut) {
    c.FillRect(bx + 12, bodyTop + 4, 12, 4, kSkin);
    c.FillRect(bx + 22, bodyTop + 1, 10, 3, 0xF0E060);
    c.FillRect(bx + 30, bodyTop - 1, 4, 7, 0xFFFFFF);
  } else {
    c.FillRect(bx + 10, bodyTop + 3, 4, 10, Shade(tint, 0.7));
  }
  // Head with one eye on the right (the figure faces right) under her hat.
  const int hx = cx - headSize / 2 + pose.lean;
  c.FillEllipse(hx - 1, headY - 1, headSize + 2, headSize + 2, kInk);
  c.FillEllipse(hx, headY, headSize, headSize, kSkin);
  c.FillRect(hx + headSize - 6, headY + 7, 3, 4, kInk);
  c.Put(hx + headSize - 2, headY + 10, 0xD08080);
  DrawWitchHat(c, hx, headY, headSize, tint);
}

void PaintPlayer(const CellContext& c) {
  const ImageSpec& s = c.entry.spec;
  const int kind = std::min(2, c.cell / (s.cells / 3));
  const std::uint32_t tint = c.entry.art == Art::kDashShadow ? 0x9090F0 : kShotColours[kind];
  const int inKind = c.cell % (s.cells / 3);
  Pose pose;
  switch (c.entry.art) {
    case Art::kPlayer: {
      const int frame = inKind % 23;  // the same 23 frames in the plain, pose-start and pose rows
      pose.armOut = inKind >= 23;
      if (frame >= 5 && frame <= 16) {
        pose.legSwing = static_cast<int>(std::lround(8 * std::sin((frame - 5) * 2 * M_PI / 12)));
      } else if (frame >= 17) {
        pose.airborne = true;
      } else {
        pose.legSwing = frame % 2;
      }
      DrawFigure(c.canvas, c.w / 2, c.h, tint, pose);
      break;
    }
    case Art::kPlayerSquat:
      pose.crouch = true;
      pose.armOut = inKind >= 3;
      DrawFigure(c.canvas, c.w / 2, c.h, tint, pose);
      break;
    case Art::kPlayerDash:
    case Art::kDashShadow:
      pose.lean = 5;
      pose.legSwing = 8 - (inKind % 7) * 2;
      for (int i = 0; i < 3; ++i) c.canvas.FillRect(2 + i * 3, 28 + i * 8, 12 - i * 3, 2, Shade(tint, 1.5));
      DrawFigure(c.canvas, c.w / 2, c.h, tint, pose);
      break;
    default:
      break;
  }
}

void PaintBall(Canvas& canvas, int w, int h, int size, std::uint32_t colour) {
  const int x = (w - size) / 2, y = (h - size) / 2;
  canvas.FillEllipse(x - 1, y - 1, size + 2, size + 2, Shade(colour, 0.4));
  canvas.FillEllipse(x, y, size, size, colour);
  canvas.FillEllipse(x + size / 4, y + size / 5, std::max(2, size / 3), std::max(2, size / 3), Shade(colour, 1.7));
}

// A spiked ball of `radius` centred in the cell, all in the enemy's colour:
// eight dark spikes (turned half a step on odd frames) and a dark ring round
// a body of `colour`, hotter at the centre. No white and no facets: it must
// read as a thorn, never as a gem or a pick-up.
void PaintDangerBall(Canvas& k, int w, int h, int radius, std::uint32_t colour, int frame) {
  const int cx = w / 2, cy = h / 2;
  const std::uint32_t dark = Shade(colour, 0.35);
  for (int i = 0; i < 8; ++i) {
    const double a = (i + (frame % 2) * 0.5) * M_PI / 4, side = M_PI / 8;
    const auto at = [&](double angle, double r, bool y) {
      return static_cast<int>(std::lround((y ? cy : cx) + r * (y ? std::sin(angle) : std::cos(angle))));
    };
    k.FillTriangle(at(a, radius + 4, false), at(a, radius + 4, true), at(a - side, radius - 1, false),
                   at(a - side, radius - 1, true), at(a + side, radius - 1, false), at(a + side, radius - 1, true), dark);
  }
  k.FillEllipse(cx - radius, cy - radius, 2 * radius, 2 * radius, dark);
  k.FillEllipse(cx - radius + 1, cy - radius + 1, 2 * radius - 2, 2 * radius - 2, Shade(colour, frame == 1 ? 1.0 : 0.8));
  const int hot = std::max(1, radius / 2);
  k.FillEllipse(cx - hot, cy - hot, 2 * hot, 2 * hot, Shade(colour, frame == 1 ? 1.3 : 1.15));
}

// A barbed dart pointing along +x, the way the bullet is turned to fly.
void PaintDart(Canvas& k, std::uint32_t colour, int frame) {
  const std::uint32_t dark = Shade(colour, 0.35);
  k.FillTriangle(22, 12, 4, 4 + frame, 4, 20 - frame, dark);
  k.FillTriangle(20, 12, 6, 7 + frame, 6, 17 - frame, colour);
  k.FillTriangle(12, 12, 2, 2, 6, 12, dark);  // barbs
  k.FillTriangle(12, 12, 2, 22, 6, 12, dark);
  k.FillEllipse(9, 10, 5, 4, Shade(colour, 1.3));
}

// The roller: a wheel of dark thorns round a body of the enemy's colour with
// a dark hub, its spokes turning a step each frame.
void PaintRoller(Canvas& k, int w, int h, std::uint32_t colour, int frame) {
  PaintDangerBall(k, w, h, 8, colour, frame);
  const int cx = w / 2, cy = h / 2;
  const std::uint32_t dark = Shade(colour, 0.35);
  for (int i = 0; i < 3; ++i) {
    const double a = (i * 2 + frame) * M_PI / 6;
    k.Line(cx - static_cast<int>(std::lround(6 * std::cos(a))), cy - static_cast<int>(std::lround(6 * std::sin(a))),
           cx + static_cast<int>(std::lround(6 * std::cos(a))), cy + static_cast<int>(std::lround(6 * std::sin(a))),
           dark);
  }
  k.FillEllipse(cx - 2, cy - 2, 4, 4, dark);
}

// Enemy bullet colour rows.
constexpr std::uint32_t kBulletRows[8] = {0xFF4040, 0x4070FF, 0x40E040, 0xFFE040,
                                          0xC050FF, 0x40E0E0, 0xF0F0F0, 0xFF9020};

}  // namespace

void PaintPlayerCell(const CellContext& c) { PaintPlayer(c); }

void PaintHeroine(Canvas& k, int cx, int bottom, std::uint32_t robe, bool wandOut) {
  Pose pose;
  pose.armOut = wandOut;
  DrawFigure(k, cx, bottom, robe, pose);
}

void PaintShotCell(const CellContext& c) {
  Canvas& k = c.canvas;
  if (c.entry.art == Art::kLaser) {
    k.FillRect(0, 0, c.w, c.h, Shade(c.entry.tint, 0.6 + 0.15 * (c.cell % 3)));
    if (c.w > c.h) {
      k.FillRect(0, 1, c.w, 1, 0xFFFFFF);
    } else {
      k.FillRect(1, 0, 1, c.h, 0xFFFFFF);
    }
    return;
  }
  if (c.entry.art == Art::kShot) {
    const int kind = c.cell / 6, frame = c.cell % 6;
    PaintBall(k, c.w, c.h, 14 + (frame % 3) * 2, kShotColours[kind]);
    return;
  }
  // Enemy bullets read as danger, never as a pick-up: thorns, darts and
  // spiked wheels of the firing enemy's colour row, the sheet's outline round
  // them; the three frames pulse and turn.
  const std::uint32_t colour = kBulletRows[c.cell / 12];
  const int graphic = (c.cell % 12) / 3, frame = c.cell % 3;
  switch (graphic) {
    case 0: PaintDangerBall(k, c.w, c.h, 7 + frame % 2, colour, frame); break;
    case 1: PaintDangerBall(k, c.w, c.h, 4 + frame % 2, colour, frame); break;
    case 2: PaintDart(k, colour, frame); break;
    default: PaintRoller(k, c.w, c.h, colour, frame); break;
  }
}

// The label names the kind, then its variant ("guardian water").
void PaintEnemyCell(const CellContext& c) {
  const std::string& label = c.entry.label;
  const std::size_t space = label.find(' ');
  const std::string kind = label.substr(0, space);
  const Creature creature{c.canvas, c.w, c.h, c.cell, c.entry.tint, Shade(c.entry.tint, 0.5), Shade(c.entry.tint, 1.5),
                          space == std::string::npos ? "" : label.substr(space + 1)};
  if (!PaintEnemyKind(kind, creature)) PaintBossKind(kind, creature);
}

void PaintTrapCell(const CellContext& c) {
  Canvas& k = c.canvas;
  const std::string& shape = c.entry.label;
  const std::uint32_t t = c.entry.tint;
  if (shape == "needle") {
    // Each spike inked round on its own, its right face shaded, so a row of
    // them reads as blades and not as one pale strip.
    const int rise = c.cell * 5;
    k.FillRect(0, 26, 32, 6, 0x606070);
    for (int i = 0; rise > 0 && i < 4; ++i) {
      const int x = i * 8, tip = 27 - rise;
      k.FillTriangle(x, 27, x + 4, tip - 1, x + 8, 27, kInk);
      k.FillTriangle(x + 1, 27, x + 4, tip + 1, x + 7, 27, t);
      k.FillTriangle(x + 4, 27, x + 4, tip + 1, x + 7, 27, Shade(t, 0.7));
    }
  } else if (shape.rfind("laser", 0) == 0) {
    k.FillRect(4, 4, 24, 24, 0x505868);
    k.FrameRect(4, 4, 24, 24, kInk);
    const char direction = shape.back();
    const int glow = 80 + c.cell * 30;
    const std::uint32_t lens = Mix(0x400010, t, glow / 255.0);
    if (direction == 'L') k.FillRect(0, 12, 8, 8, lens);
    if (direction == 'R') k.FillRect(24, 12, 8, 8, lens);
    if (direction == 'U') k.FillRect(12, 0, 8, 8, lens);
    if (direction == 'D') k.FillRect(12, 24, 8, 8, lens);
  } else if (shape == "shooter") {
    k.FillRect(6, 10, 20, 20, t);
    k.FrameRect(6, 10, 20, 20, kInk);
    k.FillRect(12, 2 + c.cell, 8, 10, Shade(t, 0.5));
  } else {
    PaintBall(k, c.w, c.h, 18 + c.cell % 3 * 2, t);
    k.FrameEllipse(2, 2, 28, 28, Shade(t, 1.6));
  }
}

}  // namespace datagen
