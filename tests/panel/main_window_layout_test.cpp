// The main window's layout: sizes from the font and the texts of both languages, and the
// placement of the 36 controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "panel/main_window_layout.h"

namespace {

using namespace kv::panel;

// The tests' own copy of the margin, so ExpectConsistent checks the layout against a fixed number.
// WorkedExample writes the same 14 out in its rectangles.
constexpr int kMargin = 14;

// 7 pixels per code point, whatever the slot.
int CodePointWidth(const std::string &text) {
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so an umlaut counts once: "Grün" has 5 bytes
  // but 4 code points and measures 28 pixels.
  int points = 0;
  for (const char c : text) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return 7 * points;
}

// With this fixed text measure the results don't depend on installed fonts. The measure ignores
// the slot; a test that needs one slot to differ replaces textWidth afterwards.
LayoutMetrics Metrics(int fontHeight, int scrollBarExtent, std::string module = "KELVO023") {
  return {fontHeight, scrollBarExtent,
          [](ControlSlot, const std::string &text) { return CodePointWidth(text); },
          std::move(module)};
}

// The first y below the rectangle, so two rows that touch have Bottom of the upper equal to y of
// the lower.
int Bottom(const ControlRect &r) { return r.y + r.height; }

// Converts the old bottom-up convention (y = bottom edge counted up) to a top-down rect.
ControlRect BottomUp(int clientHeight, int x, int y, int width, int height) {
  // For example, the language button at y 658, height 30, in a client 702 high gets the top 702 -
  // 658 - 30 = 14.
  return {x, clientHeight - y - height, width, height};
}

TEST(MainWindowLayoutTest, WorkedExample) {
  const MainWindowLayout layout = ComputeMainWindowLayout(Metrics(16, 22));
  // The three push buttons decide: "Neu zeichnen" is 84 wide, plus an eighth (10) and 28 makes
  // 122, and 28 + 3 * 122 + 20 = 414. Both sizes are asserted because the rectangles below are
  // worked out for them.
  ASSERT_EQ(layout.clientWidth, 414);
  ASSERT_EQ(layout.clientHeight, 702);
  const auto &c = layout.controls;
  const auto up = [&](int x, int y, int w, int h) { return BottomUp(702, x, y, w, h); };

  EXPECT_EQ(c[kSlotOn], (ControlRect{14, 14, 293, 30}));
  // "Deutsch" gives 49 + 6 + 28 = 83. The check box takes what is left of the 386 between the
  // margins: 386 - 10 - 83 = 293.
  EXPECT_EQ(c[kSlotLanguage], up(317, 658, 83, 30));
  EXPECT_EQ(c[kSlotHeading], up(14, 624, 386, 24));
  // Column 0 rows 0 and 6, column 1 rows 0 and 5.
  EXPECT_EQ(c[kSlotPreset0], up(14, 596, 188, 26));
  EXPECT_EQ(c[kSlotPreset0 + 6], up(14, 428, 188, 26));
  // Preset slots run down column 0 (seven rows) and then down column 1 (six), so + 7 is the top of
  // the second column, at 14 + 188 + 10 = 212.
  EXPECT_EQ(c[kSlotPreset0 + 7], up(212, 596, 188, 26));
  EXPECT_EQ(c[kSlotPreset0 + 12], up(212, 456, 188, 26));
  EXPECT_EQ(c[kSlotIntensityLabel], up(14, 394, 386, 24));
  EXPECT_EQ(c[kSlotIntensity], up(14, 372, 386, 22));
  EXPECT_EQ(c[kSlotBrightnessLabel], up(14, 338, 386, 24));
  EXPECT_EQ(c[kSlotBrightness], up(14, 316, 386, 22));
  // Bar and label have the same bottom-up y, so they share a bottom edge although the label is 2
  // pixels taller. The bar gets 386 - 141 - 10 = 235.
  EXPECT_EQ(c[kSlotRed], up(165, 282, 235, 22));
  EXPECT_EQ(c[kSlotRedLabel], up(14, 282, 141, 24));
  EXPECT_EQ(c[kSlotGreen], up(165, 252, 235, 22));
  EXPECT_EQ(c[kSlotBlueLabel], up(14, 222, 141, 24));
  EXPECT_EQ(c[kSlotSchedule], up(14, 180, 386, 26));
  EXPECT_EQ(c[kSlotFromLabel], up(14, 154, 141, 24));
  EXPECT_EQ(c[kSlotFrom], up(165, 154, 235, 22));
  EXPECT_EQ(c[kSlotTo], up(165, 124, 235, 22));
  EXPECT_EQ(c[kSlotResult], up(14, 84, 386, 24));
  EXPECT_EQ(c[kSlotStatus], up(14, 60, 386, 24));
  EXPECT_EQ(c[kSlotRepaint], up(14, 14, 122, 36));
  EXPECT_EQ(c[kSlotReset], up(146, 14, 122, 36));
  EXPECT_EQ(c[kSlotAbout], up(278, 14, 122, 36));
}

// Every control inside the margins, the rows top to bottom without overlap, and each label
// on the bottom edge of its scroll bar.
void ExpectConsistent(const MainWindowLayout &layout) {
  const auto &c = layout.controls;
  for (std::size_t slot = 0; slot < kControlCount; ++slot) {
    const ControlRect &r = c[slot];
    EXPECT_GT(r.width, 0) << "slot " << slot;
    EXPECT_GT(r.height, 0) << "slot " << slot;
    EXPECT_GE(r.x, kMargin) << "slot " << slot;
    EXPECT_LE(r.x + r.width, layout.clientWidth - kMargin) << "slot " << slot;
    EXPECT_GE(r.y, kMargin) << "slot " << slot;
    EXPECT_LE(Bottom(r), layout.clientHeight - kMargin) << "slot " << slot;
  }
  // The loop only keeps controls within the margins; these two checks pin the first and last rows
  // exactly to them, so no spare space is left above or below.
  EXPECT_EQ(c[kSlotOn].y, kMargin);
  EXPECT_EQ(Bottom(c[kSlotAbout]), layout.clientHeight - kMargin);

  // Slots grouped as they stand on screen, top to bottom. All 36 must be listed, since a slot left
  // out would escape the overlap check.
  std::vector<std::vector<std::size_t>> rows = {{kSlotOn, kSlotLanguage}, {kSlotHeading}};
  for (std::size_t row = 0; row < 7; ++row) {
    rows.push_back({kSlotPreset0 + row});
    // The left column has one preset more, so the seventh row holds a single button.
    if (row < 6) rows.back().push_back(kSlotPreset0 + 7 + row);
  }
  for (const std::size_t slot :
       {kSlotIntensityLabel, kSlotIntensity, kSlotBrightnessLabel, kSlotBrightness})
    rows.push_back({slot});
  // Relies on the slot order: each colour's scroll bar must come directly after its label. The
  // schedule's two labels below need the same.
  for (const std::size_t label : {kSlotRedLabel, kSlotGreenLabel, kSlotBlueLabel})
    rows.push_back({label, label + 1});
  rows.push_back({kSlotSchedule});
  for (const std::size_t label : {kSlotFromLabel, kSlotToLabel}) rows.push_back({label, label + 1});
  rows.push_back({kSlotResult});
  rows.push_back({kSlotStatus});
  rows.push_back({kSlotRepaint, kSlotReset, kSlotAbout});

  for (std::size_t i = 0; i < rows.size(); ++i) {
    int bottom = 0;
    for (const std::size_t slot : rows[i]) {
      bottom = std::max(bottom, Bottom(c[slot]));
      // Controls in a row may differ in height but must end on one line; the row's first slot is
      // the reference.
      EXPECT_EQ(Bottom(c[slot]), Bottom(c[rows[i][0]])) << "slot " << slot;
    }
    // Compares the lowest edge of this row with every top in the next. Touching is allowed: in the
    // worked example the intensity label ends at 308, where its bar begins.
    if (i + 1 < rows.size()) {
      for (const std::size_t slot : rows[i + 1])
        EXPECT_LE(bottom, c[slot].y) << "slot " << slot << " overlaps the row above";
    }
  }
}

struct SizeCase {
  const char *what;
  int fontHeight, scrollBarExtent;
  std::string module;
  int width, height, colourBarWidth;
};

TEST(MainWindowLayoutTest, SizeFollowsFontScrollBarAndTexts) {
  // In the long-name case the German status decides: 60 + 25 code points are 595 pixels, plus 74
  // and 6 makes 675, and with the margins 703. With tall bars the two full-width bars grow by 18
  // each and the five label-and-bar rows by 16 each: 702 + 36 + 80 = 818.
  const SizeCase cases[] = {
      {"three push buttons decide", 16, 22, "KELVO023", 414, 702, 235},
      // lineH = 68; the colour scroll bars keep 8 font heights.
      {"large font", 60, 22, "KELVO023", 659, 1582, 480},
      // lineH = the scroll bar, taller than a label row.
      {"tall scroll bars", 16, 40, "KELVO023", 414, 818, 235},
      {"long module name in the status", 16, 22, std::string(60, 'X'), 703, 702, 524},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.what);
    const MainWindowLayout layout =
        ComputeMainWindowLayout(Metrics(c.fontHeight, c.scrollBarExtent, c.module));
    EXPECT_EQ(layout.clientWidth, c.width);
    EXPECT_EQ(layout.clientHeight, c.height);
    EXPECT_EQ(layout.controls[kSlotRed].width, c.colourBarWidth);
    EXPECT_EQ(layout.controls[kSlotStatus].width, c.width - 2 * kMargin);
    ExpectConsistent(layout);
  }
}

