// The main window on Qt's offscreen platform: its controls, and what each event does to
// the settings, the profile, the filter's configuration and the repaints asked for.
#include "panel/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/filter_binding.h"
#include "common/client_exports.h"
#include "common/colour_temperature.h"
#include "common/counter_words.h"
#include "panel/night_fade.h"
#include "panel/profile_settings.h"
#include "panel/temperature_dialog.h"
#include "tests/panel/scoped_zone.h"
#include "tests/support/temp_dir.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"

namespace {

using namespace kv::panel;

class CountingRepainter : public DesktopRepainter {
 public:
  void RepaintDesktop(RepaintMode mode) override {
    ++(mode == RepaintMode::kFull ? full : others);
    if (mode == RepaintMode::kFull && onFull) onFull();
  }
  int full = 0, others = 0;
  std::function<void()> onFull;
};

// The filter's configuration words as every process sees them.
const ULONG *FilterCounters() {
  const kv::client::FilterBinding filter = kv::client::BindFilterModule(kv::kFilterModuleName);
  return filter.getCounters ? filter.getCounters.function() : nullptr;
}

struct FilterConfig {
  ULONG on, r, g, b;
  bool operator==(const FilterConfig &) const = default;
};

std::ostream &operator<<(std::ostream &out, const FilterConfig &c) {
  return out << "on " << c.on << " rgb " << c.r << "/" << c.g << "/" << c.b;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.profilePath = profile_;
    OpenWindow();
  }

  void OpenWindow() {
    window_ = std::make_unique<MainWindow>(state_, repainter_);
    window_->SetLanguageTexts();
    window_->show();  // events reach shown widgets only
  }

  FilterConfig Filter() const {
    const ULONG *counters = FilterCounters();
    if (counters == nullptr) return {};
    const kv::counter::ConfigWords config = kv::counter::LoadConfigWords(counters);
    return {config.enabled, config.r, config.g, config.b};
  }

  PanelSettings Stored() const {
    PanelSettings stored;
    LoadSettings(profile_, stored);
    return stored;
  }

  QString Text(ControlSlot slot) const {
    return window_->control(slot)->property("text").toString();
  }
  QAbstractButton *Button(ControlSlot slot) const {
    return static_cast<QAbstractButton *>(window_->control(slot));
  }
  QScrollBar *Bar(ControlSlot slot) const {
    return static_cast<QScrollBar *>(window_->control(slot));
  }
  bool Checked(std::int32_t row) const {
    return Button(static_cast<ControlSlot>(kSlotPreset0 + row))->isChecked();
  }
  void ClickPreset(std::int32_t row) {
    Button(static_cast<ControlSlot>(kSlotPreset0 + row))->click();
  }
  // A right click on a control; true once the menu shows.
  bool OpensMenu(ControlSlot slot, QMenu *menu) {
    QWidget *control = window_->control(slot);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4),
                            control->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(control, &click);
    const bool shown = QTest::qWaitFor([&] { return menu->isVisible(); }, 2000);
    menu->hide();
    return shown;
  }
  ULONG ConfigChanges() const {
    const ULONG *counters = FilterCounters();
    return counters ? kv::counter::LoadCounterWord(counters, kv::counter::kCfgChanges) : 0;
  }

  TempDir dir_;
  std::string profile_ = dir_ / "KELVO2.INI";
  PanelState state_;
  CountingRepainter repainter_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, HasTheControlsInCreationOrderWithTheirIdsAndRanges) {
  EXPECT_EQ(window_->windowTitle(), "Kelvo 0.0.23");
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
  EXPECT_EQ(window_->size(), QSize(window_->layout().clientWidth, window_->layout().clientHeight));
  std::vector<QWidget *> children;
  for (QObject *child : window_->client()->children())
    if (auto *widget = qobject_cast<QWidget *>(child)) children.push_back(widget);
  ASSERT_EQ(children.size(), kControlCount);
  for (std::size_t slot = 0; slot < kControlCount; ++slot) {
    QWidget *control = children[slot];
    EXPECT_EQ(control, window_->control(static_cast<ControlSlot>(slot))) << slot;
    EXPECT_EQ(control->property("controlId").toInt(), kControls[slot].id) << slot;
    const ControlRect &r = window_->layout().controls[slot];
    EXPECT_EQ(control->geometry(), QRect(r.x, r.y, r.width, r.height)) << slot;
    const char *type = nullptr;
    switch (kControls[slot].kind) {
      case ControlKind::kCheckBox:
        type = "QCheckBox";
        break;
      case ControlKind::kPushButton:
        type = "QPushButton";
        break;
      case ControlKind::kRadioButton:
        type = "QRadioButton";
        break;
      case ControlKind::kLabel:
        type = "QLabel";
        break;
      case ControlKind::kScrollBar:
        type = "QScrollBar";
        break;
    }
    EXPECT_TRUE(control->inherits(type)) << slot;
    if (auto *bar = qobject_cast<QScrollBar *>(control)) {
      EXPECT_EQ(bar->orientation(), Qt::Horizontal);
      EXPECT_EQ(bar->minimum(), kControls[slot].first) << slot;
      EXPECT_EQ(bar->maximum(), kControls[slot].last) << slot;
    }
  }
  // The tab order follows the creation order over the controls that take the focus.
  QWidget *focus = window_->control(kSlotOn);
  for (std::size_t slot = 1; slot < kControlCount; ++slot) {
    QWidget *control = window_->control(static_cast<ControlSlot>(slot));
    if (control->focusPolicy() == Qt::NoFocus) continue;
    focus = focus->nextInFocusChain();
    while (focus->focusPolicy() == Qt::NoFocus) focus = focus->nextInFocusChain();
    EXPECT_EQ(focus, control) << slot;
  }
}

