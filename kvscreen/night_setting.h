// Reading and switching the filter's night mode, as its client programs do: the setting
// from the counter block's copies, a change through KVSetConfig.
#pragma once

#include "host/driver/bitmap.h"
#include "host/display_chain.h"

namespace kv::host {

struct NightSetting {
  ULONG on, r, g, b;
};

// The setting in force (the filter must export KVGetCounters).
NightSetting CurrentNightSetting(const ChainFilter &filter);
void ApplyNightSetting(const ChainFilter &filter, const NightSetting &setting);

// Two bitmaps of one format next to each other, left first.
Bitmap SideBySide(const Bitmap &left, const Bitmap &right);

}  // namespace kv::host
