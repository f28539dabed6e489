/*
 * Warms the colours held in a drawing record in place, once the destination bitmap has passed
 * CheckDestination, which also supplies the pixel depth and 555 flag for the conversion. The
 * record's address goes to WarmColourList along with pointers to its colour fields, and lines,
 * text and polygons each use a cache of their own.
 */
#include "filter/drawing_colours.h"

#include <cstdint>

#include "filter/pixel_warming.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

void WarmForeAndBack(ColourCache &cache, void *record, const BMAPINFO *destination, ULONG *fg,
                     ULONG *bg) {
  ULONG bpp = 0, is555 = 0;
  if (!CheckDestination(destination, &bpp, &is555)) return;
  ULONG *const fields[] = {fg, bg};
  WarmColourList(cache, reinterpret_cast<std::uintptr_t>(record), fields, 2, bpp, is555);
}

}  // namespace

void WarmLineColours(LINEINFO *line) {
  WarmForeAndBack(Chain().lineColourCache, line, line->pDstBmapInfo, &line->ulFGColor,
                  &line->ulBGColor);
}

void WarmTextColours(TEXTBLTINFO *text) {
  WarmForeAndBack(Chain().textColourCache, text, text->pDstBmapInfo, &text->ulFGColor,
                  &text->ulBGColor);
}

void WarmPolygonColours(POLYGONINFO *polygon) {
  ULONG bpp = 0, is555 = 0;
  if (!CheckDestination(polygon->pDstBmapInfo, &bpp, &is555)) return;
  const ULONG flags = polygon->ulFlags;
  if (!(flags & BF_PAT_USED)) return;

  // The foreground comes first because n counts from the front: a solid pattern warms ulPatFGColor
  // alone, a 1-bpp pattern without BF_PAT_KEEP_COLOURS warms both, and any other pattern leaves
  // the record unchanged.
  ULONG *const both[] = {&polygon->ulPatFGColor, &polygon->ulPatBGColor};
  ULONG n = 0;
  if (flags & BF_PAT_SOLID) {
    n = 1;
  } else if (!(flags & BF_PAT_KEEP_COLOURS) && polygon->pPatBmapInfo != nullptr &&
             polygon->pPatBmapInfo->ulBpp == 1) {
    n = 2;
  } else {
    return;
  }
  WarmColourList(Chain().polygonColourCache, reinterpret_cast<std::uintptr_t>(polygon), both, n,
                 bpp, is555);
}

}  // namespace kv
