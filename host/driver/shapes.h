// The display driver's lines, text and filled polygons, drawn into the record's destination
// bitmap and clipped to it.
#pragma once

#include "host/driver/host_records.h"

namespace kv::host {

// Each returns RC_SUCCESS, or RC_ERROR / RC_UNSUPPORTED for a record it cannot draw.
ULONG DrawPolyline(const HostLine &line);
ULONG DrawGlyphs(const HostText &text);
ULONG FillPolygon(const HostPolygon &polygon);

}  // namespace kv::host
