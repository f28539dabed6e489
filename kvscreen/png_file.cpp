#include "kvscreen/png_file.h"

#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/driver/pixel_format.h"
#include "platform/atomic_file.h"

namespace kv::host {
namespace {

struct CloseFile {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Deflate makes at most 1032 bytes out of one. A file shorter than its pixels need at
// that rate is cut short, whatever its header claims, and is refused before a bitmap of
// up to 1 GiB is allocated for it.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

constexpr char kIsALink[] =
    ": is a symbolic link, which is never followed; remove it or name another file";

// The bits one pixel takes in the file, from the header chunk that follows the signature;
// 1 when the header does not read as expected, which can only make the bound looser.
std::uint64_t StoredPixelBits(int fd) {
  unsigned char header[14];  // the chunk type, width, height, bit depth and colour type
  if (::pread(fd, header, sizeof header, 12) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header, "IHDR", 4) != 0)
    return 1;
  const unsigned depth = header[12], colourType = header[13];
  static constexpr unsigned kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const bool knownDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  if (!knownDepth || colourType >= std::size(kChannels) || kChannels[colourType] == 0) return 1;
  return std::uint64_t{depth} * kChannels[colourType];
}

// libpng says "Read Error" for any short read, which in a regular file is its end.
std::string ReadFailure(const std::string &path, const char *message, bool regularFile) {
  if (regularFile && std::strcmp(message, "Read Error") == 0)
    return path + ": the file ends before the picture does";
  return path + ": " + message;
}

std::string Failure(const std::string &path, int error) {
  return path + ": " + std::strerror(error);
}

// A regular file, or a new one, is replaced as a whole through a temporary file beside it
// (created exclusively, then renamed over the name, which replaces whatever the name is
// by then and follows nothing), so a failed write keeps the old picture.
std::string Replace(const std::string &path, std::string_view bytes) {
  platform::AtomicFile file(path);
  if (file.Write(bytes) && file.Commit()) return "";
  return path + ": " + file.error();
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N are links into this process's descriptor
// table: the descriptor behind one is what the user's shell opened for the program (a
// pipe, a terminal, a file redirected to), and it is written through directly rather than
// by following the link.
std::optional<int> OwnDescriptor(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view number = path.substr(prefix.size());
    const char *end = number.data() + number.size();
    int fd = -1;
    const auto [stop, error] = std::from_chars(number.data(), end, fd);
    if (error == std::errc() && stop == end && fd >= 0) return fd;
  }
  return std::nullopt;
}

// A character device or a pipe the user named, written in place: opened without following
// a link and without creating or truncating anything, and written only when what was
// opened is still what `seen` described (the name may have been swapped in between).
std::string WriteInPlace(const std::string &path, const struct stat &seen, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? path + kIsALink : Failure(path, errno);
  struct stat opened {};
  std::string why;
  if (::fstat(fd, &opened) != 0)
    why = Failure(path, errno);
  else if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
    why = path + ": was replaced while it was being opened";
  else if (!platform::WriteAll(fd, bytes))
    why = Failure(path, errno);
  if (::close(fd) != 0 && why.empty()) why = Failure(path, errno);
  return why;
}

// Where the picture goes, by what the name is now (never by what a link leads to); a
// device or pipe at a name the program chose itself is refused, as is a link at any name.
std::string WriteWhole(const std::string &path, std::string_view bytes, PngTarget target) {
  if (target == PngTarget::kAlsoDeviceOrPipe) {
    if (const std::optional<int> fd = OwnDescriptor(path)) {
      if (!platform::WriteAll(*fd, bytes)) return Failure(path, errno);
      return "";
    }
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0)
    return errno == ENOENT ? Replace(path, bytes) : Failure(path, errno);
  if (S_ISREG(status.st_mode)) return Replace(path, bytes);
  if (S_ISLNK(status.st_mode)) return path + kIsALink;
  if (S_ISDIR(status.st_mode)) return Failure(path, EISDIR);
  if (target == PngTarget::kFileOnly)
    return path +
           ": is not a regular file (a device or pipe is written only when named explicitly)";
  if (!S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode))
    return path + ": is neither a regular file, a character device nor a pipe";
  return WriteInPlace(path, status, bytes);
}

}  // namespace

