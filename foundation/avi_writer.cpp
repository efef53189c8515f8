/*
 * Packs a list of bitmap files into one uncompressed AVI. Write takes the frame size from the
 * first picture, checks that the result fits 32-bit lengths, and emits the headers with two
 * lengths left at zero. Frames are then read, fitted and written one at a time while their index
 * grows in memory. The index follows the last frame, and the two lengths are patched in before the
 * file is committed.
 */
#include "foundation/avi_writer.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/qw_exception.h"
#include "platform/files.h"

namespace qw {

namespace avi_file {

// Bytes pass through uint8_t before widening, since a signed char of 0x80 or more would otherwise
// spread ones over the higher bytes. There is no range check: the caller must make sure that at +
// 3 lies inside the string.
uint32_t Get32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Get16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

[[noreturn]] void InvalidBitmap() { throw EQWError("Invalid bitmap"); }

// little-endian fields of the RIFF chunks
struct TBytes {
  std::string s;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) s.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void U16(uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
  }
  void Four(const char* c) { s.append(c, 4); }
};

// the frame as the stream stores it: rows bottom first, padded to 4 bytes
void FrameBytes(const TBgrImage& f, std::string& out) {
  // Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes of pixels, (15 + 3) / 4 * 4
  // = 16 stored.
  const size_t row = (static_cast<size_t>(f.Width) * 3 + 3) / 4 * 4;
  // The buffer is reused from frame to frame; assign clears it, so padding bytes are zero and not
  // leftovers.
  out.assign(row * static_cast<size_t>(f.Height), '\0');
  for (int32_t y = 0; y < f.Height; y++)
    std::memcpy(&out[row * static_cast<size_t>(f.Height - 1 - y)], f.Row(y), static_cast<size_t>(f.Width) * 3);
}

// the loaded picture in a frame of Width x Height
TBgrImage FitFrame(const TBgrImage& src, int32_t W, int32_t H, bool Stretch) {
  if (src.Width == W && src.Height == H) return src;
  TBgrImage f;
  f.Width = W, f.Height = H;
  f.Pixels.resize(static_cast<size_t>(W) * static_cast<size_t>(H) * 3);
  if (Stretch) {
    for (int32_t y = 0; y < H; y++) {
      // Nearest source row, rounded down: 2 rows stretched to 4 are read as 0, 0, 1, 1. As y stays
      // below H, the result stays below src.Height; the 64-bit product cannot overflow.
      const uint8_t* s = src.Row(static_cast<int32_t>(int64_t(y) * src.Height / H));
      uint8_t* d = f.Row(y);
      for (int32_t x = 0; x < W; x++) std::memcpy(d + 3 * x, s + 3 * (int64_t(x) * src.Width / W), 3);
    }
    return f;
  }
  // Needs a source of at least one pixel, which ReadBitmapFile guarantees by refusing zero sizes.
  const uint8_t* corner = src.Row(0);
  for (size_t i = 0; i < f.Pixels.size(); i += 3) std::memcpy(&f.Pixels[i], corner, 3);
  // A larger picture is cut at the right and bottom, a smaller one leaves the corner colour
  // showing there.
  for (int32_t y = 0; y < H && y < src.Height; y++)
    std::memcpy(f.Row(y), src.Row(y), static_cast<size_t>(std::min(W, src.Width)) * 3);
  return f;
}

}  // namespace avi_file


