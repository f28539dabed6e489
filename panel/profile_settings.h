// Where the control panel keeps its settings, and loading and saving them there.
#pragma once

#include <string>

#include "panel/panel_settings.h"

namespace kv::panel {

inline constexpr char kProfileApplication[] = "Kelvo2";
inline constexpr char kProfileFileName[] = "KELVO2.INI";

// What the choice of the profile's place looks at, read from this process's
// surroundings by CurrentProfileSurroundings; a struct of its own so that the choice can
// be tried with any.
struct ProfileSurroundings {
  std::string chosenProfile;          // KELVO2_PROFILE, "" when unset
  std::string programDirectory;       // the running program's, with its '/'; "" when unknown
  bool profileBesideProgram = false;  // something named KELVO2.INI lies there
  bool programDirectoryOwn = false;   // the user may create files there, and is not root
  std::string configHome;             // XDG_CONFIG_HOME as set
  std::string home;                   // HOME as set
  std::string accountHome;            // the user's home in the password database
};

ProfileSurroundings CurrentProfileSurroundings();

// KELVO2_PROFILE when set and not empty. Else KELVO2.INI beside the running program (its
// directory at full length) when one lies there or when that directory is the user's to
// write: a build folder or a portable copy. Root may write anywhere, /usr/bin too, so for
// root only a KELVO2.INI already there counts. Else KELVO2.INI in the user's
// configuration folder (UserConfigProfilePath). Else, with no home to be found, beside the
// program after all, or the bare name (the current directory) when its path is unknown.
std::string ChooseProfilePath(const ProfileSurroundings &surroundings);

// $XDG_CONFIG_HOME/kelvo/KELVO2.INI, when XDG_CONFIG_HOME is an absolute path (the XDG
// rule); else ~/.config/kelvo/KELVO2.INI with HOME when absolute, else the account's home.
// "" when no home is known.
std::string UserConfigProfilePath(const ProfileSurroundings &surroundings);

// ChooseProfilePath in this process's surroundings.
std::string BuildProfilePath();

// Reads every key into the settings and normalises every field. A profile that cannot be
// read leaves the fields as they are (then normalised).
void LoadSettings(const std::string &profilePath, PanelSettings &settings);

// Writes all twelve keys; SchedSun when it is 1 or the profile has it already, and
// Latitude, Longitude, Transition and PausedUntil when set (PausedUntil removed once a
// pause this process knew of is over) (a profile that never used the sun schedule is saved
// as before). A failure leaves the file as it was and is reported on stderr
// only; false then. A new profile is the user's alone (0600). The user's configuration
// folder (UserConfigProfilePath) is made on the first save, 0700 as the XDG rules ask;
// anywhere else the profile's folder must be there already.
// With `lastSaved` (what this process last loaded or saved), a key it has not changed
// since and that the file has is left as the file has it, so a switch that another
// process saved meanwhile stands; `lastSaved` then becomes `settings`.
// Saves of one profile take turns across processes (a lock on its folder, waited for a
// few seconds at most).
bool SaveSettings(const std::string &profilePath, const PanelSettings &settings,
                  PanelSettings *lastSaved = nullptr);

// Writes the On key and a pause's end (removing PausedUntil without one), leaving every
// other key as the file has it: how a process that does not own the other settings (the
// resident keeper) records a switch. Fails as SaveSettings does.
bool SaveNightMode(const std::string &profilePath, std::int32_t on,
                   std::optional<std::int64_t> pausedUntil = std::nullopt);

// Clamps and rounds every field into its range, as a load does.
void NormaliseSettings(PanelSettings &settings);

}  // namespace kv::panel
