// PNG and JPEG decoders: every PNG colour type and depth against libpng's
// simplified reader and PngSuite, JPEG against a plain libjpeg decode, and
// truncated or corrupt files refused without leaving a block behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "image/image_decode.h"
#include "image/decoded_image_test.h"
#include "support/png_jpeg_writer.h"
#include "support/scratch_log.h"
#include "support/tool_paths.h"

namespace qz {
namespace {

using testing::Bytes;
using testing::EncodeJpeg;
using testing::EncodePng;
using testing::JpegSpec;
using testing::PatternBytes;
using testing::PngSpec;

// Channels are held as int so the PngSuite tolerance check can subtract two of them and take
// std::abs without unsigned wrap-around.
struct Rgba {
  int r, g, b, a;
};

// Reads a pixel by the layouts the decoders promise, not through the
// base-image helpers, so the byte order is checked here.
Rgba PixelOf(const BaseImage& image, std::uint32_t x, std::uint32_t y) {
  // The size_t casts keep y * pitch from overflowing 32 bits on tall images; for example pitch 40,
  // bytesPerPixel 3, x 2, y 3 gives offset 3 * 40 + 2 * 3 = 126.
  const std::uint8_t* p = image.pixels + std::size_t{y} * image.pitch + std::size_t{x} * image.format.bytesPerPixel;
  // The pixel width alone picks the layout: 1 is a palette index, 2 is grey then alpha, 3 is B, G,
  // R, and 4 (the default) is B, G, R, A.
  switch (image.format.bytesPerPixel) {
    case 1: {
      // The entry's own alpha is ignored and indexed pixels read as opaque, matching the libpng
      // reference for the palette cases compared through this path.
      const PaletteEntry& e = image.format.palette[p[0]];
      return {e.red, e.green, e.blue, 255};
    }
    case 2:
      return {p[0], p[0], p[0], p[1]};
    case 3:
      return {p[2], p[1], p[0], 255};
    default:
      return {p[2], p[1], p[0], p[3]};
  }
}

// Decodes with libpng's simplified API into packed 8-bit RGBA. It returns an empty vector on any
// failure, and then width and height are left untouched.
std::vector<std::uint8_t> ReferenceRgba(const std::vector<std::uint8_t>& png, std::uint32_t* width,
                                        std::uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  // With the format set to RGBA and the default stride, PNG_IMAGE_SIZE comes to width * height * 4
  // bytes.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks libpng for tightly packed rows. The null background and colormap are
  // allowed because RGBA keeps alpha rather than compositing it.
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  *width = image.width;
  *height = image.height;
  return pixels;
}

using PngJpegTest = testing::DecodedImageTest;

// Builds 2^bitDepth entries so that every index a random row byte can produce has a colour. The
// byte casts wrap, so depth 4 entry 7 is (259 mod 256, 248, 77) = (3, 248, 77).
std::vector<png_color> FullPalette(int bitDepth) {
  std::vector<png_color> palette(std::size_t{1} << bitDepth);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = png_color{static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11)};
  }
  return palette;
}

