// PNG files: a picture loads as it was saved, a header that claims more pixels than a
// picture may have is refused before any memory is taken for them, and a picture is
// written only into what its name may be.
#include "kvscreen/png_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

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
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

void PutChunk(std::vector<std::uint8_t> &bytes, const char type[4],
              const std::vector<std::uint8_t> &data) {
  PutWord(bytes, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = bytes.size();
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  PutWord(bytes, static_cast<std::uint32_t>(
                     crc32(0, bytes.data() + typeAt, static_cast<uInt>(bytes.size() - typeAt))));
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
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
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
  ASSERT_EQ(SavePng(file.path(), saved.info(), PngTarget::kFileOnly), "");

  Bitmap loaded;
  ASSERT_EQ(LoadPng(file.path(), loaded), "");
  ASSERT_EQ(loaded.width(), 16384u);
  ASSERT_EQ(loaded.height(), 2u);
  EXPECT_EQ(ReadPixel(loaded.info(), 0, 0), 0x123456u);
  EXPECT_EQ(ReadPixel(loaded.info(), 16383, 1), 0xFEDCBAu);
  EXPECT_EQ(ReadPixel(loaded.info(), 1, 0), 0u);
}

// --- What a picture is written into -----------------------------------------------------

namespace fs = std::filesystem;

constexpr char kPngSignature[] = "\x89PNG\r\n\x1A\n";

// What lies at the name before the picture is saved.
enum class AtName {
  kNothing,
  kFile,
  kLinkToFile,
  kDanglingLink,
  kDirectory,
  kFifo,
  kNullDevice,
  kOwnPipe
};

struct TargetCase {
  const char *label;
  AtName at;
  PngTarget target;
  const char *refusal;  // after "PATH: "; null when the picture is written
};

constexpr PngTarget kFileOnly = PngTarget::kFileOnly;
constexpr PngTarget kNamed = PngTarget::kAlsoDeviceOrPipe;
constexpr char kIsALink[] =
    "is a symbolic link, which is never followed; remove it or name another file";
constexpr char kNotAFile[] =
    "is not a regular file (a device or pipe is written only when named explicitly)";

// clang-format off
const TargetCase kTargetCases[] = {
    {"NewFile", AtName::kNothing, kFileOnly, nullptr},
    {"NamedNewFile", AtName::kNothing, kNamed, nullptr},
    {"OldFile", AtName::kFile, kFileOnly, nullptr},
    {"NamedOldFile", AtName::kFile, kNamed, nullptr},
    {"LinkToFile", AtName::kLinkToFile, kFileOnly, kIsALink},
    {"NamedLinkToFile", AtName::kLinkToFile, kNamed, kIsALink},
    {"DanglingLink", AtName::kDanglingLink, kFileOnly, kIsALink},
    {"NamedDanglingLink", AtName::kDanglingLink, kNamed, kIsALink},
    {"NamedDirectory", AtName::kDirectory, kNamed, "Is a directory"},
    {"Fifo", AtName::kFifo, kFileOnly, kNotAFile},
    {"NamedFifo", AtName::kFifo, kNamed, nullptr},
    {"NullDevice", AtName::kNullDevice, kFileOnly, kNotAFile},
    {"NamedNullDevice", AtName::kNullDevice, kNamed, nullptr},
    {"OwnDescriptor", AtName::kOwnPipe, kFileOnly, kIsALink},  // /dev/fd/N is a link
    {"NamedOwnDescriptor", AtName::kOwnPipe, kNamed, nullptr},
};
// clang-format on

class SavePngTarget : public ::testing::TestWithParam<TargetCase> {
 protected:
  ~SavePngTarget() override {
    for (const int fd : {reader_, writer_})
      if (fd >= 0) ::close(fd);
  }

  // Puts it at the name and answers the name; a pipe's read end is kept in reader_.
  std::string Plant(AtName at) {
    const std::string path = dir_ / "picture.png";
    switch (at) {
      case AtName::kNothing:
        break;
      case AtName::kFile:
        WriteFileText(path, "the old picture");
        ::chmod(path.c_str(), 0640);
        break;
      case AtName::kLinkToFile:
        WriteFileText(victim_, "someone else's file");
        ::chmod(victim_.c_str(), 0600);
        fs::create_symlink(victim_, path);
        break;
      case AtName::kDanglingLink:
        fs::create_symlink(victim_, path);
        break;
      case AtName::kDirectory:
        fs::create_directory(path);
        break;
      case AtName::kFifo:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // A reader is there, so that a write into the pipe would not wait for one.
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        break;
      case AtName::kNullDevice:
        return "/dev/null";
      case AtName::kOwnPipe: {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        reader_ = ends[0];
        writer_ = ends[1];
        return "/dev/fd/" + std::to_string(writer_);
      }
    }
    return path;
  }

  // What has come through the pipe so far.
  std::string Piped() const {
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(reader_, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
  }

  TempDir dir_, elsewhere_;
  const std::string victim_ = elsewhere_ / "important.txt";
  int reader_ = -1, writer_ = -1;
};

// Each name is written as what it is, never through a link; a refused name is left as
// it was, with no temporary file beside it.
TEST_P(SavePngTarget, WritesOnlyWhatTheNameMayBe) {
  const TargetCase &c = GetParam();
  const std::string path = Plant(c.at);
  Bitmap picture(4, 3, 32, BMAP_MEMORY);
  WritePixel(picture.info(), 3, 2, 0xABCDEF);

  const std::string why = SavePng(path, picture.info(), c.target);

  if (c.refusal != nullptr) {
    EXPECT_EQ(why, path + ": " + c.refusal);
  } else {
    EXPECT_EQ(why, "");
  }
  for (const std::string &name : DirectoryNames(dir_.path()))
    EXPECT_EQ(name, "picture.png") << "left beside the picture";
  switch (c.at) {
    case AtName::kNothing:
    case AtName::kFile: {
      Bitmap loaded;
      ASSERT_EQ(LoadPng(path, loaded), "");
      EXPECT_EQ(ReadPixel(loaded.info(), 3, 2), 0xABCDEFu);
      struct stat status {};
      ASSERT_EQ(::lstat(path.c_str(), &status), 0);
      if (c.at == AtName::kFile) {
        EXPECT_EQ(status.st_mode & 07777, 0640u) << "the old file's mode is kept";
      }
      break;
    }
    case AtName::kLinkToFile:
    case AtName::kDanglingLink: {
      EXPECT_EQ(fs::read_symlink(path), victim_);
      if (c.at == AtName::kDanglingLink) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim_))) << "the link's target was created";
        break;
      }
      EXPECT_EQ(ReadFileText(victim_), "someone else's file");
      struct stat status {};
      ASSERT_EQ(::stat(victim_.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0600u);
      break;
    }
    case AtName::kDirectory:
      EXPECT_TRUE(fs::is_empty(path));
      break;
    case AtName::kFifo:
    case AtName::kOwnPipe:
      if (c.at == AtName::kFifo) {
        EXPECT_TRUE(fs::is_fifo(path));
      }
      if (c.refusal != nullptr) {
        EXPECT_EQ(Piped(), "");
      } else {
        EXPECT_TRUE(Piped().starts_with(std::string(kPngSignature, 8)));
      }
      break;
    case AtName::kNullDevice:
      EXPECT_TRUE(fs::is_character_file("/dev/null"));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavePngTarget, ::testing::ValuesIn(kTargetCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

}  // namespace
}  // namespace kv::host
