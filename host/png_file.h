// Reading and writing PNG files (libpng).
#pragma once

#include <string>

#include "host/bitmap.h"

namespace kv::host {

// The largest picture LoadPng takes: 16384 x 16384 pixels (1 GiB at 32 bpp). A header can
// claim far more than its file holds.
inline constexpr ULONG kMaxPngSide = 16384;

// A 32-bpp memory bitmap; transparent pixels are laid on white. Returns "" or why not.
std::string LoadPng(const std::string &path, Bitmap &image);

// Any bitmap of 8, 16, 24 or 32 bpp as an RGB PNG. Returns "" or why not.
std::string SavePng(const std::string &path, const BMAPINFO &bitmap);

}  // namespace kv::host
