/*
 * Turns a run of bitmap files into one looping GIF when giflib is compiled in; otherwise the same
 * two functions remain, one answering false and the other throwing. Each bitmap is read, reduced
 * to palette indices with its own colour map, and written before the next is read. Output collects
 * in a side file that is renamed to the target only after a clean close and removed on an
 * exception.
 */
#include "graphics/gif_writer.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "foundation/avi_writer.h"
#include "foundation/qw_exception.h"

#ifdef QW_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace qw {

#ifndef QW_HAVE_GIFLIB

bool GifLibraryAvailable() { return false; }
void SaveToFile(const std::string&, const std::string&, int32_t, int32_t) {
  throw EQWError("The GIF library is not installed");
}

#else

bool GifLibraryAvailable() { return true; }

namespace {

// a frame as palette indices and its colour map
struct TIndexed {
  // Row by row, canvas width times canvas height entries; each is an index into Colors.
  std::vector<GifByteType> Pixels;
  std::vector<GifColorType> Colors;  // at most 256
};

// Packs a blue, green, red triple as 0xRRGGBB: bytes 0x10, 0x20, 0x30 give 0x302010. The exact
// palette is unpacked from the same layout further down.
uint32_t Key(const uint8_t* bgr) { return uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]; }

// A frame of at most 256 colours keeps them exactly; any other frame goes to
// a 6 x 7 x 6 colour cube (nearest level per channel).
TIndexed Index(const TBgrImage& f, int32_t W, int32_t H) {
  TIndexed out;
  out.Pixels.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  // the frame on the GIF's canvas: cropped or filled with its top-left colour
  const uint8_t* fill = f.Pixels.data();
  auto at = [&](int32_t x, int32_t y) { return x < f.Width && y < f.Height ? f.Row(y) + 3 * x : fill; };
  std::map<uint32_t, GifByteType> exact;
  bool few = true;
  for (int32_t y = 0; y < H && few; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* p = at(x, y);
      // The index is the map's size before the insertion, so the first colour gets 0 and the 256th
      // gets 255. A colour seen before keeps its number, since emplace does not overwrite. The
      // 257th would wrap to 0, but the test below abandons the exact palette then.
      auto [it, added] = exact.emplace(Key(p), static_cast<GifByteType>(exact.size() & 0xFF));
      if (added && exact.size() > 256) {
        few = false;
        break;
      }
      out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] = it->second;
    }
  if (few) {
    out.Colors.resize(exact.size());
    // The map iterates by colour value, so the slot must come from i, which is the order of first
    // appearance used in Pixels.
    for (const auto& [k, i] : exact)
      out.Colors[i] = GifColorType{static_cast<GifByteType>(k >> 16), static_cast<GifByteType>((k >> 8) & 0xFF),
                                   static_cast<GifByteType>(k & 0xFF)};
    return out;
  }
  // 6 * 7 * 6 = 252 colours, which fits the 256 entries of a GIF colour map.
  constexpr int nr = 6, ng = 7, nb = 6;
  // Rounded integer steps from 0 to 255: six levels give 0, 51, 102, 153, 204, 255 and seven give
  // 0, 43, 85, 128, 170, 213, 255.
  auto level = [](int n, int i) { return static_cast<GifByteType>((255 * i + (n - 1) / 2) / (n - 1)); };
  auto nearest = [](int n, uint8_t v) { return (v * (n - 1) + 127) / 255; };
  // Blue runs fastest and red slowest; the index formula below relies on this order.
  for (int r = 0; r < nr; ++r)
    for (int g = 0; g < ng; ++g)
      for (int b = 0; b < nb; ++b) out.Colors.push_back(GifColorType{level(nr, r), level(ng, g), level(nb, b)});
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* p = at(x, y);
      // Red 100, green 128, blue 50 give levels 2, 3 and 1, so the index is (2 * 7 + 3) * 6 + 1 =
      // 103, whose colour is 102, 128, 51.
      const int i = (nearest(nr, p[2]) * ng + nearest(ng, p[1])) * nb + nearest(nb, p[0]);
      out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] =
          static_cast<GifByteType>(i);
    }
  return out;
}

