// The AVI writer: frames written from bitmap files are read back by a RIFF
// walk of our own and decoded by ffmpeg, pixel for pixel.
#include "foundation/avi_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_exception.h"

namespace qw {
namespace aviwriter {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  uint8_t r, g, b;
};

// the colour of frame k at pixel (x, y): a gradient that moves with k
Rgb Pixel(int k, int x, int y) {
  // Red depends on frame and column, green on the row, and blue steps after column 9, so swapped
  // axes, channels or frames show up as wrong colours. Pixel(1, 6, 8) is (58, 40, 200).
  return {uint8_t(40 * k + 3 * x), uint8_t(5 * y), uint8_t(x < 10 ? 200 : 20 + k)};
}

// Appends the low byte first, as bitmap files want it, whatever the byte order of the host.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}

// a bitmap file written by hand: 24 bits bottom first, or 32 bits top first
void WriteBmp(const std::string& name, int k, int w, int h, int bits) {
  // Rows are padded to a multiple of four bytes: 33 pixels of 24 bits take 99 bytes, and (99 + 3)
  // / 4 * 4 gives 100.
  const int bpp = bits / 8, row = (w * bpp + 3) / 4 * 4;
  std::string s = "BM";
  // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
  Put32(s, uint32_t(54 + row * h));
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, uint32_t(w));
  // A negative height marks rows stored top first.
  Put32(s, uint32_t(bits == 32 ? -h : h));
  Put16(s, 1);
  Put16(s, uint16_t(bits));
  // Compression, image size, both resolutions and both colour counts are left at zero.
  for (int i = 0; i < 6; i++) Put32(s, 0);
  for (int r = 0; r < h; r++) {
    int y = bits == 32 ? r : h - 1 - r;
    // Zero filling supplies the padding bytes, and the unused fourth byte of 32-bit pixels.
    std::string line(size_t(row), '\0');
    for (int x = 0; x < w; x++) {
      Rgb p = Pixel(k, x, y);
      line[size_t(x * bpp)] = char(p.b), line[size_t(x * bpp + 1)] = char(p.g), line[size_t(x * bpp + 2)] = char(p.r);
    }
    s += line;
  }
  std::ofstream(name, std::ios::binary) << s;
}

// A file that cannot be opened gives an empty string, so callers check the size or the content.
std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Copies the bytes because a chunk field need not be aligned. The result is in host byte order, so
// the tests expect a little-endian machine; four bytes must exist at the offset.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// what a RIFF walk finds: the chunk ids by path, the main header's fields,
// the frames of the movie list and the index entries
struct TWalk {
  std::vector<std::string> Chunks;
  // Keyed by full path, so a chunk that repeats under one path keeps its last content; the movie
  // frames are collected in Frames for that reason.
  std::map<std::string, std::string> Data;
  std::vector<std::string> Frames;
  std::vector<std::array<uint32_t, 4>> Index;  // id, flags, offset, size
  // Position of the word "movi" itself, the point from which the index offsets count.
  size_t MoviAt = 0;
};
// Calls itself for each LIST or RIFF chunk and extends the path with the list type, so avih is
// found as "AVI /hdrl/avih". It returns void because the ASSERT macros need that.
void Walk(const std::string& b, size_t from, size_t to, const std::string& path, TWalk& w) {
  while (from + 8 <= to) {
    std::string id = b.substr(from, 4);
    uint32_t size = U32(b, from + 4);
    // A size that runs past the enclosing chunk ends this level before any bytes beyond it are
    // read.
    ASSERT_LE(from + 8 + size, to) << path << id;
    if (id == "LIST" || id == "RIFF") {
      std::string type = b.substr(from + 8, 4);
      w.Chunks.push_back(path + id + ":" + type);
      if (type == "movi") w.MoviAt = from + 8;
      // The contents start 12 bytes in, after id, size and type, but the end is counted from byte
      // 8 because the size includes the type word.
      Walk(b, from + 12, from + 8 + size, path + type + "/", w);
    } else {
      w.Chunks.push_back(path + id);
      w.Data[path + id] = b.substr(from + 8, size);
      if (id == "00db") w.Frames.push_back(b.substr(from + 8, size));
      if (id == "idx1")
        for (size_t i = 0; i + 16 <= size; i += 16)
          w.Index.push_back({U32(b, from + 8 + i), U32(b, from + 12 + i), U32(b, from + 16 + i), U32(b, from + 20 + i)});
    }
    // Chunks of odd size are followed by one padding byte that the size does not count.
    from += 8 + size + (size & 1);
  }
}

