// Handling the main window's controls: clicks, scroll-bar moves, the context menus of the
// schedule check box and the Custom button, and the timers change the settings; every
// completed change is sent to the filter, saved and shown at once (CommitChange,
// RefreshControls).
#include "panel/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

#include "common/colour_temperature.h"
#include "panel/night_fade.h"
#include "panel/pause.h"
#include "panel/profile_settings.h"
#include "panel/temperature_dialog.h"
#include "panel/tray_text.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

constexpr int kRepaintDelayMs = 300;
constexpr std::size_t kControlTextSize = 128;

// A From or To label: the time of day of a minute, which may lie on the day before or
// after; without one (the sun neither rises nor sets), dashes in place of the digits.
std::string ScheduleLabel(std::int32_t lang, UiTextId id, std::optional<std::int32_t> minute) {
  if (!minute) {
    std::string text = UiText(lang, id);
    const std::string digits = "%02ld:%02ld";
    if (const std::size_t at = text.find(digits); at != std::string::npos)
      text.replace(at, digits.size(), "--:--");
    return text;
  }
  const std::int32_t m = ((*minute % 1440) + 1440) % 1440;
  return FormatText(kControlTextSize, UiText(lang, id), static_cast<long>(m / 60),
                    static_cast<long>(m % 60));
}

// The value a scroll bar shows, in the setting's units: a colour's is the active preset's
// own, or the custom one.
std::int32_t ShownValue(const ScrollBarDefinition &bar, const PanelSettings &s) {
  if (bar.value == ScrollBarValue::kColour) return BaseRgb(s).*bar.channel;
  return s.*bar.field;
}

int PositionOf(const ScrollBarDefinition &bar, std::int32_t value) {
  return bar.value == ScrollBarValue::kTimeOfDay ? value / kMinutesPerStep : value;
}

std::int32_t ValueAt(const ScrollBarDefinition &bar, int position) {
  return bar.value == ScrollBarValue::kTimeOfDay ? kMinutesPerStep * position : position;
}

// The label beside a scroll bar with a value in the setting's units.
std::string ValueLabel(std::int32_t lang, const ScrollBarDefinition &bar, std::int32_t value) {
  if (bar.value == ScrollBarValue::kTimeOfDay) return ScheduleLabel(lang, bar.text, value);
  return FormatText(kControlTextSize, UiText(lang, bar.text), static_cast<long>(value));
}

}  // namespace

void MainWindow::ConnectControls() {
  connect(button(kSlotRepaint), &QAbstractButton::clicked, this, [this] { OnRepaintClicked(); });
  connect(button(kSlotAbout), &QAbstractButton::clicked, this, [this] { OnAboutClicked(); });
  connect(button(kSlotReset), &QAbstractButton::clicked, this, [this] { OnResetClicked(); });
  connect(button(kSlotLanguage), &QAbstractButton::clicked, this, [this] { OnLanguageClicked(); });
  connect(button(kSlotOn), &QAbstractButton::clicked, this, [this] { OnOnClicked(); });
  connect(button(kSlotSchedule), &QAbstractButton::clicked, this, [this] { OnScheduleClicked(); });
  for (std::int32_t row = 0; row < kPresetCount; ++row)
    connect(button(static_cast<ControlSlot>(kSlotPreset0 + row)), &QAbstractButton::clicked, this,
            [this, row] { OnPresetClicked(row); });
  for (const ScrollBarDefinition &bar : kScrollBars) ConnectScrollBar(bar.bar);
}

// Qt's slider actions as scroll commands. Arrows and their keys step by line; the trough,
// also held (PageScrollBar), and Page Up/Down step by page. A move of the slider while its
// thumb is held is a drag; one without (the mouse wheel) lands at once, like Home and End.
void MainWindow::ConnectScrollBar(ControlSlot slot) {
  QScrollBar *bar = scrollBar(slot);
  connect(bar, &QAbstractSlider::actionTriggered, this, [this, slot, bar](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        OnScroll(slot, ScrollCommand::kLineLeft, 0);
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        OnScroll(slot, ScrollCommand::kLineRight, 0);
        break;
      case QAbstractSlider::SliderPageStepSub:
        OnScroll(slot, ScrollCommand::kPageLeft, 0);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        OnScroll(slot, ScrollCommand::kPageRight, 0);
        break;
      case QAbstractSlider::SliderMove:
        OnScroll(slot, bar->isSliderDown() ? ScrollCommand::kTrack : ScrollCommand::kPosition,
                 bar->sliderPosition());
        break;
      case QAbstractSlider::SliderToMinimum:
      case QAbstractSlider::SliderToMaximum:
        OnScroll(slot, ScrollCommand::kPosition, bar->sliderPosition());
        break;
      default:
        break;
    }
  });
  connect(bar, &QAbstractSlider::sliderReleased, this, [this, slot, bar] {
    OnScroll(slot, ScrollCommand::kPosition, bar->sliderPosition());
    OnScroll(slot, ScrollCommand::kEnd, 0);
  });
  bar->installEventFilter(this);
}

