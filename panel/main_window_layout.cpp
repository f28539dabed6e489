/*
 * Computes the client size and a rectangle per control from font metrics, with no window calls of
 * its own. MeasureTexts finds the widest text of each control group, Padded turns those widths
 * into control widths, and the largest row demand fixes the client width. The height is summed up
 * front, because rows are then placed from the top row downwards in bottom-up coordinates that
 * place() flips into top-down ones. A change to a row step therefore has to be made in the height
 * sum as well.
 */
#include "panel/main_window_layout.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "panel/panel_settings.h"
#include "panel/status_line.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

constexpr int kMargin = 14;
constexpr int kGap = 10;
constexpr std::size_t kMeasureSize = 128;
constexpr std::int32_t kLanguages[] = {0, 1};  // German, English

// Widest of the texts in the slot's font; an unknown or negative width counts as 0.
class TextMeter {
 public:
  explicit TextMeter(const LayoutMetrics &metrics) : metrics_(metrics) {}

  int Width(ControlSlot slot, const std::string &text) const {
    // An empty std::function would throw when called, so without a measuring callback all texts
    // count as 0 and the layout rests on the font height and fixed extras.
    if (!metrics_.textWidth) return 0;
    return std::max(0, metrics_.textWidth(slot, text));
  }

  int MaxWidth(ControlSlot slot, std::initializer_list<std::string> texts) const {
    int widest = 0;
    for (const std::string &text : texts) widest = std::max(widest, Width(slot, text));
    return widest;
  }

 private:
  // Held by reference, so the metrics must outlive the meter.
  const LayoutMetrics &metrics_;
};

// Unpadded widths, one per group of controls. They start at 0 so that the running maximum over the
// languages can begin with the first text.
struct TextWidths {
  int preset = 0, button = 0, lang = 0, on = 0, label = 0, sched = 0, result = 0, status = 0;
};

// The widest text of each group over both languages, so that switching the language never
// needs a new layout.
TextWidths MeasureTexts(const LayoutMetrics &metrics) {
  const TextMeter meter(metrics);
  TextWidths w;
  for (const std::int32_t lang : kLanguages) {
    const auto text = [lang](UiTextId id) { return std::string(UiText(lang, id)); };
    const auto format = [lang](UiTextId id, auto... args) {
      return FormatText(kMeasureSize, UiText(lang, id), static_cast<long>(args)...);
    };
    for (const PresetRow &row : PresetTable) {
      const char *name = lang == 0 ? row.germanName : row.englishName;
      w.preset = std::max(w.preset, meter.Width(kSlotPreset0, name));
    }
    w.button = std::max(
        w.button,
        meter.MaxWidth(kSlotRepaint, {text(kTextRepaint), text(kTextReset), text(kTextAbout)}));
    w.lang = std::max(w.lang, meter.Width(kSlotLanguage, text(kTextOtherLanguage)));
    w.on = std::max(w.on, meter.Width(kSlotOn, text(kTextNightModeOn)));
    // The numbers have as many digits as fit the labels, leaving room for shorter values. All
    // labels share one width, measured in the intensity label's font, so that the bars beside them
    // line up.
    w.label = std::max(
        w.label,
        meter.MaxWidth(kSlotIntensityLabel, {format(kTextIntensity, 100), format(kTextRed, 100),
                                             format(kTextGreen, 100), format(kTextBlue, 100),
                                             format(kTextFrom, 23, 45), format(kTextTo, 23, 45)}));
    w.sched = std::max(w.sched, meter.Width(kSlotSchedule, text(kTextSchedule)));
    w.result = std::max(w.result, meter.Width(kSlotResult, format(kTextResult, 100, 100, 100)));
    // The status texts as the status line's own buffer holds them.
    w.status = std::max(
        w.status, meter.MaxWidth(kSlotStatus,
                                 {FormatText(kStatusTextSize, UiText(lang, kTextStatusActive), 100L,
                                             100L, 100L),
                                  FormatText(kStatusTextSize, UiText(lang, kTextStatusNotInChain),
                                             metrics.filterModule.c_str())}));
  }
  return w;
}

// Text width plus an eighth for fonts that render wider than measured, plus the control's
// own decoration.
int Padded(int textWidth, int extra) { return textWidth + textWidth / 8 + extra; }

}  // namespace