TEST_F(MainWindowTest, ShowsEveryTextInBothLanguages) {
  struct Expected {
    ControlSlot slot;
    const char *english, *german;
  };
  const Expected texts[] = {
      {kSlotOn, "Night mode on", "Nachtmodus aktiv"},
      {kSlotLanguage, "English", "Deutsch"},
      {kSlotHeading, "Colour mode", "Farbmodus"},
      {static_cast<ControlSlot>(kSlotPreset0 + 1), "Candlelight", "Kerzenlicht"},
      {static_cast<ControlSlot>(kSlotPreset0 + 12), "Custom", "Eigene"},
      {kSlotIntensityLabel, "Intensity: 100 %", "Intensität: 100 %"},
      {kSlotBrightnessLabel, "Brightness: 100 %", "Helligkeit: 100 %"},
      {kSlotRedLabel, "Red: 100 %", "Rot: 100 %"},
      {kSlotGreenLabel, "Green: 85 %", "Grün: 85 %"},
      {kSlotBlueLabel, "Blue: 65 %", "Blau: 65 %"},
      {kSlotSchedule, "Schedule (night mode from-to)", "Zeitplan (Nachtmodus von-bis)"},
      {kSlotFromLabel, "From: 20:00", "Von: 20:00"},
      {kSlotToLabel, "To: 07:00", "Bis: 07:00"},
      {kSlotResult, "Result:  R 100  G 85  B 65", "Ergebnis:  R 100  G 85  B 65"},
      {kSlotStatus, "", ""},
      {kSlotRepaint, "Repaint", "Neu zeichnen"},
      {kSlotReset, "Reset", "Zurücksetzen"},
      {kSlotAbout, "About", "Info"},
  };
  for (const Expected &e : texts) EXPECT_EQ(Text(e.slot), QString::fromUtf8(e.english)) << e.slot;
  EXPECT_EQ(Bar(kSlotFrom)->value(), 80);
  EXPECT_EQ(Bar(kSlotTo)->value(), 28);
  EXPECT_EQ(Bar(kSlotGreen)->value(), 85);
  EXPECT_TRUE(Checked(0));
  EXPECT_TRUE(Button(kSlotOn)->isChecked());
  Button(kSlotLanguage)->click();
  for (const Expected &e : texts) EXPECT_EQ(Text(e.slot), QString::fromUtf8(e.german)) << e.slot;
  EXPECT_EQ(Stored().Lang, 0);
  EXPECT_EQ(repainter_.full, 0);  // the language is the panel's own business
}

TEST_F(MainWindowTest, StartsWithTheTextsOfTheStoredLanguage) {
  state_.settings.Lang = 0;
  OpenWindow();
  EXPECT_EQ(Text(kSlotOn), "Nachtmodus aktiv");
  EXPECT_EQ(Text(kSlotLanguage), "Deutsch");
  EXPECT_EQ(window_->layout().clientWidth, window_->width());
}

TEST_F(MainWindowTest, TheOnCheckBoxSwitchesTheFilterSavesAndRepaints) {
  // On its mark: a check box takes clicks on its mark and its text only.
  QTest::mouseClick(Button(kSlotOn), Qt::LeftButton, {}, QPoint(8, Button(kSlotOn)->height() / 2));
  EXPECT_EQ(state_.settings.On, 0);
  EXPECT_EQ(Filter(), (FilterConfig{0, 100, 85, 65}));
  EXPECT_EQ(Stored().On, 0);
  EXPECT_EQ(repainter_.full, 1);
  EXPECT_EQ(Text(kSlotStatus), "KELVO023 not active in chain");
  // A preset chosen while off needs no repaint; switching on does.
  ClickPreset(4);
  EXPECT_EQ(repainter_.full, 1);
  EXPECT_EQ(Filter(), (FilterConfig{0, 100, 45, 8}));
  QTest::keyClick(Button(kSlotOn), Qt::Key_Space);
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 45, 8}));
  EXPECT_EQ(repainter_.full, 2);
  EXPECT_EQ(Stored().ModeId, 4);
}

TEST_F(MainWindowTest, PresetMarksAreSetByTheWindowOnly) {
  ClickPreset(9);
  EXPECT_EQ(state_.settings.ModeId, 9);
  for (std::int32_t row = 0; row < kPresetCount; ++row) EXPECT_EQ(Checked(row), row == 9) << row;
  // A click on the checked preset leaves it checked.
  ClickPreset(9);
  EXPECT_TRUE(Checked(9));
}

TEST_F(MainWindowTest, CustomStartsFromTheActivePreset) {
  ClickPreset(kCustomMode);
  EXPECT_EQ(state_.settings.ModeId, kCustomMode);
  EXPECT_EQ(BaseRgb(state_.settings), (Rgb{100, 85, 65}));
  EXPECT_EQ(Bar(kSlotBlue)->value(), 65);
  EXPECT_EQ(repainter_.full, 1);  // the first commit of the window always repaints
  std::filesystem::remove(profile_);
  ClickPreset(kCustomMode);  // again: nothing changes, but it is committed once more
  EXPECT_EQ(Stored().ModeId, kCustomMode);
  EXPECT_EQ(repainter_.full, 1);
}

// What the temperature dialog showed before it was answered.
struct TemperatureDialogSeen {
  bool opened = false;
  QString title, okText, cancelText, suffix;
  int value = 0, minimum = 0, maximum = 0, step = 0;
};

