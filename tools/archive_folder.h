// A folder of the disk read into the tree the archive writer lays out. Names
// on the disk are UTF-8, while the library asks for a member by its name in
// the library's code page, so each name is stored in that form, and a name
// the library could never ask for is refused rather than packed unreachable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/archive_writer.h"

namespace qz {

// Loads the tree below `folder` into the directory node `root`, for an archive
// whose names are in `codePage` (0 when it names none). False with a reason
// that names the file as it is on the disk when a file cannot be read or a
// name has no form the library looks up in that code page.
bool LoadArchiveFolder(const std::filesystem::path& folder, std::uint32_t codePage, ArchiveSourceNode* root,
                       std::string* error);

}  // namespace qz
