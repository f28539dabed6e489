// Where the control panel keeps its settings, and loading and saving them there.
#pragma once

#include <string>

#include "panel/panel_settings.h"

namespace kv::panel {

inline constexpr char kProfileApplication[] = "Kelvo2";
inline constexpr char kProfileFileName[] = "KELVO2.INI";

// KELVO2_PROFILE when set and not empty; else KELVO2.INI in the running program's
// directory, at its full length; else, when the program's path is unknown, the bare name
// (the current directory).
std::string BuildProfilePath();

// Reads every key into the settings and normalises every field. A profile that cannot be
// read leaves the fields as they are (then normalised).
void LoadSettings(const std::string &profilePath, PanelSettings &settings);

// Writes all twelve keys. A failure leaves the file as it was and is reported on stderr
// only; false then.
bool SaveSettings(const std::string &profilePath, const PanelSettings &settings);

// Clamps and rounds every field into its range, as a load does.
void NormaliseSettings(PanelSettings &settings);

}  // namespace kv::panel
