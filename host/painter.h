// The drawing interface of the desktop's applications. Every call becomes the chain's
// records and goes in at the head of the chain through the video manager; colours are
// given as 0xRRGGBB and converted to the target's pixel format here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/gradd.h"
#include "host/driver/bitmap.h"
#include "host/driver/pixel_format.h"
#include "host/video_manager.h"

namespace kv::host {

struct Rect {
  LONG x, y, w, h;
};

// Eight rows of eight pixels, bit 7 of each byte leftmost.
using Pattern8 = std::array<std::uint8_t, 8>;
inline constexpr Pattern8 kHalftone{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

class Painter {
 public:
  // Draws on the screen of the video manager, or on `target` (any bitmap with pixels).
  explicit Painter(VideoManager &vman) : Painter(vman, vman.screen().info()) {}
  Painter(VideoManager &vman, BMAPINFO &target);

  PixelFormat format() const { return FormatOf(target_); }
  ULONG width() const { return target_.ulWidth; }
  ULONG height() const { return target_.ulHeight; }
  ULONG Colour(ULONG rgb) const { return PixelFromRgb(rgb, format()); }

  void Fill(const Rect &rect, ULONG rgb);
  void PatternFill(const Rect &rect, const Pattern8 &pattern, ULONG foreground, ULONG background);
  void Frame(const Rect &rect, ULONG rgb);
  void Line(POINTL from, POINTL to, ULONG rgb);
  void Polyline(std::span<const POINTL> points, ULONG rgb);
  // Returns the width drawn. (x, y) is the left end of the baseline.
  LONG Text(LONG x, LONG y, std::string_view utf8, ULONG rgb, ULONG pixelHeight = 14);
  LONG TextOnBackground(LONG x, LONG y, std::string_view utf8, ULONG rgb, ULONG background,
                        ULONG pixelHeight = 14);
  void Polygon(std::span<const POINTL> points, ULONG rgb);
  void PatternPolygon(std::span<const POINTL> points, const Pattern8 &pattern, ULONG foreground,
                      ULONG background);

  // A colour image (memory bitmap of 16, 24 or 32 bpp) copied to (x, y).
  void Image(const BMAPINFO &image, LONG x, LONG y);
  // The part of the image from `from` on that fills `to`.
  void ImagePart(const BMAPINFO &image, POINTL from, const Rect &to);
  // The whole image stretched onto `to` (nearest pixel).
  void StretchImage(const BMAPINFO &image, const Rect &to);
  // A 1-bpp image: 1 bits in foreground, 0 bits in background.
  void MonoImage(const BMAPINFO &image, LONG x, LONG y, ULONG foreground, ULONG background);
  // An area of the target copied into a new memory bitmap of the target's format.
  Bitmap ReadBack(const Rect &rect);

  // XOR of the frame with a 50 % pattern (white on black): drawn twice, it is gone.
  void FocusRect(const Rect &rect);
  // Every pixel inverted (selection).
  void Invert(const Rect &rect);

 private:
  ULONG Blit(BITBLTINFO &blt) { return vman_.BitBlt(blt); }
  // A blit of the target with the raster operation, onto the given destination rectangles;
  // the flags for a source and a pattern follow from the operation.
  BITBLTINFO BlitRecord(ULONG rop, ULONG flags, std::span<BLTRECT> destination) const;
  bool Clip(const Rect &rect, BLTRECT &clipped) const;
  void DrawPolygon(std::span<const POINTL> points, ULONG flags, ULONG foreground, ULONG background,
                   const Pattern8 *pattern);
  LONG DrawText(LONG x, LONG y, std::string_view utf8, ULONG rgb, ULONG background, bool opaque,
                ULONG pixelHeight);

  VideoManager &vman_;
  BMAPINFO &target_;
};

// An 8 x 8 monochrome memory bitmap holding the pattern.
Bitmap PatternBitmap(const Pattern8 &pattern);

}  // namespace kv::host