std::string LoadPng(const std::string &path, Bitmap &image) {
  // Opened here rather than by libpng, so that what the path names can be asked first.
  const File file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return path + ": " + std::strerror(errno);
  struct stat status {};
  if (::fstat(::fileno(file.get()), &status) != 0) return path + ": " + std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return path + ": is a directory";
  const bool regularFile = S_ISREG(status.st_mode);
  if (regularFile && status.st_size == 0) return path + ": the file is empty";

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&png, file.get()))
    return ReadFailure(path, png.message, regularFile);
  if (png.width > kMaxPngSide || png.height > kMaxPngSide) {
    png_image_free(&png);
    return path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
           " pixels is too large (at most " + std::to_string(kMaxPngSide) + " on a side)";
  }
  if (regularFile) {
    const std::uint64_t pixelBytes =
        std::uint64_t{png.width} * png.height * StoredPixelBits(::fileno(file.get())) / 8;
    const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
    if (fileBytes * kMostInflatedPerByte < pixelBytes) {
      png_image_free(&png);
      return path + ": a file of " + std::to_string(fileBytes) + " bytes cannot hold " +
             std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels";
    }
  }
  png.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB: the 32-bpp layout
  Bitmap loaded(png.width, png.height, 32, BMAP_MEMORY);
  if (!png_image_finish_read(&png, nullptr, loaded.info().pBits,
                             static_cast<png_int_32>(loaded.info().ulBytesPerLine), nullptr)) {
    std::string why = ReadFailure(path, png.message, regularFile);
    png_image_free(&png);
    return why;
  }
  const BMAPINFO &info = loaded.info();
  for (ULONG y = 0; y < info.ulHeight; ++y) {
    for (ULONG x = 0; x < info.ulWidth; ++x) {
      const ULONG pixel = ReadPixel(info, x, y);
      const ULONG alpha = pixel >> 24;
      ULONG rgb = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const ULONG c = pixel >> shift & 0xFF;
        rgb |= ((c * alpha + 255 * (255 - alpha)) / 255) << shift;
      }
      WritePixel(info, x, y, rgb);
    }
  }
  image = std::move(loaded);
  return "";
}

std::string SavePng(const std::string &path, const BMAPINFO &bitmap, PngTarget target) {
  if (!IsDrawableDepth(bitmap.ulBpp) || bitmap.pBits == nullptr)
    return path + ": no pixels to write";
  const PixelFormat format = FormatOf(bitmap);
  std::vector<png_byte> rgb(static_cast<std::size_t>(bitmap.ulWidth) * bitmap.ulHeight * 3);
  std::size_t at = 0;
  for (ULONG y = 0; y < bitmap.ulHeight; ++y) {
    for (ULONG x = 0; x < bitmap.ulWidth; ++x) {
      const ULONG value = RgbFromPixel(ReadPixel(bitmap, x, y), format);
      rgb[at++] = static_cast<png_byte>(value >> 16);
      rgb[at++] = static_cast<png_byte>(value >> 8);
      rgb[at++] = static_cast<png_byte>(value);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = bitmap.ulWidth;
  png.height = bitmap.ulHeight;
  png.format = PNG_FORMAT_RGB;
  // Encoded into memory first: libpng writing to the path itself would remove whatever
  // the path names when a write fails, a device or a link included.
  char *encoded = nullptr;
  std::size_t size = 0;
  std::FILE *memory = ::open_memstream(&encoded, &size);
  if (memory == nullptr) return path + ": " + std::strerror(errno);
  const bool ok = png_image_write_to_stdio(&png, memory, 0, rgb.data(), 0, nullptr) != 0;
  const bool closed = std::fclose(memory) == 0;
  const std::unique_ptr<char, decltype(&std::free)> bytes(encoded, &std::free);
  if (!ok) return path + ": " + png.message;
  if (!closed) return path + ": out of memory";
  return WriteWhole(path, {bytes.get(), size}, target);
}

}  // namespace kv::host
