// Movies opened as graphs in a started library, on both renderers: each draw
// brings the frame the clock is at onto the screen, releasing the graph
// closes the movie, and a movie's Vorbis stream becomes its sound.
#include <gtest/gtest.h>

#include "core/file_access.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_test_support.h"
#include "graphics/graph_record.h"
#include "graphics/graph_restore.h"
#include "movie/movie_handles.h"
#include "movie/movie_services.h"
#include "sound/ogg_vorbis_source.h"
#include "sound/sound_load.h"
#include "sound/sound_play.h"
#include "sound/sound_handle.h"
#include "support/scratch_folder.h"
#include "tests/support/theora_test_movie.h"

namespace {

using qz::testing::Renderer;
using qz::testing::TestMovieOptions;

// Fake microsecond counter behind FakeMicroseconds; tests move it so that a chosen frame is due,
// because the movie clock reads it in place of real time.
std::uint64_t gNow = 0;
std::uint64_t FakeMicroseconds() { return gNow; }

class MovieGraph : public ::testing::TestWithParam<Renderer> {
 protected:
  void SetUp() override {
    library_ = std::make_unique<qz::testing::DrawingLibrary>(GetParam());
    ASSERT_TRUE(library_->started());
    // Frame timing comes from the fake counter, while sound positions still come from the sound
    // handles; the table is static, so it lives past SetUp.
    static constexpr qz::MovieClockSources kFake{FakeMicroseconds, qz::GetSoundHandleCurrentTime};
    qz::SetMovieClockSources(&kFake);
    // The clock starts at 50 000 000 µs (50 s) rather than zero, and each test then steps it
    // relative to the movie's own startTime.
    gNow = 50000000;
  }
  void TearDown() override {
    qz::SetMovieClockSources(nullptr);
    library_.reset();
  }

  // The frame number the screen shows at (x, y), where the movie was drawn.
  static int ShownOnScreen(int x, int y) {
    // Copies the 64 by 48 block at (x, y) into a packed buffer, with the movie's size checked
    // below. It then wraps the buffer as a BaseImage four bytes per pixel, so ReadFrameNumber can
    // decode the number drawn in the frame.
    const qz::testing::Frame screen = qz::testing::ReadBackScreen();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(64) * 48);
    for (int row = 0; row < 48; ++row) {
      for (int column = 0; column < 64; ++column) pixels[row * 64 + column] = screen.At(x + column, y + row);
    }
    qz::BaseImage view{};
    view.width = 64;
    view.height = 48;
    view.pitch = 64 * 4;
    view.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    return qz::testing::ReadFrameNumber(view);
  }

  std::unique_ptr<qz::testing::DrawingLibrary> library_;
  qz::testing::ScratchFolder folder_;
};

