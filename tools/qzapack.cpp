// qzapack: packs a directory tree into a QZA archive the library reads.
//   qzapack [-v 2|4] [-s] [-k KEY] [-c CODEPAGE] DIR [OUT]
// -s stores members unpacked; OUT defaults to DIR.QZA. Names are stored as the
// library asks for them (tools/archive_folder.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/archive_writer.h"
#include "platform/window.h"
#include "tools/archive_folder.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: qzapack [-v 2|4] [-s] [-k KEY] [-c CODEPAGE] DIR [OUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qz::ArchiveWriteOptions options;
  std::string key;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string flag = argv[i];
    if (flag == "-s") {
      options.pack = false;
    } else if ((flag == "-v" || flag == "-k" || flag == "-c") && i + 1 < argc) {
      const char* value = argv[++i];
      if (flag == "-v") options.version = std::atoi(value);
      if (flag == "-k") key = value;
      if (flag == "-c") options.codePage = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    } else {
      return Usage();
    }
  }
  if (i >= argc || argc - i > 2 || (options.version != 2 && options.version != 4)) return Usage();
  const fs::path folder = fs::path(argv[i]).lexically_normal();
  const fs::path output = i + 1 < argc ? fs::path(argv[i + 1]) : fs::path(folder.string() + ".QZA");
  if (!key.empty()) options.keyString = key.c_str();

  if (!fs::is_directory(folder)) {
    std::fprintf(stderr, "qzapack: %s is not a directory\n", folder.c_str());
    return 1;
  }
  qz::ArchiveSourceNode root;
  std::string error;
  if (!qz::LoadArchiveFolder(folder, options.version == 4 ? options.codePage : 0, &root, &error)) {
    std::fprintf(stderr, "qzapack: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> image;
  qz::ArchiveWriteStats stats;
  if (!qz::BuildArchiveImage(root, options, &image, &stats, &error)) {
    // The names in it are in the library's code page, as stored.
    std::fprintf(stderr, "qzapack: %s\n", plat::CodePageToUtf8(error.c_str()).c_str());
    return 1;
  }
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "qzapack: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("%s: %u packed, %u stored, %llu bytes of members in %zu bytes\n", output.c_str(), stats.packedMembers,
              stats.storedMembers, static_cast<unsigned long long>(stats.unpackedBytes), image.size());
  return 0;
}
