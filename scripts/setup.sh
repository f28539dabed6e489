#!/usr/bin/env bash
# Installs the Debian packages Kelvo needs to build, test and run, when any is missing;
# packages named as arguments too (scripts/fuzz.sh asks for clang this way).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libx11-dev libxext-dev libxrandr-dev libfreetype-dev fonts-dejavu-core qt6-base-dev
  xvfb xdotool x11-apps faketime
  dpkg-dev file lintian desktop-file-utils groff-base systemd
  "$@"
)

# The 32-bit layout build needs the multilib compiler, which only x86 machines have.
[[ $(dpkg --print-architecture) == amd64 ]] && packages+=(g++-multilib)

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
