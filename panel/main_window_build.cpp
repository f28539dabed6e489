// Building the main window: its controls from the control table, their places from the
// computed layout, the area the client scrolls in on a small screen, and showing the
// window centred on its screen.
#include "panel/main_window.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "panel/page_scroll_bar.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

// A preset button whose check mark only the program sets: a click reports itself and
// leaves the mark as it was until the window decides.
class PresetButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {}
};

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
  CreateCustomMenu();
  ConnectControls();
  ConnectTimers();
}

void MainWindow::CreateControls() {
  const std::int32_t lang = state_.settings.Lang;
  const auto creationText = [&](std::size_t slot) -> QString {
    switch (slot) {
      case kSlotOn:
        return Utf8(UiText(lang, kTextNightModeOn));
      case kSlotHeading:
        return Utf8(UiText(lang, kTextColourMode));
      case kSlotSchedule:
        return Utf8(UiText(lang, kTextSchedule));
      case kSlotRepaint:
        return Utf8(UiText(lang, kTextRepaint));
      case kSlotReset:
        return Utf8(UiText(lang, kTextReset));
      case kSlotAbout:
        return Utf8(UiText(lang, kTextAbout));
      default:
        break;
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
      case ControlKind::kCheckBox:
        widget = new QCheckBox(creationText(slot), client_);
        break;
      case ControlKind::kPushButton:
        widget = new QPushButton(creationText(slot), client_);
        break;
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
        bar->setPageStep(ScrollBarAt(slot)->page);
        // Qt's scroll bars invert the arrow keys; here right and up step up, as they do
        // on a slider.
        bar->setInvertedControls(false);
        bar->setFocusPolicy(Qt::StrongFocus);
        widget = bar;
        break;
      }
    }
    widget->setObjectName(definition.name);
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
  move(available.x() + (inside.width() - width) / 2,
       available.y() + (inside.height() - height) / 2);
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

}  // namespace kv::panel
