// The settings record, the preset table, the texts and the colour arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panel/panel_settings.h"
#include "panel/ui_text.h"

namespace {

using namespace kv::panel;

// Checks the panel's colour arithmetic and its texts against values written out by hand. BaseRgb
// takes its colour from a preset row or the custom channels, and EffectiveRgb applies intensity
// and brightness to it, first on worked examples and then over the whole normalised range. The
// text tests look entries up by language (0 German, 1 English) and text id, then fill these
// printf-style formats through FormatText, whose first argument bounds the result. No state is
// shared between tests.
TEST(PanelSettingsTest, PresetRowsAndCustomColour) {
  PanelSettings settings;
  EXPECT_EQ(BaseRgb(settings), (Rgb{100, 85, 65}));
  settings.ModeId = 5;
  EXPECT_STREQ(PresetTable[5].id, "COMPAQ");
  EXPECT_EQ(BaseRgb(settings), (Rgb{100, 30, 1}));
  // The row is passed separately, so ModeId 5 does not matter here; only Lang is read from the
  // record.
  EXPECT_STREQ(PresetName(settings, 7), "Green");
  settings.Lang = 0;
  EXPECT_STREQ(PresetName(settings, 7), "Grün");
  EXPECT_STREQ(PresetName(settings, kCustomMode), "Eigene");
  // The custom row's own percentages are never used.
  settings.ModeId = kCustomMode;
  // Three different values, so that swapped channels would show.
  settings.CustomR = 40;
  settings.CustomG = 50;
  settings.CustomB = 60;
  EXPECT_EQ(BaseRgb(settings), (Rgb{40, 50, 60}));
}

struct EffectiveCase {
  std::int32_t modeId, intensity, brightness;
  Rgb expected;
};

TEST(EffectiveRgbTest, WorkedValues) {
  // Intensity scales each channel's distance from 100, and the rounding falls on that shift: green
  // 85 at half intensity moves 7.5, rounded to 8, giving 92. Brightness 50 then makes it 46.
  const EffectiveCase cases[] = {
      {0, 100, 100, {100, 85, 65}},                            // the preset's own percentages
      {0, 50, 100, {100, 92, 82}},                             // half the shift, rounded half up
      {0, 50, 50, {50, 46, 41}},    {5, 100, 10, {10, 3, 1}},  // blue 0 is raised to 1
      {4, 0, 100, {100, 100, 100}},                            // no shift at all
      {4, 0, 10, {10, 10, 10}},
  };
  for (const EffectiveCase &c : cases) {
    PanelSettings settings;
    settings.ModeId = c.modeId;
    settings.Intensity = c.intensity;
    settings.Brightness = c.brightness;
    EXPECT_EQ(EffectiveRgb(settings), c.expected)
        << "mode " << c.modeId << " intensity " << c.intensity << " brightness " << c.brightness;
  }
}

// Every normalised custom colour, intensity and brightness: the channels are computed
// alike, so one base value per channel covers every input.
TEST(EffectiveRgbTest, StaysWithinOneToHundredForEveryNormalisedInput) {
  PanelSettings settings;
  settings.ModeId = kCustomMode;
  for (std::int32_t base = 1; base <= 100; ++base) {
    settings.CustomR = base;
    // Green runs from 100 down to 1 while red and blue climb, so the channels differ within a
    // record.
    settings.CustomG = 101 - base;
    settings.CustomB = base;
    for (settings.Intensity = 0; settings.Intensity <= 100; ++settings.Intensity) {
      // At base 1, full intensity and brightness 10 the product is 0.1, which only the lower bound
      // of 1 keeps from becoming 0.
      for (settings.Brightness = 10; settings.Brightness <= 100; ++settings.Brightness) {
        const Rgb rgb = EffectiveRgb(settings);
        for (const std::int32_t channel : {rgb.r, rgb.g, rgb.b})
          ASSERT_TRUE(channel >= 1 && channel <= 100)
              << "base " << base << " intensity " << settings.Intensity << " brightness "
              << settings.Brightness << " gives " << channel;
      }
    }
  }
}

TEST(UiTextTest, BothLanguagesInUtf8) {
  EXPECT_STREQ(UiText(1, kTextIntensity), "Intensity: %ld %%");
  EXPECT_STREQ(UiText(0, kTextIntensity), "Intensit\xC3\xA4t: %ld %%");
  // The literal is split because a hex escape takes every hex digit that follows, and the "c"
  // would join \xBC.
  EXPECT_STREQ(UiText(0, kTextReset),
               "Zur\xC3\xBC"
               "cksetzen");
  EXPECT_STREQ(UiText(1, kTextOtherLanguage), "Deutsch");
  EXPECT_STREQ(UiText(0, kTextOtherLanguage), "English");
  EXPECT_STREQ(UiText(1, kTextStatusActive), "Active: R %ld%%  G %ld%%  B %ld%%");
  EXPECT_STREQ(UiText(1, kTextAboutBody), "");
  EXPECT_STREQ(UiText(0, kTextAboutBody), "");
  const std::string german = UiText(0, kTextNotice);
  EXPECT_NE(german.find("ausschlie\xC3\x9F"
                        "lich auf eigene Gefahr"),
            std::string::npos);
  EXPECT_NE(german.find("\n\nMit OK best\xC3\xA4tigst du"), std::string::npos);
  // The sentence is 26 bytes long, so this position means that the notice ends with it.
  EXPECT_EQ(german.rfind("wird das Programm beendet."), german.size() - 26);
}

TEST(UiTextTest, FormatsTheTableEntries) {
  EXPECT_EQ(FormatText(160, UiText(1, kTextFrom), 20L, 0L), "From: 20:00");
  EXPECT_EQ(FormatText(160, UiText(0, kTextTo), 7L, 5L), "Bis: 07:05");
  EXPECT_EQ(FormatText(160, UiText(1, kTextStatusLoadFailed), "KELVO023", 2UL),
            "Cannot load filter KELVO023 (rc=2)");
  const std::string notice = FormatText(4096, UiText(1, kTextNotice), "KELVO023");
  EXPECT_NE(notice.find("remove the filter (KELVO023) from the SET C1=... line"),
            std::string::npos);
}

TEST(UiTextTest, ACutTextEndsOnAWholeCharacter) {
  // "Intensität" cut inside the two bytes of ä loses the whole character.
  EXPECT_EQ(FormatText(10, "%s", "Intensit\xC3\xA4t"), "Intensit");
  // The limit counts the terminator: 11 leaves ten bytes, eight for "Intensit" and two for ä, so
  // only the final t is lost.
  EXPECT_EQ(FormatText(11, "%s", "Intensit\xC3\xA4t"), "Intensit\xC3\xA4");
  EXPECT_EQ(FormatText(1, "%s", "x"), "");
  EXPECT_EQ(FormatText(0, "%s", "x"), "");
}

}  // namespace
