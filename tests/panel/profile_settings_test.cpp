// Loading and saving the settings through a profile file, and where that file lies.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "panel/profile_settings.h"
#include "tests/support/file_mode.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace {

using namespace kv::panel;

// Reads in binary, so the tests compare byte for byte, NUL bytes included. A file that cannot be
// opened gives an empty string rather than an error.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The unnamed stream closes at the end of the statement, so the text is
// written out before the next call reads the path.
void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets a folder of its own, and the profile in it does not exist until the test writes
// or saves one.
class ProfileSettingsTest : public ::testing::Test {
 protected:
  // Loads into fresh defaults, so a key that is absent or rejected shows up as its default. The
  // file stays in place for tests that go on working with it.
  PanelSettings LoadFrom(const std::string &text) {
    WriteFile(path_, text);
    PanelSettings settings;
    LoadSettings(path_, settings);
    return settings;
  }

  TempDir dir_;
  // Built from dir_, so it has to be declared after it: members are initialised in the order of
  // declaration.
  std::string path_ = dir_ / "KELVO2.INI";
};

TEST_F(ProfileSettingsTest, MissingProfileLeavesTheDefaults) {
  PanelSettings settings;
  LoadSettings(dir_ / "absent.ini", settings);
  EXPECT_EQ(settings, PanelSettings{});
  // The comparison above would hold for whatever defaults the type has; these literals pin the
  // values themselves. The schedule's times are minutes of the day: 1200 is 20:00 and 420 is
  // 07:00.
  EXPECT_EQ(settings.On, 1);
  EXPECT_EQ(settings.Lang, 1);
  EXPECT_EQ(settings.SchedFrom, 1200);
  EXPECT_EQ(settings.SchedTo, 420);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent.ini"));  // loading creates nothing
}

// One profile text and what it changes against the defaults. An empty function means that the
// value is ignored and the default stays.
struct LoadCase {
  const char *label;
  const char *lines;                              // below [Kelvo2]
  std::function<void(PanelSettings &)> expected;  // applied to the defaults
};

TEST_F(ProfileSettingsTest, NormalisesWhatItReads) {
  // Numbers out of range are clamped, and schedule times also go down to a quarter of an hour:
  // 1439 becomes 95 * 15 = 1425, and 1210 becomes 80 * 15 = 1200. Coordinates out of range are
  // dropped instead, each on its own: latitude 90.5 is ignored while longitude 10 beside it is
  // taken. On=-3 reads as 1, which is already the default, so that case only sets SchedOn; On=yes
  // reads as 0, not as the default.
  const LoadCase cases[] = {
      {"ModeId in small letters", "ModeId=custom\n", [](auto &s) { s.ModeId = 12; }},
      {"ModeId of mixed case", "ModeId=GameBoy\n", [](auto &s) { s.ModeId = 9; }},
      {"ModeId empty", "ModeId=\n", [](auto &) {}},
      {"ModeId unknown", "ModeId=WARMER\n", [](auto &) {}},
      {"ModeId with a non-ASCII letter", "ModeId=GR\xC3\x9CN\n", [](auto &) {}},
      {"Brightness 0", "Brightness=0\n", [](auto &s) { s.Brightness = 10; }},
      {"Intensity 250", "Intensity=250\n", [](auto &s) { s.Intensity = 100; }},
      {"Intensity negative", "Intensity=-5\n", [](auto &s) { s.Intensity = 0; }},
      {"CustomB 0", "CustomB=0\n", [](auto &s) { s.CustomB = 1; }},
      {"CustomR 101", "CustomR=101\n", [](auto &s) { s.CustomR = 100; }},
      {"SchedFrom 1439", "SchedFrom=1439\n", [](auto &s) { s.SchedFrom = 1425; }},
      {"SchedFrom 1210", "SchedFrom=1210\n", [](auto &s) { s.SchedFrom = 1200; }},
      {"SchedTo -30", "SchedTo=-30\n", [](auto &s) { s.SchedTo = 0; }},
      {"SchedTo far beyond", "SchedTo=99999999999\n", [](auto &s) { s.SchedTo = 1425; }},
      {"Lang 7", "Lang=7\n", [](auto &s) { s.Lang = 1; }},
      {"Lang 0", "Lang=0\n", [](auto &s) { s.Lang = 0; }},
      {"Accepted -1 kept", "Accepted=-1\n", [](auto &s) { s.Accepted = -1; }},
      {"On and SchedOn any non-zero", "On=-3\nSchedOn=9\n", [](auto &s) { s.SchedOn = 1; }},
      {"On 0", "On=0\n", [](auto &s) { s.On = 0; }},
      {"On not a number", "On=yes\n", [](auto &s) { s.On = 0; }},
      {"SchedSun any non-zero", "SchedSun=4\n", [](auto &s) { s.SchedSun = 1; }},
      {"a place", "Latitude=52.52\nLongitude=-0.1278\n",
       [](auto &s) { s.Latitude = 52.52, s.Longitude = -0.1278; }},
      {"the southern hemisphere", "Latitude=-33.87\nLongitude=+151.21\n",
       [](auto &s) { s.Latitude = -33.87, s.Longitude = 151.21; }},
      {"a latitude beyond the pole", "Latitude=90.5\nLongitude=10\n",
       [](auto &s) { s.Longitude = 10.0; }},
      {"a longitude beyond 180", "Latitude=10\nLongitude=-181\n",
       [](auto &s) { s.Latitude = 10.0; }},
      {"coordinates not decimal numbers", "Latitude=52,52\nLongitude=13.4E\n", [](auto &) {}},
      {"coordinates empty", "Latitude=\nLongitude=\n", [](auto &) {}},
  };
  for (const LoadCase &c : cases) {
    PanelSettings expected;
    c.expected(expected);
    // LoadFrom rewrites the file and starts from new settings, so no case sees the values of the
    // one before.
    EXPECT_EQ(LoadFrom(std::string("[Kelvo2]\n") + c.lines), expected) << c.label;
  }
}

