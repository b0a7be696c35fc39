// Motion-JPEG AVI files made by the tests, for the filter-graph road: each
// frame carries the same grey number blocks as the Theora test movies, so a
// delivered frame tells which frame it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/theora_test_movie.h"
#include "tests/support/jpeg_writer.h"

namespace qz::testing {

namespace avi_detail {

// Little-endian, low byte first: 0x10 is written as 10 00 00 00.
inline void Put32(std::string* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}
inline void Put16(std::string* out, std::uint16_t value) {
  out->push_back(static_cast<char>(value));
  out->push_back(static_cast<char>(value >> 8));
}
// Writes the four-character id, the body length (not counting padding), and the body. An odd body
// gets one zero pad byte so the next chunk starts at an even offset: a 5-byte body takes 14 bytes.
inline std::string Chunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  Put32(&out, static_cast<std::uint32_t>(body.size()));
  out += body;
  if (body.size() % 2 != 0) out.push_back('\0');
  return out;
}
// The list's type tag sits inside the body, so the size counts it.
inline std::string List(const char* type, const std::string& body) { return Chunk("LIST", std::string(type, 4) + body); }

// The frame as packed R,G,B: grey digit blocks spelling the number.
inline std::vector<std::uint8_t> NumberFrameRgb(int width, int height, int frame) {
  // Every channel starts at 64 outside the number blocks.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 64);
  for (int block = 0; block < kNumberDigits; ++block) {
    int digit = frame;
    // Block b shows base-4 digit (frame / 4^b) % 4. Frame 6 shows 2 in block 0 and 1 in block 1.
    for (int d = 0; d < block; ++d) digit /= 4;
    // Multiplying by 1.164, about 255/219, after taking off 16 maps a limited-range luma level to
    // a full-range grey.
    const auto grey = static_cast<std::uint8_t>((kDigitLuma[digit % 4] - 16) * 1.164);
    int x0 = 0;
    int y0 = 0;
    NumberBlockOrigin(width, block, &x0, &y0);
    for (int y = y0; y < y0 + kNumberBlock; ++y) {
      for (int x = x0; x < x0 + kNumberBlock; ++x) {
        for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = grey;
      }
    }
  }
  return rgb;
}

}  // namespace avi_detail

// Builds a RIFF "AVI " file: a header list holding the main header and one video stream, a movi
// list with one JPEG chunk per frame, and an idx1 index.
inline std::string EncodeMjpegAvi(int width, int height, int frames, int framesPerSecond) {
  using namespace avi_detail;
  std::string movi = "movi";
  std::string index;
  std::uint32_t largest = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const std::vector<std::uint8_t> bytes =
        EncodeJpeg(JpegSpec(width, height, 3, false, 95), NumberFrameRgb(width, height, frame));
    const std::string jpeg(bytes.begin(), bytes.end());
    index += "00dc";
    Put32(&index, 0x10);  // a key frame
    // The offset is counted from the movi tag, so the first frame's chunk is at 4.
    Put32(&index, static_cast<std::uint32_t>(movi.size()));
    Put32(&index, static_cast<std::uint32_t>(jpeg.size()));
    // The largest frame size becomes the suggested buffer size in both headers.
    largest = std::max<std::uint32_t>(largest, static_cast<std::uint32_t>(jpeg.size()));
    movi += Chunk("00dc", jpeg);
  }
  std::string mainHeader;
  // Microseconds per frame (30 fps gives 33333), two zero fields, flags 0x10 for an index present,
  // the total frame count, zero initial frames, one stream, buffer size, width, height, and four
  // reserved zeros.
  for (const std::uint32_t value : {static_cast<std::uint32_t>(1000000 / framesPerSecond), 0u, 0u, 0x10u,
                                    static_cast<std::uint32_t>(frames), 0u, 1u, largest,
                                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0u, 0u,
                                    0u, 0u}) {
    Put32(&mainHeader, value);
  }
  std::string streamHeader = "vidsMJPG";
  // Flags, priority and language, and initial frames are all zero. Scale 1 and rate
  // framesPerSecond give the frame rate. Then come start 0, length in frames, buffer size, quality
  // 0xFFFFFFFF, and sample size 0.
  for (const std::uint32_t value : {0u, 0u, 0u, 1u, static_cast<std::uint32_t>(framesPerSecond), 0u,
                                    static_cast<std::uint32_t>(frames), largest, 0xFFFFFFFFu, 0u}) {
    Put32(&streamHeader, value);
  }
  // The frame rectangle as four 16-bit values: left, top, right, bottom.
  for (const int value : {0, 0, width, height}) Put16(&streamHeader, static_cast<std::uint16_t>(value));
  std::string format;
  // A 40-byte bitmap header with one plane, 24 bits, MJPG compression and an uncompressed image
  // size of width × height × 3. Resolution and colour counts are zero.
  Put32(&format, 40);
  Put32(&format, static_cast<std::uint32_t>(width));
  Put32(&format, static_cast<std::uint32_t>(height));
  Put16(&format, 1);
  Put16(&format, 24);
  format += "MJPG";
  for (const std::uint32_t value : {static_cast<std::uint32_t>(width * height * 3), 0u, 0u, 0u, 0u}) {
    Put32(&format, value);
  }
  const std::string headers =
      List("hdrl", Chunk("avih", mainHeader) + List("strl", Chunk("strh", streamHeader) + Chunk("strf", format)));
  // movi already starts with its type tag, so it goes into a plain LIST chunk; the RIFF size
  // counts everything after itself, "AVI " included.
  const std::string body = "AVI " + headers + Chunk("LIST", movi) + Chunk("idx1", index);
  std::string file = "RIFF";
  Put32(&file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

}  // namespace qz::testing
