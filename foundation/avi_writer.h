#pragma once
// A video of bitmap frames: a RIFF AVI file with one stream of uncompressed
// 24-bit frames, each a key frame, and the index of the frames.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

// an image of 24-bit pixels, rows top first, 3 bytes a pixel (blue, green, red)
struct TBgrImage {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 3; }
  const uint8_t* Row(int32_t y) const {
    return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 3;
  }
};

// Reads an uncompressed bitmap file of 24 or 32 bits a pixel (rows bottom
// first or top first); raises EQWError "Invalid bitmap" for anything else.
TBgrImage ReadBitmapFile(const std::string& FileName);

class TAviWriter {
 public:
  // frame size; the first frame's size replaces it when Write starts
  int32_t Height = 0, Width = 0;
  // frames are scaled to the frame size; else drawn at the top left on the
  // colour of their top-left pixel
  bool Stretch = true;
  // milliseconds a frame
  int32_t FrameTime = 1000;
  std::string FileName;
  // the frame files to write, in order
  std::vector<std::string> FileNameList;
  // the stream's quality field: 10000, else 8500 (the frames are not compressed)
  bool HighQuality = true;

  // Writes FileNameList as FileName. The file is written under a temporary
  // name beside it and put in place whole; on an error (EQWError with the
  // reason) an old file of that name stays. Progress (done, count) is told
  // after every frame.
  void Write(const std::function<void(int32_t Done, int32_t Count)>& Progress = {});
};

}  // namespace qw
