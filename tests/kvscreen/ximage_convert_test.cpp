// The framebuffer written into X image buffers, checked against what kvscreen stored with one
// XPutPixel per pixel: the pixel's red, green and blue placed under the visual's masks. The
// buffers are read back with Xlib's own XGetPixel (no display needed), so byte order and pixel
// size are Xlib's reading, not ours.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kvscreen/ximage_convert.h"
#include "tests/support/host_test_support.h"

// After the test headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kv::host::test {
namespace {

constexpr std::uint8_t kUntouched = 0xA5;

struct VisualCase {
  const char *name;
  int bitsPerPixel, byteOrder;
  unsigned long red, green, blue;
};

constexpr VisualCase kVisuals[] = {
    {"rgb888_in32_lsb", 32, LSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"rgb888_in32_msb", 32, MSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"bgr888_in32_lsb", 32, LSBFirst, 0xFF, 0xFF00, 0xFF0000},
    {"rgb888_in24_lsb", 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"rgb888_in24_msb", 24, MSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"rgb565_in16_lsb", 16, LSBFirst, 0xF800, 0x7E0, 0x1F},
    {"rgb565_in16_msb", 16, MSBFirst, 0xF800, 0x7E0, 0x1F},
    {"rgb101010_in32_lsb", 32, LSBFirst, 0x3FF00000, 0xFFC00, 0x3FF},
};

// An image of Xlib's over our own buffer, every byte kUntouched; rows padded by an odd number
// of bytes, so a row's start is found from bytes-per-line alone. Its depth is all of its bits
// per pixel, so that XGetPixel hides none of them (bits outside the masks must stay 0).
struct TestImage {
  std::vector<char> bytes;
  XImage image{};

  TestImage(const VisualCase &visual, ULONG width, ULONG height) {
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = ZPixmap;
    image.byte_order = visual.byteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = MSBFirst;
    image.bitmap_pad = 8;
    image.depth = visual.bitsPerPixel;
    image.bits_per_pixel = visual.bitsPerPixel;
    image.bytes_per_line = image.width * visual.bitsPerPixel / 8 + 7;
    image.red_mask = visual.red;
    image.green_mask = visual.green;
    image.blue_mask = visual.blue;
    bytes.assign(static_cast<std::size_t>(image.bytes_per_line) * height,
                 static_cast<char>(kUntouched));
    image.data = bytes.data();
    EXPECT_NE(XInitImage(&image), 0);
  }

  ImageLayout Layout() const {
    return {static_cast<ULONG>(image.width),
            static_cast<ULONG>(image.height),
            image.bits_per_pixel,
            image.bytes_per_line,
            image.byte_order == MSBFirst,
            image.red_mask,
            image.green_mask,
            image.blue_mask};
  }
  std::uint8_t *Pixels() { return reinterpret_cast<std::uint8_t *>(bytes.data()); }

  unsigned long Pixel(ULONG x, ULONG y) {
    return XGetPixel(&image, static_cast<int>(x), static_cast<int>(y));
  }
  // Whether the bytes of the pixel are all still kUntouched.
  bool Untouched(ULONG x, ULONG y) const {
    const std::size_t size = static_cast<std::size_t>(image.bits_per_pixel / 8);
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line) + x * size;
    for (std::size_t i = 0; i < size; ++i)
      if (static_cast<std::uint8_t>(bytes[at + i]) != kUntouched) return false;
    return true;
  }
  bool PaddingUntouched(ULONG y) const {
    const std::size_t row =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line);
    for (auto i = static_cast<std::size_t>(image.width * image.bits_per_pixel / 8);
         i < static_cast<std::size_t>(image.bytes_per_line); ++i)
      if (static_cast<std::uint8_t>(bytes[row + i]) != kUntouched) return false;
    return true;
  }
};

// What XPutPixel was given for the framebuffer pixel.
unsigned long Expected(const Bitmap &screen, ULONG x, ULONG y, const VisualCase &visual) {
  const ULONG rgb = RgbFromPixel(ReadPixel(screen.info(), x, y), FormatOf(screen.info()));
  return PlaceChannel(rgb >> 16 & 0xFF, visual.red) | PlaceChannel(rgb >> 8 & 0xFF, visual.green) |
         PlaceChannel(rgb & 0xFF, visual.blue);
}