TEST_F(ProfileSettingsTest, ALaterUnreadableProfileKeepsTheLastValues) {
  PanelSettings settings = LoadFrom("[Kelvo2]\nModeId=AMBER\nIntensity=40\n");
  std::filesystem::remove(path_);
  // A folder in the profile's place fails to read for root as well, which taking away read
  // permission would not ensure.
  std::filesystem::create_directory(path_);  // cannot be read as a profile
  LoadSettings(path_, settings);
  // AMBER, as loaded before the profile became unreadable; a fall back to the defaults would show
  // here and in Intensity.
  EXPECT_EQ(settings.ModeId, 4);
  EXPECT_EQ(settings.Intensity, 40);
}

TEST_F(ProfileSettingsTest, SaveWritesEveryKeyInOrderAndKeepsTheRestOfTheFile) {
  // The On=5 under [Other] must neither be read as this program's On nor be changed by the save.
  WriteFile(path_, "; kept\n[Other]\nOn=5\n[Kelvo2]\nModeId=pink\nExtra=kept\n");
  PanelSettings settings;
  LoadSettings(path_, settings);
  settings.Accepted = -1;
  settings.SchedFrom = 0;
  ASSERT_TRUE(SaveSettings(path_, settings));
  // Keys already in the section are rewritten where they stand, so ModeId stays above Extra and
  // only turns into the canonical PINK. The missing keys follow at the section's end in a fixed
  // order. The sun schedule was not used, so no SchedSun or coordinate is written.
  EXPECT_EQ(ReadFile(path_),
            "; kept\n[Other]\nOn=5\n[Kelvo2]\nModeId=PINK\nExtra=kept\nOn=1\nIntensity=100\n"
            "Brightness=100\nLang=1\nAccepted=-1\nCustomR=100\nCustomG=85\nCustomB=65\n"
            "SchedOn=0\nSchedFrom=0\nSchedTo=420\n");
  PanelSettings reloaded;
  LoadSettings(path_, reloaded);
  EXPECT_EQ(reloaded, settings);
}

