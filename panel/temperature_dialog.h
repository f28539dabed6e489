// The custom colour chosen by its colour temperature: the percentages of a temperature,
// and the small dialog that asks for one.
#pragma once

#include <QDialog>

#include <cstdint>

#include "panel/panel_settings.h"

class QSpinBox;

namespace kv::panel {

// A temperature's percentages as the custom colour holds them: rounded, 1..100.
// Temperatures beyond 1000..6500 K take the nearer end.
Rgb TemperatureRgb(unsigned kelvin);

// Makes the custom colour that temperature's and the active preset.
void SetCustomTemperature(PanelSettings &settings, unsigned kelvin);

// Asks for a temperature in K, 1000..6500 in steps of 100, with OK and Cancel; texts in
// the language given (0 German, else English).
class TemperatureDialog : public QDialog {
  Q_OBJECT

 public:
  TemperatureDialog(std::int32_t lang, unsigned kelvin, QWidget *parent = nullptr);

  unsigned kelvin() const;
  void setKelvin(unsigned kelvin);
  QSpinBox *spinBox() const { return spinBox_; }

 private:
  QSpinBox *spinBox_ = nullptr;
};

}  // namespace kv::panel
