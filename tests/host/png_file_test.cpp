// PNG files: a picture loads as it was saved, and a header that claims more pixels than a
// picture may have is refused before any memory is taken for them.
#include "host/png_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kv::host {
namespace {

// A file name in /tmp, the file removed at the end.
class ScratchFile {
 public:
  ScratchFile() {
    const int fd = ::mkstemp(path_.data());
    if (fd >= 0) ::close(fd);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  const std::string &path() const { return path_; }

 private:
  std::string path_ = "/tmp/kv-png-test-XXXXXX";
};

void PutWord(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

void PutChunk(std::vector<std::uint8_t> &bytes, const char type[4], const std::vector<std::uint8_t> &data) {
  PutWord(bytes, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = bytes.size();
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  PutWord(bytes, static_cast<std::uint32_t>(crc32(0, bytes.data() + typeAt, static_cast<uInt>(bytes.size() - typeAt))));
}

// A well-formed PNG of 8-bit RGB with the given header and one tiny IDAT, far too short
// for the pixels the header claims.
void WriteHeaderOnlyPng(const std::string &path, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutWord(header, width);
  PutWord(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // depth, RGB, deflate, filter, no interlace
  PutChunk(bytes, "IHDR", header);
  PutChunk(bytes, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // empty stream
  PutChunk(bytes, "IEND", {});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(PngFileTest, HeaderClaimingTooManyPixelsIsRefused) {
  const struct {
    std::uint32_t width, height;
  } cases[] = {{1000000, 1000000}, {16385, 1}, {1, 16385}};
  for (const auto &c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(size);
    ScratchFile file;
    WriteHeaderOnlyPng(file.path(), c.width, c.height);
    Bitmap image;
    EXPECT_EQ(LoadPng(file.path(), image),
              file.path() + ": " + size + " pixels is too large (at most 16384 on a side)");
    EXPECT_EQ(image.width(), 0u);
  }
}

TEST(PngFileTest, PictureAtTheSizeLimitLoadsAsSaved) {
  Bitmap saved(16384, 2, 32, BMAP_MEMORY);
  WritePixel(saved.info(), 0, 0, 0x123456);
  WritePixel(saved.info(), 16383, 1, 0xFEDCBA);
  ScratchFile file;
  ASSERT_EQ(SavePng(file.path(), saved.info()), "");

  Bitmap loaded;
  ASSERT_EQ(LoadPng(file.path(), loaded), "");
  ASSERT_EQ(loaded.width(), 16384u);
  ASSERT_EQ(loaded.height(), 2u);
  EXPECT_EQ(ReadPixel(loaded.info(), 0, 0), 0x123456u);
  EXPECT_EQ(ReadPixel(loaded.info(), 16383, 1), 0xFEDCBAu);
  EXPECT_EQ(ReadPixel(loaded.info(), 1, 0), 0u);
}

}  // namespace
}  // namespace kv::host
