/*
 * Paints a fixed desktop scene through a Painter: wallpaper, icons, three windows and a taskbar.
 * MakeDemoAssets first builds the pictures in formats derived from the screen's, and
 * DrawDemoDesktop then only reads them. Drawing runs from back to front, so the order of calls
 * decides what covers what. Wallpaper and taskbar follow the screen size, while windows sit at
 * fixed pixels and lay out their contents from the body rectangle DrawWindow returns.
 */
#include "host/demo_desktop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "host/driver/pixel_format.h"

namespace kv::host {
namespace {

// Title bar, border and body of a window; returns the body's rectangle.
Rect DrawWindow(Painter &painter, const Rect &frame, const char *title, bool active) {
  painter.Fill(frame, 0xC0C0C0);
  painter.Frame(frame, 0x404040);
  painter.Fill({frame.x + 3, frame.y + 3, frame.w - 6, 22}, active ? 0x1F3F8F : 0x7F7F7F);
  painter.Text(frame.x + 10, frame.y + 19, title, 0xFFFFFF, 15);
  const Rect close{frame.x + frame.w - 22, frame.y + 6, 16, 16};
  painter.Fill(close, 0xC0C0C0);
  painter.Line({close.x + 3, close.y + 3}, {close.x + 12, close.y + 12}, 0x000000);
  painter.Line({close.x + 12, close.y + 3}, {close.x + 3, close.y + 12}, 0x000000);
  // The top 28 rows are 3 of border, 22 of title bar and 3 of gap. A 400 by 300 frame leaves a
  // body of 394 by 269.
  const Rect body{frame.x + 3, frame.y + 28, frame.w - 6, frame.h - 31};
  painter.Fill(body, 0xFFFFFF);
  return body;
}

void DrawWallpaper(Painter &painter) {
  const auto w = static_cast<LONG>(painter.width()), h = static_cast<LONG>(painter.height());
  // Sky in bands, lighter towards the horizon.
  for (LONG band = 0; band < 8; ++band) {
    // The shade runs from 48 to 132 and green stays 48 above it, at most 180, so no channel
    // carries into its neighbour.
    const ULONG shade = static_cast<ULONG>(0x30 + band * 12);
    // The extra row closes gaps left by rounding down. At h = 770 a band is 64 rows, band 5 starts
    // at 320 and band 6 at 385, so row 384 would be missed.
    painter.Fill({0, band * h / 12, w, h / 12 + 1}, shade << 16 | (shade + 0x30) << 8 | 0xC0);
  }
  painter.Fill({0, 8 * h / 12, w, h - 8 * h / 12}, 0x2A6B3A);
  const POINTL sun[] = {{w - 150, 60}, {w - 120, 48},  {w - 90, 60},   {w - 78, 90},
                        {w - 90, 120}, {w - 120, 132}, {w - 150, 120}, {w - 162, 90}};
  painter.Polygon(sun, 0xFFD24A);
  const POINTL hills[] = {{0, h * 2 / 3},
                          {w / 5, h / 2},
                          {w * 2 / 5, h * 3 / 5},
                          {w * 3 / 5, h * 9 / 20},
                          {w * 4 / 5, h * 3 / 5},
                          {w, h / 2},
                          {w, h - 40},
                          {0, h - 40}};
  painter.Polygon(hills, kDemoHillColour);
  const POINTL field[] = {
      {w * 3 / 5, h - 40}, {w * 4 / 5, h * 7 / 10}, {w, h * 7 / 10}, {w, h - 40}};
  painter.PatternPolygon(field, Pattern8{0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, 0xC8B040,
                         0x3C8D4F);
}

void DrawDesktopIcons(Painter &painter, const DemoAssets &assets) {
  const char *labels[] = {"Drives", "Documents", "Kelvo"};
  for (LONG i = 0; i < 3; ++i) {
    const LONG y = 24 + i * 84;
    painter.Image(i == 1 ? assets.document.info() : assets.folder.info(), 28, y);
    painter.Text(14, y + 52, labels[i], 0xFFFFFF, 13);
  }
}

void DrawDocumentsWindow(Painter &painter, const DemoAssets &assets, bool xorDrawing) {
  const Rect body = DrawWindow(painter, {140, 50, 400, 300}, "Documents - Folder", true);
  const char *items[] = {"Letter to Anna.txt", "Budget 2026.xls", "Holiday photos",
                         "Kelvo notes.txt",    "Recipes",         "Tax return.pdf"};
  const ULONG colours[] = {0x000000, 0x006400, 0x00008B, 0x8B0000, 0x6A0DAD, 0x8B4513};
  for (LONG i = 0; i < 6; ++i) {
    // The sixth icon ends 220 rows below the body's top, clear of the status line at 269 - 24 =
    // 245; a seventh would cross it.
    const LONG y = body.y + 8 + i * 36;
    painter.Image(i % 2 == 0 ? assets.document.info() : assets.folder.info(), body.x + 10, y);
    painter.Text(body.x + 52, y + 22, items[i], colours[i], 15);
  }
  // The selected item is shown inverted; the item with the keyboard focus is framed.
  if (xorDrawing) {
    // Inversion acts on pixels already drawn, so it must follow the loop. The 2 is the item's
    // index; starting at column 48 spares the icon.
    painter.Invert({body.x + 48, body.y + 8 + 2 * 36 + 4, 200, 26});
    painter.FocusRect({body.x + 48, body.y + 8 + 3 * 36 + 4, 200, 26});
  }
  painter.Line({body.x, body.y + body.h - 24}, {body.x + body.w, body.y + body.h - 24}, 0x808080);
  painter.Text(body.x + 8, body.y + body.h - 7, "6 objects, 1 selected", 0x404040, 13);
}

void DrawPhotoWindow(Painter &painter, const DemoAssets &assets) {
  const auto photoW = static_cast<LONG>(assets.photo.width()),
             photoH = static_cast<LONG>(assets.photo.height());
  const std::string title = "Photo Viewer - " + assets.photoName;
  const Rect body = DrawWindow(painter, {560, 100, 400, 460}, title.c_str(), false);
  // The whole picture scaled into the view, keeping its proportions.
  const LONG viewW = body.w - 20, viewH = 200;
  // The tighter side sets the scale. In the 374 by 200 view a 240 by 160 photo gets min(374, 300)
  // = 300 by min(200, 249) = 200. The photo's sides are divisors and must not be zero; 64-bit
  // products keep large photos from overflowing.
  const LONG fitW = std::min<LONG>(viewW, static_cast<LONG>(std::int64_t{viewH} * photoW / photoH));
  const LONG fitH = std::min<LONG>(viewH, static_cast<LONG>(std::int64_t{viewW} * photoH / photoW));
  painter.Fill({body.x + 10, body.y + 10, viewW, viewH}, 0x202020);
  // A very flat photo, say 4000 by 1, has a fitted height of 374 / 4000 = 0, raised to 1 here.
  painter.StretchImage(assets.photo.info(),
                       {body.x + 10 + (viewW - fitW) / 2, body.y + 10 + (viewH - fitH) / 2,
                        std::max<LONG>(fitW, 1), std::max<LONG>(fitH, 1)});
  painter.Text(body.x + 10, body.y + 232, "Detail, actual size", 0x202020, 14);
  // A part of the picture at its own size, taken from its middle.
  const LONG cropW = std::min<LONG>(photoW, 240), cropH = std::min<LONG>(photoH, 160);
  // The crop never exceeds the photo, so the offsets cannot be negative: a 640 by 480 photo is
  // read from (200, 160).
  painter.ImagePart(assets.photo.info(), {(photoW - cropW) / 2, (photoH - cropH) / 2},
                    {body.x + 10, body.y + 242, cropW, cropH});
  painter.TextOnBackground(body.x + 264, body.y + 262, " 1:1 ", 0xFFFFFF, 0x8B0000, 14);
}

void DrawChartWindow(Painter &painter, const DemoAssets &assets) {
  const Rect body = DrawWindow(painter, {140, 380, 400, 260}, "Evening hours", false);
  const LONG baseX = body.x + 30, baseY = body.y + body.h - 30;
  painter.Line({baseX, body.y + 10}, {baseX, baseY}, 0x000000);
  painter.Line({baseX, baseY}, {body.x + body.w - 10, baseY}, 0x000000);
  const LONG heights[] = {40, 75, 110, 150, 125, 90, 60};
  for (LONG i = 0; i < 7; ++i) {
    const LONG x = baseX + 12 + i * 44;
    const POINTL bar[] = {
        {x, baseY}, {x, baseY - heights[i]}, {x + 28, baseY - heights[i]}, {x + 28, baseY}};
    painter.Polygon(bar, i % 2 == 0 ? 0xE07020 : 0x2070E0);
  }
  std::array<POINTL, 7> trend{};
  // Each point sits over the middle of its bar, 12 + 28 / 2 = 26 from the axis, and 12 rows above
  // its top.
  for (LONG i = 0; i < 7; ++i) trend[i] = {baseX + 26 + i * 44, baseY - heights[i] - 12};
  painter.Polyline(trend, 0xC00000);
  painter.PatternFill({body.x + body.w - 70, body.y + 10, 56, 30}, kHalftone, 0x00A000, 0xFFFFFF);
  painter.MonoImage(assets.bell.info(), body.x + body.w - 50, body.y + 50, 0x8000A0, 0xFFFFE0);
  painter.Text(baseX + 6, body.y + 22, "Screen warmth", 0x8B0000, 13);
}

void DrawTaskbar(Painter &painter) {
  const auto w = static_cast<LONG>(painter.width()), h = static_cast<LONG>(painter.height());
  // The height of 40 is also assumed by the wallpaper's lower edges and by DemoHillProbe; change
  // them together.
  painter.Fill({0, h - 40, w, 40}, 0xC0C0C0);
  painter.Line({0, h - 40}, {w, h - 40}, 0xFFFFFF);
  painter.Fill({6, h - 34, 90, 28}, 0xA0A0A0);
  painter.Frame({6, h - 34, 90, 28}, 0x404040);
  painter.Text(20, h - 14, "Start", 0x000000, 15);
  painter.Frame({w - 110, h - 34, 104, 28}, 0x808080);
  painter.TextOnBackground(w - 100, h - 14, "21:45  Kelvo", 0x000000, 0xE0E0E0, 14);
}

// Sets a pixel where either character appears; pass one twice to match it alone. Needs at least
// height strings of width characters.
Bitmap MaskFromRows(const char *const *rows, ULONG width, ULONG height, char setChar1,
                    char setChar2) {
  Bitmap mask(width, height, 1, BMAP_MEMORY);
  for (ULONG y = 0; y < height; ++y)
    for (ULONG x = 0; x < width; ++x) {
      const char c = rows[y][x];
      WritePixel(mask.info(), x, y, (c == setChar1 || c == setChar2) ? 1 : 0);
    }
  return mask;
}

Bitmap MakeFolder(PixelFormat format) {
  Bitmap icon(32, 32, format.bpp, BMAP_MEMORY | (format.is555 ? BMAP_555 : 0));
  for (ULONG y = 0; y < 32; ++y)
    for (ULONG x = 0; x < 32; ++x) {
      ULONG rgb = 0x3A6EA5;  // the wallpaper's blue shows around the folder
      if (y >= 6 && y < 10 && x >= 2 && x < 14) rgb = 0xE8B030;
      // Every third row takes 8 more from red and green, five times in all: 0xF0C040 falls to
      // 0xC89840 without borrowing between channels.
      if (y >= 10 && y < 28 && x >= 2 && x < 30) rgb = 0xF0C040 - ((y - 10) / 3) * 0x080800;
      if ((y == 10 || y == 27) && x >= 2 && x < 30) rgb = 0x906010;
      WritePixel(icon.info(), x, y, PixelFromRgb(rgb, format));
    }
  return icon;
}

Bitmap MakeDocument(PixelFormat format) {
  Bitmap icon(32, 32, format.bpp, BMAP_MEMORY | (format.is555 ? BMAP_555 : 0));
  for (ULONG y = 0; y < 32; ++y)
    for (ULONG x = 0; x < 32; ++x) {
      ULONG rgb = 0xFFFFFF;
      if (x < 5 || x > 26 || y < 2 || y > 29)
        rgb = 0x3A6EA5;
      else if (x == 5 || x == 26 || y == 2 || y == 29)
        rgb = 0x404040;
      else if (y % 4 == 0 && x > 8 && x < 23)
        rgb = 0x4060C0;
      WritePixel(icon.info(), x, y, PixelFromRgb(rgb, format));
    }
  return icon;
}

Bitmap MakeBell() {
  static const char *const rows[] = {
      "       ##       ", "      ####      ", "    ########    ", "   ##########   ",
      "   ##########   ", "   ##########   ", "  ############  ", "  ############  ",
      "  ############  ", " ############## ", " ############## ", "################",
      "################", "                ", "      ####      ", "       ##       "};
  return MaskFromRows(rows, 16, 16, '#', '#');
}

}  // namespace

Bitmap GeneratePhoto(ULONG width, ULONG height) {
  Bitmap photo(width, height, 32, BMAP_MEMORY);
  const double sunX = width * 0.7, sunY = height * 0.35;
  for (ULONG y = 0; y < height; ++y) {
    for (ULONG x = 0; x < width; ++x) {
      const double fy = static_cast<double>(y) / height;
      // A fraction of the height that stays between 0.53 and 0.71, so neither horizon nor 1 -
      // horizon is zero as a divisor.
      const double horizon = 0.62 + 0.06 * std::sin(x * 0.05) + 0.03 * std::sin(x * 0.13 + 1.0);
      double r, g, b;
      if (fy < horizon) {  // an evening sky with a sun
        r = 70 + 185 * fy / horizon;
        g = 80 + 90 * fy / horizon;
        b = 170 - 60 * fy / horizon;
        const double d = std::hypot(x - sunX, y - sunY);
        if (d < height * 0.12)
          r = 255, g = 230, b = 140;
        else if (d < height * 0.25)
          r += 40 * (1 - d / (height * 0.25)), g += 30 * (1 - d / (height * 0.25));
      } else {  // hills with some texture
        const double t = (fy - horizon) / (1 - horizon);
        r = 40 + 30 * t + 12 * std::sin(x * 0.9 + y * 0.7);
        g = 90 - 40 * t + 15 * std::sin(x * 0.31 + y * 1.3);
        b = 40 + 10 * std::cos(x * 0.5);
      }
      // Near the horizon red approaches 255 before the glow is added; unclamped, a larger value
      // would spill into bits outside its channel.
      const auto channel = [](double v) { return static_cast<ULONG>(std::clamp(v, 0.0, 255.0)); };
      WritePixel(photo.info(), x, y, channel(r) << 16 | channel(g) << 8 | channel(b));
    }
  }
  return photo;
}

DemoAssets MakeDemoAssets(const BMAPINFO &screen, const Bitmap &photo,
                          const std::string &photoName) {
  const PixelFormat format = FormatOf(screen);
  // On a 32-bit screen the folder is 24 bits deep, so the scene also draws an image of another
  // depth.
  const PixelFormat folderFormat = format.bpp == 32 ? PixelFormat{24, false} : format;
  // A width of 0 means no photo was given; the picture and its title below must follow the same
  // test.
  const Bitmap generated = photo.width() == 0 ? GeneratePhoto(240, 160) : Bitmap();
  return DemoAssets{Converted(photo.width() == 0 ? generated : photo, format),
                    photo.width() == 0 ? "sunset.png" : photoName, MakeFolder(folderFormat),
                    MakeDocument(format), MakeBell()};
}

// Gives a point painted in plain kDemoHillColour. At a height of 768 it is (40, 708), below the
// hills' left edge, which starts at row 512. Moving the hills, icons or windows must leave it
// uncovered.
POINTL DemoHillProbe(ULONG screenWidth, ULONG screenHeight) {
  static_cast<void>(screenWidth);  // left of every window, above the taskbar
  return POINTL{40, static_cast<LONG>(screenHeight) - 60};
}

void SetArrowPointer(VideoManager &vman) {
  static const char *const rows[] = {"X           ", "XX          ", "X.X         ", "X..X        ",
                                     "X...X       ", "X....X      ", "X.....X     ", "X......X    ",
                                     "X.......X   ", "X........X  ", "X.....XXXXX ", "X..X..X     ",
                                     "X.X X..X    ", "XX  X..X    ", "X    X..X   ", "     X..X   ",
                                     "      XX    "};
  // AND mask: 0 under the arrow; XOR mask: 1 for its white inside.
  Bitmap andMask(12, 17, 1, BMAP_MEMORY), xorMask = MaskFromRows(rows, 12, 17, '.', '.');
  const Bitmap covered = MaskFromRows(rows, 12, 17, 'X', '.');
  for (ULONG y = 0; y < 17; ++y)
    for (ULONG x = 0; x < 12; ++x)
      WritePixel(andMask.info(), x, y, ReadPixel(covered.info(), x, y) ^ 1);
  vman.SetPointer(std::move(andMask), std::move(xorMask), POINTL{0, 0});
}

void DrawDemoDesktop(VideoManager &vman, const DemoAssets &assets, bool xorDrawing) {
  vman.ShowPointer(false);
  Painter painter(vman);
  DrawWallpaper(painter);
  DrawDesktopIcons(painter, assets);
  DrawChartWindow(painter, assets);
  DrawPhotoWindow(painter, assets);
  DrawDocumentsWindow(painter, assets, xorDrawing);
  // Comes last because the chart window reaches down to row 640 and overlaps the taskbar on
  // screens lower than 680 rows.
  DrawTaskbar(painter);
  // Returning here leaves the pointer hidden, so the scene has neither inverted areas nor a
  // pointer.
  if (!xorDrawing) return;
  // Moved before it is shown, so that it does not first appear at its old place. At 1024 by 768
  // this is (640, 384), over the photo window.
  vman.MovePointer(
      POINTL{static_cast<LONG>(painter.width()) * 5 / 8, static_cast<LONG>(painter.height()) / 2});
  vman.ShowPointer(true);
}

}  // namespace kv::host
