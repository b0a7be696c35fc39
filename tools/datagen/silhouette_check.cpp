/*
 * Each sheet's first cell is reduced to a 16x16 grid sampled across its drawn bounds, then
 * compared with every shape recorded by earlier Add calls. A sheet too close to one of another
 * kind is refused and not recorded; an accepted shape is kept for later calls.
 */
#include "tools/datagen/silhouette_check.h"

#include <algorithm>

namespace datagen {
namespace {

// Silhouettes are compared on a grid of this many cells a side, laid over
// the drawn bounds, so a shape drawn bigger or smaller is the same shape.
constexpr int kGrid = 16;

std::vector<bool> Silhouette(const Canvas& canvas, int w, int h) {
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (canvas.At(x, y) == kTransparent) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  std::vector<bool> shape(kGrid * kGrid, false);
  // A cell with no drawn pixel yields an all-false shape.
  if (right < 0) return shape;
  const int spanX = right - left + 1, spanY = bottom - top + 1;
  for (int gy = 0; gy < kGrid; ++gy) {
    for (int gx = 0; gx < kGrid; ++gx) {
      // Each grid cell samples its centre pixel: with a span of 32, gx 0 reads left+1 and gx 15
      // reads left+31.
      const int x = left + (2 * gx + 1) * spanX / (2 * kGrid), y = top + (2 * gy + 1) * spanY / (2 * kGrid);
      shape[gy * kGrid + gx] = canvas.At(x, y) != kTransparent;
    }
  }
  return shape;
}

double Difference(const std::vector<bool>& a, const std::vector<bool>& b) {
  int either = 0, one = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    either += a[i] || b[i];
    one += a[i] != b[i];
  }
  // Two empty shapes give 0.0, so they count as one silhouette.
  return either == 0 ? 0.0 : static_cast<double>(one) / either;
}

}  // namespace

bool SilhouetteCheck::Add(const std::string& kind, const std::string& fileName, const Canvas& canvas, int cellWidth,
                          int cellHeight, std::string* error) {
  std::vector<bool> shape =
      Silhouette(canvas, std::min(cellWidth, canvas.width()), std::min(cellHeight, canvas.height()));
  for (const Seen& earlier : seen_) {
    // Sheets of the same kind are never compared, so colour variants may match.
    if (earlier.kind != kind && Difference(earlier.shape, shape) < kLeastDifference) {
      if (error != nullptr) {
        *error = "enemy sheets " + earlier.fileName + " and " + fileName +
                 " share a silhouette: every kind of enemy needs a shape of its own";
      }
      return false;
    }
  }
  seen_.push_back({kind, fileName, std::move(shape)});
  return true;
}

}  // namespace datagen
