// kelvo2 /TRAY as a program on Xvfb, with a holder process playing the display chain: its
// icon docked in an XEmbed tray (trayer) and clicked, its StatusNotifierItem as a watcher
// of the test's own sees it, and the keeper without any tray. Every program runs on a
// private session bus, so that no tray of the desktop around the tests is ever seen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/counter_words.h"
#include "panel/profile_settings.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_time.h"
#include "tests/support/session_bus.h"
#include "tests/support/sni_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace counter = kv::counter;
using kv::panel::LoadSettings;
using kv::panel::PanelSettings;
using kv::test::ChainHolder;
using kv::test::ChildErrors;
using kv::test::ChildProcess;
using kv::test::EnvironmentChanges;
using kv::test::Eventually;
using kv::test::FakeTimeLibrary;
using kv::test::IconPicture;
using kv::test::MenuEntry;
using kv::test::ProgramResult;
using kv::test::RunProgram;
using kv::test::SessionBus;
using kv::test::SniHost;
using kv::test::X11Probe;
using kv::test::XvfbServer;
using std::chrono::seconds;

const std::string kKelvo2 = KV_KELVO2_PATH;
constexpr char kWindowTitle[] = "Kelvo 0.0.23";
constexpr char kNoTray[] = "kelvo2: no system tray here; keeping the schedule without an icon\n";

// Seconds since 1970 of a time of day in UTC, the zone every program here runs in.
std::time_t Utc(int year, int month, int day, int hour, int minute) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  return timegm(&time);
}

std::string HourMinute(std::time_t at) {
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", std::gmtime(&at));
  return text;
}

// The processes whose parent is `parent`, ended ones not yet reaped too.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back(static_cast<pid_t>(std::stol(entry.path().filename())));
  }
  return children;
}

// trayer, an XEmbed tray, along the top edge; null when it is not installed.
std::unique_ptr<ChildProcess> StartTrayer(const std::vector<std::string> &env) {
  const std::string trayer = kv::test::PathOf("trayer");
  if (trayer.empty()) return nullptr;
  return std::make_unique<ChildProcess>(std::vector<std::string>{trayer, "--edge", "top", "--align",
                                                                 "right", "--widthtype", "request"},
                                        env, ChildErrors::kDiscarded);
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available() || !kv::test::OnPath("dbus-daemon") ||
        !kv::test::OnPath("xdotool"))
      GTEST_SKIP() << "Xvfb, dbus-daemon or xdotool is not installed";
    server_ = std::make_unique<XvfbServer>();
    bus_ = std::make_unique<SessionBus>();
    chain_ = std::make_unique<ChainHolder>(Env());
    ASSERT_EQ((*chain_)("init 5"), 0u);
  }

  // Qt's X11 platform leaks at start-up at times: leak checking is left to the modes
  // without Qt.
  std::vector<std::string> Env(const EnvironmentChanges &more = {}) const {
    EnvironmentChanges changes{{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()},
                               {"KELVO_LIBPATH", nullptr},
                               {"KELVO2_PROFILE", profile_.c_str()},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", server_->display().c_str()},
                               {"TZ", "UTC"},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    changes.insert(changes.end(), more.begin(), more.end());
    return bus_->Env(changes);
  }
  // The faked clock from `start` on ("@2026-12-16 21:00:00", " x60" for speed).
  std::vector<std::string> FakeTimeEnv(const char *start) const {
    return Env({{"LD_PRELOAD", fakeTime_.c_str()}, {"FAKETIME", start}});
  }
  std::unique_ptr<ChildProcess> StartTray(const std::vector<std::string> &env) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{kKelvo2, "/TRAY"}, env,
                                          ChildErrors::kCollected);
  }

  void WriteProfile(const std::string &lines) { std::ofstream(profile_) << "[Kelvo2]\n" << lines; }
  PanelSettings Stored() const {
    PanelSettings stored;
    LoadSettings(profile_, stored);
    return stored;
  }
  ULONG Enabled() { return chain_->Word(counter::kCfgEnabled); }
  ULONG ConfigChanges() { return chain_->Word(counter::kCfgChanges); }
  // The filter and the profile agree that night mode is on (or off), without a pause.
  bool NightMode(bool on) {
    const PanelSettings stored = Stored();
    return Enabled() == (on ? 1u : 0u) && stored.On == (on ? 1 : 0) && !stored.PausedUntil;
  }
  // Night mode is off in the filter and the profile holds a pause.
  bool Paused() { return Enabled() == 0 && Stored().On == 0 && Stored().PausedUntil.has_value(); }

  const std::string fakeTime_ = FakeTimeLibrary();
  TempDir runtimeDir_, dir_;
  std::string profile_ = dir_ / "KELVO2.INI";
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<ChainHolder> chain_;
};