TEST(MainWindowLayoutTest, UnknownOrSmallFontAndThinScrollBarsAreRaised) {
  struct Case {
    int fontHeight, scrollBarExtent, sameAsFont, sameAsExtent;
  };
  // A font height of 0 or less counts as unknown and becomes 16, a positive one below 12 becomes
  // 12, and an extent below 20 becomes 20. Each case must give the same layout as its raised
  // values.
  const Case cases[] = {
      {0, 22, 16, 22}, {-3, 22, 16, 22}, {8, 22, 12, 22}, {16, 10, 16, 20}, {8, 0, 12, 20}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.fontHeight << " extent " << c.scrollBarExtent);
    const MainWindowLayout got = ComputeMainWindowLayout(Metrics(c.fontHeight, c.scrollBarExtent));
    const MainWindowLayout want = ComputeMainWindowLayout(Metrics(c.sameAsFont, c.sameAsExtent));
    EXPECT_EQ(got.clientWidth, want.clientWidth);
    EXPECT_EQ(got.clientHeight, want.clientHeight);
    EXPECT_EQ(got.controls, want.controls);
  }
  // The raised values are really in use: h 12 gives On check box height 26.
  EXPECT_EQ(ComputeMainWindowLayout(Metrics(8, 22)).controls[kSlotOn].height, 26);
}

