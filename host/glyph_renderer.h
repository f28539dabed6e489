// Text as a 1-bpp mask, rendered with FreeType from DejaVu Sans.
#pragma once

#include <string>
#include <string_view>

#include "host/driver/bitmap.h"

namespace kv::host {

inline constexpr char kTextFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TextMask {
  Bitmap mask;    // 1 bpp memory bitmap, one line of text
  LONG baseline;  // rows from the mask's top to the baseline
};

// The text (UTF-8) at the given pixel height, or an empty mask when there is nothing to
// draw. Throws std::runtime_error when the font cannot be loaded.
TextMask RenderText(std::string_view utf8, ULONG pixelHeight);

}  // namespace kv::host
