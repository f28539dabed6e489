// Reading and writing PNG files (libpng).
#pragma once

#include <string>

#include "host/driver/bitmap.h"

namespace kv::host {

// The largest picture LoadPng takes: 16384 x 16384 pixels (1 GiB at 32 bpp). A header can
// claim far more than its file holds.
inline constexpr ULONG kMaxPngSide = 16384;

// A 32-bpp memory bitmap; transparent pixels are laid on white. Returns "" or why not.
std::string LoadPng(const std::string &path, Bitmap &image);

// What a picture may be written into. A regular file, or a new one, is replaced whole
// through a temporary file beside it. A symbolic link is never followed nor replaced,
// whoever named it: in a directory that others can write to, it may lead anywhere.
enum class PngTarget {
  // A name the program chose itself: only a regular file or a new one.
  kFileOnly,
  // A name the user gave: also a character device or a pipe, written in place, or one of
  // the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), written
  // through that descriptor.
  kAlsoDeviceOrPipe,
};

// Any bitmap of 8, 16, 24 or 32 bpp as an RGB PNG. Returns "" or why not; a file that
// could not be replaced keeps its old contents, and nothing is ever removed.
std::string SavePng(const std::string &path, const BMAPINFO &bitmap, PngTarget target);

}  // namespace kv::host
