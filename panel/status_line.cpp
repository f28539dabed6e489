/*
 * Turns the filter link's status into one line of text in the settings' language. The status picks
 * the format, which is filled with the percentages, the module name or the last return code; the
 * sun schedule's note is joined to a finished line in a separate step.
 */
#include "panel/status_line.h"

#include "panel/ui_text.h"

namespace kv::panel {

std::string StatusText(const FilterLink &link, const PanelSettings &settings) {
  const auto text = [&](UiTextId id) { return UiText(settings.Lang, id); };
  const auto rc = static_cast<unsigned long>(link.lastRc());
  switch (link.status()) {
    case FilterStatus::kNone:
      return {};
    case FilterStatus::kActive: {
      const Rgb rgb = link.Percentages(settings);  // what the filter has, mid-dusk too
      return FormatText(kStatusTextSize, text(kTextStatusActive), static_cast<long>(rgb.r),
                        static_cast<long>(rgb.g), static_cast<long>(rgb.b));
    }
    case FilterStatus::kOff:
      return FormatText(kStatusTextSize, text(kTextStatusOff), link.moduleName());
    case FilterStatus::kLoadFailed:
      return FormatText(kStatusTextSize, text(kTextStatusLoadFailed), link.moduleName(), rc);
    case FilterStatus::kOrdinalMissing:
      return FormatText(kStatusTextSize, text(kTextStatusOrdinalMissing), link.moduleName(), rc);
    case FilterStatus::kNotInChain:
      return FormatText(kStatusTextSize, text(kTextStatusNotInChain), link.moduleName());
  }
  // Reached only if the status holds none of the values above, since each case returns.
  return {};
}

std::string WithSunScheduleNote(const std::string &status, std::int32_t lang,
                                bool sunWithoutPlace) {
  if (!sunWithoutPlace) return status;
  const std::string note = UiText(lang, kTextSunWithoutPlace);
  // The separator follows a non-empty status only: "Off" gives "Off - note", an empty status the
  // note alone.
  return FormatText(kStatusTextSize, "%s%s%s", status.c_str(), status.empty() ? "" : " - ",
                    note.c_str());
}

std::string CurrentStatusText(FilterLink &link, const PanelSettings &settings) {
  // Has to come first: StatusText takes the link as const and reports the status it finds.
  link.RecheckChain();
  return StatusText(link, settings);
}

}  // namespace kv::panel
