#!/usr/bin/env bash
# Installs the Debian packages Kelvo needs, when any is missing: with --run only what
# building and running the programs takes (scripts/run.sh), else everything that building,
# testing and packaging takes; packages named as arguments too (scripts/fuzz.sh asks for
# clang this way).
set -euo pipefail

# Building the programs (wayland-scanner, in libwayland-bin, writes kvgamma's Wayland
# protocol code; XCB's RandR on Xlib's connection reads many ramps at once; libsystemd
# tells the service manager that kvgamma is ready). The build tree also configures its
# tests, so Google Test is here although the run command builds none of them.
packages=(
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
  libpng-dev libx11-dev libxext-dev libxrandr-dev libfreetype-dev qt6-base-dev
  libwayland-dev libwayland-bin libx11-xcb-dev libxcb-randr0-dev libsystemd-dev
)
# Running them: kvscreen's glyphs, xdotool to place the panel beside kvscreen's window,
# and the time zones' places, from which the panel's schedule knows sunset and sunrise.
packages+=(fonts-dejavu-core xdotool tzdata)

if [[ "${1:-}" == --run ]]; then
  shift
else
  # Tests, benchmarks and the package's checks; sway runs headless in kvgamma's tests,
  # with XWayland in one of them, and on a private session bus mutter (on Xvfb and headless),
  # GNOME's night light (gsd-color, its settings through dconf) and KWin (virtual); trayer
  # is the system tray that kelvo2's tray icon docks in.
  packages+=(
    libbenchmark-dev xvfb x11-apps faketime trayer sway xwayland mutter dbus-daemon
    gnome-settings-daemon libglib2.0-bin dconf-service dconf-gsettings-backend kwin-wayland
    dpkg-dev file lintian desktop-file-utils groff-base systemd
  )
  # The 32-bit layout build needs the multilib compiler, which only x86 machines have.
  [[ $(dpkg --print-architecture) == amd64 ]] && packages+=(g++-multilib)
fi
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