// While the client scrolls in a window cut to a small screen, the wheel scrolls the client
// also where the pointer comes to rest on a scroll bar, unless that bar has the focus:
// scrolling through the panel must not change a setting on its way.
bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
  const bool clientScrolls = scrollArea_->verticalScrollBar()->isVisible() ||
                             scrollArea_->horizontalScrollBar()->isVisible();
  auto *bar = qobject_cast<QWidget *>(watched);
  if (!clientScrolls || bar == nullptr || bar->hasFocus()) return false;
  event->ignore();  // passed on to the bar's parents, up to the scroll area
  return true;
}

// Choices beyond the controls' own live in context menus, so that the window keeps its
// controls and their places.
QMenu *MainWindow::CreateContextMenu(ControlSlot slot, const char *name) {
  QWidget *control = controls_[slot];
  auto *menu = new QMenu(control);
  menu->setObjectName(name);
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(control, &QWidget::customContextMenuRequested, this,
          [menu, control](const QPoint &at) { menu->popup(control->mapToGlobal(at)); });
  return menu;
}

// The sun schedule and the gradual dusk and dawn, on the schedule check box.
void MainWindow::CreateScheduleMenu() {
  const std::int32_t lang = state_.settings.Lang;
  scheduleMenu_ = CreateContextMenu(kSlotSchedule, "scheduleMenu");
  followSunAction_ = scheduleMenu_->addAction(Utf8(UiText(lang, kTextFollowSun)));
  followSunAction_->setObjectName("followSunAction");
  followSunAction_->setCheckable(true);
  connect(followSunAction_, &QAction::triggered, this,
          [this](bool checked) { OnFollowSunTriggered(checked); });
  gradualAction_ = scheduleMenu_->addAction(Utf8(UiText(lang, kTextGradual)));
  gradualAction_->setObjectName("gradualAction");
  gradualAction_->setCheckable(true);
  connect(gradualAction_, &QAction::triggered, this,
          [this](bool checked) { OnGradualTriggered(checked); });
}

// The custom colour by its colour temperature, on the Custom button.
void MainWindow::CreateCustomMenu() {
  customMenu_ =
      CreateContextMenu(static_cast<ControlSlot>(kSlotPreset0 + kCustomMode), "customMenu");
  customTemperatureAction_ =
      customMenu_->addAction(Utf8(UiText(state_.settings.Lang, kTextCustomTemperature)));
  customTemperatureAction_->setObjectName("customTemperatureAction");
  connect(customTemperatureAction_, &QAction::triggered, this,
          [this] { OnCustomTemperatureTriggered(); });
}

void MainWindow::ConnectTimers() {
  repaintTimer_.setSingleShot(true);
  repaintTimer_.setInterval(kRepaintDelayMs);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] { OnRepaintTimer(); });
  scheduleTimer_.setInterval(kScheduleTick);
  connect(&scheduleTimer_, &QTimer::timeout, this, [this] { OnScheduleTimer(); });
}

QAbstractButton *MainWindow::button(ControlSlot slot) const {
  return static_cast<QAbstractButton *>(controls_[slot]);
}
QLabel *MainWindow::label(ControlSlot slot) const { return static_cast<QLabel *>(controls_[slot]); }
QScrollBar *MainWindow::scrollBar(ControlSlot slot) const {
  return static_cast<QScrollBar *>(controls_[slot]);
}

void MainWindow::SetFormattedText(ControlSlot slot, std::string text) {
  controls_[slot]->setProperty("text", QString::fromStdString(text));
}

void MainWindow::SetStatusText(const std::string &text) {
  label(kSlotStatus)->setText(QString::fromStdString(text));
}

void MainWindow::CommitChange() {
  // A switch or pause the tray keeper saved since the last tick goes along.
  TakeOverSwitchesSavedElsewhere();
  // During a dusk or dawn the filter gets the step of now: at most a point from the last
  // one, unless the change was to the schedule itself.
  state_.schedule.ApplyAtDepthNow(state_.settings, state_.link);
  SaveSettings(state_.profilePath, state_.settings, &state_.saved);
  RefreshControls();
  if (state_.link.ConfigChanged(state_.settings)) repainter_.RepaintDesktop(RepaintMode::kFull);
  // A change that starts a dusk or dawn brings the next tick forward.
  const std::chrono::milliseconds next = state_.schedule.NextTick(state_.settings, state_.link);
  if (scheduleTimer_.isActive() && next < scheduleTimer_.remainingTimeAsDuration())
    scheduleTimer_.start(next);
}