TEST_P(MovieGraph, EachDrawShowsTheFrameDueAndReleaseClosesTheMovie) {
  // No frame reached below is a multiple of 16, so each draw lands on a frame between key frames.
  folder_.Write("clip.ogv", qz::testing::EncodeTheoraMovie(TestMovieOptions{.frames = 90, .keyInterval = 16}));
  const int graph = qz::LoadImageOrMovieAsGraph(folder_.Library("clip.ogv").c_str(), 0, 0, 0);
  ASSERT_NE(graph, -1);
  int width = 0;
  int height = 0;
  qz::QueryGraphSize(graph, &width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  // The graph record keeps the movie handle, and the handle stays valid until the graph is
  // released.
  const int movie = qz::GetGraphRecord(graph)->movie;
  ASSERT_NE(qz::GetMovieRecord(movie), nullptr);

  qz::BlitGraph(100, 60, graph, 0);
  EXPECT_EQ(ShownOnScreen(100, 60), 0) << "a stopped movie shows its first frame";
  ASSERT_EQ(qz::PlayMovieHandle(movie, 3), 0);
  // 30 frames a second: the screen follows the clock, around the end too.
  for (const int due : {1, 7, 8, 30, 61, 89, 95, 100}) {
    // Puts the clock 1 000 µs past the start of the due frame. Due 95 gives startTime + 3 166 666
    // + 1 000, and with looping play type 3 the screen shows 95 % 90 = 5.
    gNow = static_cast<std::uint64_t>(qz::GetMovieRecord(movie)->startTime) + due * 1000000ull / 30 + 1000;
    qz::BlitGraph(100, 60, graph, 0);
    EXPECT_EQ(ShownOnScreen(100, 60), due % 90) << "at frame time " << due;
  }

  ASSERT_EQ(qz::ReleaseGraph(graph), 0);
  EXPECT_EQ(qz::GetMovieRecord(movie), nullptr);
}

TEST_P(MovieGraph, AMovieWithAVorbisStreamLoadsItAsItsSound) {
  TestMovieOptions options;
  options.frames = 30;
  options.soundSeconds = 1.0;
  folder_.Write("talk.ogv", qz::testing::EncodeTheoraMovie(options));
  const int movie = qz::OpenMovie(folder_.Library("talk.ogv").c_str(), nullptr, nullptr, 0);
  ASSERT_NE(movie, -1);
  const int sound = qz::GetMovieRecord(movie)->sound;
  EXPECT_NE(qz::GetSoundRecord(sound), nullptr);
  ASSERT_EQ(qz::PlayMovieHandle(movie, 1), 0);
  // One update after play, so the close happens on a movie that has been played and updated.
  qz::UpdateMovieFrame(movie, 0);
  EXPECT_EQ(qz::CloseMovieHandle(movie), 0);
  EXPECT_EQ(qz::GetSoundRecord(sound), nullptr) << "the sound goes with the movie";
}

// Opens through the table in force and notes whether the movie sound flag
// was up at each open.
qz::FileAccessTable gInner{};
// OpenNotingFlag adds one entry here for each file opened while the noting table is in force.
std::vector<int> gFlagAtOpen;
// Notes the flag first, then forwards every argument to gInner, the table in force before, so
// opens still succeed.
qz::FileHandle OpenNotingFlag(const char* path, int cache, int reserved, int asynchronous) {
  gFlagAtOpen.push_back(qz::GetMovieSoundFlag());
  return gInner.Open(path, cache, reserved, asynchronous);
}

TEST_P(MovieGraph, OnlyTheMovieSoundLoadReadsWithTheMovieSoundFlag) {
  TestMovieOptions options;
  options.frames = 10;
  options.soundSeconds = 0.5;
  folder_.Write("talk.ogv", qz::testing::EncodeTheoraMovie(options));
  gInner = qz::GetFileAccessTable();
  qz::FileAccessTable noting = gInner;
  noting.Open = OpenNotingFlag;
  gFlagAtOpen.clear();
  qz::SetFileAccessTable(&noting);
  // Saved to check that loading the movie's sound leaves the sound create mode as it found it.
  const int createMode = qz::GetSoundCreateMode();
  const int movie = qz::OpenMovie(folder_.Library("talk.ogv").c_str(), nullptr, nullptr, 0);
  // Restored right after the open, before the local noting table goes out of scope and before
  // later opens could add entries.
  qz::SetFileAccessTable(&gInner);
  ASSERT_NE(movie, -1);
  EXPECT_NE(qz::GetMovieRecord(movie)->sound, -1);
  // The video's own open, then the sound's.
  ASSERT_GE(gFlagAtOpen.size(), 2u);
  // The first open sees the flag down and the last one sees it up, and the flag is down again once
  // OpenMovie returns.
  EXPECT_EQ(gFlagAtOpen.front(), 0);
  EXPECT_EQ(gFlagAtOpen.back(), 1);
  EXPECT_EQ(qz::GetMovieSoundFlag(), 0);
  EXPECT_EQ(qz::GetSoundCreateMode(), createMode);
  EXPECT_EQ(qz::CloseMovieHandle(movie), 0);
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, MovieGraph, ::testing::Values(Renderer::kDevice, Renderer::kSoftware),
                         qz::testing::RendererName);

}  // namespace
