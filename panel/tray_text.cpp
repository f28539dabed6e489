/*
 * Builds the tooltip as one line from left to right: the state, with the percentages when night
 * mode is on, then at most one time suffix. AtTime formats every such time, so tooltip and pause
 * text agree.
 */
#include "panel/tray_text.h"

#include "panel/sun_times.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

constexpr std::size_t kToolTipSize = 256;

std::string AtTime(std::int32_t lang, UiTextId id, std::time_t at) {
  // Seconds are dropped, not rounded: second 26000 is minute 433, shown as 07:13.
  const std::int32_t minute = LocalTimeAt(at).second / 60;
  return FormatText(kToolTipSize, UiText(lang, id), static_cast<long>(minute / 60),
                    static_cast<long>(minute % 60));
}

}  // namespace

std::string PausedUntilText(std::int32_t lang, std::time_t until) {
  return AtTime(lang, kTextPausedUntil, until);
}

std::string TrayToolTip(const PanelSettings &settings, Rgb percentages,
                        std::optional<std::time_t> pausedUntil,
                        std::optional<ScheduledSwitch> next) {
  const std::int32_t lang = settings.Lang;
  std::string text =
      settings.On != 0
          ? FormatText(kToolTipSize, UiText(lang, kTextTrayOn), static_cast<long>(percentages.r),
                       static_cast<long>(percentages.g), static_cast<long>(percentages.b))
          : std::string(UiText(lang, kTextTrayOff));
  // A pause wins over the schedule: the next switch is left out.
  if (pausedUntil) return text + PausedUntilText(lang, *pausedUntil);
  if (next) text += AtTime(lang, next->on ? kTextTrayOnAt : kTextTrayOffAt, next->at);
  return text;
}

}  // namespace kv::panel