TEST_F(PngJpegTest, PngEightBitAndBelowMatchReferenceDecoder) {
  struct Case {
    const char* name;
    PngSpec spec;
    int bytesPerPixel;
    std::uint32_t alphaMask;
  };
  std::vector<Case> cases;
  for (int depth : {1, 2, 4, 8}) {
    // The fifth PngSpec field is the one the "interlaced" cases set to true. Here grey is
    // interlaced only at depth 2 and palette only at depth 4. Grey at 8 bits and below is expected
    // as one palette-indexed byte per pixel.
    cases.push_back({"grey", PngSpec{13, 5, PNG_COLOR_TYPE_GRAY, depth, depth == 2}, 1, 0});
    PngSpec palette{11, 6, PNG_COLOR_TYPE_PALETTE, depth, depth == 4};
    palette.palette = FullPalette(depth);
    cases.push_back({"palette", palette, 1, 0});
  }
  PngSpec greyKey{9, 4, PNG_COLOR_TYPE_GRAY, 8};
  greyKey.greyTransparent = true;
  // A grey tRNS key adds an alpha channel, so the expected pixel is two bytes with alpha in the
  // second, as PixelOf's two-byte case reads it.
  cases.push_back({"grey with tRNS", greyKey, 2, 0xFF00});
  PngSpec paletteAlpha{10, 7, PNG_COLOR_TYPE_PALETTE, 8, true};
  paletteAlpha.palette = FullPalette(8);
  // Only five alpha values are given. Indices from 5 upward stay opaque in the reference, while
  // the decoder must expand to four-byte BGRA to carry the partial alpha.
  paletteAlpha.paletteAlpha = {0, 10, 128, 255, 77};
  cases.push_back({"palette with tRNS", paletteAlpha, 4, 0xFF000000u});
  cases.push_back({"grey+alpha", PngSpec{7, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 2, 0xFF00});
  cases.push_back({"grey+alpha interlaced", PngSpec{17, 11, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true}, 2, 0xFF00});
  cases.push_back({"RGB", PngSpec{5, 3, PNG_COLOR_TYPE_RGB, 8}, 3, 0});
  cases.push_back({"RGB interlaced", PngSpec{19, 10, PNG_COLOR_TYPE_RGB, 8, true}, 3, 0});
  cases.push_back({"RGBA", PngSpec{6, 6, PNG_COLOR_TYPE_RGB_ALPHA, 8}, 4, 0xFF000000u});
  cases.push_back({"RGBA interlaced", PngSpec{9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, 4, 0xFF000000u});

  // Each case gets the next seed, so no two cases decode the same bytes.
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(c.spec.bitDepth));
    std::vector<std::uint8_t> rows = PatternBytes(testing::PngRowBytes(c.spec) * c.spec.height, seed++);
    if (c.spec.greyTransparent) rows[0] = 0;  // at least one transparent pixel
    const std::vector<std::uint8_t> png = EncodePng(c.spec, rows);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::vector<std::uint8_t> reference = ReferenceRgba(png, &width, &height);
    // An empty reference means libpng itself rejected the encoded file, and no comparison would be
    // meaningful.
    ASSERT_FALSE(reference.empty());

    ASSERT_EQ(DecodeWith(DecodePngImage, png), 0);
    ASSERT_EQ(image_.width, width);
    ASSERT_EQ(image_.height, height);
    EXPECT_EQ(image_.format.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(image_.format.alphaMask, c.alphaMask);
    // Only a lower bound is checked because the decoder may pad rows. PixelOf steps by pitch, so
    // padding is harmless to the comparison.
    EXPECT_GE(image_.pitch, width * static_cast<std::uint32_t>(c.bytesPerPixel));
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const Rgba got = PixelOf(image_, x, y);
        const std::uint8_t* want = &reference[(std::size_t{y} * width + x) * 4];
        ASSERT_EQ(got.r, want[0]) << x << "," << y;
        ASSERT_EQ(got.g, want[1]) << x << "," << y;
        ASSERT_EQ(got.b, want[2]) << x << "," << y;
        ASSERT_EQ(got.a, want[3]) << x << "," << y;
      }
    }
  }
}