// The sun schedule's keys: written once used, and a mistyped coordinate is left for the
// user to mend rather than wiped.
TEST_F(ProfileSettingsTest, SavesTheSunSchedulesKeysOnceTheyAreUsed) {
  // The decimal comma makes the latitude unreadable, so the settings hold none when they are
  // saved.
  WriteFile(path_, "[Kelvo2]\nLatitude=52,5\n");
  PanelSettings settings;
  LoadSettings(path_, settings);
  settings.SchedOn = settings.SchedSun = 1;
  settings.Longitude = 13.405;
  ASSERT_TRUE(SaveSettings(path_, settings));
  // The mistyped latitude keeps its line at the top, while SchedSun and Longitude, now in use, are
  // added after SchedTo.
  EXPECT_EQ(ReadFile(path_),
            "[Kelvo2]\nLatitude=52,5\nOn=1\nModeId=WARM\nIntensity=100\nBrightness=100\nLang=1\n"
            "Accepted=0\nCustomR=100\nCustomG=85\nCustomB=65\nSchedOn=1\nSchedFrom=1200\n"
            "SchedTo=420\nSchedSun=1\nLongitude=13.405\n");
  settings.SchedSun = 0;  // switched off: the key stays, with 0
  // A valid latitude does replace the mistyped text, as the last check shows.
  settings.Latitude = -33.87;
  ASSERT_TRUE(SaveSettings(path_, settings));
  PanelSettings reloaded;
  LoadSettings(path_, reloaded);
  EXPECT_EQ(reloaded, settings);
  EXPECT_NE(ReadFile(path_).find("SchedSun=0\n"), std::string::npos);
  EXPECT_NE(ReadFile(path_).find("Latitude=-33.87\n"), std::string::npos);
}

TEST_F(ProfileSettingsTest, ASaveThatCannotBeMadeLeavesTheFileAsItWas) {
  // The length is given because a string built from the literal alone would end at the NUL: 14
  // characters of text and 3 control bytes make 17.
  const std::string junk = std::string("[Kelvo2]\nOn=0\n\0\x01\x02", 17);
  WriteFile(path_, junk);
  PanelSettings settings;
  LoadSettings(path_, settings);
  // On=0 stands in readable form before the junk, yet On keeps its default of 1, so nothing of
  // such a file is taken over.
  EXPECT_EQ(settings, PanelSettings{});  // junk reads as empty
  EXPECT_FALSE(SaveSettings(path_, settings));
  EXPECT_EQ(ReadFile(path_), junk);
  EXPECT_FALSE(SaveSettings(dir_ / "no-such-dir/KELVO2.INI", settings));
}

TEST_F(ProfileSettingsTest, SavingNightModeWritesOnAloneAndLeavesTheRestAsItWas) {
  const std::string before = "; kept\n[Kelvo2]\nModeId=pink\nOn=0\nSchedFrom=1200\n";
  WriteFile(path_, before);
  ASSERT_TRUE(SaveNightMode(path_, 5));  // any non-zero value is on
  // Unlike SaveSettings, this leaves pink in small letters and adds no missing keys.
  EXPECT_EQ(ReadFile(path_), "; kept\n[Kelvo2]\nModeId=pink\nOn=1\nSchedFrom=1200\n");
  const std::string junk = std::string("[Kelvo2]\nOn=0\n\0", 16);
  WriteFile(path_, junk);
  EXPECT_FALSE(SaveNightMode(path_, 1));
  EXPECT_EQ(ReadFile(path_), junk);
}