MainWindowLayout ComputeMainWindowLayout(const LayoutMetrics &metrics) {
  constexpr int m = kMargin;
  constexpr int g = kGap;

  // An unavailable height becomes 16, while a known one is only raised to 12: 0 gives 16, 9 gives
  // 12.
  const int h = metrics.fontHeight <= 0 ? 16 : std::max(12, metrics.fontHeight);
  const int rowH = h + 8;
  const int radioH = h + 10;
  const int pitch = h + 12;
  const int topH = h + 14;
  const int btnH = h + 20;
  const int sb = std::max(20, metrics.scrollBarExtent);
  // A labelled bar's row is as tall as the taller of its two parts, so neither reaches into the
  // row above.
  const int lineH = std::max(sb, rowH);

  const TextWidths text = MeasureTexts(metrics);
  const int radioW = Padded(text.preset, h + 24);
  const int buttonW = Padded(text.button, 28);
  const int langW = Padded(text.lang, 28);
  const int onW = Padded(text.on, h + 24);
  const int labelW = Padded(text.label, 8);
  const int schedW = Padded(text.sched, h + 24);
  const int resultW = Padded(text.result, 6);
  const int statusW = Padded(text.status, 6);

  // The scroll bars beside the labels keep at least 8 font heights.
  const int W = 2 * m + std::max({2 * radioW + g, 3 * buttonW + 2 * g, labelW + g + 8 * h,
                                  onW + g + langW, schedW, resultW, statusW});
  const int inner = W - 2 * m;
  // The width already covers two padded radio buttons and three padded buttons with their gaps, so
  // these shares never fall below what the texts need. Division drops the remainder: an inner
  // width of 401 gives columns of 195 and leaves one pixel at the right.
  const int colW = (inner - g) / 2;
  const int buttonColW = (inner - 2 * g) / 3;
  // Must equal the sum of all steps from y0 to y11 plus both margins. The radio height is pitch -
  // 2, so the seven preset pitches, the schedule row and the small spacers (32 in total) come to 8
  // * pitch + 30. With a font height of 16 and a bar of 20, the height is 698.
  const int H = 2 * m + topH + 5 * rowH + 8 * pitch + 2 * sb + 5 * lineH + 7 * g + btnH + 30;

  MainWindowLayout layout{W, H, {}};
  // Rows are laid out bottom-up (y is the bottom edge, counted up from the client's bottom)
  // and stored top-down.
  const auto place = [&](std::size_t slot, int x, int bottom, int width, int height) {
    // With a height of 698, a button of height 36 whose bottom is at 14 is stored with y = 698 -
    // 14 - 36 = 648.
    layout.controls[slot] = ControlRect{x, H - bottom - height, width, height};
  };
  // A label with its scroll bar to the right, sharing the bottom edge.
  const auto placeLabelledBar = [&](std::size_t labelSlot, int bottom) {
    place(labelSlot, m, bottom, labelW, rowH);
    // Relies on each bar's slot following directly after its label's slot.
    place(labelSlot + 1, m + labelW + g, bottom, inner - labelW - g, sb);
  };

  const int y0 = H - m - topH;
  // The check box takes what the language button leaves, which is at least its own padded width.
  place(kSlotOn, m, y0, inner - g - langW, topH);
  place(kSlotLanguage, W - m - langW, y0, langW, topH);

  const int y1 = y0 - g - rowH;
  place(kSlotHeading, m, y1, inner, rowH);
  // Seven presets fill the left column and the rest go to the right: index 9 lands in column 1,
  // row 2. The preset slots must be consecutive.
  for (int i = 0; i < kPresetCount; ++i) {
    const int column = i < 7 ? 0 : 1;
    const int row = i < 7 ? i : i - 7;
    place(kSlotPreset0 + static_cast<std::size_t>(i), m + column * (colW + g),
          y1 - (row + 1) * pitch, colW, radioH);
  }

  // Skips seven pitches whatever the preset count, so a column with more than seven rows would run
  // into the intensity label.
  const int y2 = y1 - 7 * pitch - g - rowH;
  place(kSlotIntensityLabel, m, y2, inner, rowH);
  const int y3 = y2 - sb;
  place(kSlotIntensity, m, y3, inner, sb);
  const int y4 = y3 - g - rowH;
  place(kSlotBrightnessLabel, m, y4, inner, rowH);
  const int y5 = y4 - sb;
  place(kSlotBrightness, m, y5, inner, sb);

  const int yR = y5 - g - lineH;
  placeLabelledBar(kSlotRedLabel, yR);
  const int yG = yR - 6 - lineH;
  placeLabelledBar(kSlotGreenLabel, yG);
  const int yB = yG - 6 - lineH;
  placeLabelledBar(kSlotBlueLabel, yB);

  // The schedule control is a radio-height row, hence radioH here and not rowH.
  const int y6 = yB - 6 - g - radioH;
  place(kSlotSchedule, m, y6, inner, radioH);
  const int y7 = y6 - 2 - lineH;
  placeLabelledBar(kSlotFromLabel, y7);
  const int y8 = y7 - 6 - lineH;
  placeLabelledBar(kSlotToLabel, y8);

  const int y9 = y8 - 6 - g - rowH;
  place(kSlotResult, m, y9, inner, rowH);
  const int y10 = y9 - rowH;
  place(kSlotStatus, m, y10, inner, rowH);

  const int y11 = y10 - g - btnH;  // equals m
  place(kSlotRepaint, m, y11, buttonColW, btnH);
  place(kSlotReset, m + buttonColW + g, y11, buttonColW, btnH);
  place(kSlotAbout, m + 2 * (buttonColW + g), y11, buttonColW, btnH);
  return layout;
}

}  // namespace kv::panel