// a colour map of a power-of-two size holding the colours
ColorMapObject* MakeMap(const std::vector<GifColorType>& colors) {
  // giflib accepts only power-of-two sizes: 5 colours give a map of 8, padded with black that no
  // pixel refers to.
  int size = 2;
  while (size < static_cast<int>(colors.size())) size *= 2;
  std::vector<GifColorType> all(static_cast<size_t>(size), GifColorType{0, 0, 0});
  std::copy(colors.begin(), colors.end(), all.begin());
  return GifMakeMapObject(size, all.data());
}

// Closes the file when an exception unwinds SaveToFile, which happens before its catch block
// removes the side file.
struct TGifFile {
  GifFileType* f = nullptr;
  ~TGifFile() {
    int err = 0;
    if (f) EGifCloseFile(f, &err);
  }
};

void Check(int r, GifFileType* f, const std::string& name) {
  if (r == GIF_ERROR) {
    const char* why = GifErrorString(f ? f->Error : 0);
    throw EQWError("File write error -> " + name + (why ? std::string(" (") + why + ")" : std::string()));
  }
}

}  // namespace

void SaveToFile(const std::string& GifName, const std::string& Prefix, int32_t Count, int32_t /*Handle*/) {
  namespace fs = std::filesystem;
  if (Count < 1) throw EQWError("No frames");
  const std::string work = GifName + ".part";
  std::error_code ec;
  try {
    TBgrImage first = ReadBitmapFile(Prefix + "0.bmp");
    const int32_t W = first.Width, H = first.Height;
    // GIF stores width and height in 16 bits each.
    if (W < 1 || H < 1 || W > 65535 || H > 65535) throw EQWError("Invalid bitmap");
    int err = 0;
    TGifFile g;
    g.f = EGifOpenFileName(work.c_str(), false, &err);
    if (!g.f) throw EQWError("File write error -> " + GifName);
    EGifSetGifVersion(g.f, true);
    // No global colour map is written, so each frame has to bring its own.
    Check(EGifPutScreenDesc(g.f, W, H, 8, 0, nullptr), g.f, GifName);
    // loops forever
    Check(EGifPutExtensionLeader(g.f, APPLICATION_EXT_FUNC_CODE), g.f, GifName);
    Check(EGifPutExtensionBlock(g.f, 11, "NETSCAPE2.0"), g.f, GifName);
    // Sub-block number 1, then the repeat count as two bytes, low byte first; a count of 0 means
    // endless.
    const GifByteType loop[3] = {1, 0, 0};
    Check(EGifPutExtensionBlock(g.f, 3, loop), g.f, GifName);
    Check(EGifPutExtensionTrailer(g.f), g.f, GifName);
    for (int32_t i = 0; i < Count; ++i) {
      const TBgrImage frame = i == 0 ? std::move(first) : ReadBitmapFile(Prefix + std::to_string(i) + ".bmp");
      if (frame.Width < 1 || frame.Height < 1) throw EQWError("Invalid bitmap");
      TIndexed ix = Index(frame, W, H);
      // A graphics control block applies to the image that follows it, so it is written before
      // each image descriptor.
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSE_DO_NOT;
      gcb.DelayTime = kGifFrameDelay;
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      Check(EGifPutExtension(g.f, GRAPHICS_EXT_FUNC_CODE, 4, ext), g.f, GifName);
      ColorMapObject* map = MakeMap(ix.Colors);
      if (!map) throw EQWError("Not enough memory");
      const int r = EGifPutImageDesc(g.f, 0, 0, W, H, false, map);
      // giflib keeps its own copy of the map, and freeing ours before the check avoids a leak when
      // the check throws.
      GifFreeMapObject(map);
      Check(r, g.f, GifName);
      for (int32_t y = 0; y < H; ++y)
        Check(EGifPutLine(g.f, ix.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(W), W), g.f,
              GifName);
    }
    // Closed here rather than by the destructor so that an error in the final write is seen;
    // clearing g.f then prevents a second close.
    const int r = EGifCloseFile(g.f, &err);
    g.f = nullptr;
    if (r == GIF_ERROR) throw EQWError("File write error -> " + GifName);
    fs::rename(work, GifName, ec);
    if (ec) throw EQWError("File write error -> " + GifName);
  } catch (...) {
    // This overload reports through ec instead of throwing, so the original exception is the one
    // passed on.
    fs::remove(work, ec);
    throw;
  }
}

#endif

}  // namespace qw
