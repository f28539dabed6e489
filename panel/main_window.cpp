#include "panel/main_window.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "panel/page_scroll_bar.h"
#include "panel/profile_settings.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

constexpr int kRepaintDelayMs = 300;
constexpr int kScheduleTickMs = 30'000;
constexpr std::size_t kControlTextSize = 128;
constexpr std::int32_t kMinutesPerStep = 15;

// A preset button whose check mark only the program sets: a click reports itself and
// leaves the mark as it was until the window decides.
class PresetButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {}
};

// Names under which tests and tools find the controls, by slot.
constexpr std::array<const char *, kControlCount> kControlNames{
    "onCheckBox",       "languageButton",  "colourModeHeading", "preset0",
    "preset1",          "preset2",         "preset3",           "preset4",
    "preset5",          "preset6",         "preset7",           "preset8",
    "preset9",          "preset10",        "preset11",          "preset12",
    "intensityLabel",   "intensityScroll", "brightnessLabel",   "brightnessScroll",
    "redLabel",         "redScroll",       "greenLabel",        "greenScroll",
    "blueLabel",        "blueScroll",      "scheduleCheckBox",  "fromLabel",
    "fromScroll",       "toLabel",         "toScroll",          "resultLine",
    "statusLine",       "repaintButton",   "resetButton",       "aboutButton",
};

QString Utf8(const char *text) { return QString::fromUtf8(text); }

// The scroll bar's page: ten percent, or an hour of the schedule.
int PageOf(ControlSlot slot) { return slot == kSlotFrom || slot == kSlotTo ? 4 : 10; }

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

}  // namespace

MainWindow::MainWindow(PanelState &state, DesktopRepainter &repainter)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      state_(state),
      repainter_(repainter) {
  setWindowTitle(Utf8(kMainWindowTitle));
  // The window and its client share the dialog background with the labels, check boxes
  // and buttons.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  client_ = new QWidget;
  client_->setObjectName("client");
  client_->setAutoFillBackground(true);
  client_->setBackgroundRole(QPalette::Window);
  CreateControls();
  Layout();
  CreateScrollArea();
  CreateScheduleMenu();
  ConnectControls();
  repaintTimer_.setSingleShot(true);
  repaintTimer_.setInterval(kRepaintDelayMs);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] { OnRepaintTimer(); });
  scheduleTimer_.setInterval(kScheduleTickMs);
  connect(&scheduleTimer_, &QTimer::timeout, this, [this] { OnScheduleTimer(); });
}

void MainWindow::CreateControls() {
  const std::int32_t lang = state_.settings.Lang;
  const auto creationText = [&](std::size_t slot) -> QString {
    switch (slot) {
      case kSlotOn: return Utf8(UiText(lang, kTextNightModeOn));
      case kSlotHeading: return Utf8(UiText(lang, kTextColourMode));
      case kSlotSchedule: return Utf8(UiText(lang, kTextSchedule));
      case kSlotRepaint: return Utf8(UiText(lang, kTextRepaint));
      case kSlotReset: return Utf8(UiText(lang, kTextReset));
      case kSlotAbout: return Utf8(UiText(lang, kTextAbout));
      default: break;
    }
    if (slot >= kSlotPreset0 && slot < kSlotPreset0 + kPresetCount)
      return Utf8(PresetName(state_.settings, static_cast<std::int32_t>(slot - kSlotPreset0)));
    return {};
  };
  // In creation order, which Qt keeps as the tab order.
  for (std::size_t slot = 0; slot < kControlCount; ++slot) {
    const ControlDefinition &definition = kControls[slot];
    QWidget *widget = nullptr;
    switch (definition.kind) {
      case ControlKind::kCheckBox: widget = new QCheckBox(creationText(slot), client_); break;
      case ControlKind::kPushButton: widget = new QPushButton(creationText(slot), client_); break;
      case ControlKind::kRadioButton: {
        auto *preset = new PresetButton(creationText(slot), client_);
        preset->setAutoExclusive(false);
        widget = preset;
        break;
      }
      case ControlKind::kLabel: {
        auto *text = new QLabel(creationText(slot), client_);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = text;
        break;
      }
      case ControlKind::kScrollBar: {
        auto *bar = new PageScrollBar(client_);
        bar->setRange(definition.first, definition.last);
        bar->setValue(definition.first);
        bar->setSingleStep(1);
        bar->setPageStep(PageOf(static_cast<ControlSlot>(slot)));
        // Qt's scroll bars invert the arrow keys; here right and up step up, as they do
        // on a slider.
        bar->setInvertedControls(false);
        bar->setFocusPolicy(Qt::StrongFocus);
        widget = bar;
        break;
      }
    }
    widget->setObjectName(kControlNames[slot]);
    widget->setProperty("controlId", definition.id);
    // Scroll bars keep their own background; everything else shows the dialog's.
    if (definition.kind != ControlKind::kScrollBar) {
      widget->setAutoFillBackground(true);
      widget->setBackgroundRole(QPalette::Window);
    }
    if (definition.kind == ControlKind::kPushButton || definition.kind == ControlKind::kCheckBox ||
        definition.kind == ControlKind::kRadioButton)
      widget->setFocusPolicy(Qt::StrongFocus);
    controls_[slot] = widget;
  }
}