// The icon in trayer, an XEmbed tray, clicked and its menu used as a person does.
class XEmbedTrayTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    trayer_ = StartTrayer(Env());
    if (!trayer_) GTEST_SKIP() << "trayer is not installed";
    probe_ = X11Probe::Open(server_->display());
    ASSERT_TRUE(probe_);
    // Started before the tray, the program would say there is none.
    ASSERT_TRUE(Eventually([&] { return probe_->TrayOwned(); }));
  }

  // Waits until the icon docked and trayer, which grows around it, has left it in one
  // place for half a second.
  void WaitUntilDocked() {
    std::optional<X11Probe::Place> before;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] {
      if (!probe_->FindDockedIcon("kelvo2")) return false;
      const X11Probe::Place now = probe_->Geometry();
      if (before != now) since = std::chrono::steady_clock::now();
      before = now;
      return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500);
    })) << "the icon did not dock";
  }
  // A click on the icon, after Qt's double-click time since the last: two quick left
  // clicks are one double click, which switches nothing.
  void Click(int button) {
    std::this_thread::sleep_until(lastClick_ + std::chrono::milliseconds(500));
    ASSERT_TRUE(probe_->FindDockedIcon("kelvo2"));
    probe_->Click(button, Env());
    lastClick_ = std::chrono::steady_clock::now();
  }
  void LeftClick() { Click(1); }
  // A right click on the icon opens its menu; the entry `downs` rows down is chosen with
  // the keyboard once the menu holds it (hidden entries and separators are skipped).
  void Choose(int downs) {
    Click(3);
    ASSERT_TRUE(
        Eventually([&] { return probe_->PopupShows("kelvo2") && probe_->KeyboardGrabbed(); }));
    std::vector<std::string> keys{"/usr/bin/env", "xdotool", "key"};
    keys.insert(keys.end(), downs, "Down");
    keys.push_back("Return");
    ASSERT_EQ(RunProgram(keys, Env()).exitCode, 0);
    ASSERT_TRUE(Eventually([&] { return !probe_->PopupShows("kelvo2"); }));
  }

  // The menu's rows; "Resume" shows only during a pause, as row 4, and "Open Kelvo" is
  // row 4 without one.
  static constexpr int kNightMode = 1, kPauseHour = 2, kPauseTomorrow = 3, kResume = 4,
                       kOpenWithoutPause = 4;

  std::unique_ptr<ChildProcess> trayer_;
  std::unique_ptr<X11Probe> probe_;
  std::chrono::steady_clock::time_point lastClick_;
};

