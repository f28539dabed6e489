/*
 * Turns drawing calls into records for the video manager. Rectangular operations are clipped by
 * Clip, described by BlitRecord, completed with colours, origins or bitmaps, and sent through
 * Blit. Lines, text and polygons keep their signed coordinates and go out unclipped. The records
 * hold plain pointers to rectangles, origins and bitmaps that are locals of the calling method, so
 * these must stay alive and unmoved until the video manager's call returns.
 */
#include "host/painter.h"

#include <algorithm>
#include <vector>

#include "host/glyph_renderer.h"
#include "host/driver/rop3.h"

namespace kv::host {
namespace {

// The span refers to the caller's own rectangle, so that must outlive the record built from it.
std::span<BLTRECT> OneRectangle(BLTRECT &rect) { return {&rect, 1}; }

}  // namespace

Bitmap PatternBitmap(const Pattern8 &pattern) {
  Bitmap bitmap(8, 8, 1, BMAP_MEMORY);
  // One row of eight 1-bpp pixels is exactly one byte, so each pattern byte is a whole row.
  for (ULONG y = 0; y < 8; ++y) bitmap.row(y)[0] = pattern[y];
  return bitmap;
}

Painter::Painter(VideoManager &vman, BMAPINFO &target) : vman_(vman), target_(target) {}

// Fields not set here stay zero or null, and the callers fill in what their operation needs. The
// source and pattern flags come from the operation itself, so they cannot disagree with it.
BITBLTINFO Painter::BlitRecord(ULONG rop, ULONG flags, std::span<BLTRECT> destination) const {
  BITBLTINFO blt{};
  blt.ulLength = sizeof(BITBLTINFO);
  blt.ulROP = rop;
  blt.ulBltFlags =
      flags | (RopUsesSource(rop) ? BF_SRC_USED : 0) | (RopUsesPattern(rop) ? BF_PAT_USED : 0);
  blt.pDstBmapInfo = &target_;
  blt.cBlits = static_cast<ULONG>(destination.size());
  blt.abrDst = destination.data();
  return blt;
}

// Rectangles reach the chain clipped to the target: its records carry no negative places.
bool Painter::Clip(const Rect &rect, BLTRECT &clipped) const {
  // The sums are made in 64 bits, so x + w cannot overflow. On a target of 640 x 480, {-5, 10, 20,
  // 8} becomes {0, 10, 15, 8}. An empty, negative or wholly outside rectangle returns false and
  // leaves clipped unset, so callers must stop there.
  const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0), y0 = std::max<std::int64_t>(rect.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.w, target_.ulWidth);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.h, target_.ulHeight);
  if (x0 >= x1 || y0 >= y1) return false;
  clipped = BLTRECT{static_cast<ULONG>(x0), static_cast<ULONG>(y0), static_cast<ULONG>(x1 - x0),
                    static_cast<ULONG>(y1 - y0)};
  return true;
}

void Painter::Fill(const Rect &rect, ULONG rgb) {
  BLTRECT area;
  if (!Clip(rect, area)) return;
  BITBLTINFO blt = BlitRecord(ROP_PATCOPY, BF_PAT_SOLID, OneRectangle(area));
  blt.ulPatFGColor = Colour(rgb);
  Blit(blt);
}

void Painter::PatternFill(const Rect &rect, const Pattern8 &pattern, ULONG foreground,
                          ULONG background) {
  BLTRECT area;
  if (!Clip(rect, area)) return;
  Bitmap patternBitmap = PatternBitmap(pattern);
  // Anchored to the target, so neighbouring fills join without a seam.
  POINTL origin{static_cast<LONG>(area.ulXOrg % 8), static_cast<LONG>(area.ulYOrg % 8)};
  BITBLTINFO blt = BlitRecord(ROP_PATCOPY, 0, OneRectangle(area));
  blt.ulPatFGColor = Colour(foreground);
  blt.ulPatBGColor = Colour(background);
  blt.pPatBmapInfo = &patternBitmap.info();
  blt.aptlPatOrg = &origin;
  Blit(blt);
}