void MainWindow::Layout() {
  const QFontMetrics onFont(controls_[kSlotOn]->font());
  LayoutMetrics metrics;
  metrics.fontHeight = onFont.height();
  metrics.scrollBarExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  metrics.textWidth = [this](ControlSlot slot, const std::string &text) {
    return QFontMetrics(controls_[slot]->font()).horizontalAdvance(QString::fromStdString(text));
  };
  metrics.filterModule = state_.link.moduleName();
  layout_ = ComputeMainWindowLayout(metrics);
  for (std::size_t slot = 0; slot < kControlCount; ++slot) {
    const ControlRect &r = layout_.controls[slot];
    controls_[slot]->setGeometry(r.x, r.y, r.width, r.height);
  }
  // No new layout later, also not after a language switch.
  client_->setFixedSize(layout_.clientWidth, layout_.clientHeight);
}

// The client scrolls inside the window when the window is cut to a small screen; where
// it fits, the window is just the client, without scroll bars.
void MainWindow::CreateScrollArea() {
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName("clientScrollArea");
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);  // the tab order is the controls' alone
  scrollArea_->setBackgroundRole(QPalette::Window);
  scrollArea_->setWidget(client_);
  auto *frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(scrollArea_);
  // No sizing border: the window has the client's size until it is fitted to a screen.
  setFixedSize(layout_.clientWidth, layout_.clientHeight);
}

void MainWindow::FitInto(const QRect &available, const QMargins &frame) {
  const QRect inside = available.marginsRemoved(frame);
  if (inside.isEmpty()) return;
  const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
  int width = layout_.clientWidth, height = layout_.clientHeight;
  // A scroll bar takes room across it: given where the area has it, so that one bar
  // does not bring the other.
  if (height > inside.height()) width += barExtent;
  if (width > inside.width()) height += barExtent;
  width = std::min(width, inside.width());
  height = std::min(height, inside.height());
  setFixedSize(width, height);
  // A window moves by the top-left corner of its frame.
  move(available.x() + (inside.width() - width) / 2, available.y() + (inside.height() - height) / 2);
}

// A window manager's frame is known only once the window shows; the window is fitted once
// more then, so that the frame too stays inside the available area.
void MainWindow::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  if (fittedWithFrame_ || fitArea_.isEmpty() || windowHandle() == nullptr) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) return;
  fittedWithFrame_ = true;
  FitInto(fitArea_, frame);
}

void MainWindow::ShowCentred() {
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    fitArea_ = screen->availableGeometry();
    FitInto(fitArea_);
  }
  show();
  raise();
  activateWindow();
  controls_[kSlotOn]->setFocus();  // the first control of the tab order
}

// The sun schedule is one item of the schedule check box's context menu, so that the
// window keeps its controls and their places.
void MainWindow::CreateScheduleMenu() {
  QWidget *box = controls_[kSlotSchedule];
  scheduleMenu_ = new QMenu(box);
  scheduleMenu_->setObjectName("scheduleMenu");
  followSunAction_ = scheduleMenu_->addAction(Utf8(UiText(state_.settings.Lang, kTextFollowSun)));
  followSunAction_->setObjectName("followSunAction");
  followSunAction_->setCheckable(true);
  connect(followSunAction_, &QAction::triggered, this,
          [this](bool checked) { OnFollowSunTriggered(checked); });
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint &at) {
    scheduleMenu_->popup(box->mapToGlobal(at));
  });
}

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
  for (const ControlSlot slot :
       {kSlotIntensity, kSlotBrightness, kSlotRed, kSlotGreen, kSlotBlue, kSlotFrom, kSlotTo})
    ConnectScrollBar(slot);
}