class CustomTemperatureTest : public MainWindowTest {
 protected:
  // Chooses "Colour temperature..." and answers the dialog: that value and OK, or Cancel
  // when none.
  TemperatureDialogSeen ChooseTemperature(std::optional<int> kelvin) {
    TemperatureDialogSeen seen;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
      auto *dialog = qobject_cast<TemperatureDialog *>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      answer.stop();
      const QSpinBox *spin = dialog->spinBox();
      auto *buttons = dialog->findChild<QDialogButtonBox *>();
      seen = {true,
              dialog->windowTitle(),
              buttons->button(QDialogButtonBox::Ok)->text(),
              buttons->button(QDialogButtonBox::Cancel)->text(),
              spin->suffix(),
              spin->value(),
              spin->minimum(),
              spin->maximum(),
              spin->singleStep()};
      if (kelvin) dialog->spinBox()->setValue(*kelvin);
      buttons->button(kelvin ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    answer.start();
    window_->customTemperatureAction()->trigger();
    return seen;
  }

  static constexpr ControlSlot kCustomSlot = static_cast<ControlSlot>(kSlotPreset0 + kCustomMode);
};

TEST_F(CustomTemperatureTest, TheCustomButtonsMenuAsksForATemperatureInEitherLanguage) {
  struct LanguageCase {
    std::int32_t lang;
    const char *item, *title, *cancel;
  };
  const LanguageCase cases[] = {{1, "Colour temperature...", "Colour temperature", "Cancel"},
                                {0, "Farbtemperatur...", "Farbtemperatur", "Abbrechen"}};
  for (const LanguageCase &c : cases) {
    state_.settings.Lang = c.lang;
    OpenWindow();
    EXPECT_TRUE(OpensMenu(kCustomSlot, window_->customMenu())) << c.lang;
    EXPECT_EQ(window_->customMenu()->actions(),
              QList<QAction *>{window_->customTemperatureAction()});
    EXPECT_EQ(window_->customTemperatureAction()->text(), QString::fromUtf8(c.item));
    const TemperatureDialogSeen seen = ChooseTemperature(std::nullopt);
    ASSERT_TRUE(seen.opened) << c.lang;
    EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
    EXPECT_EQ(seen.cancelText, QString::fromUtf8(c.cancel));
    EXPECT_EQ(seen.okText, "OK");
  }
  // The item follows the language button.
  Button(kSlotLanguage)->click();
  EXPECT_EQ(window_->customTemperatureAction()->text(), "Colour temperature...");
}

TEST_F(CustomTemperatureTest, CancelChangesNothing) {
  const PanelSettings before = state_.settings;
  const ULONG changes = ConfigChanges();
  const TemperatureDialogSeen seen = ChooseTemperature(std::nullopt);
  ASSERT_TRUE(seen.opened);
  // 1000..6500 K by 100, from the temperature nearest to WARM's colour.
  EXPECT_EQ(seen.suffix, " K");
  EXPECT_EQ(seen.minimum, 1000);
  EXPECT_EQ(seen.maximum, 6500);
  EXPECT_EQ(seen.step, 100);
  EXPECT_EQ(seen.value, static_cast<int>(kv::NearestTemperature(100, 85, 65)));
  EXPECT_EQ(state_.settings, before);
  EXPECT_TRUE(Checked(0));
  EXPECT_FALSE(std::filesystem::exists(profile_));
  EXPECT_EQ(ConfigChanges(), changes);
  EXPECT_EQ(repainter_.full, 0);
}

TEST_F(CustomTemperatureTest, OkMakesTheTemperaturesColourTheActiveCustomOneInOneCommit) {
  ClickPreset(2);  // NIGHT 100/70/40: the dialog starts from the colour shown
  const ULONG changes = ConfigChanges();
  const int repaints = repainter_.full;
  const TemperatureDialogSeen seen = ChooseTemperature(3400);
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.value, static_cast<int>(kv::NearestTemperature(100, 70, 40)));
  // 3400 K: 100 / 76.89 / 52.43 %.
  EXPECT_EQ(state_.settings.ModeId, kCustomMode);
  EXPECT_EQ(BaseRgb(state_.settings), (Rgb{100, 77, 52}));
  for (std::int32_t row = 0; row < kPresetCount; ++row)
    EXPECT_EQ(Checked(row), row == kCustomMode) << row;
  EXPECT_EQ(Text(kSlotGreenLabel), "Green: 77 %");
  EXPECT_EQ(Bar(kSlotBlue)->value(), 52);
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 77, 52}));
  EXPECT_EQ(ConfigChanges(), changes + 1);
  EXPECT_EQ(repainter_.full, repaints + 1);
  EXPECT_EQ(Stored(), state_.settings);
}

// The ends of the range, and values between the 100 K steps; blue keeps the custom colour's
// least, 1 %, where the temperature has none.
TEST_F(CustomTemperatureTest, EveryTemperatureOfTheRangeGivesAStorableColour) {
  struct KelvinCase {
    unsigned kelvin;
    Rgb colour;
  };
  const KelvinCase cases[] = {
      {1000, {100, 18, 1}}, {1950, {100, 53, 4}}, {2050, {100, 55, 11}}, {6500, {100, 100, 100}}};
  for (const KelvinCase &c : cases) {
    window_->ChooseCustomTemperature(c.kelvin);
    EXPECT_EQ(BaseRgb(state_.settings), c.colour) << c.kelvin;
    EXPECT_EQ(Stored(), state_.settings) << c.kelvin;
    const auto word = [](std::int32_t percent) { return static_cast<ULONG>(percent); };
    EXPECT_EQ(Filter(), (FilterConfig{1, word(c.colour.r), word(c.colour.g), word(c.colour.b)}))
        << c.kelvin;
  }
}

TEST_F(MainWindowTest, TheResultLinesTooltipNamesTheNearestTemperature) {
  const auto tooltip = [&] { return window_->control(kSlotResult)->toolTip(); };
  const auto about = [](const char *word, unsigned kelvin) {
    return QString("%1 %2 K").arg(word).arg(kelvin);
  };
  // The nearest temperature, to 50 K.
  const auto rounded = [](unsigned kelvin) { return (kelvin + 25) / 50 * 50; };
  EXPECT_EQ(tooltip(), about("about", 4050));
  ClickPreset(4);  // AMBER 100/45/8
  const unsigned amber = rounded(kv::NearestTemperature(100, 45, 8));
  EXPECT_NE(amber, 4050u);
  EXPECT_EQ(tooltip(), about("about", amber));
  // What the filter gets: no intensity, no shift from white.
  Bar(kSlotIntensity)->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(Text(kSlotResult), "Result:  R 100  G 100  B 100");
  EXPECT_EQ(tooltip(), about("about", 6500));
  Button(kSlotLanguage)->click();
  EXPECT_EQ(tooltip(), about("etwa", 6500));
}