TBgrImage ReadBitmapFile(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) avi_file::InvalidBitmap();
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes are the 14-byte file header plus the 40-byte info header. All the fixed offsets read
  // below end before that, so they need no checks of their own.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') avi_file::InvalidBitmap();
  const uint32_t offBits = avi_file::Get32(b, 10), hdr = avi_file::Get32(b, 14);
  if (hdr < 40) avi_file::InvalidBitmap();
  const int32_t w = static_cast<int32_t>(avi_file::Get32(b, 18)), h0 = static_cast<int32_t>(avi_file::Get32(b, 22));
  const uint16_t bits = avi_file::Get16(b, 28);
  const uint32_t comp = avi_file::Get32(b, 30);
  // plain pixels, or 32-bit ones with the masks of blue, green and red bytes
  if (bits != 24 && bits != 32) avi_file::InvalidBitmap();
  if (!(comp == 0 || (comp == 3 && bits == 32))) avi_file::InvalidBitmap();
  // INT32_MIN is refused because the negation below would overflow on it.
  if (w <= 0 || h0 == 0 || h0 == INT32_MIN || w > 100000 || h0 > 100000 || h0 < -100000) avi_file::InvalidBitmap();
  const bool topDown = h0 < 0;
  const int32_t h = topDown ? -h0 : h0;
  const size_t bpp = bits / 8, row = (static_cast<size_t>(w) * bpp + 3) / 4 * 4;
  // The offset is tested first, so the subtraction on the right cannot wrap below zero.
  if (offBits > b.size() || row * static_cast<size_t>(h) > b.size() - offBits) avi_file::InvalidBitmap();
  TBgrImage img;
  img.Width = w, img.Height = h;
  img.Pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int32_t y = 0; y < h; y++) {
    // Result rows run top first. In a bottom-first file of 3 rows, y = 0 takes stored row 2.
    const char* s = &b[offBits + row * static_cast<size_t>(topDown ? y : h - 1 - y)];
    uint8_t* d = img.Row(y);
    // Steps by bpp but copies 3 bytes, which drops the fourth byte of a 32-bit pixel.
    for (int32_t x = 0; x < w; x++) std::memcpy(d + 3 * x, s + bpp * static_cast<size_t>(x), 3);
  }
  return img;
}