TEST_F(XEmbedTrayTest, ClicksAndTheMenuSwitchNightModeAndOpenTheWindow) {
  if (fakeTime_.empty()) GTEST_SKIP() << "faketime is not installed";
  // 21:00, inside the schedule's window: on at once.
  WriteProfile("Accepted=1\nOn=0\nSchedOn=1\nSchedFrom=1200\nSchedTo=420\n");
  const auto tray = StartTray(FakeTimeEnv("@2026-12-16 21:00:00"));
  WaitUntilDocked();
  ASSERT_TRUE(Eventually([&] { return NightMode(true); }));

  // One resident instance only: a second one, of either kind, ends at once untouched.
  const ULONG changes = ConfigChanges();
  for (const char *option : {"-tray", "/APPLY"}) {
    const ProgramResult second = RunProgram({kKelvo2, option}, Env());
    EXPECT_EQ(second.exitCode, 0) << option << ": " << second.err;
  }
  EXPECT_EQ(ConfigChanges(), changes);
  EXPECT_TRUE(tray->running());

  // A left click switches; so does the menu's check box.
  for (const bool on : {false, true}) {
    LeftClick();
    EXPECT_TRUE(Eventually([&] { return NightMode(on); })) << "click to " << on;
  }
  for (const bool on : {false, true}) {
    Choose(kNightMode);
    EXPECT_TRUE(Eventually([&] { return NightMode(on); })) << "menu to " << on;
  }

  // "Open Kelvo" starts the window in a process of its own, then brings it to the front.
  Choose(kOpenWithoutPause);
  const auto window = X11Probe::WaitFor(server_->display(), kWindowTitle);
  ASSERT_TRUE(window);
  window->Lower();
  EXPECT_FALSE(window->OnTop());
  Choose(kOpenWithoutPause);
  EXPECT_TRUE(Eventually([&] { return window->OnTop(); }));
  EXPECT_EQ(ChildrenOf(tray->pid()).size(), 1u);  // one window, not a second
  // Closed, it ends and is reaped: no zombie stays with the tray.
  window->Close();
  EXPECT_TRUE(Eventually([&] { return ChildrenOf(tray->pid()).empty(); }));

  EXPECT_EQ(tray->Stop(SIGTERM), 0);
  EXPECT_EQ(tray->errors(), "");
}

// The faked clock runs 360 times as fast: an hour takes ten seconds.
TEST_F(XEmbedTrayTest, TheMenuPausesNightModeUntilThePausesEndOrResume) {
  if (fakeTime_.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteProfile("Accepted=1\nOn=1\n");
  constexpr int kPace = 360;
  const std::time_t start = Utc(2026, 12, 16, 21, 0);
  const auto started = std::chrono::steady_clock::now();
  const auto fakedNow = [&] {
    return start +
           std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - started).count() *
               kPace;
  };
  const auto tray = StartTray(FakeTimeEnv("@2026-12-16 21:00:00 x360"));
  WaitUntilDocked();
  ASSERT_TRUE(Eventually([&] { return NightMode(true); }));

  // An hour: off at once, back by itself at the pause's end, not before.
  const std::time_t before = fakedNow();
  Choose(kPauseHour);
  ASSERT_TRUE(Eventually([&] { return Paused(); }));
  const auto paused = std::chrono::steady_clock::now();
  const std::time_t pausedUntil = *Stored().PausedUntil;
  EXPECT_GE(pausedUntil, before + 3600);
  EXPECT_LE(pausedUntil, fakedNow() + kPace + 3600);
  EXPECT_TRUE(Eventually([&] { return NightMode(true); }, seconds(25)));
  EXPECT_GE(std::chrono::steady_clock::now() - paused, seconds(3600 / kPace - 2));

  // Paused again, and resumed from the menu, where "Resume" shows during a pause.
  Choose(kPauseHour);
  ASSERT_TRUE(Eventually([&] { return Paused(); }));
  Choose(kResume);
  EXPECT_TRUE(Eventually([&] { return NightMode(true); }));

  // Without a schedule, "until tomorrow" is the next morning at 07:00.
  Choose(kPauseTomorrow);
  ASSERT_TRUE(Eventually([&] { return Paused(); }));
  EXPECT_EQ(*Stored().PausedUntil, Utc(2026, 12, 17, 7, 0));

  EXPECT_EQ(tray->Stop(SIGTERM), 0);
  EXPECT_EQ(tray->errors(), "");
}