void MainWindow::RefreshControls() {
  const PanelSettings &s = state_.settings;
  // The scroll bars of one kind, in table order: their labels, or their positions.
  const auto showLabels = [&](ScrollBarValue kind) {
    for (const ScrollBarDefinition &bar : kScrollBars)
      if (bar.value == kind)
        SetFormattedText(bar.label, ValueLabel(s.Lang, bar, ShownValue(bar, s)));
  };
  const auto setPositions = [&](ScrollBarValue kind) {
    for (const ScrollBarDefinition &bar : kScrollBars)
      if (bar.value == kind) scrollBar(bar.bar)->setValue(PositionOf(bar, ShownValue(bar, s)));
  };
  // 1. Value labels; From and To with today's window, which may be the sun's.
  showLabels(ScrollBarValue::kPercent);
  const NightWindow window = state_.schedule.WindowToday(s);
  ShowScheduleTimes(window);
  // 2. The schedule.
  button(kSlotSchedule)->setChecked(s.SchedOn != 0);
  followSunAction_->setChecked(s.SchedSun != 0);
  gradualAction_->setChecked(GradualTransitions(s));
  setPositions(ScrollBarValue::kTimeOfDay);
  // 3. The base colour.
  showLabels(ScrollBarValue::kColour);
  // 4. What the filter receives.
  const Rgb effective = EffectiveRgb(s);
  SetFormattedText(
      kSlotResult,
      FormatText(kControlTextSize, UiText(s.Lang, kTextResult), static_cast<long>(effective.r),
                 static_cast<long>(effective.g), static_cast<long>(effective.b)));
  // To 50 K: the percentages are whole points, so the last digits would promise too much.
  constexpr unsigned kTooltipKelvinStep = 50;
  const unsigned kelvin =
      (NearestTemperature(effective.r, effective.g, effective.b) + kTooltipKelvinStep / 2) /
      kTooltipKelvinStep * kTooltipKelvinStep;
  label(kSlotResult)
      ->setToolTip(QString::fromStdString(FormatText(
          kControlTextSize, UiText(s.Lang, kTextAboutKelvin), static_cast<unsigned long>(kelvin))));
  // 5. Status line.
  ShowStatus(window);
  // 6. Presets.
  CheckPreset(s.ModeId);
  // 7. Night mode.
  button(kSlotOn)->setChecked(s.On != 0);
  // 8. Scroll positions: intensity and brightness, then the base colour.
  setPositions(ScrollBarValue::kPercent);
  setPositions(ScrollBarValue::kColour);
}

void MainWindow::SetLanguageTexts() {
  const std::int32_t lang = state_.settings.Lang;
  // 1. Fixed texts.
  button(kSlotOn)->setText(Utf8(UiText(lang, kTextNightModeOn)));
  button(kSlotSchedule)->setText(Utf8(UiText(lang, kTextSchedule)));
  followSunAction_->setText(Utf8(UiText(lang, kTextFollowSun)));
  gradualAction_->setText(Utf8(UiText(lang, kTextGradual)));
  customTemperatureAction_->setText(Utf8(UiText(lang, kTextCustomTemperature)));
  label(kSlotHeading)->setText(Utf8(UiText(lang, kTextColourMode)));
  for (std::int32_t row = 0; row < kPresetCount; ++row)
    button(static_cast<ControlSlot>(kSlotPreset0 + row))
        ->setText(Utf8(PresetName(state_.settings, row)));
  button(kSlotRepaint)->setText(Utf8(UiText(lang, kTextRepaint)));
  button(kSlotReset)->setText(Utf8(UiText(lang, kTextReset)));
  button(kSlotAbout)->setText(Utf8(UiText(lang, kTextAbout)));
  // 2. The language now shown: the other language's entry.
  button(kSlotLanguage)->setText(Utf8(UiText(lang == 0 ? 1 : 0, kTextOtherLanguage)));
  // 3. Values.
  RefreshControls();
}

void MainWindow::ShowScheduleTimes(const NightWindow &window) {
  const std::int32_t lang = state_.settings.Lang;
  std::optional<std::int32_t> from = window.from, to = window.to;
  if (window.kind == NightWindow::Kind::kPolarDay || window.kind == NightWindow::Kind::kPolarNight)
    from = to = std::nullopt;
  SetFormattedText(kSlotFromLabel, ScheduleLabel(lang, kTextFrom, from));
  SetFormattedText(kSlotToLabel, ScheduleLabel(lang, kTextTo, to));
}