// The resident keeper saves its switch while the window holds other changes: the window's
// save writes what it changed and leaves the keeper's On as filed.
TEST_F(ProfileSettingsTest, AWindowSaveKeepsASwitchAnotherProcessSavedMeanwhile) {
  PanelSettings window, saved;
  LoadSettings(path_, window);
  ASSERT_TRUE(SaveSettings(path_, window, &saved));
  ASSERT_TRUE(SaveNightMode(path_, 1));  // the keeper, at the schedule's boundary
  window.Intensity = 40;                 // the window, meanwhile
  ASSERT_TRUE(SaveSettings(path_, window, &saved));
  PanelSettings read;
  LoadSettings(path_, read);
  EXPECT_EQ(read.On, 1) << "the keeper's switch was lost";
  EXPECT_EQ(read.Intensity, 40);
  // After a successful save the third argument equals what was saved, which makes it the baseline
  // the next save is compared with.
  EXPECT_EQ(saved, window);
  // On now differs from the 1 in the baseline, so this save has to write it.
  window.On = 0;  // the window's own switch is written
  ASSERT_TRUE(SaveSettings(path_, window, &saved));
  LoadSettings(path_, read);
  EXPECT_EQ(read.On, 0);
}

struct PlaceCase {
  const char *label;
  ProfileSurroundings surroundings;
  const char *expected;
};

// The surroundings are passed in as plain data, so every order of preference can be tried without
// touching the real environment or file system.
TEST(ChooseProfilePathTest, BesideTheProgramOnlyWhereThatIsTheUsersElseTheConfigFolder) {
  const auto at = [](const char *directory, bool profileThere, bool own) {
    ProfileSurroundings s;
    s.programDirectory = directory;
    s.profileBesideProgram = profileThere;
    s.programDirectoryOwn = own;
    return s;
  };
  // Takes the surroundings by value and returns the changed copy, so installed can serve several
  // cases unchanged.
  const auto with = [](ProfileSurroundings s, const char *configHome, const char *home,
                       const char *accountHome) {
    s.configHome = configHome;
    s.home = home;
    s.accountHome = accountHome;
    return s;
  };
  // Every other source is filled in as well, so this case passes only if the chosen profile
  // outranks them all.
  ProfileSurroundings named = with(at("/opt/k/bin/", true, true), "/c", "/h", "/a");
  named.chosenProfile = "/elsewhere.ini";
  // No profile beside the program and a folder that is not the user's: the choice falls through to
  // the homes.
  const ProfileSurroundings installed = at("/usr/bin/", false, false);
  // The homes are tried in turn: XDG_CONFIG_HOME, HOME, then the account's. A relative one is
  // skipped, so "c" gives way to /h, and "h" to /a. Slashes at the end do not double up. Without
  // any home the program's folder is used even though it is not the user's, and without that the
  // bare file name remains.
  const PlaceCase cases[] = {
      {"KELVO2_PROFILE wins", named, "/elsewhere.ini"},
      {"a profile beside the program", with(at("/usr/bin/", true, false), "/c", "/h", ""),
       "/usr/bin/KELVO2.INI"},
      {"the user's own program folder", with(at("/home/u/kelvo/", false, true), "/c", "/h", ""),
       "/home/u/kelvo/KELVO2.INI"},
      {"XDG_CONFIG_HOME", with(installed, "/c", "/h", "/a"), "/c/kelvo/KELVO2.INI"},
      {"XDG_CONFIG_HOME ending in /", with(installed, "/c//", "/h", ""), "/c/kelvo/KELVO2.INI"},
      {"XDG_CONFIG_HOME relative", with(installed, "c", "/h", ""), "/h/.config/kelvo/KELVO2.INI"},
      {"HOME /", with(installed, "", "/", ""), "/.config/kelvo/KELVO2.INI"},
      {"HOME relative", with(installed, "", "h", "/a"), "/a/.config/kelvo/KELVO2.INI"},
      {"only the account's home", with(installed, "", "", "/a"), "/a/.config/kelvo/KELVO2.INI"},
      {"no home at all", installed, "/usr/bin/KELVO2.INI"},
      {"program unknown", with(at("", false, false), "", "/h", ""), "/h/.config/kelvo/KELVO2.INI"},
      {"program and home unknown", at("", false, false), "KELVO2.INI"},
  };
  for (const PlaceCase &c : cases)
    EXPECT_EQ(ChooseProfilePath(c.surroundings), c.expected) << c.label;
}

