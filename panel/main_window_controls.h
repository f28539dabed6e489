// The 36 controls of the main window, in creation order (also the tab order): their kind,
// id and range. Plain data, shared by the layout and the window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
  // Scroll bars: first and last value, and the position at creation (the first value).
  std::int16_t first = 0, last = 0;
};

inline constexpr std::array<ControlDefinition, kControlCount> kControls{{
    {ControlKind::kCheckBox, 101},
    {ControlKind::kPushButton, 144},
    {ControlKind::kLabel, 142},
    {ControlKind::kRadioButton, 110},
    {ControlKind::kRadioButton, 111},
    {ControlKind::kRadioButton, 112},
    {ControlKind::kRadioButton, 113},
    {ControlKind::kRadioButton, 114},
    {ControlKind::kRadioButton, 115},
    {ControlKind::kRadioButton, 116},
    {ControlKind::kRadioButton, 117},
    {ControlKind::kRadioButton, 118},
    {ControlKind::kRadioButton, 119},
    {ControlKind::kRadioButton, 120},
    {ControlKind::kRadioButton, 121},
    {ControlKind::kRadioButton, 122},
    {ControlKind::kLabel, 130},
    {ControlKind::kScrollBar, 120, 0, 100},
    {ControlKind::kLabel, 136},
    {ControlKind::kScrollBar, 124, 10, 100},
    {ControlKind::kLabel, 131},
    {ControlKind::kScrollBar, 121, 1, 100},
    {ControlKind::kLabel, 132},
    {ControlKind::kScrollBar, 122, 1, 100},
    {ControlKind::kLabel, 133},
    {ControlKind::kScrollBar, 123, 1, 100},
    {ControlKind::kCheckBox, 102},
    {ControlKind::kLabel, 137},
    {ControlKind::kScrollBar, 125, 0, 95},
    {ControlKind::kLabel, 138},
    {ControlKind::kScrollBar, 126, 0, 95},
    {ControlKind::kLabel, 134},
    {ControlKind::kLabel, 135},
    {ControlKind::kPushButton, 140},
    {ControlKind::kPushButton, 143},
    {ControlKind::kPushButton, 141},
}};

}  // namespace kv::panel
