/*
 * Draws lines, glyph masks and polygons pixel by pixel into a destination bitmap. Each of the
 * three entry points checks its record and returns an error code before a pixel is touched.
 * Coordinates are then clipped as signed 64-bit or floating-point values, and cast to ULONG only
 * once they are known to lie inside. Lines pass through ClipSegment, DrawSegment and PlotMixed,
 * which combines the colour with the pixel already there; glyphs and polygons overwrite it.
 * Nothing is kept between calls.
 */
#include "host/driver/shapes.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/driver/pixel_format.h"
#include "host/driver/rop3.h"

namespace kv::host {
namespace {

bool Drawable(const BMAPINFO *bitmap) {
  return bitmap != nullptr && bitmap->pBits != nullptr && IsDrawableDepth(bitmap->ulBpp);
}

bool Inside(const BMAPINFO &bitmap, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < bitmap.ulWidth && y < bitmap.ulHeight;
}

// The colour takes the pattern's place in the raster operation and the source is 0. The test for
// Inside must come before the casts, as a negative place would turn into a huge ULONG. It is still
// needed after ClipSegment, which lets through places one pixel outside.
void PlotMixed(const BMAPINFO &dst, std::int64_t x, std::int64_t y, ULONG mix, ULONG colour) {
  if (!Inside(dst, x, y)) return;
  const auto px = static_cast<ULONG>(x), py = static_cast<ULONG>(y);
  WritePixel(dst, px, py, ApplyRop3(mix, colour, 0, ReadPixel(dst, px, py)) & PixelMask(dst.ulBpp));
}

// Cuts the segment to the part that lies within a pixel of the bitmap (Liang-Barsky), so
// that a segment reaching far outside costs no more than its visible part. False when
// nothing of it is near the bitmap.
bool ClipSegment(const BMAPINFO &dst, POINTL &a, POINTL &b) {
  const double x0 = a.x, y0 = a.y, dx = static_cast<double>(b.x) - a.x,
               dy = static_cast<double>(b.y) - a.y;
  // Each pair (p, q) stands for the condition p * t <= q, with t running from 0 at a to 1 at b: x
  // >= -1, x <= width, y >= -1, y <= height. For a width of 100 and x from -50 to 150, the first
  // gives t >= 49/200 and the second t <= 150/200, so the segment is cut to x = -1 to 100.
  const double limits[4][2] = {
      {-dx, x0 + 1}, {dx, dst.ulWidth - x0}, {-dy, y0 + 1}, {dy, dst.ulHeight - y0}};
  double enter = 0, leave = 1;
  for (const auto &[p, q] : limits) {
    // The segment runs parallel to this border: it is wholly beyond it or not limited by it, and
    // dividing by p is impossible.
    if (p == 0) {
      if (q < 0) return false;
      continue;
    }
    const double t = q / p;
    if (p < 0)
      enter = std::max(enter, t);
    else
      leave = std::min(leave, t);
  }
  if (enter > leave) return false;
  const POINTL from{static_cast<LONG>(std::lround(x0 + enter * dx)),
                    static_cast<LONG>(std::lround(y0 + enter * dy))};
  const POINTL to{static_cast<LONG>(std::lround(x0 + leave * dx)),
                  static_cast<LONG>(std::lround(y0 + leave * dy))};
  a = from;
  b = to;
  return true;
}

// Bresenham from a to b; the end points drawn unless skipped.
void DrawSegment(const BMAPINFO &dst, POINTL a, POINTL b, ULONG mix, ULONG colour, bool skipFirst,
                 bool skipLast) {
  // The true end points are kept because ClipSegment moves a and b. A skip applies to the point
  // shared with a neighbouring segment, not to the place where the bitmap's edge happened to cut
  // this one.
  const POINTL first = a, last = b;
  if (!ClipSegment(dst, a, b)) return;
  const std::int64_t dx = std::abs(std::int64_t{b.x} - a.x),
                     dy = -std::abs(std::int64_t{b.y} - a.y);
  const int stepX = a.x < b.x ? 1 : -1, stepY = a.y < b.y ? 1 : -1;
  // dy is held negative, so a single error term serves all slopes, and one pass may step in x, in
  // y or in both. From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0),
  // (2,1), (3,1).
  std::int64_t x = a.x, y = a.y, error = dx + dy;
  for (;;) {
    const bool skipped =
        (skipFirst && x == first.x && y == first.y) || (skipLast && x == last.x && y == last.y);
    if (!skipped) PlotMixed(dst, x, y, mix, colour);
    if (x == b.x && y == b.y) break;
    const std::int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

}  // namespace

ULONG DrawPolyline(const HostLine &line) {
  const BMAPINFO *dst = line.info.pDstBmapInfo;
  if (!Drawable(dst) || (line.cPoints != 0 && line.aptlPoints == nullptr)) return RC_ERROR;
  // A mix of 0 means plain overwriting with the colour; otherwise the low byte is the raster
  // operation.
  const ULONG mix = line.info.ulFGMix == 0 ? ROP_PATCOPY : line.info.ulFGMix & 0xFF;
  // A single point makes no segment, so the loop below would leave it out. With no points nothing
  // is drawn and the call still succeeds.
  if (line.cPoints == 1)
    PlotMixed(*dst, line.aptlPoints[0].x, line.aptlPoints[0].y, mix, line.info.ulFGColor);
  // Every point is drawn once, so an XOR polyline does not undo its own corners: a joint
  // belongs to the segment before it, and a closing point to the first segment.
  const POINTL *points = line.aptlPoints;
  // The count is tested first, so points[0] is not read from an empty list. For a rectangle given
  // as five points, segments 2 to 4 skip their first pixel and segment 4 also skips its last,
  // which segment 1 has drawn.
  const bool closed = line.cPoints > 2 && points[0].x == points[line.cPoints - 1].x &&
                      points[0].y == points[line.cPoints - 1].y;
  for (ULONG i = 1; i < line.cPoints; ++i)
    DrawSegment(*dst, points[i - 1], points[i], mix, line.info.ulFGColor, i > 1,
                closed && i + 1 == line.cPoints);
  return RC_SUCCESS;
}

ULONG DrawGlyphs(const HostText &text) {
  const BMAPINFO *dst = text.info.pDstBmapInfo;
  const BMAPINFO *mask = text.pGlyphMask;
  if (!Drawable(dst) || mask == nullptr || mask->pBits == nullptr) return RC_ERROR;
  if (mask->ulBpp != 1) return RC_UNSUPPORTED;
  // The bounds are in the mask's own rows and columns, cut to those that land on the destination.
  // With text.y = -3 and a mask of 20 rows on a tall bitmap, rows 3 to 19 go to destination rows 0
  // to 16. A mask wholly outside gives top >= bottom or left >= right, and the loops do not run.
  const std::int64_t top = std::max<std::int64_t>(0, -std::int64_t{text.y});
  const std::int64_t bottom =
      std::min<std::int64_t>(mask->ulHeight, std::int64_t{dst->ulHeight} - text.y);
  const std::int64_t left = std::max<std::int64_t>(0, -std::int64_t{text.x});
  const std::int64_t right =
      std::min<std::int64_t>(mask->ulWidth, std::int64_t{dst->ulWidth} - text.x);
  for (std::int64_t r = top; r < bottom; ++r) {
    for (std::int64_t c = left; c < right; ++c) {
      const bool set = ReadPixel(*mask, static_cast<ULONG>(c), static_cast<ULONG>(r)) != 0;
      // Transparent text leaves the destination alone under 0 bits; opaque text paints them in the
      // background colour.
      if (!set && !text.fOpaque) continue;
      WritePixel(*dst, static_cast<ULONG>(text.x + c), static_cast<ULONG>(text.y + r),
                 (set ? text.info.ulFGColor : text.info.ulBGColor) & PixelMask(dst->ulBpp));
    }
  }
  return RC_SUCCESS;
}

ULONG FillPolygon(const HostPolygon &polygon) {
  const POLYGONINFO &info = polygon.info;
  const BMAPINFO *dst = info.pDstBmapInfo;
  if (!Drawable(dst) || (polygon.cPoints != 0 && polygon.aptlPoints == nullptr)) return RC_ERROR;
  const bool solid = (info.ulFlags & BF_PAT_SOLID) != 0;
  const BMAPINFO *pattern = info.pPatBmapInfo;
  // A solid fill never looks at the pattern. Otherwise it must be 1 bpp and at least 8 x 8, since
  // the top left 8 x 8 pixels are read below without a further check.
  if (!solid && (pattern == nullptr || pattern->pBits == nullptr || pattern->ulBpp != 1 ||
                 pattern->ulWidth < 8 || pattern->ulHeight < 8))
    return RC_UNSUPPORTED;
  // Fewer than three points enclose no area. Returning here also means low and high below point at
  // real elements.
  if (polygon.cPoints < 3) return RC_SUCCESS;

  const POINTL *points = polygon.aptlPoints;
  const auto [low, high] = std::minmax_element(
      points, points + polygon.cPoints, [](const POINTL &a, const POINTL &b) { return a.y < b.y; });
  const std::int64_t firstRow = std::max<std::int64_t>(0, low->y);
  const std::int64_t lastRow = std::min<std::int64_t>(std::int64_t{dst->ulHeight} - 1, high->y);
  std::vector<double> crossings;
  for (std::int64_t y = firstRow; y <= lastRow; ++y) {
    // Rows are sampled at their centres. Corners have whole coordinates, so none lies exactly on a
    // sampled line, each row is crossed an even number of times, and a horizontal edge never
    // counts as crossing, which keeps the division below from having a zero divisor.
    const double centre = static_cast<double>(y) + 0.5;
    crossings.clear();
    for (ULONG i = 0; i < polygon.cPoints; ++i) {
      const POINTL &a = points[i], &b = points[(i + 1) % polygon.cPoints];
      if ((a.y <= centre) == (b.y <= centre)) continue;  // the edge does not cross this row
      crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    // Sorted crossings are taken in pairs, inside between the first and second, outside up to the
    // third: the even-odd rule. For a rectangle from (2,2) to (6,5) the crossings are 2 and 6,
    // giving pixels 2 to 5 in rows 2 to 4, so shapes sharing an edge do not overlap.
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Pixels whose centre x + 0.5 lies in [left crossing, right crossing).
      const auto from =
          std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(crossings[i] - 0.5)));
      const auto to = std::min<std::int64_t>(
          dst->ulWidth, static_cast<std::int64_t>(std::ceil(crossings[i + 1] - 0.5)));
      for (std::int64_t x = from; x < to; ++x) {
        ULONG colour = info.ulPatFGColor;
        if (!solid) {
          // The remainder of a negative number is negative in C++, so 8 is added and the remainder
          // taken again: -3 becomes 5.
          const auto row = static_cast<ULONG>(((y + polygon.ptlPatOrg.y) % 8 + 8) % 8);
          const auto col = static_cast<ULONG>(((x + polygon.ptlPatOrg.x) % 8 + 8) % 8);
          colour = ReadPixel(*pattern, col, row) ? info.ulPatFGColor : info.ulPatBGColor;
        }
        WritePixel(*dst, static_cast<ULONG>(x), static_cast<ULONG>(y),
                   colour & PixelMask(dst->ulBpp));
      }
    }
  }
  return RC_SUCCESS;
}

}  // namespace kv::host