// Each text is measured in its own control's font, in both languages: making just one text
// wide in just that slot widens the window by its group's rule (base widths at 7 px each).
TEST(MainWindowLayoutTest, MeasuresEachTextInItsSlotInBothLanguages) {
  struct Case {
    ControlSlot slot;
    const char *text;
    // Expected client width. The sums start with both margins (28) and use base widths where a
    // neighbour keeps its normal text: 166 for the check box, 83 for the language button, 128 for
    // a bar of 8 font heights.
    int width;
  };
  // A text 1000 px wide: padded 1000 + 125 + the control's extra.
  const Case cases[] = {
      {kSlotPreset0, "Grün", 28 + 2 * 1165 + 10},
      {kSlotPreset0, "Compaq amber", 28 + 2 * 1165 + 10},
      {kSlotRepaint, "Info", 28 + 3 * 1153 + 20},
      {kSlotRepaint, "Repaint", 28 + 3 * 1153 + 20},
      {kSlotLanguage, "English", 28 + 166 + 10 + 1153},
      {kSlotOn, "Night mode on", 28 + 1165 + 10 + 83},
      {kSlotIntensityLabel, "Intensität: 100 %", 28 + 1133 + 10 + 128},
      {kSlotIntensityLabel, "Blue: 100 %", 28 + 1133 + 10 + 128},
      {kSlotIntensityLabel, "Von: 23:45", 28 + 1133 + 10 + 128},
      {kSlotIntensityLabel, "To: 23:45", 28 + 1133 + 10 + 128},
      {kSlotSchedule, "Zeitplan (Nachtmodus von-bis)", 28 + 1165},
      {kSlotResult, "Result:  R 100  G 100  B 100", 28 + 1131},
      {kSlotStatus, "Aktiv: R 100%  G 100%  B 100%", 28 + 1131},
      {kSlotStatus, "KELVO023 not active in chain", 28 + 1131},
      {kSlotResult, "KELVO023 not active in chain", 414},  // wrong slot
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " text " << c.text);
    LayoutMetrics metrics = Metrics(16, 22);
    metrics.textWidth = [&c](ControlSlot slot, const std::string &text) {
      // Slot and text must both match exactly, so a text the layout never measures in that slot
      // leaves the window at 414, as the last case expects.
      return slot == c.slot && text == c.text ? 1000 : CodePointWidth(text);
    };
    EXPECT_EQ(ComputeMainWindowLayout(metrics).clientWidth, c.width);
  }
}

TEST(MainWindowLayoutTest, UnknownTextWidthsStillGiveAUsableWindow) {
  LayoutMetrics metrics = Metrics(16, 22);
  // A measure that fails for every text. The scroll-bar rows then decide the width, as three empty
  // buttons need only 28 + 3 * 28 + 20 = 132.
  metrics.textWidth = [](ControlSlot, const std::string &) { return 0; };
  const MainWindowLayout layout = ComputeMainWindowLayout(metrics);
  // Only the paddings and the 8h scroll-bar minimum remain: 2m + 8 + 10 + 128.
  EXPECT_EQ(layout.clientWidth, 174);
  ExpectConsistent(layout);
  // Having no measuring function must place the controls just as widths of 0 do, so the layout has
  // to check for one before calling it.
  metrics.textWidth = nullptr;
  EXPECT_EQ(ComputeMainWindowLayout(metrics).controls, layout.controls);
}

}  // namespace
