// Colour bitmaps copied from memory to the screen are warmed, and screen areas read back
// into memory are un-warmed, through a converted copy in the staging area that the
// chained driver reads instead of the source.
#pragma once

#include <cstdint>

#include "common/gradd.h"

namespace kv {

// Decides whether and in which direction a blit's source is converted, and samples blits
// between two video-memory bitmaps.
void SelectSourceConversion(BITBLTINFO *blit);

// Converts the source pixels the blit reads through the three channel tables (readBack 0:
// warming, 1: un-warming) into the staging area and points the record at the copy.
void StageConvertedSource(BITBLTINFO *blit, const std::uint8_t *red, const std::uint8_t *green,
                          const std::uint8_t *blue, ULONG readBack);

}  // namespace kv