void MainWindow::ShowStatus(const NightWindow &window) {
  const PanelSettings &s = state_.settings;
  std::string text = WithSunScheduleNote(CurrentStatusText(state_.link, s), s.Lang, window.noPlace);
  const bool paused = PausedAt(s, std::time(nullptr));
  if (paused) text += PausedUntilText(s.Lang, *s.PausedUntil);
  SetStatusText(text);
  // The longest statuses with a note may be cut at the window's edge.
  label(kSlotStatus)
      ->setToolTip(window.noPlace || paused ? QString::fromStdString(text) : QString());
}

void MainWindow::CheckPreset(std::int32_t row) {
  for (std::int32_t i = 0; i < kPresetCount; ++i)
    button(static_cast<ControlSlot>(kSlotPreset0 + i))->setChecked(i == row);
}

void MainWindow::OnRepaintClicked() {
  repainter_.RepaintDesktop(RepaintMode::kFull);
  repaintTimer_.start();  // a second click within the delay starts it again
}

void MainWindow::OnAboutClicked() {
  QMessageBox::information(this, Utf8(UiText(state_.settings.Lang, kTextAbout)),
                           Utf8(UiText(state_.settings.Lang, kTextAboutBody)));
}

void MainWindow::OnResetClicked() {
  PanelSettings &s = state_.settings;
  const Rgb warm = PresetTable[0].percent;
  s.On = 1;
  s.ModeId = 0;
  s.Intensity = 100;
  s.Brightness = 100;
  s.CustomR = warm.r;
  s.CustomG = warm.g;
  s.CustomB = warm.b;
  CommitChange();
}

void MainWindow::OnLanguageClicked() {
  state_.settings.Lang = 1 - state_.settings.Lang;
  SaveSettings(state_.profilePath, state_.settings, &state_.saved);
  SetLanguageTexts();
}

void MainWindow::OnOnClicked() {
  state_.settings.On = button(kSlotOn)->isChecked() ? 1 : 0;
  state_.settings.PausedUntil.reset();  // a switch by hand ends a pause
  CommitChange();
}

void MainWindow::OnScheduleClicked() {
  state_.settings.SchedOn = button(kSlotSchedule)->isChecked() ? 1 : 0;
  state_.schedule.SetLastSchedState(-1);
  if (state_.settings.SchedOn == 1)
    state_.schedule.Evaluate(false, state_.profilePath, state_.settings, state_.link);
  CommitChange();
}

// Following the sun turns the schedule on with it; leaving the sun leaves the schedule as
// it is, with the fixed times. Either way the window decides afresh.
void MainWindow::OnFollowSunTriggered(bool checked) {
  PanelSettings &s = state_.settings;
  s.SchedSun = checked ? 1 : 0;
  if (checked) s.SchedOn = 1;
  state_.schedule.SetLastSchedState(-1);
  if (s.SchedOn == 1) state_.schedule.Evaluate(false, state_.profilePath, s, state_.link);
  CommitChange();
}

// Only the choice; what the schedule makes of it is the schedule's.
void MainWindow::OnGradualTriggered(bool checked) {
  SetGradualTransitions(state_.settings, checked);
  CommitChange();
}

// The dialog starts at the temperature nearest to the colour shown, which Custom would
// start from.
void MainWindow::OnCustomTemperatureTriggered() {
  const Rgb base = BaseRgb(state_.settings);
  TemperatureDialog dialog(state_.settings.Lang, NearestTemperature(base.r, base.g, base.b), this);
  if (dialog.exec() != QDialog::Accepted) return;
  ChooseCustomTemperature(dialog.kelvin());
}

void MainWindow::ChooseCustomTemperature(unsigned kelvin) {
  SetCustomTemperature(state_.settings, kelvin);
  CommitChange();
}

void MainWindow::OnPresetClicked(std::int32_t row) {
  // Custom starts from the colour of the preset active so far.
  if (row == kCustomMode) SwitchToCustom();
  state_.settings.ModeId = row;
  CommitChange();
}

void MainWindow::SwitchToCustom() {
  PanelSettings &s = state_.settings;
  if (s.ModeId == kCustomMode) return;
  const Rgb base = BaseRgb(s);
  s.CustomR = base.r;
  s.CustomG = base.g;
  s.CustomB = base.b;
  s.ModeId = kCustomMode;
}

