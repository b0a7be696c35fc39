// A floor's drawn structure rests on something: a pillar or column of solid
// cells stands on the ground or hangs from a ceiling or wall, never floats
// with nothing under or over it. Small floating blocks and planks to jump on
// stay allowed: only what is taller than wide and kPillarRows or more reads
// as a pillar.
#pragma once

#include <string>

#include "game/map_format.h"
#include "tools/datagen/data_set.h"

namespace datagen {

inline constexpr int kPillarRows = 3;

// "" when every pillar of the floor touches the field's frame through solid
// or one-way cells; else which one floats, by its top-left cell.
std::string HangingFault(const MapFileData& map);
// The first floating pillar of the floors, named with its floor; "" when
// none floats (a floor that does not compile is the campaign check's to tell).
std::string FloatingPillar(const std::vector<FloorSource>& floors);

}  // namespace datagen