struct AviWriterTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The test's name in the folder name keeps the tests of this fixture out of each other's
    // files.
    dir = fs::temp_directory_path() / ("qw_avi_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run that was cut short would spoil the count of files in the folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // frames 0..n-1 of w x h; the odd ones as 32-bit top-first files
  TAviWriter Writer(int n, int w, int h) {
    TAviWriter a;
    for (int k = 0; k < n; k++) {
      std::string f = (dir / ("f" + std::to_string(k) + ".bmp")).string();
      WriteBmp(f, k, w, h, k % 2 ? 32 : 24);
      a.FileNameList.push_back(f);
    }
    a.FileName = (dir / "movie.avi").string();
    return a;
  }
};

TEST_F(AviWriterTest, ChunksHeadersAndIndexAsARiffWalkReadsThem) {
  TAviWriter a = Writer(3, 33, 20);  // rows of 99 bytes, padded to 100
  a.FrameTime = 40;
  a.HighQuality = false;
  std::vector<int> progress;
  // Progress is reported after each frame, counted from 1, with the total alongside.
  a.Write([&](int32_t done, int32_t count) {
    EXPECT_EQ(count, 3);
    progress.push_back(done);
  });
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  // The writer takes its size from the frames: nothing here set Width or Height beforehand.
  EXPECT_EQ(a.Width, 33);
  EXPECT_EQ(a.Height, 20);
  std::string b = ReadAll(a.FileName);
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // The RIFF size leaves out the eight bytes of its own id and size.
  EXPECT_EQ(U32(b, 4), b.size() - 8);
  TWalk w;
  Walk(b, 0, b.size(), "", w);
  EXPECT_EQ(w.Chunks, (std::vector<std::string>{"RIFF:AVI ", "AVI /LIST:hdrl", "AVI /hdrl/avih", "AVI /hdrl/LIST:strl",
                                                 "AVI /hdrl/strl/strh", "AVI /hdrl/strl/strf", "AVI /LIST:movi",
                                                 "AVI /movi/00db", "AVI /movi/00db", "AVI /movi/00db", "AVI /idx1"}));
  const std::string& avih = w.Data["AVI /hdrl/avih"];
  EXPECT_EQ(U32(avih, 0), 40000u);  // microseconds a frame
  EXPECT_EQ(U32(avih, 16), 3u);     // frames
  EXPECT_EQ(U32(avih, 24), 1u);     // streams
  EXPECT_EQ(U32(avih, 32), 33u);
  EXPECT_EQ(U32(avih, 36), 20u);
  const std::string& strh = w.Data["AVI /hdrl/strl/strh"];
  EXPECT_EQ(strh.substr(0, 4), "vids");
  EXPECT_EQ(U32(strh, 20), 40u);    // scale
  EXPECT_EQ(U32(strh, 24), 1000u);  // rate: 25 frames a second
  EXPECT_EQ(U32(strh, 32), 3u);
  EXPECT_EQ(U32(strh, 40), 8500u);
  const std::string& strf = w.Data["AVI /hdrl/strl/strf"];
  EXPECT_EQ(U32(strf, 4), 33u);
  EXPECT_EQ(U32(strf, 8), 20u);
  // The bits per pixel in the stream format. Frame 1 comes from a 32-bit file, so its pixels must
  // have been converted to 24 bits.
  EXPECT_EQ(strf[14], 24);
  ASSERT_EQ(w.Frames.size(), 3u);
  ASSERT_EQ(w.Index.size(), 3u);
  for (int k = 0; k < 3; k++) {
    ASSERT_EQ(w.Frames[k].size(), 100u * 20u);
    // index offsets count from "movi" and point at each frame's chunk
    EXPECT_EQ(w.Index[k][1], 0x10u);
    EXPECT_EQ(b.substr(w.MoviAt + w.Index[k][2], 4), "00db");
    EXPECT_EQ(w.Index[k][3], 2000u);
    // rows bottom first, blue green red
    for (int y : {0, 7, 19})
      for (int x : {0, 9, 10, 32}) {
        // Image row y is stored as row 19 - y, so pixel (10, 7) begins at 12 * 100 + 30 = 1230.
        // Columns 9 and 10 lie on either side of the blue step.
        const char* p = &w.Frames[k][size_t((19 - y) * 100 + 3 * x)];
        Rgb e = Pixel(k, x, y);
        EXPECT_EQ(uint8_t(p[0]), e.b) << k << " " << x << " " << y;
        EXPECT_EQ(uint8_t(p[1]), e.g);
        EXPECT_EQ(uint8_t(p[2]), e.r);
      }
  }
}

