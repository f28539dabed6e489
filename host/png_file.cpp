/*
 * Reads PNG files into opaque 32-bpp bitmaps and writes bitmaps as RGB files, using libpng's
 * simplified interface. Both functions report a failure as a text that starts with the path.
 * Loading blends transparency onto white; saving converts from whatever drawable format the bitmap
 * has.
 */
#include "host/png_file.h"

#include <png.h>

#include <vector>

#include "host/pixel_format.h"

namespace kv::host {

std::string LoadPng(const std::string &path, Bitmap &image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return path + ": " + png.message;
  // Only the header has been read so far, so an oversized image is refused before memory for its
  // pixels is allocated. Leaving early means releasing libpng's state by hand.
  if (png.width > kMaxPngSide || png.height > kMaxPngSide) {
    png_image_free(&png);
    return path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
           " pixels is too large (at most " + std::to_string(kMaxPngSide) + " on a side)";
  }
  png.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB: the 32-bpp layout
  Bitmap loaded(png.width, png.height, 32, BMAP_MEMORY);
  if (!png_image_finish_read(&png, nullptr, loaded.info().pBits,
                             static_cast<png_int_32>(loaded.info().ulBytesPerLine), nullptr)) {
    std::string why = path + ": " + png.message;
    png_image_free(&png);
    return why;
  }
  const BMAPINFO &info = loaded.info();
  for (ULONG y = 0; y < info.ulHeight; ++y) {
    for (ULONG x = 0; x < info.ulWidth; ++x) {
      const ULONG pixel = ReadPixel(info, x, y);
      const ULONG alpha = pixel >> 24;
      ULONG rgb = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const ULONG c = pixel >> shift & 0xFF;
        // Each channel is mixed with white by its alpha: 100 at alpha 128 becomes (12800 + 32385)
        // / 255 = 177. Alpha 0 gives pure white, 255 the colour unchanged, and the top byte ends
        // up 0.
        rgb |= ((c * alpha + 255 * (255 - alpha)) / 255) << shift;
      }
      WritePixel(info, x, y, rgb);
    }
  }
  // The caller's bitmap is replaced only now, so a failed load leaves it as it was.
  image = std::move(loaded);
  return "";
}

std::string SavePng(const std::string &path, const BMAPINFO &bitmap) {
  if (!IsDrawableDepth(bitmap.ulBpp) || bitmap.pBits == nullptr) return path + ": no pixels to write";
  const PixelFormat format = FormatOf(bitmap);
  // The count is widened before multiplying, so a large bitmap does not overflow ULONG.
  std::vector<png_byte> rgb(static_cast<std::size_t>(bitmap.ulWidth) * bitmap.ulHeight * 3);
  std::size_t at = 0;
  for (ULONG y = 0; y < bitmap.ulHeight; ++y) {
    for (ULONG x = 0; x < bitmap.ulWidth; ++x) {
      const ULONG value = RgbFromPixel(ReadPixel(bitmap, x, y), format);
      // The cast keeps the low eight bits, so red, green and blue are stored in that order.
      rgb[at++] = static_cast<png_byte>(value >> 16);
      rgb[at++] = static_cast<png_byte>(value >> 8);
      rgb[at++] = static_cast<png_byte>(value);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = bitmap.ulWidth;
  png.height = bitmap.ulHeight;
  png.format = PNG_FORMAT_RGB;
  // The rows are packed without padding, which is what a row stride of 0 tells libpng.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr))
    return path + ": " + png.message;
  return "";
}

}  // namespace kv::host
