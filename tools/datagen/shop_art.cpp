// Readable art of the shops: each area's room with a dark alcove and the
// keeper who stands in it behind the counter (painted on black, since the
// game adds the keeper onto the room), and the two window images laid over
// both: the backs of the heading, list and description panels, and their
// frames. A room's or keeper's label is "room AREA" or "keeper AREA"; rooms
// and keepers are painted at half size and shown doubled, as the sprites'
// hard pixels.
#include <string>

#include "tools/datagen/art_common.h"
#include "tools/datagen/creature_parts.h"

namespace datagen {
namespace {

struct Box {
  int x, y, w, h;
};

// The panels in the window images' own coordinates (the game draws them at
// screen (16, 48)): the heading at y 61, the list's cursor at x 380 and rows
// from y 141 to "Exit" at 303, the description lines at y 381 to 429.
constexpr Box kPanels[] = {{8, 4, 592, 36}, {356, 76, 244, 212}, {8, 322, 592, 86}};

constexpr int kHalf = 2;
// In the half-size room: the alcove the keeper stands in (the game centres
// the keeper on screen x 200, its feet on the bottom edge) and the counter.
constexpr Box kAlcove{52, 58, 96, 142};
constexpr int kCounterTop = 190;
// In the half-size keeper, whose bottom the game puts on the screen's
// bottom: the counter hides everything below this row.
constexpr int kKeeperHalfHeight = 150;
constexpr int kKeeperCounterRow = kCounterTop - (240 - kKeeperHalfHeight);
constexpr std::uint32_t kAlcoveDark = 0x080608;
constexpr std::uint32_t kSkin = 0xF0C8A0;

// The room's wall by area; each draws over the whole half-size room.
void MeadowWall(Canvas& k, int w, Random& random) {
  const std::uint32_t wood = 0x8A5A34;
  for (int x = 0; x < w; x += 16) {
    k.FillRect(x, 0, 16, kCounterTop, Shade(wood, 0.85 + 0.08 * ((x / 16) % 3)));
    k.FillRect(x, 0, 1, kCounterTop, Shade(wood, 0.55));
    k.Put(x + 8, 20 + random.Below(150), Shade(wood, 0.6));  // knots
  }
  // A window onto the meadow: sky, a hill, a cloud.
  k.FillRect(8, 40, 38, 40, kInk);
  k.FillRect(10, 42, 34, 36, 0x80C0F0);
  k.FillEllipse(10, 60, 34, 14, 0x4C9A3C);
  k.FillRect(10, 67, 34, 11, 0x4C9A3C);
  k.FillEllipse(14, 48, 14, 6, 0xFFFFFF);
  k.FillRect(26, 42, 2, 36, 0xC09060);
  k.FillRect(10, 59, 34, 2, 0xC09060);
  // Bunting along the top.
  for (int x = 2; x < w; x += 12) k.FillTriangle(x, 6, x + 10, 6, x + 5, 15, (x / 12) % 2 ? 0xE04040 : 0xF0D040);
  k.FillRect(0, 5, w, 1, 0x604020);
}

void ForestWall(Canvas& k, int w, Random& random) {
  const std::uint32_t log = 0x6A4A2A;
  for (int y = 0; y < kCounterTop; y += 12) {  // round logs, stacked
    k.FillRect(0, y, w, 12, log);
    k.FillRect(0, y + 2, w, 3, Shade(log, 1.25));
    k.FillRect(0, y + 10, w, 2, Shade(log, 0.55));
  }
  for (int y = 0; y < kCounterTop; y += 12) k.FillEllipse(0, y, 10, 12, 0xB08A5A);  // their cut ends
  // Leaves hanging from the beams.
  for (int x = 0; x < w; x += 5) {
    const int drop = 6 + random.Below(14);
    k.FillEllipse(x, drop - 6, 7, 8, random.Below(2) ? 0x3C8A30 : 0x2C6A24);
  }
  // A shelf of mushrooms left of the alcove.
  k.FillRect(4, 120, 44, 4, Shade(log, 1.5));
  for (int x = 8; x < 44; x += 12) {
    k.FillRect(x + 3, 113, 3, 7, 0xF0E8D0);
    k.FillEllipse(x, 108, 10, 8, 0xD03030);
    k.Put(x + 3, 110, 0xFFFFFF);
  }
}

void SnowWall(Canvas& k, int w, Random& random) {
  const std::uint32_t ice = 0x7890B0;
  for (int row = 0; row * 14 < kCounterTop; ++row) {  // blocks of packed snow
    for (int x = (row % 2) * -12; x < w; x += 24) {
      k.FillRect(x, row * 14, 24, 14, Shade(ice, 0.9 + 0.06 * random.Below(3)));
      k.FrameRect(x, row * 14, 24, 14, Shade(ice, 0.7));
      k.FillRect(x + 1, row * 14 + 1, 22, 1, Shade(ice, 1.3));
    }
  }
  for (int x = 2; x < w; x += 7) k.FillTriangle(x, 0, x + 5, 0, x + 2, 5 + random.Below(10), 0xE0F0FF);  // icicles
  // A hearth left of the alcove, its fire lit.
  k.FillRect(4, 128, 44, 62, kInk);
  k.FillRect(6, 130, 40, 60, 0x605858);
  k.FillRect(12, 146, 28, 44, 0x201010);
  k.FillTriangle(14, 190, 38, 190, 26, 154, 0xF06020);
  k.FillTriangle(19, 190, 33, 190, 26, 166, 0xFFD040);
  k.FillRect(2, 124, 48, 6, 0x8A6A4A);  // the mantel
}

void KeepWall(Canvas& k, int w, Random& random) {
  const std::uint32_t stone = 0x6A6878;
  for (int row = 0; row * 20 < kCounterTop; ++row) {  // big dressed blocks
    for (int x = (row % 2) * -20; x < w; x += 40) {
      k.FillRect(x, row * 20, 40, 20, Shade(stone, 0.9 + 0.05 * random.Below(3)));
      k.FrameRect(x, row * 20, 40, 20, Shade(stone, 0.6));
    }
  }
  // A red banner with a gold trim and a torch beside it.
  k.FillRect(9, 18, 32, 70, kInk);
  k.FillRect(10, 18, 30, 68, 0xA02028);
  k.FillTriangle(10, 86, 40, 86, 25, 100, 0xA02028);
  k.FillRect(10, 18, 30, 3, 0xE0C040);
  k.FillTriangle(18, 40, 32, 40, 25, 60, 0xE0C040);
  k.FillRect(22, 118, 6, 18, 0x604020);
  k.FillEllipse(19, 104, 12, 16, 0xF08020);
  k.FillEllipse(22, 110, 6, 8, 0xFFE060);
}

void Room(const CellContext& c, const std::string& area) {
  Canvas room(c.w / kHalf, c.h / kHalf, kTransparent);
  const int w = room.width(), h = room.height();
  std::uint32_t floor = 0x9A6A40;
  if (area == "meadow") {
    MeadowWall(room, w, c.random);
  } else if (area == "forest") {
    ForestWall(room, w, c.random);
    floor = 0x5A4028;
  } else if (area == "snow") {
    SnowWall(room, w, c.random);
    floor = 0x8A7060;
  } else {
    KeepWall(room, w, c.random);
    floor = 0x505060;
  }
  for (int y = kCounterTop; y < h; y += 8) {
    room.FillRect(0, y, w, 8, Shade(floor, 1.1 - 0.1 * ((y / 8) % 2)));
    room.FillRect(0, y, w, 1, Shade(floor, 0.6));
  }
  // The alcove stays near black so the keeper keeps its own colours.
  room.FillRect(kAlcove.x - 3, kAlcove.y + 12, kAlcove.w + 6, kAlcove.h, Shade(floor, 0.5));
  room.FillEllipse(kAlcove.x - 3, kAlcove.y - 3, kAlcove.w + 6, 36, Shade(floor, 0.5));
  room.FillRect(kAlcove.x, kAlcove.y + 15, kAlcove.w, kAlcove.h, kAlcoveDark);
  room.FillEllipse(kAlcove.x, kAlcove.y, kAlcove.w, 30, kAlcoveDark);
  // The counter, its top lit.
  room.FillRect(0, kCounterTop, 186, h - kCounterTop, Shade(floor, 0.7));
  room.FillRect(0, kCounterTop, 186, 5, Shade(floor, 1.5));
  room.FillRect(0, kCounterTop + 5, 186, 1, kInk);
  c.canvas.Stamp(room, 0, 0, kHalf);
}

// A face looking at the customer centred on cx, its eyes on row eyeY.
void Face(Canvas& k, int cx, int eyeY, std::uint32_t skin) {
  k.FillEllipse(cx - 16, eyeY - 16, 32, 34, skin);
  k.FillRect(cx - 9, eyeY, 4, 5, kInk);
  k.FillRect(cx + 5, eyeY, 4, 5, kInk);
  k.Put(cx - 8, eyeY, 0xFFFFFF);
  k.Put(cx + 6, eyeY, 0xFFFFFF);
  k.FillEllipse(cx - 14, eyeY + 6, 6, 3, 0xF09090);
  k.FillEllipse(cx + 8, eyeY + 6, 6, 3, 0xF09090);
  k.FillRect(cx - 4, eyeY + 10, 8, 2, 0xA04040);
}

// Shoulders and two hands resting on the counter.
void Body(Canvas& k, int cx, std::uint32_t cloth, std::uint32_t hands) {
  k.FillEllipse(cx - 34, 62, 68, 70, cloth);
  k.FillEllipse(cx - 40, 80, 20, 16, Shade(cloth, 0.8));
  k.FillEllipse(cx + 20, 80, 20, 16, Shade(cloth, 0.8));
  k.FillEllipse(cx - 38, 88, 14, 9, hands);
  k.FillEllipse(cx + 24, 88, 14, 9, hands);
}

// The meadow's keeper: a farm girl in a straw hat and a green apron.
void MeadowKeeper(Canvas& k, int cx) {
  Body(k, cx, 0x3C8A3C, kSkin);
  k.FillRect(cx - 14, 66, 28, 30, 0xF0E8D0);  // the apron's bib
  k.FillEllipse(cx - 22, 24, 10, 34, 0xB06A30);  // braids
  k.FillEllipse(cx + 12, 24, 10, 34, 0xB06A30);
  Face(k, cx, 40, kSkin);
  k.FillEllipse(cx - 30, 18, 60, 12, 0xE8C860);  // the straw hat
  k.FillEllipse(cx - 16, 4, 32, 20, 0xE8C860);
  k.FillRect(cx - 15, 15, 30, 4, 0xD04040);
}

// The forest's keeper: a frog in a leaf hood.
void ForestKeeper(Canvas& k, int cx) {
  constexpr std::uint32_t frog = 0x6AB040;
  Body(k, cx, 0x7A5A30, frog);
  k.FillEllipse(cx - 34, 14, 68, 40, 0x3C8A30);  // the hood of leaves
  k.FillEllipse(cx - 26, 24, 52, 40, frog);      // the wide head
  for (const int dx : {-22, 6}) {                 // eyes on top
    k.FillEllipse(cx + dx, 14, 16, 16, frog);
    k.FillEllipse(cx + dx + 3, 17, 10, 10, 0xFFFFFF);
    k.FillRect(cx + dx + 6, 20, 4, 5, kInk);
  }
  k.FillRect(cx - 16, 48, 32, 2, kInk);  // the wide mouth
  k.FillEllipse(cx - 22, 42, 6, 3, 0xF09090);
  k.FillEllipse(cx + 16, 42, 6, 3, 0xF09090);
}

// The snowfield's keeper: an old man in a fur hat with a white beard.
void SnowKeeper(Canvas& k, int cx) {
  Body(k, cx, 0x3050A0, 0x8A5030);  // mittens
  k.FillRect(cx - 30, 60, 60, 8, 0xD03030);  // the scarf
  Face(k, cx, 36, kSkin);
  k.FillEllipse(cx - 18, 44, 36, 40, 0xF0F0F0);  // the beard
  k.FillEllipse(cx - 10, 44, 20, 6, 0xE0E0E0);
  k.FillRect(cx - 3, 47, 6, 2, 0xA04040);
  k.FillEllipse(cx - 24, 6, 48, 28, 0x8A6040);  // the fur hat and its flaps
  k.FillRect(cx - 24, 22, 10, 22, 0x8A6040);
  k.FillRect(cx + 14, 22, 10, 22, 0x8A6040);
  k.FillRect(cx - 20, 20, 40, 6, 0xC0A080);
}

// The keep's keeper: an armourer in a plumed helm with its visor up.
void KeepKeeper(Canvas& k, int cx) {
  constexpr std::uint32_t steel = 0xA8B0C0;
  Body(k, cx, steel, 0x505868);  // gauntlets
  k.FillRect(cx - 24, 66, 48, 4, 0xE0C040);
  k.FillEllipse(cx - 22, 10, 44, 52, steel);  // the helm
  k.FillRect(cx - 15, 26, 30, 28, kSkin);     // the face under the raised visor
  k.FillRect(cx - 9, 34, 4, 5, kInk);
  k.FillRect(cx + 5, 34, 4, 5, kInk);
  k.FillRect(cx - 10, 45, 20, 4, 0x6A4020);  // a moustache
  k.FillRect(cx - 20, 18, 40, 8, Shade(steel, 0.7));
  k.FillTriangle(cx - 4, 12, cx + 4, 12, cx + 14, -4, 0xC02030);  // the plume
  k.FillEllipse(cx, -6, 22, 14, 0xC02030);
}

void Keeper(const CellContext& c, const std::string& area) {
  Canvas keeper(c.w / kHalf, kKeeperHalfHeight, kTransparent);
  const int cx = keeper.width() / 2;
  if (area == "meadow") {
    MeadowKeeper(keeper, cx);
  } else if (area == "forest") {
    ForestKeeper(keeper, cx);
  } else if (area == "snow") {
    SnowKeeper(keeper, cx);
  } else {
    KeepKeeper(keeper, cx);
  }
  keeper.FillRect(0, kKeeperCounterRow, keeper.width(), keeper.height(), kTransparent);
  keeper.OutlineShapes(kInk);
  c.canvas.FillRect(0, 0, c.w, c.h, 0x000000);
  c.canvas.Stamp(keeper, 0, 0, kHalf);
}

void PanelBacks(const CellContext& c) {
  for (const Box& b : kPanels) c.canvas.FillRect(b.x, b.y, b.w, b.h, c.entry.tint);
}

void PanelFrames(const CellContext& c) {
  Canvas& k = c.canvas;
  const std::uint32_t gold = c.entry.tint;
  for (const Box& b : kPanels) {
    k.FrameRect(b.x, b.y, b.w, b.h, kInk);
    k.FrameRect(b.x + 1, b.y + 1, b.w - 2, b.h - 2, gold);
    k.FrameRect(b.x + 2, b.y + 2, b.w - 4, b.h - 4, Shade(gold, 0.6));
    for (int corner = 0; corner < 4; ++corner) {
      const int x = corner % 2 == 0 ? b.x - 2 : b.x + b.w - 6, y = corner < 2 ? b.y - 2 : b.y + b.h - 6;
      k.FillRect(x, y, 8, 8, gold);
      k.FrameRect(x, y, 8, 8, kInk);
    }
  }
}

}  // namespace

void PaintShopImage(const CellContext& c) {
  const std::string& label = c.entry.label;
  const std::size_t space = label.find(' ');
  const std::string part = label.substr(0, space);
  const std::string area = space == std::string::npos ? "" : label.substr(space + 1);
  if (part == "room") {
    Room(c, area);
  } else if (part == "keeper") {
    Keeper(c, area);
  } else if (part == "backs") {
    PanelBacks(c);
  } else {
    PanelFrames(c);
  }
}

}  // namespace datagen