// kelvo2's own choice, in a process whose program lies in a folder not the user's to
// write (root may write anywhere, but for root only a profile already there counts), at
// a depth beyond the original platform's path length.
TEST(BuildProfilePathTest, ChoosesFromTheProgramsFolderAndTheEnvironment) {
  TempDir dir;
  std::filesystem::path deep = dir.path();
  // Eight nested names of 60 letters, 488 characters with their separators, on top of the
  // temporary folder's own path.
  for (int level = 0; level < 8; ++level) deep /= std::string(60, static_cast<char>('a' + level));
  std::filesystem::create_directories(deep);
  const std::string program = deep / "kelvo2";
  // The probe runs from this copy, so the folder it finds itself in is the deep one.
  std::filesystem::copy_file(KV_PANEL_PROBE_PATH, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const std::string accountHome = ::getpwuid(::geteuid())->pw_dir;
  struct {
    const char *label;
    bool profileThere;
    kv::test::EnvironmentChanges environment;
    std::string expected;
  } const cases[] = {
      {"a profile there", true, {{"XDG_CONFIG_HOME", "/c"}}, deep / "KELVO2.INI"},
      {"XDG_CONFIG_HOME",
       false,
       {{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}},
       "/c/kelvo/KELVO2.INI"},
      {"HOME",
       false,
       {{"XDG_CONFIG_HOME", nullptr}, {"HOME", "/h"}},
       "/h/.config/kelvo/KELVO2.INI"},
      {"the account",
       false,
       {{"XDG_CONFIG_HOME", nullptr}, {"HOME", nullptr}},
       accountHome + "/.config/kelvo/KELVO2.INI"},
  };
  for (const auto &c : cases) {
    // Has to come before the folder loses its write permission, as creating or removing a file in
    // it needs that permission.
    if (c.profileThere)
      WriteFile(deep / "KELVO2.INI", "");
    else
      std::filesystem::remove(deep / "KELVO2.INI");
    // A folder the user could write to would itself be chosen for the profile, and the environment
    // would never be asked.
    std::filesystem::permissions(deep, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    kv::test::EnvironmentChanges environment = c.environment;
    // KELVO2_PROFILE outranks everything else, so one set where the tests run would decide every
    // case.
    environment.emplace_back("KELVO2_PROFILE", nullptr);
    const kv::test::ProgramResult result =
        kv::test::RunProgram({program, "profile-path"}, kv::test::EnvironmentWith(environment));
    // Given back before the check, so that the next round can change the folder again.
    std::filesystem::permissions(deep, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(result.out, c.expected + "\n") << c.label;
  }
}

// The first save into the configuration folder makes the folders the user's alone, and
// the profile too; a profile already there keeps its mode.
TEST(UserConfigProfileTest, TheFirstSaveMakesPrivateFoldersAndAPrivateFile) {
  TempDir dir;
  const std::string configHome = dir / "config/home";
  ScopedEnv xdg("XDG_CONFIG_HOME", configHome.c_str());
  // With this mask, default modes would come out as 0755 and 0644, so the private modes below can
  // only come from the save itself.
  const ScopedUmask mask(022);
  const std::string path = UserConfigProfilePath(CurrentProfileSurroundings());
  // Stops the test before the save if the path lies anywhere but in the temporary folder, so a
  // real profile is not written.
  ASSERT_EQ(path, configHome + "/kelvo/KELVO2.INI");
  PanelSettings settings;
  settings.Accepted = 1;
  ASSERT_TRUE(SaveSettings(path, settings));
  // None of the three levels existed before, so the modes of intermediate folders are checked too.
  for (const std::string &folder : {dir / "config", configHome, configHome + "/kelvo"})
    EXPECT_EQ(PermissionBits(folder), 0700u) << folder;
  EXPECT_EQ(PermissionBits(path), 0600u);
  PanelSettings reloaded;
  LoadSettings(path, reloaded);
  EXPECT_EQ(reloaded, settings);

  ::chmod(path.c_str(), 0640);
  // 0640 is neither the private 0600 nor the 0644 the mask would give, so finding it again means
  // the save kept the file's mode.
  ASSERT_TRUE(SaveSettings(path, settings));
  EXPECT_EQ(PermissionBits(path), 0640u);
}

}  // namespace
