#pragma once
// Animated GIF files from numbered bitmap frames (giflib). The frames are the
// files Prefix + 0, 1, ... Count - 1 + ".bmp"; the GIF takes the first frame's
// size, loops forever and shows each frame for a fixed time.
#include <cstdint>
#include <string>

namespace qw {

// false when the program was built without the GIF library
bool GifLibraryAvailable();

// Writes GifName from the frames (Handle: the calling window, unused). The
// file is written beside the target and put in place whole; a frame that
// cannot be read or a file that cannot be written raises EQWError, and an
// old file of that name stays.
void SaveToFile(const std::string& GifName, const std::string& Prefix, int32_t Count, int32_t Handle);

// the time each frame is shown, in hundredths of a second
constexpr int32_t kGifFrameDelay = 5;

}  // namespace qw