void Painter::Frame(const Rect &rect, ULONG rgb) {
  if (rect.w <= 0 || rect.h <= 0) return;
  // Lines include their end points, so the far corner is at x + w - 1: a frame at x = 10 with a
  // width of 5 ends at 14. Repeating the first corner closes the outline, which lets DrawPolyline
  // draw that corner just once.
  const LONG right = rect.x + rect.w - 1, bottom = rect.y + rect.h - 1;
  const POINTL corners[] = {
      {rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}, {rect.x, rect.y}};
  Polyline(corners, rgb);
}

void Painter::Line(POINTL from, POINTL to, ULONG rgb) {
  const POINTL points[] = {from, to};
  Polyline(points, rgb);
}

void Painter::Polyline(std::span<const POINTL> points, ULONG rgb) {
  HostLine line{};
  line.info.ulLength = sizeof(LINEINFO);
  // Without the test for an empty list, size() - 1 would wrap to a huge count.
  line.info.cLines = points.empty() ? 0 : static_cast<ULONG>(points.size() - 1);
  line.info.ulFGColor = Colour(rgb);
  line.info.ulFGMix = ROP_PATCOPY;
  line.info.pDstBmapInfo = &target_;
  line.cPoints = static_cast<ULONG>(points.size());
  line.aptlPoints = points.data();
  vman_.Line(line);
}

LONG Painter::DrawText(LONG x, LONG y, std::string_view utf8, ULONG rgb, ULONG background,
                       bool opaque, ULONG pixelHeight) {
  // The mask's width is the sum of the advances, and it is returned in full even when part of the
  // text falls outside the target, so callers can place further text after it. Width 0 means there
  // is nothing to draw.
  const TextMask text = RenderText(utf8, pixelHeight);
  if (text.mask.width() == 0) return 0;
  HostText record{};
  record.info.ulLength = sizeof(TEXTBLTINFO);
  record.info.ulFGColor = Colour(rgb);
  record.info.ulBGColor = Colour(background);
  record.info.pDstBmapInfo = &target_;
  record.x = x;
  // The record wants the mask's top, while y is the baseline: with y = 40 and a baseline 13 rows
  // down, the mask starts at row 27.
  record.y = y - text.baseline;
  record.pGlyphMask = &text.mask.info();
  record.fOpaque = opaque ? 1 : 0;
  vman_.Text(record);
  return static_cast<LONG>(text.mask.width());
}

LONG Painter::Text(LONG x, LONG y, std::string_view utf8, ULONG rgb, ULONG pixelHeight) {
  return DrawText(x, y, utf8, rgb, 0, false, pixelHeight);
}

LONG Painter::TextOnBackground(LONG x, LONG y, std::string_view utf8, ULONG rgb, ULONG background,
                               ULONG pixelHeight) {
  return DrawText(x, y, utf8, rgb, background, true, pixelHeight);
}

void Painter::DrawPolygon(std::span<const POINTL> points, ULONG flags, ULONG foreground,
                          ULONG background, const Pattern8 *pattern) {
  // Declared outside the if below because the record points into it until the Polygon call is
  // done. The pattern origin stays (0, 0), so FillPolygon anchors the pattern to the target, as
  // PatternFill does.
  Bitmap patternBitmap;
  HostPolygon polygon{};
  polygon.info.ulLength = sizeof(POLYGONINFO);
  polygon.info.ulFlags = BF_PAT_USED | flags;
  polygon.info.ulPatFGColor = Colour(foreground);
  polygon.info.ulPatBGColor = Colour(background);
  polygon.info.pDstBmapInfo = &target_;
  if (pattern != nullptr) {
    patternBitmap = PatternBitmap(*pattern);
    polygon.info.pPatBmapInfo = &patternBitmap.info();
  }
  polygon.cPoints = static_cast<ULONG>(points.size());
  polygon.aptlPoints = points.data();
  vman_.Polygon(polygon);
}

