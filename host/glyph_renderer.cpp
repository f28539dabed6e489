/*
 * Renders one line of UTF-8 text into a 1-bpp mask in two passes. The first loads each character
 * with FreeType, copies its bitmap and measures the line; the second draws the copies into a mask
 * of the measured size. All calls share one face and set its size anew, so they must not run at
 * the same time.
 */
#include "host/glyph_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "host/driver/pixel_format.h"

namespace kv::host {
namespace {

// The face is loaded once and kept for the life of the program.
FT_Face Face() {
  // A static's initialiser runs on first use; if it throws, the next call tries again. The library
  // handle is released only on failure, because the face needs it.
  static FT_Face face = [] {
    FT_Library library = nullptr;
    FT_Face loaded = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kTextFontPath, 0, &loaded) != 0) {
      if (library != nullptr) FT_Done_FreeType(library);
      throw std::runtime_error(std::string("cannot load the font ") + kTextFontPath);
    }
    return loaded;
  }();
  return face;
}

// Next code point of UTF-8 text; a malformed byte stands for itself.
char32_t NextCodePoint(std::string_view text, std::size_t &i) {
  // The lead byte tells how many bytes follow, and each adds six bits. C3 A9 gives 3, then 3 << 6
  // | 0x29 = 0xE9. The caller makes sure that i is within the text; a sequence cut short by its
  // end stops there.
  const auto lead = static_cast<unsigned char>(text[i++]);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 0; k < extra && i < text.size(); ++k) code = code << 6 | (text[i++] & 0x3F);
  return code;
}

// A copy is needed because FreeType reuses the face's glyph slot for the next character. left
// counts from penX to the first column, top from the baseline up to the first row.
struct PlacedGlyph {
  std::vector<std::uint8_t> bits;  // FreeType's 1-bpp rows, pitch bytes each
  int pitch, width, rows, left, top, penX;
};

}  // namespace

TextMask RenderText(std::string_view utf8, ULONG pixelHeight) {
  FT_Face face = Face();
  FT_Set_Pixel_Sizes(face, 0, pixelHeight);
  std::vector<PlacedGlyph> glyphs;
  int penX = 0, ascent = 0, descent = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = NextCodePoint(utf8, i);
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    PlacedGlyph glyph{{},
                      bitmap.pitch,
                      static_cast<int>(bitmap.width),
                      static_cast<int>(bitmap.rows),
                      slot->bitmap_left,
                      slot->bitmap_top,
                      penX};
    glyph.bits.assign(bitmap.buffer, bitmap.buffer + std::abs(bitmap.pitch) * bitmap.rows);
    ascent = std::max(ascent, glyph.top);
    descent = std::max(descent, glyph.rows - glyph.top);
    // Advances and the face's metrics are in 1/64 pixel, hence the shifts by 6: 832 is 13 pixels.
    penX += static_cast<int>(slot->advance.x >> 6);
    glyphs.push_back(std::move(glyph));
  }
  // The face's own ascent and descent set a minimum, so the mask's height does not shrink for text
  // without tall or hanging letters.
  ascent = std::max(ascent, static_cast<int>(face->size->metrics.ascender >> 6));
  descent = std::max(descent, static_cast<int>(-face->size->metrics.descender >> 6));
  if (penX <= 0) return TextMask{Bitmap(), ascent};

  TextMask text{
      Bitmap(static_cast<ULONG>(penX), static_cast<ULONG>(ascent + descent), 1, BMAP_MEMORY),
      ascent};
  const BMAPINFO &mask = text.mask.info();
  for (const PlacedGlyph &glyph : glyphs) {
    for (int r = 0; r < glyph.rows; ++r) {
      for (int c = 0; c < glyph.width; ++c) {
        // The leftmost pixel is the byte's highest bit: column 10 is bit 5 of byte 1.
        if (!((glyph.bits[r * glyph.pitch + c / 8] >> (7 - c % 8)) & 1)) continue;
        const int x = glyph.penX + glyph.left + c, y = ascent - glyph.top + r;
        // The mask is as wide as the sum of the advances, so a glyph may reach past either end;
        // those pixels are dropped.
        if (x >= 0 && y >= 0 && x < penX && y < ascent + descent)
          WritePixel(mask, static_cast<ULONG>(x), static_cast<ULONG>(y), 1);
      }
    }
  }
  return text;
}

}  // namespace kv::host
