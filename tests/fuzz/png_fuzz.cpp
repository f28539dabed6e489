// Any bytes as the picture kvscreen is asked to show: it loads as a bitmap of the size its
// header says, within the largest size taken, or is refused with a reason.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvscreen/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const int fd = ::memfd_create("kv-fuzz-png", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  kv::host::Bitmap image;
  const std::string why = kv::host::LoadPng(path, image);
  if (why.empty() &&
      (image.width() == 0 || image.height() == 0 || image.width() > kv::host::kMaxPngSide ||
       image.height() > kv::host::kMaxPngSide))
    std::abort();
  return 0;
}