void Painter::Polygon(std::span<const POINTL> points, ULONG rgb) {
  DrawPolygon(points, BF_PAT_SOLID, rgb, 0, nullptr);
}

void Painter::PatternPolygon(std::span<const POINTL> points, const Pattern8 &pattern,
                             ULONG foreground, ULONG background) {
  DrawPolygon(points, 0, foreground, background, &pattern);
}

void Painter::Image(const BMAPINFO &image, LONG x, LONG y) {
  ImagePart(image, {0, 0},
            Rect{x, y, static_cast<LONG>(image.ulWidth), static_cast<LONG>(image.ulHeight)});
}

void Painter::ImagePart(const BMAPINFO &image, POINTL from, const Rect &to) {
  BLTRECT area;
  if (!Clip(to, area)) return;
  // What clipping cut off at the left and top is skipped in the image too: with to.x = -5 and
  // from.x = 0, copying starts at image column 5. Only the target's edges are considered here, so
  // the caller picks a part that the image really has.
  POINTL origin{from.x + static_cast<LONG>(area.ulXOrg) - to.x,
                from.y + static_cast<LONG>(area.ulYOrg) - to.y};
  BITBLTINFO blt = BlitRecord(ROP_SRCCOPY, 0, OneRectangle(area));
  // The record's pointer is not const, but the image serves only as the source of a copy.
  blt.pSrcBmapInfo = const_cast<BMAPINFO *>(&image);
  blt.aptlSrcOrg = &origin;
  Blit(blt);
}

void Painter::StretchImage(const BMAPINFO &image, const Rect &to) {
  BLTRECT area;
  if (to.w <= 0 || to.h <= 0 || !Clip(to, area)) return;
  // A destination cut by the target's edges gets the matching part of the image, so the
  // scale stays that of the whole destination.
  const auto sourceEdge = [](std::int64_t offset, std::int64_t full, ULONG imageSize) {
    return static_cast<ULONG>(offset * imageSize / full);
  };
  // With an image 100 wide stretched to {x = -50, w = 200}, 150 columns are visible on a wide
  // target. left is 50, so x0 = 50 * 100 / 200 = 25 and x1 = 100: the last 75 image columns are
  // used.
  const std::int64_t left = area.ulXOrg - std::int64_t{to.x},
                     top = area.ulYOrg - std::int64_t{to.y};
  const ULONG x0 = sourceEdge(left, to.w, image.ulWidth),
              y0 = sourceEdge(top, to.h, image.ulHeight);
  // When enlarging, a narrow visible strip can begin and end within one image pixel: 5 of 200
  // columns over an image 10 wide give 0 and 0. The part is then made one pixel wide instead of
  // empty.
  const ULONG x1 = std::max(x0 + 1, sourceEdge(left + area.ulXExt, to.w, image.ulWidth));
  const ULONG y1 = std::max(y0 + 1, sourceEdge(top + area.ulYExt, to.h, image.ulHeight));
  STRETCHRECORD stretch{static_cast<LONG>(x0),
                        static_cast<LONG>(y0),
                        x1 - x0,
                        y1 - y0,
                        {area.ulXOrg, area.ulYOrg, area.ulXExt, area.ulYExt}};
  BITBLTINFO blt = BlitRecord(ROP_SRCCOPY, BF_STRETCH, OneRectangle(area));
  blt.pSrcBmapInfo = const_cast<BMAPINFO *>(&image);
  SetStretchRecord(blt, &stretch);
  Blit(blt);
}

