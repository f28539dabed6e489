// The control panel's texts in its two languages. Entries with directives (%ld, %lu,
// %02ld, %s, %%) are printf formats, filled by FormatText.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::panel {

inline constexpr std::size_t kUiTextCount = 41;

// Entry numbers of the text table.
enum UiTextId : std::size_t {
  kTextNightModeOn = 0,
  kTextColourMode = 1,
  kTextIntensity = 2,
  kTextRed = 3,
  kTextGreen = 4,
  kTextBlue = 5,
  kTextResult = 6,
  kTextStatusActive = 7,
  kTextStatusOff = 8,
  kTextStatusLoadFailed = 9,
  kTextStatusOrdinalMissing = 10,
  kTextRepaint = 11,
  kTextReset = 12,
  kTextAbout = 13,
  kTextOtherLanguage = 14,
  kTextNoticeTitle = 15,
  kTextNotice = 16,
  kTextAboutBody = 17,
  kTextBrightness = 18,
  kTextStatusNotInChain = 19,
  kTextSchedule = 20,
  kTextFrom = 21,
  kTextTo = 22,
  kTextFollowSun = 23,          // the schedule check box's menu item
  kTextSunWithoutPlace = 24,    // after the status line: the sun schedule has no place
  kTextCustomTemperature = 25,  // the Custom button's menu item
  kTextTemperatureTitle = 26,   // the dialog it opens
  kTextCancel = 27,             // that dialog's Cancel button
  kTextAboutKelvin = 28,        // the Result line's tooltip
  kTextGradual = 29,            // the schedule check box's second menu item
  // The tray icon's tooltip and menu.
  kTextTrayOn = 30,         // the tooltip while on, with the filter's percentages
  kTextTrayOff = 31,        // the tooltip while off
  kTextTrayOffAt = 32,      // after it: the schedule's next switch off
  kTextTrayOnAt = 33,       // after it: the schedule's next switch on
  kTextPausedUntil = 34,    // after the tooltip and the window's status line
  kTextMenuNightMode = 35,  // the checkable switch
  kTextMenuPauseHour = 36,
  kTextMenuPauseTomorrow = 37,
  kTextMenuResume = 38,
  kTextMenuOpen = 39,
  kTextMenuQuit = 40,
};

// The entry in German (lang 0) or English (any other value), UTF-8.
const char *UiText(std::int32_t lang, UiTextId id);

// printf into a text of at most capacity - 1 bytes, as a fixed buffer of that size would
// hold it. The format is one of the table's entries.
[[gnu::format(printf, 2, 3)]] std::string FormatText(std::size_t capacity, const char *format, ...);

}  // namespace kv::panel
