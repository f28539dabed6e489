// Lines, text and filled polygons carry their colours as plain values: warming those
// values in the record is all it takes.
#pragma once

#include "common/gradd.h"

namespace kv {

void WarmLineColours(LINEINFO *line);
void WarmTextColours(TEXTBLTINFO *text);
void WarmPolygonColours(POLYGONINFO *polygon);

}  // namespace kv