// ffmpeg, a reader that is not ours, decodes every frame to the pixels drawn
TEST_F(AviWriterTest, FfmpegDecodesTheFramesPixelForPixel) {
  if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is not installed";
  TAviWriter a = Writer(4, 40, 30);
  // 100 ms a frame is ten frames a second, which ffprobe prints as 10/1.
  a.FrameTime = 100;
  a.Write();
  auto run = [](const std::string& cmd) {
    std::string out;
    // The deleter closes the pipe and waits for the command. If popen fails the pointer is null,
    // the deleter is not run and the output stays empty.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[4096];
    size_t k;
    while (p && (k = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, k);
    return out;
  };
  // Counting frames makes ffprobe read the stream, so the number does not rest on the header
  // alone.
  std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=width,height,nb_read_frames,r_frame_rate -of default=nw=1 '" +
                          a.FileName + "'");
  EXPECT_NE(probe.find("width=40"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=30"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=10/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=4"), std::string::npos) << probe;
  std::string raw = run("ffmpeg -v error -i '" + a.FileName + "' -f rawvideo -pix_fmt rgb24 -");
  // Must hold before the loops index into raw: 4 frames of 40 x 30 pixels with three bytes each.
  ASSERT_EQ(raw.size(), 4u * 40u * 30u * 3u);
  // Wrong pixels are counted and reported once, since thousands of separate failures would bury
  // the message.
  int bad = 0;
  for (int k = 0; k < 4; k++)
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) {
        // Unlike the file, the raw output runs top row first, in red green blue order and without
        // padding.
        const char* p = &raw[size_t(((k * 30 + y) * 40 + x) * 3)];
        Rgb e = Pixel(k, x, y);
        bad += uint8_t(p[0]) != e.r || uint8_t(p[1]) != e.g || uint8_t(p[2]) != e.b;
      }
  EXPECT_EQ(bad, 0);
}

TEST_F(AviWriterTest, LaterFramesOfAnotherSizeFitTheFirstFrame) {
  TAviWriter a = Writer(1, 20, 10);
  std::string big = (dir / "big.bmp").string(), small = (dir / "small.bmp").string();
  WriteBmp(big, 1, 40, 20, 24);
  WriteBmp(small, 2, 5, 4, 24);
  a.FileNameList.push_back(big);
  a.FileNameList.push_back(small);
  // The same writer is used twice with the same file name, so the second pass also covers
  // replacing a finished movie.
  for (bool stretch : {true, false}) {
    a.Stretch = stretch;
    a.Write();
    TWalk w;
    Walk(ReadAll(a.FileName), 0, ReadAll(a.FileName).size(), "", w);
    ASSERT_EQ(w.Frames.size(), 3u);
    // Rows of 20 pixels take 60 bytes and need no padding. Returning integers in red green blue
    // order makes a failure print readable numbers.
    auto at = [&](int k, int x, int y) {
      const char* p = &w.Frames[size_t(k)][size_t((9 - y) * 60 + 3 * x)];
      return std::array<int, 3>{uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0])};
    };
    auto rgb = [](Rgb p) { return std::array<int, 3>{p.r, p.g, p.b}; };
    if (stretch) {
      EXPECT_EQ(at(1, 3, 4), rgb(Pixel(1, 6, 8)));  // every second pixel of the big one
      // The small bitmap is 5 x 4: 19 * 5 / 20 rounds down to 4 and 9 * 4 / 10 to 3, its last
      // pixel.
      EXPECT_EQ(at(2, 19, 9), rgb(Pixel(2, 4, 3)));
    } else {
      EXPECT_EQ(at(1, 3, 4), rgb(Pixel(1, 3, 4)));   // cut at the frame
      EXPECT_EQ(at(2, 4, 3), rgb(Pixel(2, 4, 3)));
      EXPECT_EQ(at(2, 15, 8), rgb(Pixel(2, 0, 0)));  // the rest in its top-left colour
    }
  }
}

TEST_F(AviWriterTest, ABadFrameRaisesAndKeepsTheOldFile) {
  TAviWriter a = Writer(2, 8, 8);
  std::ofstream(a.FileName) << "old";
  // The text starts with the BM signature, so a check of the first two bytes alone would accept
  // it. The fault sits in the second frame, after a good first one, when writing may already be
  // under way.
  std::ofstream(a.FileNameList[1], std::ios::binary) << "BM not a bitmap at all, but long enough to have a header....";
  EXPECT_THROW(a.Write(), EQWError);
  EXPECT_EQ(ReadAll(a.FileName), "old");
  // A file that does not exist must raise the same exception class as a damaged one, here with its
  // message checked too.
  a.FileNameList[1] = (dir / "missing.bmp").string();
  try {
    a.Write();
    ADD_FAILURE();
  } catch (const EQWError& e) {
    EXPECT_STREQ(e.what(), "Invalid bitmap");
  }
  EXPECT_EQ(ReadAll(a.FileName), "old");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left.size(), 3u);  // two frames and the old file: no work file stays
}

}  // namespace
}  // namespace aviwriter
}  // namespace qw