TEST_F(MainWindowTest, ScrollBarsStepByLineAndPageAlsoFromTheKeyboard) {
  QScrollBar *intensity = Bar(kSlotIntensity);
  intensity->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(state_.settings.Intensity, 99);
  intensity->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(state_.settings.Intensity, 89);
  EXPECT_EQ(intensity->value(), 89);
  EXPECT_EQ(Text(kSlotIntensityLabel), "Intensity: 89 %");
  EXPECT_EQ(Stored().Intensity, 89);
  intensity->setFocus();
  QTest::keyClick(intensity, Qt::Key_Right);
  EXPECT_EQ(state_.settings.Intensity, 90);
  QTest::keyClick(intensity, Qt::Key_End);
  EXPECT_EQ(state_.settings.Intensity, 100);
  QTest::keyClick(intensity, Qt::Key_PageDown);
  EXPECT_EQ(state_.settings.Intensity, 90);
  Bar(kSlotBrightness)->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(state_.settings.Brightness, 10);
  Bar(kSlotBrightness)->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(state_.settings.Brightness, 10);  // stops at the end
  EXPECT_EQ(Filter(), (FilterConfig{1, 10, 9, 7}));
  // The schedule's bars step by a quarter of an hour and by an hour, without wrapping.
  Bar(kSlotFrom)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(state_.settings.SchedFrom, 1215);
  Bar(kSlotFrom)->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(state_.settings.SchedFrom, 1275);
  EXPECT_EQ(Text(kSlotFromLabel), "From: 21:15");
  Bar(kSlotTo)->triggerAction(QAbstractSlider::SliderToMinimum);
  Bar(kSlotTo)->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(state_.settings.SchedTo, 0);
  EXPECT_EQ(Stored().SchedTo, 0);
}

TEST_F(MainWindowTest, DraggingShowsTheValueAndReleasingCommitsIt) {
  window_->CommitChange();
  const int repaints = repainter_.full;
  QScrollBar *intensity = Bar(kSlotIntensity);
  intensity->setSliderDown(true);
  intensity->setSliderPosition(40);
  EXPECT_EQ(Text(kSlotIntensityLabel), "Intensity: 40 %");
  EXPECT_EQ(Text(kSlotResult), "Result:  R 100  G 85  B 65");
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 85, 65}));
  EXPECT_EQ(Stored().Intensity, 100);
  intensity->setSliderDown(false);  // release, then the end of scrolling
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 94, 86}));
  EXPECT_EQ(Stored().Intensity, 40);
  EXPECT_EQ(Text(kSlotResult), "Result:  R 100  G 94  B 86");
  EXPECT_EQ(repainter_.full, repaints + 1);
}

TEST_F(MainWindowTest, DraggingAColourTurnsThePresetIntoCustomAtOnce) {
  ClickPreset(2);  // NIGHT 100/70/40
  QScrollBar *green = Bar(kSlotGreen);
  green->setSliderDown(true);
  green->setSliderPosition(50);
  EXPECT_EQ(state_.settings.ModeId, kCustomMode);
  EXPECT_TRUE(Checked(kCustomMode));
  EXPECT_FALSE(Checked(2));
  EXPECT_EQ(Text(kSlotGreenLabel), "Green: 50 %");
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 70, 40}));  // still the preset until released
  green->setSliderDown(false);
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 50, 40}));
  EXPECT_EQ(Stored().ModeId, kCustomMode);
  EXPECT_EQ(Stored().CustomB, 40);
}

// Each scroll bar moves its own setting, and its own label follows: while the thumb is
// dragged, and from the settings once released.
TEST_F(MainWindowTest, EachScrollBarMovesItsOwnSettingAndLabel) {
  struct BarCase {
    ControlSlot bar;
    int position;
    std::int32_t PanelSettings::*field;
    std::int32_t value;  // stored in the field
    ControlSlot label;
    const char *text;
  };
  const BarCase cases[] = {
      {kSlotIntensity, 42, &PanelSettings::Intensity, 42, kSlotIntensityLabel, "Intensity: 42 %"},
      {kSlotBrightness, 43, &PanelSettings::Brightness, 43, kSlotBrightnessLabel,
       "Brightness: 43 %"},
      {kSlotRed, 44, &PanelSettings::CustomR, 44, kSlotRedLabel, "Red: 44 %"},
      {kSlotGreen, 45, &PanelSettings::CustomG, 45, kSlotGreenLabel, "Green: 45 %"},
      {kSlotBlue, 46, &PanelSettings::CustomB, 46, kSlotBlueLabel, "Blue: 46 %"},
      {kSlotFrom, 77, &PanelSettings::SchedFrom, 1155, kSlotFromLabel, "From: 19:15"},
      {kSlotTo, 29, &PanelSettings::SchedTo, 435, kSlotToLabel, "To: 07:15"},
  };
  for (const BarCase &c : cases) {
    PanelSettings expected = state_.settings;
    expected.*c.field = c.value;
    if (c.field == &PanelSettings::CustomR || c.field == &PanelSettings::CustomG ||
        c.field == &PanelSettings::CustomB)
      expected.ModeId = kCustomMode;
    QScrollBar *bar = Bar(c.bar);
    bar->setSliderDown(true);
    bar->setSliderPosition(c.position);
    EXPECT_EQ(Text(c.label), c.text) << c.bar;
    bar->setSliderDown(false);
    EXPECT_EQ(state_.settings, expected) << c.bar;
    EXPECT_EQ(Stored(), expected) << c.bar;
    EXPECT_EQ(Text(c.label), c.text) << c.bar;
    EXPECT_EQ(bar->value(), c.position) << c.bar;
  }
}

