// kvscreen's window refresh without the X round trip: the 1920 x 1080 framebuffer, at 32
// and 16 (5-6-5) bits per pixel, into the image of a 24-bit TrueColor visual (8-8-8 in 32
// bits, little-endian), once with one XPutPixel per pixel as kvscreen did and once with
// FillImage. The per-pixel loop stays here as the reference the new path replaced.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/driver/bitmap.h"
#include "host/driver/pixel_format.h"
#include "kvscreen/ximage_convert.h"

// After the other headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace kv::host;

constexpr ULONG kWidth = 1920, kHeight = 1080;

struct Refresh {
  Bitmap screen;
  std::vector<char> bytes;
  XImage image{};

  explicit Refresh(ULONG bpp)
      : screen(kWidth, kHeight, bpp, 0), bytes(std::size_t{kWidth} * kHeight * 4) {
    std::mt19937 random(1);
    for (std::size_t i = 0; i < screen.bytes().size(); ++i)
      screen.info().pBits[i] = static_cast<std::uint8_t>(random());
    image.width = kWidth;
    image.height = kHeight;
    image.format = ZPixmap;
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bits_per_pixel = 32;
    image.bytes_per_line = kWidth * 4;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    image.data = bytes.data();
    XInitImage(&image);
  }
};

// kvscreen's former refresh, pixel by pixel.
void FillPerPixel(const Bitmap &screen, XImage *image) {
  const PixelFormat format = FormatOf(screen.info());
  for (ULONG y = 0; y < kHeight && y < screen.height(); ++y)
    for (ULONG x = 0; x < kWidth && x < screen.width(); ++x) {
      const ULONG rgb = RgbFromPixel(ReadPixel(screen.info(), x, y), format);
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                PlaceChannel(rgb >> 16 & 0xFF, image->red_mask) |
                    PlaceChannel(rgb >> 8 & 0xFF, image->green_mask) |
                    PlaceChannel(rgb & 0xFF, image->blue_mask));
    }
}

// state.range(0): the framebuffer's bits per pixel.
void BM_WindowRefreshPerPixel(benchmark::State &state) {
  Refresh refresh(static_cast<ULONG>(state.range(0)));
  for (auto _ : state) {
    FillPerPixel(refresh.screen, &refresh.image);
    benchmark::DoNotOptimize(refresh.bytes.data());
  }
  state.SetLabel("XPutPixel per pixel");
}
BENCHMARK(BM_WindowRefreshPerPixel)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_WindowRefreshRows(benchmark::State &state) {
  Refresh refresh(static_cast<ULONG>(state.range(0)));
  const ImageLayout layout{kWidth, kHeight,  32,     refresh.image.bytes_per_line,
                           false,  0xFF0000, 0xFF00, 0xFF};
  for (auto _ : state) {
    FillImage(refresh.screen, layout, reinterpret_cast<std::uint8_t *>(refresh.bytes.data()));
    benchmark::DoNotOptimize(refresh.bytes.data());
  }
  state.SetLabel("FillImage");
}
BENCHMARK(BM_WindowRefreshRows)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