TEST_F(PngJpegTest, PngPaletteKeepsIndicesAndStoredEntriesOnly) {
  PngSpec spec{4, 1, PNG_COLOR_TYPE_PALETTE, 8};
  spec.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  // Pixel indices 2, 0, 1, 2 fill one 4-pixel row, so an unpadded 8-bit palette image has pitch
  // exactly 4.
  ASSERT_EQ(DecodeWith(DecodePngImage, EncodePng(spec, {2, 0, 1, 2})), 0);
  EXPECT_EQ(image_.format.bytesPerPixel, 1);
  EXPECT_EQ(image_.pitch, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(image_.pixels, image_.pixels + 4), (std::vector<std::uint8_t>{2, 0, 1, 2}));
  const PaletteEntry& second = image_.format.palette[1];
  // Entries are compared in blue, green, red, alpha order. Stored entries keep alpha 0 when the
  // file has no tRNS chunk.
  EXPECT_EQ((std::vector<int>{second.blue, second.green, second.red, second.alpha}), (std::vector<int>{60, 50, 40, 0}));
  const PaletteEntry& beyond = image_.format.palette[3];
  // Index 3 lies past the three stored entries and must be all zeros, not left over from anything
  // else.
  EXPECT_EQ((std::vector<int>{beyond.blue, beyond.green, beyond.red, beyond.alpha}), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PngJpegTest, PngSixteenBitSamplesKeepTheirHighBytes) {
  struct Case {
    int colorType;
    int bytesPerPixel;
    // Which 16-bit input sample lands in each output byte.
    std::vector<int> samples;
  };
  const std::vector<Case> cases = {
      {PNG_COLOR_TYPE_GRAY, 1, {0}},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 2, {0, 1}},
      {PNG_COLOR_TYPE_RGB, 3, {2, 1, 0}},
      {PNG_COLOR_TYPE_RGB_ALPHA, 4, {2, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colorType);
    // Only the RGB case is interlaced, so the 16-bit path is exercised through both row layouts.
    PngSpec spec{5, 3, c.colorType, 16, c.colorType == PNG_COLOR_TYPE_RGB};
    const std::vector<std::uint8_t> rows = PatternBytes(testing::PngRowBytes(spec) * 3, 40u + c.colorType);
    ASSERT_EQ(DecodeWith(DecodePngImage, EncodePng(spec, rows)), 0);
    ASSERT_EQ(image_.format.bytesPerPixel, c.bytesPerPixel);
    const int channels = testing::PngChannels(c.colorType);
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t x = 0; x < 5; ++x) {
        for (std::size_t k = 0; k < c.samples.size(); ++k) {
          // PNG stores 16-bit samples big-endian, so byte sample * 2 is the high byte. For RGB at
          // x 1, y 0, k 0, the sample is (0 * 5 + 1) * 3 + 2 = 5, and the expected blue is
          // rows[10].
          const std::size_t sample = (std::size_t{y} * 5 + x) * channels + c.samples[k];
          ASSERT_EQ(image_.pixels[y * image_.pitch + x * c.bytesPerPixel + k], rows[sample * 2]) << x << "," << y;
        }
      }
    }
  }
}

