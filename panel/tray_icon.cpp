#include "panel/tray_icon.h"

#include <signal.h>
#include <spawn.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/main_window.h"
#include "panel/resident_keeper.h"
#include "panel/tray_text.h"
#include "panel/ui_text.h"
#include "desktop/ending_signals.h"
#include "desktop/window_front.h"

extern char **environ;

namespace kv::panel {
namespace {

QPixmap DrawnMoon(int size, bool warm) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal margin = size / 10.0;
  const QRectF disc(margin, margin, size - 2 * margin, size - 2 * margin);
  QPainterPath moon;
  moon.addEllipse(disc);
  QPainterPath shadow;
  shadow.addEllipse(disc.translated(disc.width() * 0.4, -disc.height() * 0.2));
  // A dark rim keeps the crescent visible on light panels as well as dark ones.
  painter.setPen(QPen(warm ? QColor(140, 70, 0) : QColor(80, 80, 80), size / 16.0));
  painter.setBrush(warm ? QColor(255, 166, 48) : QColor(160, 160, 160));
  painter.drawPath(moon.subtracted(shadow));
  return pixmap;
}

// The window in a process of its own: this program again, with the filter module this one
// was given, in a session of its own so that it outlives the tray. It starts with the
// signals as a program's are; SIGCHLD ignored here lets the system reap it.
void StartWindowProcess(const std::string &program, const std::string &module) {
  std::vector<std::string> arguments{program};
  if (module != kFilterModuleName) arguments.push_back("/M:" + module);
  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  if (const int rc =
          posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv.data(), environ);
      rc != 0)
    std::fprintf(stderr, "kelvo2: cannot start the window: %s\n", std::strerror(rc));
  posix_spawnattr_destroy(&attributes);
}

// The icon drawn here, at the sizes trays ask for: a crescent moon, warm amber while night
// mode is on, grey while it is off or paused.
QIcon DrawnTrayIcon(bool warm) {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(DrawnMoon(size, warm));
  return icon;
}

}  // namespace

TrayIcon::TrayIcon(ResidentKeeper &keeper, std::function<void()> openWindow)
    : keeper_(keeper),
      openWindow_(std::move(openWindow)),
      warm_(QIcon::fromTheme(kTrayIconOnName, DrawnTrayIcon(true))),
      neutral_(QIcon::fromTheme(kTrayIconOffName, DrawnTrayIcon(false))) {
  nightMode_ = menu_.addAction(QString());
  nightMode_->setCheckable(true);
  pauseHour_ = menu_.addAction(QString());
  pauseTomorrow_ = menu_.addAction(QString());
  resume_ = menu_.addAction(QString());
  menu_.addSeparator();
  open_ = menu_.addAction(QString());
  quit_ = menu_.addAction(QString());

  QObject::connect(nightMode_, &QAction::triggered, &menu_, [this](bool checked) {
    keeper_.SwitchNightMode(checked);
    Changed();
  });
  QObject::connect(pauseHour_, &QAction::triggered, &menu_, [this] {
    keeper_.Pause(PauseLength::kOneHour);
    Changed();
  });
  QObject::connect(pauseTomorrow_, &QAction::triggered, &menu_, [this] {
    keeper_.Pause(PauseLength::kUntilTomorrow);
    Changed();
  });
  QObject::connect(resume_, &QAction::triggered, &menu_, [this] {
    keeper_.Resume();
    Changed();
  });
  QObject::connect(open_, &QAction::triggered, &menu_, [this] { openWindow_(); });
  QObject::connect(quit_, &QAction::triggered, &menu_, [] { QCoreApplication::exit(0); });
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason != QSystemTrayIcon::Trigger) return;
                     keeper_.ToggleNightMode();
                     Changed();
                   });
  icon_.setContextMenu(&menu_);
  // What a window saved since the last tick shows in the menu at once.
  QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] {
    keeper_.Reload();
    Refresh();
  });

  // Precise: a coarse timer may fire a pause's end minutes late.
  tick_.setSingleShot(true);
  tick_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick_, &QTimer::timeout, &menu_, [this] { Tick(); });
}

void TrayIcon::Start() {
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    std::fprintf(stderr, "kelvo2: no system tray here; keeping the schedule without an icon\n");
  Refresh();
  // Shown without a tray too: a tray that starts later on X11 takes it in.
  icon_.show();
  tick_.start(keeper_.NextTick());
}

void TrayIcon::Refresh() {
  const PanelSettings &settings = keeper_.settings();
  const bool on = settings.On != 0;
  const bool paused = keeper_.Paused();
  const auto text = [&](UiTextId id) { return QString::fromUtf8(UiText(settings.Lang, id)); };
  nightMode_->setText(text(kTextMenuNightMode));
  nightMode_->setChecked(on);
  pauseHour_->setText(text(kTextMenuPauseHour));
  pauseTomorrow_->setText(text(kTextMenuPauseTomorrow));
  resume_->setText(text(kTextMenuResume));
  resume_->setVisible(paused);
  // Night mode that is off has nothing to pause.
  pauseHour_->setEnabled(on || paused);
  pauseTomorrow_->setEnabled(on || paused);
  open_->setText(text(kTextMenuOpen));
  quit_->setText(text(kTextMenuQuit));
  // Set only when changed: a D-Bus tray is told of each change.
  if (iconWarm_ != on) {
    icon_.setIcon(on ? warm_ : neutral_);
    iconWarm_ = on;
  }
  std::optional<std::time_t> pausedUntil;
  if (paused) pausedUntil = static_cast<std::time_t>(*settings.PausedUntil);
  const QString toolTip = QString::fromStdString(
      TrayToolTip(settings, keeper_.Percentages(), pausedUntil, keeper_.NextSwitch()));
  if (toolTip != icon_.toolTip()) icon_.setToolTip(toolTip);
}

void TrayIcon::Changed() {
  Refresh();
  tick_.start(keeper_.NextTick());
}

void TrayIcon::Tick() {
  if (!keeper_.Tick()) {
    QCoreApplication::exit(0);
    return;
  }
  Changed();
}

int RunTray(int argc, char **argv, PanelState &state, DesktopRepainter &repainter) {
  // Taken before Qt starts its threads, which inherit the blocked signals: else a thread
  // of Qt's could take SIGTERM and end the program at once.
  const kv::desktop::EndingSignals stop{SIGTERM, SIGINT};
  if (stop.fd() < 0) {
    std::perror("kelvo2: signalfd");
    return 1;
  }
  ResidentKeeper keeper(state, repainter);
  if (const std::optional<int> code = keeper.Start()) return *code;
  // Windows opened from the menu end by themselves; no zombie stays behind.
  struct sigaction reap {};
  reap.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &reap, nullptr);

  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);  // the menu closing ends nothing
  QSocketNotifier ending(stop.fd(), QSocketNotifier::Read);
  QObject::connect(&ending, &QSocketNotifier::activated, [&stop] {
    stop.Consume();
    QCoreApplication::exit(0);
  });
  const std::string program = argv[0], module = state.link.moduleName();
  TrayIcon tray(keeper, [&] {
    if (!kv::desktop::BringWindowToFront(kMainWindowTitle)) StartWindowProcess(program, module);
  });
  tray.Start();
  return application.exec();
}

}  // namespace kv::panel