// Random pixels (all 32 bits of a 32-bit one), led by every value a pixel of 16 bits or fewer
// can have.
Bitmap Framebuffer(const ScreenMode &mode, ULONG width, ULONG height) {
  std::mt19937 random(TestSeed());
  Bitmap screen = RandomBitmap(random, width, height, mode.bpp, mode.is555 ? BMAP_555 : 0);
  if (mode.bpp <= 16)
    for (ULONG i = 0; i < (1u << mode.bpp) && i < width * height; ++i)
      WritePixel(screen.info(), i % width, i / width, i);
  return screen;
}

class FillImageTest : public testing::TestWithParam<std::tuple<ScreenMode, VisualCase>> {};

TEST_P(FillImageTest, EveryPixelAsXPutPixelStoredItAndNothingElse) {
  const auto &[mode, visual] = GetParam();
  constexpr ULONG kWidth = 263, kHeight = 251;  // 66013 pixels: every 16-bit value, odd rows
  const Bitmap screen = Framebuffer(mode, kWidth, kHeight);
  TestImage image(visual, kWidth, kHeight);

  FillImage(screen, image.Layout(), image.Pixels());

  int wrong = 0;
  for (ULONG y = 0; y < kHeight; ++y) {
    for (ULONG x = 0; x < kWidth; ++x) {
      const unsigned long want = Expected(screen, x, y, visual), got = image.Pixel(x, y);
      if (got != want && wrong++ < 5)
        ADD_FAILURE() << std::hex << "pixel " << std::dec << x << "," << y << std::hex
                      << " framebuffer " << ReadPixel(screen.info(), x, y) << ": image has " << got
                      << ", XPutPixel stored " << want;
    }
    EXPECT_TRUE(image.PaddingUntouched(y)) << "row " << y << "'s padding was written";
  }
  EXPECT_EQ(wrong, 0) << "pixels wrong";
}

std::string CaseName(const testing::TestParamInfo<std::tuple<ScreenMode, VisualCase>> &info) {
  return std::string(std::get<0>(info.param).name) + "_into_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryDepthIntoEachVisual, FillImageTest,
                         testing::Combine(testing::ValuesIn(kEveryScreenMode),
                                          testing::ValuesIn(kVisuals)),
                         CaseName);

// Only the part both cover is written, whichever of the two is the larger either way.
TEST(FillImageClipTest, WritesOnlyWhereImageAndFramebufferOverlap) {
  struct Sizes {
    ULONG screenWidth, screenHeight, imageWidth, imageHeight;
  };
  constexpr ScreenMode kMode{"bpp32", 32, false};
  for (const Sizes sizes : {Sizes{13, 9, 16, 7}, Sizes{16, 7, 13, 9}})
    for (const VisualCase &visual :
         {kVisuals[0], kVisuals[5]}) {  // the plain 32-bit path and a general one
      SCOPED_TRACE(testing::Message() << visual.name << ", framebuffer " << sizes.screenWidth << "x"
                                      << sizes.screenHeight);
      const Bitmap screen = Framebuffer(kMode, sizes.screenWidth, sizes.screenHeight);
      TestImage image(visual, sizes.imageWidth, sizes.imageHeight);

      FillImage(screen, image.Layout(), image.Pixels());

      for (ULONG y = 0; y < sizes.imageHeight; ++y) {
        for (ULONG x = 0; x < sizes.imageWidth; ++x) {
          if (x < sizes.screenWidth && y < sizes.screenHeight)
            EXPECT_EQ(image.Pixel(x, y), Expected(screen, x, y, visual)) << x << "," << y;
          else
            EXPECT_TRUE(image.Untouched(x, y)) << x << "," << y;
        }
        EXPECT_TRUE(image.PaddingUntouched(y)) << "row " << y;
      }
    }
}

}  // namespace
}  // namespace kv::host::test
