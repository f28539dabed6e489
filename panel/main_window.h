// The control panel's main window: a fixed-size frame with the 36 controls, each change
// sent to the filter, saved to the profile and shown at once.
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
class QLabel;
class QScrollBar;

namespace kv::panel {

inline constexpr char kMainWindowTitle[] = "Kelvo 0.0.23";

// Scroll commands, as the window handles them: by line, by page, while dragging the
// thumb, at its release (or a jump), and at the end of scrolling.
enum class ScrollCommand { kLineLeft = 1, kLineRight, kPageLeft, kPageRight, kTrack, kPosition, kEnd };

class MainWindow : public QWidget, public StatusLine {
  Q_OBJECT

 public:
  // Creates every control with its text in the settings' language and lays them out;
  // not yet shown.
  MainWindow(PanelState &state, DesktopRepainter &repainter);

  // Centres the window on its screen and shows it.
  void ShowCentred();

  // Sends the settings to the filter, saves them, refreshes the controls and repaints the
  // desktop when what the filter shows changed.
  void CommitChange();
  // Every value text, check mark and scroll position from the settings.
  void RefreshControls();
  // Every fixed text in the settings' language, then RefreshControls.
  void SetLanguageTexts();

  void SetStatusText(const std::string &text) override;

  // The control at a slot of the creation order.
  QWidget *control(ControlSlot slot) const { return controls_[slot]; }
  const MainWindowLayout &layout() const { return layout_; }
  QTimer &repaintTimer() { return repaintTimer_; }
  QTimer &scheduleTimer() { return scheduleTimer_; }

  // What the window does on each event; the controls' signals lead here.
  void OnRepaintClicked();
  void OnAboutClicked();
  void OnResetClicked();
  void OnLanguageClicked();
  void OnOnClicked();
  void OnScheduleClicked();
  void OnPresetClicked(std::int32_t row);
  void OnScroll(ControlSlot slot, ScrollCommand command, int sliderPosition);
  void OnRepaintTimer();
  void OnScheduleTimer();

 private:
  void CreateControls();
  void Layout();
  void ConnectControls();
  void ConnectScrollBar(ControlSlot slot);
  void SetFormattedText(ControlSlot slot, std::string text);
  QAbstractButton *button(ControlSlot slot) const;
  QLabel *label(ControlSlot slot) const;
  QScrollBar *scrollBar(ControlSlot slot) const;
  int ScrollValue(ControlSlot slot, ScrollCommand command, int sliderPosition) const;
  // Makes the custom colour active, starting from the active preset's percentages.
  void SwitchToCustom();
  void CheckPreset(std::int32_t row);

  PanelState &state_;
  DesktopRepainter &repainter_;
  std::array<QWidget *, kControlCount> controls_{};
  MainWindowLayout layout_{};
  QTimer repaintTimer_;    // the delayed second repaint
  QTimer scheduleTimer_;   // the schedule tick
};

}  // namespace kv::panel
