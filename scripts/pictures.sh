#!/usr/bin/env bash
# Makes the pictures of the docs, small PNGs in docs/images: the control panel's window and
# the tray icon's menu (drawn by the window tests on Qt's offscreen platform, no display
# needed) and the virtual screen with night mode on. Builds what it runs in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target kvscreen kv_panel_window_tests KELVO023
bin=build/release/bin
mkdir -p docs/images
QT_QPA_PLATFORM=offscreen "$bin/kv_panel_window_tests" \
  --gtest_filter='MainWindowTest.WritesPicturesOfTheWindow:TrayIcon*' >/dev/null
cp "$bin/kelvo2-window-en.png" docs/images/kelvo2-window.png
cp "$bin/kelvo2-tray-menu.png" docs/images/kelvo2-tray-menu.png
# A runtime directory of its own: the filter's state is this kvscreen's alone.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
KELVO_RUNTIME_DIR=$runtime "$bin/kvscreen" --size 480x360 --night on \
  --png docs/images/kvscreen-night.png
echo "docs/images: kelvo2-window.png, kelvo2-tray-menu.png and kvscreen-night.png written"
