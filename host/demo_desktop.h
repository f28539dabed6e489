// The demo desktop that kvscreen shows: a wallpaper, windows with title bars, text in
// several colours, icons, a photo, a selected item, a focus rectangle and the pointer.
#pragma once

#include <string>

#include "host/driver/bitmap.h"
#include "host/painter.h"

namespace kv::host {

// Memory bitmaps in the screen's format, as applications make bitmaps compatible with
// the screen; on a 32-bpp screen the folder icon is a 24-bpp bitmap.
struct DemoAssets {
  Bitmap photo;
  std::string photoName;
  Bitmap folder;    // 32 x 32
  Bitmap document;  // 32 x 32
  Bitmap bell;      // 1 bpp, 16 x 16
};

// A landscape drawn procedurally, width x height, 32 bpp.
Bitmap GeneratePhoto(ULONG width, ULONG height);
// The icons and the procedural photo; `photo` (32 bpp) and its name, when given, replace the
// latter.
DemoAssets MakeDemoAssets(const BMAPINFO &screen, const Bitmap &photo = Bitmap(),
                          const std::string &photoName = "");

// Draws the whole desktop through the chain. With xorDrawing the selection is inverted,
// the focus rectangle drawn and the pointer shown last; without, none of them is drawn.
void DrawDemoDesktop(VideoManager &vman, const DemoAssets &assets, bool xorDrawing = true);

// A point of the wallpaper's hills, a solid polygon of colour kDemoHillColour, that
// nothing else covers on a screen of at least 640 x 480.
inline constexpr ULONG kDemoHillColour = 0x3C8D4F;
POINTL DemoHillProbe(ULONG screenWidth, ULONG screenHeight);

// The pointer's shape: an arrow, AND and XOR masks of 1 bpp.
void SetArrowPointer(VideoManager &vman);

}  // namespace kv::host
