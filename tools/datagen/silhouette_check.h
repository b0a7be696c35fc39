// The generator's refusal of two kinds of enemy (bosses included) that share
// a silhouette: a player tells kinds apart by shape first, so a kind that is
// another's outline recoloured, or made bigger, stops the data set. Sheets of
// one kind (its colour variants) may share their shape.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/canvas.h"

namespace datagen {

class SilhouetteCheck {
 public:
  // Takes the first cell (cellWidth x cellHeight at the top left) of the
  // painted sheet of `fileName`, of kind `kind`; false, with *error naming
  // both files, when a sheet of another kind taken before has nearly the
  // same silhouette once both are scaled to their drawn bounds.
  bool Add(const std::string& kind, const std::string& fileName, const Canvas& canvas, int cellWidth, int cellHeight,
           std::string* error);

  // The share of silhouette cells two shapes differ in, below which they are
  // one silhouette.
  static constexpr double kLeastDifference = 0.15;

 private:
  struct Seen {
    std::string kind, fileName;
    std::vector<bool> shape;
  };
  std::vector<Seen> seen_;
};

}  // namespace datagen