// The item a StatusNotifierWatcher of the test's own is told of, asked as a tray would.
class StatusNotifierTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    watcher_ = std::make_unique<ChildProcess>(std::vector<std::string>{KV_SNI_WATCHER}, bus_->Env(),
                                              ChildErrors::kShown);
    ASSERT_EQ(watcher_->ReadLine(), "ready");
  }

  // The tray's side of the item the program registers, once it has.
  std::unique_ptr<SniHost> WaitForItem() {
    // "registered <service> <sender>": Qt names a connection of its own as the service.
    const std::optional<std::string> line = watcher_->ReadLine(seconds(20));
    if (!line || !line->starts_with("registered ")) {
      ADD_FAILURE() << "no item registered: " << line.value_or("(nothing)");
      return nullptr;
    }
    const std::string service = line->substr(11, line->find(' ', 11) - 11);
    return std::make_unique<SniHost>(bus_->address(), service);
  }

  std::unique_ptr<ChildProcess> watcher_;
};

// The labels of the menu's visible entries, "" for a separator.
std::vector<std::string> VisibleLabels(const std::vector<MenuEntry> &menu) {
  std::vector<std::string> labels;
  for (const MenuEntry &entry : menu)
    if (entry.visible) labels.push_back(entry.label);
  return labels;
}

std::optional<MenuEntry> EntryOf(SniHost &host, const std::string &label) {
  for (const MenuEntry &entry : host.Menu())
    if (entry.label == label) return entry;
  return std::nullopt;
}

// Warm: some of the icon is clearly amber; neutral: every visible pixel grey.
enum class Tone { kNone, kWarm, kNeutral };
Tone ToneOf(const IconPicture &icon) {
  bool warm = false, grey = true, seen = false;
  for (const std::uint32_t argb : icon.argb) {
    if ((argb >> 24) < 128) continue;
    seen = true;
    const int r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    warm = warm || (r > b + 100 && r > g);
    grey = grey && std::abs(r - b) < 16 && std::abs(r - g) < 16;
  }
  return !seen ? Tone::kNone : warm ? Tone::kWarm : grey ? Tone::kNeutral : Tone::kNone;
}

TEST_F(StatusNotifierTest, TheItemShowsNightModeAndItsMenuSwitchesAndPauses) {
  WriteProfile("Accepted=1\nOn=1\n");
  const auto tray = StartTray(Env());
  const auto host = WaitForItem();
  ASSERT_TRUE(host);
  ASSERT_TRUE(Eventually([&] { return NightMode(true); }));
  EXPECT_EQ(host->ToolTip(), "Night mode on - R 100% G 85% B 65%");
  EXPECT_EQ(ToneOf(host->Icon()), Tone::kWarm);
  EXPECT_EQ(VisibleLabels(host->Menu()),
            (std::vector<std::string>{"Night mode", "Pause for one hour", "Pause until tomorrow",
                                      "", "Open Kelvo", "Quit"}));
  EXPECT_EQ(EntryOf(*host, "Night mode")->toggleState, 1);

  // Activate is the tray's left click.
  ASSERT_TRUE(host->Activate());
  EXPECT_TRUE(Eventually([&] { return NightMode(false); }));
  EXPECT_TRUE(Eventually([&] { return host->ToolTip() == "Night mode off"; }));
  EXPECT_EQ(ToneOf(host->Icon()), Tone::kNeutral);
  EXPECT_EQ(EntryOf(*host, "Night mode")->toggleState, 0);
  ASSERT_TRUE(host->Activate());
  EXPECT_TRUE(Eventually([&] { return NightMode(true); }));

  // An hour's pause from the menu: off, the end stored and shown.
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(host->Click(EntryOf(*host, "Pause for one hour")->id));
  ASSERT_TRUE(Eventually([&] { return Paused(); }));
  const std::time_t until = *Stored().PausedUntil;
  EXPECT_GE(until, before + 3600);
  EXPECT_LE(until, std::time(nullptr) + 3600);
  EXPECT_TRUE(Eventually([&] {
    return host->ToolTip() == "Night mode off - paused until " + HourMinute(until);
  })) << host->ToolTip();
  EXPECT_EQ(ToneOf(host->Icon()), Tone::kNeutral);
  const std::optional<MenuEntry> resume = EntryOf(*host, "Resume");
  ASSERT_TRUE(resume);
  EXPECT_TRUE(resume->visible);
  ASSERT_TRUE(host->Click(resume->id));
  EXPECT_TRUE(Eventually([&] { return NightMode(true); }));

  EXPECT_EQ(tray->Stop(SIGTERM), 0);
  EXPECT_EQ(tray->errors(), "");
}