// Sets a chunk's CRC again after its bytes were changed.
void FixChunkCrc(std::vector<std::uint8_t>* png, std::size_t chunkStart) {
  // The chunk length is the big-endian 4 bytes at chunkStart. The CRC covers the 4-byte type plus
  // the data, so length + 4 bytes from chunkStart + 4, and is written big-endian right after the
  // data. For IHDR at 8 with length 13, it lands at bytes 29 to 32.
  const std::size_t length = (std::size_t{(*png)[chunkStart]} << 24) | ((*png)[chunkStart + 1] << 16) |
                             ((*png)[chunkStart + 2] << 8) | (*png)[chunkStart + 3];
  const uLong crc = crc32(0, png->data() + chunkStart + 4, static_cast<uInt>(length + 4));
  for (int i = 0; i < 4; ++i) (*png)[chunkStart + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

TEST_F(PngJpegTest, PngTruncatedOrCorruptIsRefused) {
  PngSpec spec{64, 64, PNG_COLOR_TYPE_RGB, 8};
  const std::vector<std::uint8_t> png = EncodePng(spec, PatternBytes(testing::PngRowBytes(spec) * 64, 3));
  Bytes badCrc = png;
  badCrc[20] ^= 1;  // IHDR height, CRC left as it was
  Bytes huge = png;
  // Bytes 16 to 19 are the IHDR width. Only the top two change, so the low bytes keep the original
  // 64.
  huge[16] = 0x00;
  huge[17] = 0x01;  // width 65536 + 64
  // The CRC is refreshed so the oversized width, not a checksum mismatch, is what must be refused.
  FixChunkCrc(&huge, 8);
  Bytes notPng = png;
  // Byte 1 is the first letter of the PNG signature's "PNG".
  notPng[1] = 'Q';
  // "without IEND" drops 12 bytes, the exact size of an empty IEND chunk: a 4-byte length, a
  // 4-byte type and a 4-byte CRC.
  ExpectRefused(DecodePngImage, {{"empty", Bytes{}},
                                 {"signature only", Bytes(png.begin(), png.begin() + 8)},
                                 {"inside IDAT", Bytes(png.begin(), png.begin() + png.size() / 2)},
                                 {"without IEND", Bytes(png.begin(), png.end() - 12)},
                                 {"IHDR CRC", badCrc},
                                 {"huge width", huge},
                                 {"signature", notPng}});
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which the decoder then has to refuse.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(PngJpegTest, PngSuiteMatchesItsReferencePixels) {
  const std::filesystem::path folder = std::filesystem::path(qz::testing::kSharedTestDataFolder) / "pngsuite";
  std::ifstream manifest(folder / "manifest.tsv");
  // The test is skipped rather than failed when the shared data folder has no PngSuite copy.
  if (!manifest) GTEST_SKIP() << "PngSuite is not present";
  std::string line;
  // The first manifest line is a header and is discarded.
  std::getline(manifest, line);
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    // Each tab-separated row gives the file, its expected width and height, a raw RGBA reference
    // file or "-", a per-channel tolerance, and a note.
    std::string file, width, height, reference, tolerance, note;
    std::getline(fields, file, '\t');
    std::getline(fields, width, '\t');
    std::getline(fields, height, '\t');
    std::getline(fields, reference, '\t');
    std::getline(fields, tolerance, '\t');
    std::getline(fields, note, '\t');
    SCOPED_TRACE(file);
    const int result = DecodeWith(DecodePngImage, ReadWholeFile(folder / file));
    // rfind with position 0 tests for the "corrupt" prefix. Such files must fail with -1 and are
    // never compared.
    if (note.rfind("corrupt", 0) == 0) {
      EXPECT_EQ(result, -1);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(image_.width, static_cast<std::uint32_t>(std::stoul(width)));
    EXPECT_EQ(image_.height, static_cast<std::uint32_t>(std::stoul(height)));
    if (reference != "-") {
      const std::vector<std::uint8_t> want = ReadWholeFile(folder / reference);
      // The reference must be packed 8-bit RGBA of exactly the decoded size, or the indexing below
      // would run past it.
      ASSERT_EQ(want.size(), std::size_t{image_.width} * image_.height * 4);
      const int slack = std::stoi(tolerance);
      int mismatches = 0;
      for (std::uint32_t y = 0; y < image_.height; ++y) {
        for (std::uint32_t x = 0; x < image_.width; ++x) {
          const Rgba got = PixelOf(image_, x, y);
          const std::uint8_t* w = &want[(std::size_t{y} * image_.width + x) * 4];
          // A pixel counts as a mismatch when any channel differs by more than the tolerance; 0
          // demands an exact match.
          if (std::abs(got.r - w[0]) > slack || std::abs(got.g - w[1]) > slack || std::abs(got.b - w[2]) > slack ||
              std::abs(got.a - w[3]) > slack) {
            ++mismatches;
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
      ++checked;
    }
  }
  // More than 100 compared files are required, so a manifest of mostly "-" references cannot pass
  // quietly.
  EXPECT_GT(checked, 100);
}

// The same bytes through a plain libjpeg decode, as interleaved R, G, B or grey.
std::vector<std::uint8_t> ReferenceJpeg(const std::vector<std::uint8_t>& jpeg, int* components) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  // libjpeg's standard error manager ends the process on a fatal error, so only files this test
  // encoded are passed in.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  *components = info.output_components;
  // Rows are packed at output_width * output_components bytes, with R, G, B order for colour.
  const std::size_t stride = std::size_t{info.output_width} * static_cast<std::size_t>(info.output_components);
  std::vector<std::uint8_t> pixels(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    // output_scanline advances after each read, so each call fills the next row.
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

TEST_F(PngJpegTest, JpegBaselineProgressiveAndGreyMatchPlainLibjpeg) {
  // Each JpegSpec gives width, height, component count and whether to encode progressively. Sizes
  // like 37 x 21 are not multiples of 8 or 16, so partial blocks at the edges are covered.
  const std::vector<JpegSpec> specs = {{37, 21, 3, false}, {40, 33, 3, true}, {13, 9, 1, false}, {16, 5, 1, true}};
  for (const JpegSpec& spec : specs) {
    SCOPED_TRACE(std::to_string(spec.components) + (spec.progressive ? " progressive" : " baseline"));
    const std::vector<std::uint8_t> jpeg =
        EncodeJpeg(spec, testing::GradientPixels(spec.width, spec.height, spec.components));
    int components = 0;
    const std::vector<std::uint8_t> want = ReferenceJpeg(jpeg, &components);
    ASSERT_EQ(DecodeWith(DecodeJpegImage, jpeg), 0);
    ASSERT_EQ(image_.width, static_cast<std::uint32_t>(spec.width));
    ASSERT_EQ(image_.height, static_cast<std::uint32_t>(spec.height));
    // Rows are packed: no rounding of the pitch.
    EXPECT_EQ(image_.pitch, static_cast<std::uint32_t>(spec.width * spec.components));
    EXPECT_EQ(image_.format.bytesPerPixel, spec.components);
    // A single linear index serves both buffers only because the pitch was just checked to equal
    // width * components.
    for (std::size_t i = 0; i + static_cast<std::size_t>(components) <= want.size(); i += components) {
      if (components == 1) {
        ASSERT_EQ(image_.pixels[i], want[i]) << i;
      } else {
        // The decoder stores colour as B, G, R, while libjpeg returns R, G, B, so the outer
        // channels are swapped.
        ASSERT_EQ(image_.pixels[i], want[i + 2]) << "blue at " << i;
        ASSERT_EQ(image_.pixels[i + 1], want[i + 1]) << "green at " << i;
        ASSERT_EQ(image_.pixels[i + 2], want[i]) << "red at " << i;
      }
    }
  }
}

TEST_F(PngJpegTest, JpegTruncatedTailStillDecodes) {
  const JpegSpec spec{32, 32, 3, false};
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(spec, testing::GradientPixels(32, 32, 3));
  // Keeps three quarters of the file, or everything but its last two bytes. Both must still decode
  // at full size.
  for (std::size_t keep : {jpeg.size() * 3 / 4, jpeg.size() - 2}) {
    ASSERT_EQ(DecodeWith(DecodeJpegImage, Bytes(jpeg.begin(), jpeg.begin() + keep)), 0);
    EXPECT_EQ(image_.width, 32u);
    EXPECT_EQ(image_.height, 32u);
  }
}

TEST_F(PngJpegTest, JpegRefusesWhatItCannotDecode) {
  const JpegSpec spec{24, 16, 3, false};
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(spec, testing::GradientPixels(24, 16, 3));
  Bytes huge = jpeg;
  // Scanning starts after the two-byte start-of-image marker. Within the SOF0 segment, i + 2 and i
  // + 3 hold the length, i + 4 the precision, i + 5 and i + 6 the height, and i + 7 and i + 8 the
  // width.
  for (std::size_t i = 2; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xEA;  // height 60000: far beyond any image we accept
      huge[i + 6] = 0x60;
      break;
    }
  }
  ExpectRefused(DecodeJpegImage,
                {{"empty", Bytes{}},
                 {"start of image only", Bytes{0xFF, 0xD8}},
                 {"not a JPEG", PatternBytes(300, 9)},
                 {"CMYK", EncodeJpeg(JpegSpec{8, 8, 4, false}, testing::GradientPixels(8, 8, 4))},
                 {"huge height", huge}});
}

// A grey progressive file of `dcBits` + 1 DC scans (refined a bit at a time)
// and four for each AC coefficient: 253 + `dcBits` scans.
JpegSpec ManyScans(int dcBits) {
  JpegSpec spec{8, 8, 1, false};
  for (int ah = 0; ah <= dcBits; ++ah) {
    // The first DC scan has Ah 0 and Al dcBits, and each later one lowers Al by one. For dcBits 3
    // that is (0,3), (3,2), (2,1), (1,0).
    spec.scans.push_back({1, {0}, 0, 0, ah == 0 ? 0 : dcBits - ah + 1, dcBits - ah});
  }
  for (int k = 1; k < 64; ++k) {
    // Each AC coefficient gets its own band k to k, first at Al 3, then refined down to Al 0: 63 *
    // 4 = 252 scans.
    for (int al = 3; al >= 0; --al) spec.scans.push_back({1, {0}, k, k, al == 3 ? 0 : al + 1, al});
  }
  return spec;
}

TEST_F(PngJpegTest, JpegSidesUpTo32768AndScansUpTo256Decode) {
  // One side at 32768 must decode and one at 32769 must fail. The other side is 1, so only the
  // side limit is tested and the pixel count stays small.
  for (const auto& [width, height] : {std::pair{32768, 1}, std::pair{1, 32768}, std::pair{32769, 1}, std::pair{1, 32769}}) {
    const std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 0x40);
    const int result = DecodeWith(DecodeJpegImage, EncodeJpeg(JpegSpec{width, height, 1, false}, grey));
    EXPECT_EQ(result, width <= 32768 && height <= 32768 ? 0 : -1) << width << " x " << height;
  }
  // Thousands of tiny scans would only burn time.
  const std::vector<std::uint8_t> gradient = testing::GradientPixels(8, 8, 1);
  // 253 + 3 gives exactly 256 scans, the largest count accepted.
  ASSERT_EQ(ManyScans(3).scans.size(), 256u);
  EXPECT_EQ(DecodeWith(DecodeJpegImage, EncodeJpeg(ManyScans(3), gradient)), 0);
  EXPECT_EQ(image_.width, 8u);
  // 257 scans are refused.
  EXPECT_EQ(DecodeWith(DecodeJpegImage, EncodeJpeg(ManyScans(4), gradient)), -1);
}

// The file with the size in its header changed: the IHDR chunk (and its
// CRC) of a PNG, the SOF0 segment of a JPEG.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> file, std::uint32_t width, std::uint32_t height) {
  // 0x89 is the first PNG signature byte. Anything else is treated as JPEG.
  if (file[0] == 0x89) {
    for (int i = 0; i < 4; ++i) {
      // IHDR width sits at 16 to 19 and height at 20 to 23, both big-endian.
      file[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
      file[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    FixChunkCrc(&file, 8);
    return file;
  }
  for (std::size_t i = 2; i + 8 < file.size(); ++i) {
    // The first baseline (C0) or progressive (C2) frame header is rewritten. The JPEG fields are
    // 16 bits with height first, so wider values are cut to their low 16 bits. With no such
    // marker, the file comes back unchanged.
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      file[i + 5] = static_cast<std::uint8_t>(height >> 8);
      file[i + 6] = static_cast<std::uint8_t>(height);
      file[i + 7] = static_cast<std::uint8_t>(width >> 8);
      file[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return file;
}

TEST_F(PngJpegTest, HeadersClaimingMoreThanTheirDataCanHoldAreRefusedBeforeThePixelsAreAllocated) {
  // Flat pictures: about as small as each format makes a picture, and larger
  // than what any file may claim for free. They decode.
  const PngSpec flat{2048, 1024, PNG_COLOR_TYPE_RGB, 8};
  // A 2048 x 1024 picture of one flat colour compresses to very little, yet decodes at full size.
  const std::vector<std::uint8_t> png =
      EncodePng(flat, std::vector<std::uint8_t>(testing::PngRowBytes(flat) * 1024, 0x80));
  const std::vector<std::uint8_t> jpeg =
      EncodeJpeg(JpegSpec{2048, 1024, 3, true}, std::vector<std::uint8_t>(2048 * 1024 * 3, 0x80));
  using Case = std::pair<ImageDecoder, std::vector<std::uint8_t>>;
  for (const auto& [decoder, file] : {Case{DecodePngImage, png}, Case{DecodeJpegImage, jpeg}}) {
    ASSERT_EQ(DecodeWith(decoder, file), 0);
    EXPECT_EQ(image_.width, 2048u);

    // The same data under a header claiming 8000 x 8000: within the largest
    // image, far beyond what the data can hold. No block of the picture's
    // size is made (a JPEG's missing tail would even decode as grey).
    testing::ScratchLog log;
    // The current options are saved so they can be restored once the refusal has been checked.
    const TrackedMemoryOptions options = GetTrackedMemoryOptions();
    // The second field is set to 8000 * 8000 * 3 = 192,000,000, the byte size of an 8000 x 8000
    // three-byte picture.
    SetTrackedMemoryOptions({0, 8000 * 8000 * 3, 0, 0});
    ExpectRefused(decoder, {{"8000 square", Resized(file, 8000, 8000)}});
    // Restored before the log check, so a failure there leaves the tracked-memory settings as they
    // were for later tests.
    SetTrackedMemoryOptions(options);
    // Any log text is taken to mean a block of the picture's size was made despite the refusal.
    EXPECT_EQ(log.Contents(), "") << "the picture's pixels were allocated";
  }
}

}  // namespace
}  // namespace qz