TEST_F(MainWindowTest, ResetReturnsToWarmAndKeepsTheSchedule) {
  state_.settings.SchedOn = 1;
  state_.settings.SchedFrom = 60;
  state_.settings.Lang = 0;
  ClickPreset(10);
  Bar(kSlotIntensity)->triggerAction(QAbstractSlider::SliderPageStepSub);
  Button(kSlotOn)->click();
  Button(kSlotReset)->click();
  const PanelSettings s = state_.settings;
  EXPECT_EQ(s.On, 1);
  EXPECT_EQ(s.ModeId, 0);
  EXPECT_EQ(s.Intensity, 100);
  EXPECT_EQ(BaseRgb(s), (Rgb{100, 85, 65}));
  EXPECT_EQ(s.SchedOn, 1);
  EXPECT_EQ(s.SchedFrom, 60);
  EXPECT_EQ(s.Lang, 0);
  EXPECT_EQ(Stored(), s);
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 85, 65}));
}

TEST_F(MainWindowTest, TheLanguageButtonRebuildsTheStatusLine) {
  Button(kSlotOn)->click();
  EXPECT_EQ(Text(kSlotStatus), "KELVO023 not active in chain");
  Button(kSlotLanguage)->click();
  EXPECT_EQ(Text(kSlotStatus), "KELVO023 nicht in der Kette aktiv");
}

TEST_F(MainWindowTest, RepaintAtOnceAndOthersAfterTheDelay) {
  Button(kSlotRepaint)->click();
  EXPECT_EQ(repainter_.full, 1);
  EXPECT_TRUE(window_->repaintTimer().isActive());
  EXPECT_TRUE(window_->repaintTimer().isSingleShot());
  EXPECT_EQ(window_->repaintTimer().interval(), 300);
  EXPECT_EQ(window_->scheduleTimer().interval(), 30000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return repainter_.others == 1; }, 2000));
  EXPECT_FALSE(window_->repaintTimer().isActive());
  EXPECT_EQ(repainter_.full, 1);
}

TEST_F(MainWindowTest, TheScheduleCheckBoxDecidesAtOnceAndTheTickFollows) {
  std::int32_t now = 12 * 60;  // outside 20:00-07:00
  state_.schedule = Schedule([&now] { return now; });
  Button(kSlotSchedule)->click();
  EXPECT_EQ(state_.settings.SchedOn, 1);
  EXPECT_EQ(state_.settings.On, 0);
  EXPECT_EQ(Stored().SchedOn, 1);
  EXPECT_FALSE(Button(kSlotOn)->isChecked());
  const int repaints = repainter_.full;
  window_->OnScheduleTimer();  // nothing to do between boundaries
  EXPECT_EQ(repainter_.full, repaints);
  now = 20 * 60;
  window_->OnScheduleTimer();
  EXPECT_EQ(state_.settings.On, 1);
  EXPECT_EQ(Stored().On, 1);
  EXPECT_TRUE(Button(kSlotOn)->isChecked());
  EXPECT_EQ(Filter().on, 1u);
  EXPECT_EQ(repainter_.full, repaints + 1);
}

// A switch and a pause the tray keeper saved show at the window's next tick; the pause
// in the status line, and when it is over night mode is back.
TEST_F(MainWindowTest, TheTickTakesOverASwitchOrPauseSavedByTheTrayKeeper) {
  window_->CommitChange();
  ASSERT_EQ(Filter().on, 1u);
  const auto saveElsewhere = [&](std::int32_t on, std::optional<std::int64_t> pausedUntil) {
    PanelSettings keeper = Stored();
    keeper.On = on;
    keeper.PausedUntil = pausedUntil;
    SaveSettings(profile_, keeper);
  };
  const ScopedZone zone("UTC");
  const std::time_t until = std::time(nullptr) + 3600;
  saveElsewhere(0, until);
  window_->OnScheduleTimer();
  EXPECT_FALSE(Button(kSlotOn)->isChecked());
  EXPECT_EQ(Filter().on, 0u);
  const std::tm end = *std::gmtime(&until);
  char paused[32];
  std::snprintf(paused, sizeof paused, " - paused until %02d:%02d", end.tm_hour, end.tm_min);
  EXPECT_TRUE(Text(kSlotStatus).endsWith(paused)) << Text(kSlotStatus).toStdString();
  // Its time over: back on by itself, the key gone.
  saveElsewhere(0, std::time(nullptr) - 1);
  window_->OnScheduleTimer();
  EXPECT_TRUE(Button(kSlotOn)->isChecked());
  EXPECT_EQ(Filter().on, 1u);
  EXPECT_FALSE(Stored().PausedUntil);
  EXPECT_FALSE(Text(kSlotStatus).contains("paused"));
  // A switch alone, and nothing to take over when nothing changed.
  saveElsewhere(0, std::nullopt);
  window_->OnScheduleTimer();
  EXPECT_EQ(Filter().on, 0u);
  const ULONG changes = ConfigChanges();
  window_->OnScheduleTimer();
  EXPECT_EQ(ConfigChanges(), changes);
  // A change in the window between two ticks takes a pause saved meanwhile along.
  saveElsewhere(1, std::nullopt);
  window_->OnScheduleTimer();
  ASSERT_EQ(Filter().on, 1u);
  saveElsewhere(0, until);
  Bar(kSlotIntensity)->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Filter().on, 0u);
  EXPECT_EQ(Stored().PausedUntil, until);
  // Its own switch wins over what the profile says.
  saveElsewhere(0, std::nullopt);
  window_->OnScheduleTimer();
  Button(kSlotOn)->click();
  EXPECT_EQ(Filter().on, 1u);
  EXPECT_EQ(Stored().On, 1);
}