// The keeper re-reads the profile at each tick, every half second of a clock that runs
// sixty times as fast: the menu and tooltip follow its language, the tooltip tells the
// schedule's next switch, and a pause until tomorrow ends when the schedule would switch
// on again.
TEST_F(StatusNotifierTest, TheTextsFollowTheProfileAndTheScheduleShows) {
  if (fakeTime_.empty()) GTEST_SKIP() << "faketime is not installed";
  const std::string schedule = "Accepted=1\nOn=1\nSchedOn=1\nSchedFrom=1200\nSchedTo=420\n";
  WriteProfile(schedule);
  const auto tray = StartTray(FakeTimeEnv("@2026-12-16 21:00:00 x60"));
  const auto host = WaitForItem();
  ASSERT_TRUE(host);
  EXPECT_TRUE(Eventually([&] {
    return host->ToolTip() == "Night mode on - R 100% G 85% B 65% - off at 07:00";
  })) << host->ToolTip();

  WriteProfile(schedule + "Lang=0\n");
  EXPECT_TRUE(Eventually([&] {
    return host->ToolTip() == "Nachtmodus an - R 100% G 85% B 65% - aus um 07:00";
  })) << host->ToolTip();
  EXPECT_EQ(VisibleLabels(host->Menu()),
            (std::vector<std::string>{"Nachtmodus", "Eine Stunde pausieren", "Bis morgen pausieren",
                                      "", "Kelvo öffnen", "Beenden"}));

  ASSERT_TRUE(host->Click(EntryOf(*host, "Bis morgen pausieren")->id));
  ASSERT_TRUE(Eventually([&] { return Paused(); }));
  EXPECT_EQ(*Stored().PausedUntil, Utc(2026, 12, 17, 20, 0));

  EXPECT_EQ(tray->Stop(SIGINT), 0);
  EXPECT_EQ(tray->errors(), "");
}

TEST_F(TrayTest, WithoutATrayItSaysSoOnceAndKeepsTheSchedule) {
  if (fakeTime_.empty()) GTEST_SKIP() << "faketime is not installed";
  // Two faked minutes before the window opens at 20:00, two seconds here.
  WriteProfile("Accepted=1\nOn=1\nSchedOn=1\nSchedFrom=1200\nSchedTo=420\n");
  const auto tray = StartTray(FakeTimeEnv("@2026-12-16 19:58:00 x60"));
  EXPECT_TRUE(Eventually([&] { return ConfigChanges() == 1; }));
  EXPECT_EQ(Enabled(), 0u);
  EXPECT_TRUE(Eventually([&] { return NightMode(true); }));
  // An XEmbed tray that starts later takes the icon in.
  if (const auto trayer = StartTrayer(Env())) {
    const auto probe = X11Probe::Open(server_->display());
    ASSERT_TRUE(probe);
    EXPECT_TRUE(Eventually([&] { return probe->FindDockedIcon("kelvo2"); }));
  }
  EXPECT_EQ(tray->Stop(SIGTERM), 0);
  EXPECT_EQ(tray->errors(), kNoTray);
}

TEST_F(TrayTest, BeforeTheNoticeWasConfirmedTheTrayDoesNothing) {
  WriteProfile("On=1\n");
  const ProgramResult result = RunProgram({kKelvo2, "/Tray"}, Env());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err,
            "kelvo2: /TRAY does nothing until the notice was confirmed once in the window\n");
  EXPECT_EQ(ConfigChanges(), 0u);
}

}  // namespace
