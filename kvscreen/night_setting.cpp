/*
 * Reads the filter's night mode from its counter words, passes changes to the filter's setConfig,
 * and joins two bitmaps by copying raw rows.
 */
#include "kvscreen/night_setting.h"

#include <algorithm>
#include <cstring>

#include "common/counter_words.h"

namespace kv::host {

NightSetting CurrentNightSetting(const ChainFilter &filter) {
  // The panel or kvctl may be switching night mode from its own process meanwhile.
  const counter::ConfigWords config = counter::LoadConfigWords(filter.getCounters());
  return NightSetting{config.enabled, config.r, config.g, config.b};
}

void ApplyNightSetting(const ChainFilter &filter, const NightSetting &setting) {
  filter.setConfig(setting.on, setting.r, setting.g, setting.b);
}

Bitmap SideBySide(const Bitmap &left, const Bitmap &right) {
  const BMAPINFO &info = left.info();
  // Depth and type come from the left bitmap and nothing is converted, so both must share one
  // format.
  Bitmap both(info.ulWidth + right.width(), std::max(info.ulHeight, right.height()), info.ulBpp,
              info.ulType);
  // Pixel bytes without row padding: 100 pixels at 24 bpp put the right bitmap at byte 300.
  const ULONG leftBytes = info.ulWidth * info.ulBpp / 8;
  for (ULONG y = 0; y < left.height(); ++y) std::memcpy(both.row(y), left.row(y), leftBytes);
  for (ULONG y = 0; y < right.height(); ++y)
    std::memcpy(both.row(y) + leftBytes, right.row(y), right.width() * info.ulBpp / 8);
  return both;
}

}  // namespace kv::host