// A dusk of 30 minutes from 20:00 to AMBER (92 points of blue), on a clock the test sets:
// the tick comes as often as the steps, each moves the filter by a point at most, and the
// profile keeps the user's colour.
TEST_F(MainWindowTest, TheTickBringsAGradualDuskStepByStep) {
  LocalTime now{{2024, 12, 16}, 19 * 3600};
  state_.schedule = Schedule([&now] { return now; });
  state_.settings.ModeId = 4;
  state_.settings.Transition = 30;
  Button(kSlotSchedule)->click();  // 19:00: outside, off
  EXPECT_EQ(Filter().on, 0u);
  EXPECT_EQ(window_->scheduleTimer().interval(), 30000);
  now.second = 20 * 3600;
  window_->OnScheduleTimer();
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 100, 100}));
  EXPECT_EQ(Text(kSlotResult), "Result:  R 100  G 45  B 8");  // the user's colour
  FilterConfig last = Filter();
  int ticks = 0;
  while (Filter() != FilterConfig{1, 100, 45, 8} && ticks++ < 400) {
    const int interval = window_->scheduleTimer().interval();
    ASSERT_LT(interval, 30000) << "at " << now.second;
    now.second += interval / 1000;
    window_->OnScheduleTimer();
    const FilterConfig sent = Filter();
    for (const auto channel : {&FilterConfig::r, &FilterConfig::g, &FilterConfig::b})
      EXPECT_LE(last.*channel - sent.*channel, 1u) << "at " << now.second;
    last = sent;
  }
  EXPECT_EQ(Filter(), (FilterConfig{1, 100, 45, 8}));
  EXPECT_GE(now.second, 20 * 3600 + 29 * 60);
  EXPECT_EQ(window_->scheduleTimer().interval(), 30000);
  EXPECT_EQ(Stored().ModeId, 4);
  EXPECT_EQ(Stored().Transition, 30);
}

// The sun schedule in Berlin on 16 December 2024: sunset 15:52, sunrise 08:12.
class SunScheduleWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    state_.profilePath = profile_;
    state_.schedule = Schedule([this] { return now_; }, [] { return LocalDate{2024, 12, 16}; });
    state_.settings.SchedOn = 1;
    state_.settings.SchedSun = 1;
    state_.settings.Latitude = 52.52;
    state_.settings.Longitude = 13.405;
    OpenWindow();
  }

  ScopedZone zone_{"Europe/Berlin"};
  std::int32_t now_ = 12 * 60;
};

TEST_F(SunScheduleWindowTest, TheFromAndToLabelsShowTodaysSunsetAndSunrise) {
  EXPECT_EQ(Text(kSlotFromLabel), "From: 15:52");
  EXPECT_EQ(Text(kSlotToLabel), "To: 08:12");
  EXPECT_EQ(Bar(kSlotFrom)->value(), 80);  // the fixed times wait where they were
  Button(kSlotLanguage)->click();
  EXPECT_EQ(Text(kSlotFromLabel), "Von: 15:52");
  EXPECT_EQ(Text(kSlotToLabel), "Bis: 08:12");
  // Svalbard in December: no sunset, no sunrise; the night lasts all day.
  state_.settings.Latitude = 78.22;
  window_->OnScheduleTimer();
  EXPECT_EQ(Text(kSlotFromLabel), "Von: --:--");
  EXPECT_EQ(Text(kSlotToLabel), "Bis: --:--");
  EXPECT_EQ(state_.settings.On, 1);
}

TEST_F(SunScheduleWindowTest, TheScheduleCheckBoxsMenuFollowsTheSun) {
  state_.settings.SchedOn = 0;
  state_.settings.SchedSun = 0;
  state_.settings.On = 1;
  OpenWindow();
  QAction *follow = window_->followSunAction();
  EXPECT_EQ(follow->text(), "Follow sunset and sunrise");
  EXPECT_TRUE(follow->isCheckable());
  EXPECT_FALSE(follow->isChecked());
  EXPECT_EQ(Text(kSlotFromLabel), "From: 20:00");
  // A right click on the check box opens the menu.
  QWidget *box = window_->control(kSlotSchedule);
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(box, &click);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->scheduleMenu()->isVisible(); }, 2000));
  EXPECT_TRUE(window_->scheduleMenu()->actions().contains(follow));
  follow->trigger();
  window_->scheduleMenu()->hide();
  // The schedule is on, with the sun's window, and decided at once: 12:00 is outside.
  EXPECT_EQ(state_.settings.SchedOn, 1);
  EXPECT_EQ(state_.settings.SchedSun, 1);
  EXPECT_EQ(state_.settings.On, 0);
  EXPECT_TRUE(Button(kSlotSchedule)->isChecked());
  EXPECT_TRUE(follow->isChecked());
  EXPECT_EQ(Stored().SchedSun, 1);
  EXPECT_EQ(Stored().SchedOn, 1);
  EXPECT_EQ(Filter().on, 0u);
  EXPECT_EQ(Text(kSlotFromLabel), "From: 15:52");
  now_ = 15 * 60 + 55;  // a few minutes after sunset
  window_->OnScheduleTimer();
  EXPECT_EQ(state_.settings.On, 1);
  EXPECT_EQ(Stored().On, 1);
  // Unchecked: the fixed times take over, the schedule stays on.
  follow->trigger();
  EXPECT_EQ(state_.settings.SchedSun, 0);
  EXPECT_EQ(state_.settings.SchedOn, 1);
  EXPECT_EQ(state_.settings.On, 0);  // 15:55 lies outside 20:00-07:00
  EXPECT_EQ(Text(kSlotFromLabel), "From: 20:00");
  Button(kSlotLanguage)->click();
  EXPECT_EQ(follow->text(), "Sonnenuntergang und -aufgang folgen");
}