void Painter::MonoImage(const BMAPINFO &image, LONG x, LONG y, ULONG foreground, ULONG background) {
  BLTRECT area;
  if (!Clip(Rect{x, y, static_cast<LONG>(image.ulWidth), static_cast<LONG>(image.ulHeight)}, area))
    return;
  // Where the visible part begins within the image: 3 columns in when x is -3.
  POINTL from{static_cast<LONG>(area.ulXOrg) - x, static_cast<LONG>(area.ulYOrg) - y};
  BITBLTINFO blt = BlitRecord(ROP_SRCCOPY, 0, OneRectangle(area));
  blt.ulSrcFGColor = Colour(foreground);
  blt.ulSrcBGColor = Colour(background);
  blt.pSrcBmapInfo = const_cast<BMAPINFO *>(&image);
  blt.aptlSrcOrg = &from;
  Blit(blt);
}

Bitmap Painter::ReadBack(const Rect &rect) {
  BLTRECT area;
  if (!Clip(rect, area)) return Bitmap();
  // The copy has the clipped size, which may be smaller than rect. BMAP_555 is carried over so
  // that 16-bpp pixels keep their meaning, as the blit below does no colour conversion of its own.
  Bitmap copy(area.ulXExt, area.ulYExt, target_.ulBpp, BMAP_MEMORY | (target_.ulType & BMAP_555));
  BLTRECT whole{0, 0, area.ulXExt, area.ulYExt};
  POINTL from{static_cast<LONG>(area.ulXOrg), static_cast<LONG>(area.ulYOrg)};
  BITBLTINFO blt = BlitRecord(ROP_SRCCOPY, 0, OneRectangle(whole));
  blt.pSrcBmapInfo = &target_;
  // BlitRecord aims at the target; here the target becomes the source and the copy the
  // destination, so the rectangle starts at (0, 0).
  blt.pDstBmapInfo = &copy.info();
  blt.aptlSrcOrg = &from;
  Blit(blt);
  return copy;
}

void Painter::FocusRect(const Rect &rect) {
  BLTRECT whole;
  if (!Clip(rect, whole)) return;
  // Four edges one pixel wide that share no pixel, as the staging of patterned XORs needs.
  std::vector<BLTRECT> edges{{whole.ulXOrg, whole.ulYOrg, whole.ulXExt, 1}};
  if (whole.ulYExt > 1)
    edges.push_back({whole.ulXOrg, whole.ulYOrg + whole.ulYExt - 1, whole.ulXExt, 1});
  if (whole.ulYExt > 2) {
    edges.push_back({whole.ulXOrg, whole.ulYOrg + 1, 1, whole.ulYExt - 2});
    if (whole.ulXExt > 1)
      edges.push_back({whole.ulXOrg + whole.ulXExt - 1, whole.ulYOrg + 1, 1, whole.ulYExt - 2});
  }
  // Each edge's pattern anchored to the target, so the dots line up around the corners.
  std::vector<POINTL> origins;
  // There must be one origin for each edge, in the same order.
  for (const BLTRECT &edge : edges)
    origins.push_back({static_cast<LONG>(edge.ulXOrg % 8), static_cast<LONG>(edge.ulYOrg % 8)});
  Bitmap patternBitmap = PatternBitmap(kHalftone);
  BITBLTINFO blt = BlitRecord(ROP_PATINVERT, 0, edges);
  // White flips a pixel's bits and black leaves them as they are, so the halftone changes every
  // other pixel. Erasing the frame takes the same rectangle again.
  blt.ulPatFGColor = Colour(0xFFFFFF);
  blt.ulPatBGColor = Colour(0x000000);
  blt.pPatBmapInfo = &patternBitmap.info();
  blt.aptlPatOrg = origins.data();
  Blit(blt);
}

void Painter::Invert(const Rect &rect) {
  BLTRECT area;
  if (!Clip(rect, area)) return;
  // The operation needs neither source nor pattern, so no colour is set; inverting twice restores
  // the pixels.
  BITBLTINFO blt = BlitRecord(ROP_DSTINVERT, 0, OneRectangle(area));
  Blit(blt);
}

}  // namespace kv::host
