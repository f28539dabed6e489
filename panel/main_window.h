// The control panel's main window: a fixed-size frame with the 36 controls on a client of
// fixed size, each change sent to the filter, saved to the profile and shown at once. On
// a screen too small for the client, the window is cut to the screen and the client
// scrolls inside it.
#pragma once

#include <QTimer>
#include <QWidget>

#include <array>

#include "panel/main_window_controls.h"
#include "panel/main_window_layout.h"
#include "panel/panel_state.h"
#include "panel/repaint.h"
#include "panel/status_line.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QScrollBar;

namespace kv::panel {

inline constexpr char kMainWindowTitle[] = "Kelvo " KELVO_VERSION;  // the project's version

// Scroll commands, as the window handles them: by line, by page, while dragging the
// thumb, at its release (or a jump), and at the end of scrolling.
enum class ScrollCommand {
  kLineLeft = 1,
  kLineRight,
  kPageLeft,
  kPageRight,
  kTrack,
  kPosition,
  kEnd
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Creates every control with its text in the settings' language and lays them out;
  // not yet shown.
  MainWindow(PanelState &state, DesktopRepainter &repainter);

  // Fits the window into its screen's available area, centred there, and shows it.
  void ShowCentred();
  // Sizes the window for a screen's available area less a window manager's frame: the
  // client's size, cut to the area where it does not fit, with room for the scroll bar
  // this brings; then centres it, frame and all, in the area.
  void FitInto(const QRect &available, const QMargins &frame = {});

  // Sends the settings to the filter, saves them, refreshes the controls and repaints the
  // desktop when what the filter shows changed.
  void CommitChange();
  // Every value text, check mark and scroll position from the settings.
  void RefreshControls();
  // Every fixed text in the settings' language, then RefreshControls.
  void SetLanguageTexts();

  void SetStatusText(const std::string &text);

  // The control at a slot of the creation order.
  QWidget *control(ControlSlot slot) const { return controls_[slot]; }
  // The fixed-size client that holds the controls, and the area it scrolls in.
  QWidget *client() const { return client_; }
  QScrollArea *scrollArea() const { return scrollArea_; }
  const MainWindowLayout &layout() const { return layout_; }
  QTimer &repaintTimer() { return repaintTimer_; }
  QTimer &scheduleTimer() { return scheduleTimer_; }
  // The schedule check box's context menu and its items, "Follow sunset and sunrise"
  // and "Gradual dusk and dawn".
  QMenu *scheduleMenu() const { return scheduleMenu_; }
  QAction *followSunAction() const { return followSunAction_; }
  QAction *gradualAction() const { return gradualAction_; }
  // The Custom button's context menu and its one item, "Colour temperature...".
  QMenu *customMenu() const { return customMenu_; }
  QAction *customTemperatureAction() const { return customTemperatureAction_; }

  // What the window does on each event; the controls' signals lead here.
  void OnRepaintClicked();
  void OnAboutClicked();
  void OnResetClicked();
  void OnLanguageClicked();
  void OnOnClicked();
  void OnScheduleClicked();
  void OnFollowSunTriggered(bool checked);
  void OnGradualTriggered(bool checked);
  // Asks for a colour temperature (TemperatureDialog) and, on OK, chooses it.
  void OnCustomTemperatureTriggered();
  // The custom colour of that temperature becomes the active preset, in one commit.
  void ChooseCustomTemperature(unsigned kelvin);
  void OnPresetClicked(std::int32_t row);
  void OnScroll(ControlSlot slot, ScrollCommand command, int sliderPosition);
  void OnRepaintTimer();
  void OnScheduleTimer();

 protected:
  void moveEvent(QMoveEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  static QString Utf8(const char *text) { return QString::fromUtf8(text); }

  // Building: the controls, their places, and the area the client scrolls in.
  void CreateControls();
  void Layout();
  void CreateScrollArea();

  // Handling: the controls' signals, the schedule check box's menu and the timers lead to
  // the handlers above.
  void ConnectControls();
  void ConnectScrollBar(ControlSlot slot);
  void CreateScheduleMenu();
  void CreateCustomMenu();
  // A context menu for a control, opened by a right click on it.
  QMenu *CreateContextMenu(ControlSlot slot, const char *name);
  void ConnectTimers();
  void SetFormattedText(ControlSlot slot, std::string text);
  QAbstractButton *button(ControlSlot slot) const;
  QLabel *label(ControlSlot slot) const;
  QScrollBar *scrollBar(ControlSlot slot) const;
  int ScrollValue(const ScrollBarDefinition &bar, ScrollCommand command, int sliderPosition) const;
  // Makes the custom colour active, starting from the active preset's percentages.
  void SwitchToCustom();
  void CheckPreset(std::int32_t row);
  // The From and To labels with today's window, and the status line with the schedule's
  // note, after a fresh look at the display chain.
  void ShowScheduleTimes(const NightWindow &window);
  // On and PausedUntil as the profile has them when another process changed them since
  // this window last loaded or saved it, and the window has not; true when taken over
  // (not yet sent).
  bool TakeOverSwitchesSavedElsewhere();
  // Ends a pause whose time is over, night mode as it would be without it; true when so
  // (and sent). While one lasts the schedule's boundaries pass unseen.
  bool EndPauseThatIsOver();
  void ShowStatus(const NightWindow &window);

  PanelState &state_;
  DesktopRepainter &repainter_;
  QScrollArea *scrollArea_ = nullptr;
  QWidget *client_ = nullptr;
  std::array<QWidget *, kControlCount> controls_{};
  QRect fitArea_;                 // the screen area the window was fitted into
  bool fittedWithFrame_ = false;  // fitted again once the frame was known
  MainWindowLayout layout_{};
  QTimer repaintTimer_;   // the delayed second repaint
  QTimer scheduleTimer_;  // the schedule tick
  QMenu *scheduleMenu_ = nullptr;
  QAction *followSunAction_ = nullptr;
  QAction *gradualAction_ = nullptr;
  QMenu *customMenu_ = nullptr;
  QAction *customTemperatureAction_ = nullptr;
};

}  // namespace kv::panel