int MainWindow::ScrollValue(const ScrollBarDefinition &bar, ScrollCommand command,
                            int sliderPosition) const {
  int value = scrollBar(bar.bar)->value();
  switch (command) {
    case ScrollCommand::kLineLeft:
      value -= 1;
      break;
    case ScrollCommand::kLineRight:
      value += 1;
      break;
    case ScrollCommand::kPageLeft:
      value -= bar.page;
      break;
    case ScrollCommand::kPageRight:
      value += bar.page;
      break;
    case ScrollCommand::kTrack:
    case ScrollCommand::kPosition:
      value = sliderPosition;
      break;
    case ScrollCommand::kEnd:
      break;
  }
  const ControlDefinition &range = kControls[bar.bar];
  return std::clamp(value, int{range.first}, int{range.last});
}

void MainWindow::OnScroll(ControlSlot slot, ScrollCommand command, int sliderPosition) {
  const ScrollBarDefinition *bar = ScrollBarAt(slot);
  if (bar == nullptr) return;
  PanelSettings &s = state_.settings;
  // Moving a colour makes the active preset a custom colour that starts from it, with
  // the check marks to show it, also while dragging.
  if (bar->value == ScrollBarValue::kColour) {
    SwitchToCustom();
    if (command != ScrollCommand::kEnd) CheckPreset(kCustomMode);
  }
  if (command == ScrollCommand::kEnd) return;
  std::int32_t &value = s.*bar->field;
  value = ValueAt(*bar, ScrollValue(*bar, command, sliderPosition));
  // While the thumb is dragged only its label follows; its release commits.
  if (command == ScrollCommand::kTrack)
    return SetFormattedText(bar->label, ValueLabel(s.Lang, *bar, value));
  if (bar->value == ScrollBarValue::kTimeOfDay) {
    // Times set by hand replace the sun's, and force a fresh decision.
    s.SchedSun = 0;
    state_.schedule.SetLastSchedState(-1);
    if (s.SchedOn == 1) state_.schedule.Evaluate(false, state_.profilePath, s, state_.link);
  }
  CommitChange();
}

void MainWindow::OnRepaintTimer() {
  repaintTimer_.stop();
  repainter_.RepaintDesktop(RepaintMode::kOthers);
}

bool MainWindow::TakeOverSwitchesSavedElsewhere() {
  PanelSettings stored = state_.settings;
  LoadSettings(state_.profilePath, stored);
  PanelSettings &s = state_.settings;
  PanelSettings &saved = state_.saved;
  bool taken = false;
  // Only where this window has not changed the value itself since: its own change wins.
  if (stored.On != saved.On && s.On == saved.On) {
    s.On = saved.On = stored.On;
    taken = true;
  }
  if (stored.PausedUntil != saved.PausedUntil && s.PausedUntil == saved.PausedUntil) {
    s.PausedUntil = saved.PausedUntil = stored.PausedUntil;
    taken = true;
  }
  return taken;
}

bool MainWindow::EndPauseThatIsOver() {
  const std::time_t now = std::time(nullptr);
  const bool over = state_.settings.PausedUntil && !PausedAt(state_.settings, now);
  HoldOrEndPause(state_.settings, state_.schedule, state_.link, now);
  return over;
}

void MainWindow::OnScheduleTimer() {
  // A switch or a pause another process (the tray keeper) saved since this window last
  // loaded or saved the profile shows here; a pause that is over ends.
  const bool takenOver = TakeOverSwitchesSavedElsewhere();
  if (takenOver) state_.schedule.ApplyAtDepthNow(state_.settings, state_.link);
  if (EndPauseThatIsOver() ||
      state_.schedule.Evaluate(false, state_.profilePath, state_.settings, state_.link)) {
    SaveSettings(state_.profilePath, state_.settings, &state_.saved);
    RefreshControls();
    if (state_.link.ConfigChanged(state_.settings)) repainter_.RepaintDesktop(RepaintMode::kFull);
  } else {
    // No boundary: perhaps a step of a dusk or dawn, which the profile never sees; the
    // status line, also for a display chain started meanwhile; the sun's times, which move
    // on with the date.
    const bool stepped = state_.schedule.Fade(state_.settings, state_.link);
    if (takenOver) {
      RefreshControls();
    } else {
      const NightWindow window = state_.schedule.WindowToday(state_.settings);
      if (state_.settings.SchedSun != 0) ShowScheduleTimes(window);
      ShowStatus(window);
    }
    if ((stepped || takenOver) && state_.link.ConfigChanged(state_.settings))
      repainter_.RepaintDesktop(RepaintMode::kFull);
  }
  scheduleTimer_.start(state_.schedule.NextTick(state_.settings, state_.link));
}

}  // namespace kv::panel
