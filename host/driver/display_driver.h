// GENGRADD, the software display driver at the base of the chain: a framebuffer in system
// memory and the drawing commands of the chain. Like a real driver its state is one global
// object, set up by the host before the chain is initialised.
#pragma once

#include "common/gradd.h"
#include "host/driver/bitmap.h"

namespace kv::host {

inline constexpr char kDisplayDriverName[] = "GENGRADD";
inline constexpr char kDisplayDriverClass[] = "GENGRADD Software Display Driver";

struct DisplayMode {
  ULONG width, height, bpp;  // bpp 8, 16, 24 or 32
  bool is555;                // 16 bpp: 1-5-5-5 pixels, else 5-6-5
};

// The driver's chain entry (PFNHWENTRY). Draws GHI_CMD_BITBLT, GHI_CMD_LINE, GHI_CMD_TEXT and
// GHI_CMD_POLYGON records (host records, host_records.h); answers GHI_CMD_INIT and
// GHI_CMD_QUERYCAPS, the pointer commands RC_SIMULATE, as it has no hardware pointer, a
// command without its record RC_ERROR, and other commands RC_UNSUPPORTED.
ULONG DisplayDriverEntry(ULONG gid, ULONG function, void *pIn, void *pOut);

// A new, black framebuffer (video memory: ulType without BMAP_MEMORY).
void SetDisplayMode(const DisplayMode &mode);
Bitmap &DisplayScreen();

// Software-drawing mode: blits are answered RC_SIMULATE without drawing, and the caller
// draws them itself.
void SetDisplaySimulatesBlits(bool simulate);

}  // namespace kv::host
