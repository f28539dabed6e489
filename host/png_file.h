// Reading and writing PNG files (libpng).
#pragma once

#include <string>

#include "host/bitmap.h"

namespace kv::host {

// A 32-bpp memory bitmap; transparent pixels are laid on white. Returns "" or why not.
std::string LoadPng(const std::string &path, Bitmap &image);

// Any bitmap of 8, 16, 24 or 32 bpp as an RGB PNG. Returns "" or why not.
std::string SavePng(const std::string &path, const BMAPINFO &bitmap);

}  // namespace kv::host