TEST_F(MainWindowTest, TheScheduleMenusSecondItemChoosesGradualDuskAndDawn) {
  QAction *gradual = window_->gradualAction();
  EXPECT_TRUE(OpensMenu(kSlotSchedule, window_->scheduleMenu()));
  EXPECT_EQ(window_->scheduleMenu()->actions(),
            (QList<QAction *>{window_->followSunAction(), gradual}));
  EXPECT_EQ(gradual->text(), "Gradual dusk and dawn");
  EXPECT_TRUE(gradual->isCheckable());
  // Fixed times without a Transition key switch at once.
  EXPECT_FALSE(gradual->isChecked());
  const ULONG changes = ConfigChanges();
  gradual->trigger();
  EXPECT_TRUE(gradual->isChecked());
  EXPECT_EQ(state_.settings.Transition, kTransitionWhenChosen);
  EXPECT_EQ(Stored().Transition, kTransitionWhenChosen);
  EXPECT_EQ(ConfigChanges(), changes + 1);  // committed
  gradual->trigger();
  EXPECT_FALSE(gradual->isChecked());
  EXPECT_EQ(state_.settings.Transition, 0);
  EXPECT_EQ(Stored().Transition, 0);
  // The mark follows the settings at every refresh.
  struct MarkCase {
    std::int32_t sun;
    std::optional<std::int32_t> transition;
    bool checked;
  };
  const MarkCase cases[] = {
      {1, std::nullopt, true}, {1, 0, false}, {0, 45, true}, {0, std::nullopt, false}};
  for (const MarkCase &c : cases) {
    state_.settings.SchedSun = c.sun;
    state_.settings.Transition = c.transition;
    window_->RefreshControls();
    EXPECT_EQ(gradual->isChecked(), c.checked) << c.sun;
    EXPECT_EQ(GradualTransitions(state_.settings), c.checked) << c.sun;
  }
  Button(kSlotLanguage)->click();
  EXPECT_EQ(gradual->text(), "Allmähliche Dämmerung");
}

TEST_F(SunScheduleWindowTest, MovingTheFromBarSwitchesToTheFixedTimes) {
  now_ = 17 * 60;  // inside the sun's window, outside 20:00-07:00
  Bar(kSlotFrom)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(state_.settings.SchedSun, 0);
  EXPECT_EQ(state_.settings.SchedFrom, 1215);
  EXPECT_EQ(Text(kSlotFromLabel), "From: 20:15");
  EXPECT_EQ(Text(kSlotToLabel), "To: 07:00");
  EXPECT_FALSE(window_->followSunAction()->isChecked());
  EXPECT_EQ(state_.settings.On, 0);  // decided afresh by the fixed times
  const PanelSettings stored = Stored();
  EXPECT_EQ(stored.SchedSun, 0);
  EXPECT_EQ(stored.SchedFrom, 1215);
  EXPECT_EQ(stored.Latitude, 52.52);  // the place stays for the next time
}

TEST_F(SunScheduleWindowTest, WithoutAPlaceTheStatusLineSaysTheFixedTimesServe) {
  const ScopedZone utc("UTC");
  state_.settings.Latitude.reset();
  window_->CommitChange();
  // After the filter's status, whatever that is by now.
  const auto filterStatus = [&] {
    return QString::fromStdString(StatusText(state_.link, state_.settings));
  };
  EXPECT_EQ(Text(kSlotStatus), filterStatus() + " - no place: fixed times");
  EXPECT_EQ(Text(kSlotFromLabel), "From: 20:00");
  Button(kSlotLanguage)->click();
  EXPECT_EQ(Text(kSlotStatus), filterStatus() + " - kein Ort: feste Zeiten");
  window_->followSunAction()->trigger();  // off: nothing to say any more
  EXPECT_EQ(Text(kSlotStatus), filterStatus());
}

TEST_F(MainWindowTest, TheAboutBoxHasTheTitleAndAnEmptyText) {
  QString title = "(none)", text = "(none)";
  QTimer::singleShot(0, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  Button(kSlotAbout)->click();
  EXPECT_EQ(title, "About");
  EXPECT_EQ(text, "");
}

// What the style knows of a horizontal scroll bar, as the bar tells it.
QStyleOptionSlider BarOption(const QScrollBar *bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_All;
  option.orientation = Qt::Horizontal;
  option.state |= QStyle::State_Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  return option;
}

// A point in a scroll bar's trough, that fraction of the way along it.
QPoint TroughPoint(const QScrollBar *bar, double fraction) {
  const QStyleOptionSlider option = BarOption(bar);
  const QRect groove =
      bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
  return {groove.left() + static_cast<int>(fraction * groove.width()), groove.center().y()};
}

TEST_F(MainWindowTest, AHeldPressInTheTroughCommitsPageStepsOnlyUntilTheThumbIsThere) {
  std::vector<std::int32_t> committed;
  repainter_.onFull = [&] { committed.push_back(state_.settings.CustomR); };
  const ULONG *counters = FilterCounters();
  ASSERT_NE(counters, nullptr);
  const ULONG configsBefore = kv::counter::LoadCounterWord(counters, kv::counter::kCfgChanges);
  QScrollBar *red = Bar(kSlotRed);  // WARM: red at 100
  const QPoint pointer = TroughPoint(red, 0.4);
  const auto thumbUnderPointer = [&] {
    const QStyleOptionSlider option = BarOption(red);
    return red->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, pointer, red) ==
           QStyle::SC_ScrollBarSlider;
  };
  QTest::mouseClick(red, Qt::LeftButton, {}, pointer);  // a click: one page
  EXPECT_EQ(committed, std::vector<std::int32_t>{90});
  QTest::mousePress(red, Qt::LeftButton, {}, pointer);
  EXPECT_TRUE(QTest::qWaitFor(thumbUnderPointer, 5000));
  QTest::qWait(300);  // still held: the paging has stopped
  QTest::mouseRelease(red, Qt::LeftButton, {}, pointer);
  QTest::qWait(100);
  // Page by page from 100, each step committed, and nothing after the last.
  ASSERT_GE(committed.size(), 2u);
  for (std::size_t i = 0; i < committed.size(); ++i)
    EXPECT_EQ(committed[i], 90 - 10 * static_cast<std::int32_t>(i)) << i;
  EXPECT_EQ(kv::counter::LoadCounterWord(counters, kv::counter::kCfgChanges) - configsBefore,
            committed.size());
  EXPECT_EQ(red->value(), committed.back());
  EXPECT_EQ(Stored().CustomR, committed.back());
  EXPECT_TRUE(Checked(kCustomMode));
}