void TAviWriter::Write(const std::function<void(int32_t Done, int32_t Count)>& Progress) {
  TBgrImage first;
  // With an empty list the caller's Width and Height stay in force, and the result is a video of
  // no frames.
  if (!FileNameList.empty()) {
    first = ReadBitmapFile(FileNameList.front());
    Height = first.Height, Width = first.Width;
  }
  // FrameTime must be positive also because the data rate below is divided by it.
  if (Width <= 0 || Height <= 0 || FrameTime <= 0) throw EQWError("Failed to create AVI video stream");
  const uint32_t n = static_cast<uint32_t>(FileNameList.size());
  const uint64_t frameSize = (static_cast<uint64_t>(Width) * 3 + 3) / 4 * 4 * static_cast<uint64_t>(Height);
  // a RIFF file counts its length in 32 bits
  if ((frameSize + 8) * n + 16ull * n + 4096 > 0xFFFFFFF0ull) throw EQWError("The frames do not fit into one AVI file");

  platform::TAtomicFile file;
  if (!file.Open(FileName)) throw EQWError("Failed to create AVI video work file");

  // headers: RIFF AVI, hdrl with avih and one strl (strh, strf)
  avi_file::TBytes h;
  h.Four("RIFF");
  h.U32(0);  // patched
  h.Four("AVI ");
  h.Four("LIST");
  // Length of the list after this field, 192 bytes: its type (4), avih with chunk header (8 + 56),
  // the strl list header and type (8 + 4), strh (8 + 56) and strf (8 + 40). A field added to one
  // of these chunks must be counted here too.
  h.U32(4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
  h.Four("hdrl");
  h.Four("avih");
  h.U32(56);
  h.U32(static_cast<uint32_t>(FrameTime) * 1000u);  // microseconds a frame
  // Bytes a second: at 40 ms a frame this is 25 times the frame size.
  h.U32(static_cast<uint32_t>(frameSize * 1000 / static_cast<uint64_t>(FrameTime)));
  h.U32(0);                                          // padding granularity
  h.U32(0x10);                                       // AVIF_HASINDEX
  h.U32(n);                                          // frames
  h.U32(0);                                          // initial frames
  h.U32(1);                                          // streams
  h.U32(static_cast<uint32_t>(frameSize));           // suggested buffer
  h.U32(static_cast<uint32_t>(Width));
  h.U32(static_cast<uint32_t>(Height));
  for (int i = 0; i < 4; i++) h.U32(0);
  h.Four("LIST");
  h.U32(4 + 8 + 56 + 8 + 40);
  h.Four("strl");
  h.Four("strh");
  h.U32(56);
  h.Four("vids");
  h.Four("DIB ");
  h.U32(0);  // flags
  h.U16(0);  // priority
  h.U16(0);  // language
  h.U32(0);  // initial frames
  h.U32(static_cast<uint32_t>(FrameTime));  // scale: rate / scale frames a second
  h.U32(1000);                              // rate
  h.U32(0);                                 // start
  h.U32(n);                                 // length in frames
  h.U32(static_cast<uint32_t>(frameSize));
  h.U32(HighQuality ? 10000 : 8500);
  h.U32(0);  // sample size: video frames are samples of their own
  h.U16(0);
  h.U16(0);
  h.U16(static_cast<uint16_t>(Width));
  h.U16(static_cast<uint16_t>(Height));
  h.Four("strf");
  h.U32(40);
  h.U32(40);  // BITMAPINFOHEADER
  h.U32(static_cast<uint32_t>(Width));
  h.U32(static_cast<uint32_t>(Height));  // positive: rows bottom first
  h.U16(1);
  h.U16(24);
  h.U32(0);  // BI_RGB
  h.U32(static_cast<uint32_t>(frameSize));
  for (int i = 0; i < 4; i++) h.U32(0);
  h.Four("LIST");
  const size_t moviSizeAt = h.s.size();
  h.U32(0);  // patched
  h.Four("movi");
  // The header string ends with the four characters "movi", so stepping back 4 gives their
  // position.
  const uint64_t moviStart = h.s.size() - 4;  // index offsets count from "movi"
  if (!file.Write(h.s)) throw EQWError("Failed to create AVI video stream");

  avi_file::TBytes idx;
  idx.Four("idx1");
  // An index entry takes 16 bytes: chunk name, flags, offset and size.
  idx.U32(16 * n);
  uint64_t pos = h.s.size();
  std::string data;
  for (uint32_t i = 0; i < n; i++) {
    // The first picture was already read for its size, so it is moved in here and not read twice.
    TBgrImage img = i == 0 ? std::move(first) : ReadBitmapFile(FileNameList[i]);
    // Pictures of another size are brought to the first one's, so data has frameSize bytes for
    // each frame, as the headers state. That is a multiple of 4, so the chunks need no padding
    // byte.
    avi_file::FrameBytes(avi_file::FitFrame(img, Width, Height, Stretch), data);
    avi_file::TBytes c;
    c.Four("00db");
    c.U32(static_cast<uint32_t>(data.size()));
    idx.Four("00db");
    idx.U32(0x10);  // AVIIF_KEYFRAME
    // Offset of the chunk header, not of its pixels. For the first frame it is 4, just past
    // "movi".
    idx.U32(static_cast<uint32_t>(pos - moviStart));
    idx.U32(static_cast<uint32_t>(data.size()));
    if (!file.Write(c.s) || !file.Write(data)) {
      char err[64];
      std::snprintf(err, sizeof err, "Failed to add frame to AVI. Err=%08X", 0x80044074u);
      throw EQWError(err);
    }
    pos += c.s.size() + data.size();
    if (i % 16 == 15) file.FlushBehind();
    if (Progress) Progress(static_cast<int32_t>(i + 1), static_cast<int32_t>(n));
  }
  if (!file.Write(idx.s)) throw EQWError("Failed to create AVI video stream");
  const uint64_t end = pos + idx.s.size();
  avi_file::TBytes patch;
  // A RIFF length leaves out the name and the length field themselves, hence the 8.
  patch.U32(static_cast<uint32_t>(end - 8));
  avi_file::TBytes movi;
  // pos still stands at the end of the last frame, before the index, so this length covers "movi"
  // and the frame chunks.
  movi.U32(static_cast<uint32_t>(pos - moviStart));
  if (!file.WriteAt(4, patch.s) || !file.WriteAt(moviSizeAt, movi.s) || !file.Commit())
    throw EQWError("Failed to create AVI video stream");
}

}  // namespace qw
