// The 36 controls of the main window, in creation order (also the tab order): their kind,
// id, name and range; and the seven scroll bars with the setting each one moves. Plain
// data, shared by the layout and the window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "panel/panel_settings.h"
#include "panel/ui_text.h"

namespace kv::panel {

enum class ControlKind { kCheckBox, kPushButton, kRadioButton, kLabel, kScrollBar };

// Positions in the creation order.
enum ControlSlot : std::size_t {
  kSlotOn = 0,
  kSlotLanguage = 1,
  kSlotHeading = 2,
  kSlotPreset0 = 3,  // presets 0..12 at kSlotPreset0 + row
  kSlotIntensityLabel = 16,
  kSlotIntensity = 17,
  kSlotBrightnessLabel = 18,
  kSlotBrightness = 19,
  kSlotRedLabel = 20,
  kSlotRed = 21,
  kSlotGreenLabel = 22,
  kSlotGreen = 23,
  kSlotBlueLabel = 24,
  kSlotBlue = 25,
  kSlotSchedule = 26,
  kSlotFromLabel = 27,
  kSlotFrom = 28,
  kSlotToLabel = 29,
  kSlotTo = 30,
  kSlotResult = 31,
  kSlotStatus = 32,
  kSlotRepaint = 33,
  kSlotReset = 34,
  kSlotAbout = 35,
  kControlCount = 36,
};

struct ControlDefinition {
  ControlKind kind;
  std::uint16_t id;
  const char *name;  // the object name under which tests and tools find the control
  // Scroll bars: first and last value, and the position at creation (the first value).
  std::int16_t first = 0, last = 0;
};

inline constexpr std::array<ControlDefinition, kControlCount> kControls{{
    {ControlKind::kCheckBox, 101, "onCheckBox"},
    {ControlKind::kPushButton, 144, "languageButton"},
    {ControlKind::kLabel, 142, "colourModeHeading"},
    {ControlKind::kRadioButton, 110, "preset0"},
    {ControlKind::kRadioButton, 111, "preset1"},
    {ControlKind::kRadioButton, 112, "preset2"},
    {ControlKind::kRadioButton, 113, "preset3"},
    {ControlKind::kRadioButton, 114, "preset4"},
    {ControlKind::kRadioButton, 115, "preset5"},
    {ControlKind::kRadioButton, 116, "preset6"},
    {ControlKind::kRadioButton, 117, "preset7"},
    {ControlKind::kRadioButton, 118, "preset8"},
    {ControlKind::kRadioButton, 119, "preset9"},
    {ControlKind::kRadioButton, 120, "preset10"},
    {ControlKind::kRadioButton, 121, "preset11"},
    {ControlKind::kRadioButton, 122, "preset12"},
    {ControlKind::kLabel, 130, "intensityLabel"},
    {ControlKind::kScrollBar, 120, "intensityScroll", 0, 100},
    {ControlKind::kLabel, 136, "brightnessLabel"},
    {ControlKind::kScrollBar, 124, "brightnessScroll", 10, 100},
    {ControlKind::kLabel, 131, "redLabel"},
    {ControlKind::kScrollBar, 121, "redScroll", 1, 100},
    {ControlKind::kLabel, 132, "greenLabel"},
    {ControlKind::kScrollBar, 122, "greenScroll", 1, 100},
    {ControlKind::kLabel, 133, "blueLabel"},
    {ControlKind::kScrollBar, 123, "blueScroll", 1, 100},
    {ControlKind::kCheckBox, 102, "scheduleCheckBox"},
    {ControlKind::kLabel, 137, "fromLabel"},
    {ControlKind::kScrollBar, 125, "fromScroll", 0, 95},
    {ControlKind::kLabel, 138, "toLabel"},
    {ControlKind::kScrollBar, 126, "toScroll", 0, 95},
    {ControlKind::kLabel, 134, "resultLine"},
    {ControlKind::kLabel, 135, "statusLine"},
    {ControlKind::kPushButton, 140, "repaintButton"},
    {ControlKind::kPushButton, 143, "resetButton"},
    {ControlKind::kPushButton, 141, "aboutButton"},
}};

// What a scroll bar's position stands for.
enum class ScrollBarValue {
  kPercent,    // the setting itself
  kColour,     // a channel of the custom colour; the bar shows the active preset's
  kTimeOfDay,  // a quarter of an hour a position; the label may show the sun's time
};

inline constexpr std::int32_t kMinutesPerStep = 15;  // of a time-of-day position

// A scroll bar, its label and the setting it moves; its range is the control's (kControls).
// OnScroll and RefreshControls both go by this table.
struct ScrollBarDefinition {
  ControlSlot bar, label;
  UiTextId text;  // the label's text, filled with the value
  ScrollBarValue value;
  std::int32_t PanelSettings::*field;  // where a move is stored
  std::int32_t Rgb::*channel;          // colours: the channel of the base colour shown
  int page;  // positions a page step moves: ten percent, or an hour of the schedule
};

inline constexpr std::array<ScrollBarDefinition, 7> kScrollBars{{
    {kSlotIntensity, kSlotIntensityLabel, kTextIntensity, ScrollBarValue::kPercent,
     &PanelSettings::Intensity, nullptr, 10},
    {kSlotBrightness, kSlotBrightnessLabel, kTextBrightness, ScrollBarValue::kPercent,
     &PanelSettings::Brightness, nullptr, 10},
    {kSlotRed, kSlotRedLabel, kTextRed, ScrollBarValue::kColour, &PanelSettings::CustomR, &Rgb::r,
     10},
    {kSlotGreen, kSlotGreenLabel, kTextGreen, ScrollBarValue::kColour, &PanelSettings::CustomG,
     &Rgb::g, 10},
    {kSlotBlue, kSlotBlueLabel, kTextBlue, ScrollBarValue::kColour, &PanelSettings::CustomB,
     &Rgb::b, 10},
    {kSlotFrom, kSlotFromLabel, kTextFrom, ScrollBarValue::kTimeOfDay, &PanelSettings::SchedFrom,
     nullptr, 4},
    {kSlotTo, kSlotToLabel, kTextTo, ScrollBarValue::kTimeOfDay, &PanelSettings::SchedTo, nullptr,
     4},
}};

// The scroll bar at a slot; null for every other control.
constexpr const ScrollBarDefinition *ScrollBarAt(std::size_t slot) {
  for (const ScrollBarDefinition &bar : kScrollBars)
    if (bar.bar == slot) return &bar;
  return nullptr;
}

// Every scroll bar of the control table has one row, with a label beside it; a colour
// names its channel.
constexpr bool EveryScrollBarDescribed() {
  std::size_t bars = 0;
  for (const ControlDefinition &control : kControls)
    if (control.kind == ControlKind::kScrollBar) ++bars;
  if (bars != kScrollBars.size()) return false;
  for (std::size_t row = 0; row < kScrollBars.size(); ++row) {
    const ScrollBarDefinition &bar = kScrollBars[row];
    if (kControls[bar.bar].kind != ControlKind::kScrollBar ||
        kControls[bar.label].kind != ControlKind::kLabel ||
        (bar.value == ScrollBarValue::kColour) != (bar.channel != nullptr))
      return false;
    for (std::size_t earlier = 0; earlier < row; ++earlier)
      if (kScrollBars[earlier].bar == bar.bar) return false;
  }
  return true;
}
static_assert(EveryScrollBarDescribed());

}  // namespace kv::panel
