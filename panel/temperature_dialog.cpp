/*
 * Turns a colour temperature into the whole percentages of the custom colour, and asks for one in
 * a dialog. The dialog changes no settings itself: its value lives in the spin box alone, where
 * kelvin() reads it, and only SetCustomTemperature writes to the settings.
 */
#include "panel/temperature_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/colour_temperature.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

// Rounding comes before the limits: 64.5 becomes 65, while 0.3 rounds to 0 and is lifted to 1.
std::int32_t CustomChannel(double percent) {
  return std::clamp(static_cast<std::int32_t>(std::lround(percent)), 1, 100);
}

}  // namespace

Rgb TemperatureRgb(unsigned kelvin) {
  const TemperaturePercentages at = PercentagesOfTemperature(kelvin);
  return {CustomChannel(at.r), CustomChannel(at.g), CustomChannel(at.b)};
}

void SetCustomTemperature(PanelSettings &settings, unsigned kelvin) {
  const Rgb colour = TemperatureRgb(kelvin);
  settings.CustomR = colour.r;
  settings.CustomG = colour.g;
  settings.CustomB = colour.b;
  settings.ModeId = kCustomMode;
}

TemperatureDialog::TemperatureDialog(std::int32_t lang, unsigned kelvin, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(UiText(lang, kTextTemperatureTitle)));
  spinBox_ = new QSpinBox(this);
  spinBox_->setObjectName("temperatureSpinBox");
  spinBox_->setRange(static_cast<int>(kWarmestKelvin), static_cast<int>(kNeutralKelvin));
  spinBox_->setSingleStep(static_cast<int>(kKelvinStep));
  spinBox_->setSuffix(" K");
  // Must follow setRange: a new spin box spans 0..99 and would cut the value to 99.
  setKelvin(kelvin);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(UiText(lang, kTextCancel)));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(spinBox_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  spinBox_->setFocus();
  spinBox_->selectAll();
}

unsigned TemperatureDialog::kelvin() const { return static_cast<unsigned>(spinBox_->value()); }

// Limited while still unsigned, since 4000000000 would turn negative as an int and land at the
// warm end. Low values are raised by the spin box's own range.
void TemperatureDialog::setKelvin(unsigned kelvin) {
  spinBox_->setValue(static_cast<int>(std::min(kelvin, kNeutralKelvin)));
}

}  // namespace kv::panel
