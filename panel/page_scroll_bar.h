// A horizontal scroll bar whose press in the trough pages toward the pointer: one page
// step at once, and while the button stays down a step every 50 ms (after half a
// second), as long as the pointer lies on the trough part that was pressed. The thumb
// thus stops where it reaches the pointer, and every move is a page action: Qt's own
// repeat would stop two pages short and then move the thumb under the pointer in one go.
#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace kv::panel {

class PageScrollBar : public QScrollBar {
 public:
  explicit PageScrollBar(QWidget *parent);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  // A press in the trough is held down.
  bool pagePressHeld() const { return heldAction_ != SliderNoAction; }
  QStyle::SubControl PartAt(QPoint position) const;
  void RepeatStep();
  void EndHeldPress();

  QTimer repeat_;
  SliderAction heldAction_ = SliderNoAction;
  QStyle::SubControl heldPart_ = QStyle::SC_None;
  QPoint pointer_;
};

}  // namespace kv::panel