// Qt's slider actions as scroll commands. Arrows and their keys step by line; the trough,
// also held (PageScrollBar), and Page Up/Down step by page. A move of the slider while its
// thumb is held is a drag; one without (the mouse wheel) lands at once, like Home and End.
void MainWindow::ConnectScrollBar(ControlSlot slot) {
  QScrollBar *bar = scrollBar(slot);
  connect(bar, &QAbstractSlider::actionTriggered, this, [this, slot, bar](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: OnScroll(slot, ScrollCommand::kLineLeft, 0); break;
      case QAbstractSlider::SliderSingleStepAdd: OnScroll(slot, ScrollCommand::kLineRight, 0); break;
      case QAbstractSlider::SliderPageStepSub: OnScroll(slot, ScrollCommand::kPageLeft, 0); break;
      case QAbstractSlider::SliderPageStepAdd: OnScroll(slot, ScrollCommand::kPageRight, 0); break;
      case QAbstractSlider::SliderMove:
        OnScroll(slot, bar->isSliderDown() ? ScrollCommand::kTrack : ScrollCommand::kPosition,
                 bar->sliderPosition());
        break;
      case QAbstractSlider::SliderToMinimum:
      case QAbstractSlider::SliderToMaximum:
        OnScroll(slot, ScrollCommand::kPosition, bar->sliderPosition());
        break;
      default: break;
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
  state_.link.ApplyConfig(state_.settings);
  SaveSettings(state_.profilePath, state_.settings);
  RefreshControls();
  if (state_.link.ConfigChanged(state_.settings)) repainter_.RepaintDesktop(RepaintMode::kFull);
}

void MainWindow::RefreshControls() {
  const PanelSettings &s = state_.settings;
  const auto text = [&](UiTextId id) { return UiText(s.Lang, id); };
  const auto format = [&](ControlSlot slot, UiTextId id, long a, long b = 0, long c = 0) {
    SetFormattedText(slot, FormatText(kControlTextSize, text(id), a, b, c));
  };
  // 1. Value labels.
  format(kSlotIntensityLabel, kTextIntensity, s.Intensity);
  format(kSlotBrightnessLabel, kTextBrightness, s.Brightness);
  const NightWindow window = state_.schedule.WindowToday(s);
  ShowScheduleTimes(window);
  // 2. The schedule.
  button(kSlotSchedule)->setChecked(s.SchedOn != 0);
  followSunAction_->setChecked(s.SchedSun != 0);
  scrollBar(kSlotFrom)->setValue(s.SchedFrom / kMinutesPerStep);
  scrollBar(kSlotTo)->setValue(s.SchedTo / kMinutesPerStep);
  // 3. The base colour.
  const Rgb base = BaseRgb(s);
  format(kSlotRedLabel, kTextRed, base.r);
  format(kSlotGreenLabel, kTextGreen, base.g);
  format(kSlotBlueLabel, kTextBlue, base.b);
  // 4. What the filter receives.
  const Rgb effective = EffectiveRgb(s);
  format(kSlotResult, kTextResult, effective.r, effective.g, effective.b);
  // 5. Status line.
  ShowStatus(window);
  // 6. Presets.
  CheckPreset(s.ModeId);
  // 7. Night mode.
  button(kSlotOn)->setChecked(s.On != 0);
  // 8. Scroll positions.
  scrollBar(kSlotIntensity)->setValue(s.Intensity);
  scrollBar(kSlotBrightness)->setValue(s.Brightness);
  scrollBar(kSlotRed)->setValue(base.r);
  scrollBar(kSlotGreen)->setValue(base.g);
  scrollBar(kSlotBlue)->setValue(base.b);
}

void MainWindow::SetLanguageTexts() {
  const std::int32_t lang = state_.settings.Lang;
  // 1. Fixed texts.
  button(kSlotOn)->setText(Utf8(UiText(lang, kTextNightModeOn)));
  button(kSlotSchedule)->setText(Utf8(UiText(lang, kTextSchedule)));
  followSunAction_->setText(Utf8(UiText(lang, kTextFollowSun)));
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
  state_.link.RecheckChain();
  const std::string text = WithSunScheduleNote(StatusText(state_.link, state_.settings),
                                               state_.settings.Lang, window.noPlace);
  SetStatusText(text);
  // The longest statuses with the note may be cut at the window's edge.
  label(kSlotStatus)->setToolTip(window.noPlace ? QString::fromStdString(text) : QString());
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
  SaveSettings(state_.profilePath, state_.settings);
  SetLanguageTexts();
}

void MainWindow::OnOnClicked() {
  state_.settings.On = button(kSlotOn)->isChecked() ? 1 : 0;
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

int MainWindow::ScrollValue(ControlSlot slot, ScrollCommand command, int sliderPosition) const {
  const QScrollBar *bar = scrollBar(slot);
  int value = bar->value();
  switch (command) {
    case ScrollCommand::kLineLeft: value -= 1; break;
    case ScrollCommand::kLineRight: value += 1; break;
    case ScrollCommand::kPageLeft: value -= PageOf(slot); break;
    case ScrollCommand::kPageRight: value += PageOf(slot); break;
    case ScrollCommand::kTrack:
    case ScrollCommand::kPosition: value = sliderPosition; break;
    case ScrollCommand::kEnd: break;
  }
  return std::clamp(value, int{kControls[slot].first}, int{kControls[slot].last});
}

void MainWindow::OnScroll(ControlSlot slot, ScrollCommand command, int sliderPosition) {
  PanelSettings &s = state_.settings;
  const bool colour = slot == kSlotRed || slot == kSlotGreen || slot == kSlotBlue;
  // Moving a colour makes the active preset a custom colour that starts from it, with
  // the check marks to show it, also while dragging.
  if (colour) {
    SwitchToCustom();
    if (command != ScrollCommand::kEnd) CheckPreset(kCustomMode);
  }
  if (command == ScrollCommand::kEnd) return;
  const int v = ScrollValue(slot, command, sliderPosition);
  const bool dragging = command == ScrollCommand::kTrack;
  const auto show = [&](ControlSlot labelSlot, UiTextId id, long a, long b = 0) {
    SetFormattedText(labelSlot, FormatText(kControlTextSize, UiText(s.Lang, id), a, b));
  };
  switch (slot) {
    case kSlotIntensity:
      s.Intensity = v;
      if (dragging) return show(kSlotIntensityLabel, kTextIntensity, v);
      break;
    case kSlotBrightness:
      s.Brightness = v;
      if (dragging) return show(kSlotBrightnessLabel, kTextBrightness, v);
      break;
    case kSlotRed:
      s.CustomR = v;
      if (dragging) return show(kSlotRedLabel, kTextRed, v);
      break;
    case kSlotGreen:
      s.CustomG = v;
      if (dragging) return show(kSlotGreenLabel, kTextGreen, v);
      break;
    case kSlotBlue:
      s.CustomB = v;
      if (dragging) return show(kSlotBlueLabel, kTextBlue, v);
      break;
    case kSlotFrom:
    case kSlotTo: {
      std::int32_t &minutes = slot == kSlotFrom ? s.SchedFrom : s.SchedTo;
      minutes = kMinutesPerStep * v;
      if (dragging)
        return show(slot == kSlotFrom ? kSlotFromLabel : kSlotToLabel,
                    slot == kSlotFrom ? kTextFrom : kTextTo, minutes / 60, minutes % 60);
      // Times set by hand replace the sun's, and force a fresh decision.
      s.SchedSun = 0;
      state_.schedule.SetLastSchedState(-1);
      if (s.SchedOn == 1) state_.schedule.Evaluate(false, state_.profilePath, s, state_.link);
      break;
    }
    default:
      return;
  }
  CommitChange();
}

void MainWindow::OnRepaintTimer() {
  repaintTimer_.stop();
  repainter_.RepaintDesktop(RepaintMode::kOthers);
}

void MainWindow::OnScheduleTimer() {
  if (!state_.schedule.Evaluate(false, state_.profilePath, state_.settings, state_.link)) {
    // No boundary: only the status line, for a display chain started meanwhile, and the
    // sun's times, which move on with the date.
    const NightWindow window = state_.schedule.WindowToday(state_.settings);
    if (state_.settings.SchedSun != 0) ShowScheduleTimes(window);
    ShowStatus(window);
    return;
  }
  SaveSettings(state_.profilePath, state_.settings);
  RefreshControls();
  if (state_.link.ConfigChanged(state_.settings)) repainter_.RepaintDesktop(RepaintMode::kFull);
}

}  // namespace kv::panel
