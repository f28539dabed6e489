/*
 * Dispatches chain commands to the software drawing routines and holds the framebuffer in one
 * global object. Commands that need no input record are answered first; the rest fail with
 * RC_ERROR when pIn is null. Drawing goes to the bitmap named in the record, not implicitly to
 * gDriver.screen.
 */
#include "host/driver/display_driver.h"

#include "host/driver/blitter.h"
#include "host/driver/shapes.h"

namespace kv::host {
namespace {

struct DisplayDriver {
  Bitmap screen;
  bool simulateBlits = false;
};

DisplayDriver gDriver;

}  // namespace

ULONG DisplayDriverEntry(ULONG, ULONG function, void *pIn, void *pOut) {
  switch (function) {
    case GHI_CMD_INIT:
      // The length the caller declares is checked first, so a shorter output record is not written
      // past its end.
      if (pOut != nullptr && static_cast<GDDINITOUT *>(pOut)->ulLength >= sizeof(GDDINITOUT))
        static_cast<GDDINITOUT *>(pOut)->cFunctionClasses = 1;
      return RC_SUCCESS;
    case GHI_CMD_QUERYCAPS:
      if (pOut == nullptr) return RC_ERROR;
      static_cast<CAPSINFO *>(pOut)->ulLength = sizeof(CAPSINFO);
      static_cast<CAPSINFO *>(pOut)->pszFunctionClassID = kDisplayDriverClass;
      return RC_SUCCESS;
    case GHI_CMD_MOVEPTR:
    case GHI_CMD_SETPTR:
    case GHI_CMD_SHOWPTR:
      return RC_SIMULATE;
    default:
      break;
  }
  if (pIn == nullptr) return RC_ERROR;
  switch (function) {
    case GHI_CMD_BITBLT:
      if (gDriver.simulateBlits) return RC_SIMULATE;
      return DrawBitBlt(*static_cast<const BITBLTINFO *>(pIn));
    case GHI_CMD_LINE:
      // The cast works because the chain's record is the first member of HostLine and so shares
      // its address; text and polygon records rely on the same layout.
      return DrawPolyline(*static_cast<const HostLine *>(pIn));
    case GHI_CMD_TEXT:
      return DrawGlyphs(*static_cast<const HostText *>(pIn));
    case GHI_CMD_POLYGON:
      return FillPolygon(*static_cast<const HostPolygon *>(pIn));
    default:
      return RC_UNSUPPORTED;
  }
}

void SetDisplayMode(const DisplayMode &mode) {
  // Frees the previous pixels: a reference from DisplayScreen stays usable, but a saved pBits does
  // not.
  gDriver.screen = Bitmap(mode.width, mode.height, mode.bpp, mode.is555 ? BMAP_555 : 0);
}

Bitmap &DisplayScreen() { return gDriver.screen; }

void SetDisplaySimulatesBlits(bool simulate) { gDriver.simulateBlits = simulate; }

}  // namespace kv::host