// Screen areas, by how much of the client they hold.
TEST_F(MainWindowTest, OnASmallScreenTheClientScrollsInsideTheWindow) {
  const int w = window_->layout().clientWidth, h = window_->layout().clientHeight;
  const int bar =
      window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_->scrollArea());
  struct FitCase {
    QRect area;
    QMargins frame;  // a window manager's
    QSize window;
    bool across, down;  // the scroll bars shown
  };
  const FitCase cases[] = {
      {{0, 0, w + 100, h + 100}, {}, {w, h}, false, false},
      {{0, 0, w, h}, {}, {w, h}, false, false},
      {{10, 20, w + 100, h / 2}, {}, {w + bar, h / 2}, false, true},
      {{0, 0, w / 2, h + 100}, {}, {w / 2, h + bar}, true, false},
      {{0, 0, w / 2, h / 2}, {}, {w / 2, h / 2}, true, true},
      {{0, 0, w + 100, h}, {2, 24, 2, 2}, {w + bar, h - 26}, false, true},
  };
  for (const FitCase &c : cases) {
    window_->FitInto(c.area, c.frame);
    QApplication::processEvents();
    const QScrollArea *area = window_->scrollArea();
    EXPECT_EQ(window_->size(), c.window) << c.area.width() << "x" << c.area.height();
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    // Centred, frame and all: a window's position is its frame's.
    const QSize outer = c.window.grownBy(c.frame);
    EXPECT_EQ(window_->pos(), c.area.topLeft() + QPoint((c.area.width() - outer.width()) / 2,
                                                        (c.area.height() - outer.height()) / 2));
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.across) << c.area.width();
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.down) << c.area.height();
    // The client keeps its size and its controls their places; tabbing to the last
    // button scrolls it into view, whole.
    EXPECT_EQ(window_->client()->size(), QSize(w, h));
    QWidget *about = window_->control(kSlotAbout);
    const ControlRect &aboutPlace = window_->layout().controls[kSlotAbout];
    EXPECT_EQ(about->geometry(),
              QRect(aboutPlace.x, aboutPlace.y, aboutPlace.width, aboutPlace.height));
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    window_->activateWindow();
    window_->control(kSlotReset)->setFocus();
    QTest::keyClick(window_->control(kSlotReset), Qt::Key_Tab);
    EXPECT_TRUE(about->hasFocus());
    const QRect aboutShown(about->mapTo(area->viewport(), QPoint(0, 0)), about->size());
    EXPECT_TRUE(area->viewport()->rect().contains(aboutShown))
        << c.area.width() << "x" << c.area.height();
  }
}

// The wheel over a scroll bar moves its value, committed at once; in a window cut to a
// small screen, only a bar with the focus takes it, and otherwise leaves it to its
// parents, the scroll area among them, which scrolls the client.
TEST_F(MainWindowTest, TheWheelOverAScrollBarIsLeftToTheClientWhereTheClientScrolls) {
  const int h = window_->layout().clientHeight;
  struct WheelCase {
    bool cut, focused;
    std::int32_t brightness;  // after a notch down from 100
  };
  const WheelCase cases[] = {{false, false, 97}, {true, true, 97}, {true, false, 100}};
  for (const WheelCase &c : cases) {
    OpenWindow();
    window_->FitInto({0, 0, 2 * window_->layout().clientWidth, c.cut ? h / 2 : 2 * h});
    QApplication::processEvents();
    QScrollBar *brightness = Bar(kSlotBrightness);
    if (c.focused) {
      window_->activateWindow();
      brightness->setFocus();
    }
    const QPointF at = brightness->rect().center();
    QWheelEvent notch(at, brightness->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(brightness, &notch);
    const bool taken = c.brightness != 100;
    EXPECT_EQ(notch.isAccepted(), taken) << c.cut << c.focused;
    EXPECT_EQ(state_.settings.Brightness, c.brightness) << c.cut << c.focused;
    EXPECT_EQ(Stored().Brightness, c.brightness) << c.cut << c.focused;
    std::filesystem::remove(profile_);
    state_.settings.Brightness = 100;
  }
}

// For a person to look at: the window and the temperature dialog in both languages,
// beside the test program.
TEST_F(MainWindowTest, WritesPicturesOfTheWindow) {
  const std::filesystem::path directory =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const auto save = [&](QWidget *widget, const char *name) {
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(directory / name))) << name;
  };
  // The client, whole: the offscreen screen is smaller than the window, which then scrolls.
  save(window_->client(), "kelvo2-window-en.png");
  TemperatureDialog english(1, 3400, window_.get());
  english.show();
  save(&english, "kelvo2-temperature-en.png");
  Button(kSlotLanguage)->click();
  save(window_->client(), "kelvo2-window-de.png");
  TemperatureDialog german(0, 3400, window_.get());
  german.show();
  save(&german, "kelvo2-temperature-de.png");
}

// Last of all: a chain that has initialised the filter stays so for the rest of this
// process, and the tests above expect none.
TEST_F(MainWindowTest, AChainStartedAfterTheWindowShowsAsActiveAtTheNextTick) {
  window_->CommitChange();
  ASSERT_EQ(Text(kSlotStatus), "KELVO023 not active in chain");
  kv::test::ChainHolder chain(kv::test::EnvironmentWith({}));
  ASSERT_EQ(chain("init 9"), 0u);
  window_->OnScheduleTimer();  // no schedule: only the look at the chain
  EXPECT_EQ(Text(kSlotStatus), "Active: R 100%  G 85%  B 65%");
  EXPECT_EQ(repainter_.full, 1);   // nothing sent, nothing repainted
  Button(kSlotLanguage)->click();  // a refresh looks as well
  EXPECT_EQ(Text(kSlotStatus), "Aktiv: R 100%  G 85%  B 65%");
}

}  // namespace
