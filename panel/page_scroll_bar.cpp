#include "panel/page_scroll_bar.h"

#include <QMouseEvent>
#include <QStyleOptionSlider>

namespace kv::panel {
namespace {

// Qt's own delays for a held scroll-bar press.
constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 50;

}  // namespace

PageScrollBar::PageScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent) {
  connect(&repeat_, &QTimer::timeout, this, [this] { RepeatStep(); });
}

QStyle::SubControl PageScrollBar::PartAt(QPoint position) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, position, this);
}

void PageScrollBar::mousePressEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  QStyleOptionSlider option;
  initStyleOption(&option);
  const bool absoluteClick =
      style()->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition, &option, this) != 0;
  const QStyle::SubControl part = PartAt(at);
  const bool trough = part == QStyle::SC_ScrollBarAddPage || part == QStyle::SC_ScrollBarSubPage;
  // Everything but a plain left press in the trough is Qt's: arrows, the thumb, a style
  // whose trough click moves the thumb to the pointer.
  if (event->buttons() != Qt::LeftButton || absoluteClick || !trough || !isEnabled() ||
      minimum() == maximum()) {
    QScrollBar::mousePressEvent(event);
    return;
  }
  event->accept();
  heldPart_ = part;
  heldAction_ = part == QStyle::SC_ScrollBarAddPage ? SliderPageStepAdd : SliderPageStepSub;
  pointer_ = at;
  repeat_.start(kFirstRepeatMs);
  triggerAction(heldAction_);
}

void PageScrollBar::RepeatStep() {
  if (!pagePressHeld()) return;
  repeat_.setInterval(kRepeatMs);
  // A pointer moved off the pressed part pauses the paging; back on it, it goes on.
  if (PartAt(pointer_) == heldPart_) triggerAction(heldAction_);
}

void PageScrollBar::mouseMoveEvent(QMouseEvent *event) {
  if (!pagePressHeld()) return QScrollBar::mouseMoveEvent(event);
  event->accept();
  pointer_ = event->position().toPoint();
}

void PageScrollBar::mouseReleaseEvent(QMouseEvent *event) {
  if (!pagePressHeld()) return QScrollBar::mouseReleaseEvent(event);
  event->accept();
  if (event->button() == Qt::LeftButton) EndHeldPress();
}

void PageScrollBar::hideEvent(QHideEvent *event) {
  EndHeldPress();
  QScrollBar::hideEvent(event);
}

void PageScrollBar::EndHeldPress() {
  repeat_.stop();
  heldAction_ = SliderNoAction;
  heldPart_ = QStyle::SC_None;
}

}  // namespace kv::panel
