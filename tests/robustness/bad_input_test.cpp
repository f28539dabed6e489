// Bad input given to every program as a shell would give it: wrong, missing, huge and odd
// arguments, pictures and profiles that are cut short, corrupt, enormous or no files at
// all. Each program refuses with one line that says what is wrong and the small exit code
// it documents; none ends by a signal or with a sanitizer's report, and none leaves a file
// behind or removes one.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using kv::test::EnvironmentChanges;
using kv::test::EnvironmentWith;
using kv::test::ProgramResult;
using kv::test::RunProgram;
using kv::test::XvfbServer;
using ::testing::HasSubstr;

const std::string kKvctl = KV_KVCTL_PATH;
const std::string kKvcheck = KV_KVCHECK_PATH;
const std::string kKvscreen = KV_KVSCREEN_PATH;
const std::string kKelvo2 = KV_KELVO2_PATH;

const std::string kHuge(100000, 'a');

enum class Stream { kOut, kErr };

// A refusal: the documented exit code, and on the stream the program reports on exactly
// one line that holds `says`; nothing from a sanitizer anywhere.
void ExpectRefused(const ProgramResult &result, int exitCode, Stream stream,
                   const std::string &says) {
  EXPECT_EQ(result.exitCode, exitCode) << result.err.substr(0, 2000);
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("Sanitizer")));
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("runtime error:")));
  const std::string &text = stream == Stream::kErr ? result.err : result.out;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text.substr(0, 2000);
  EXPECT_TRUE(text.ends_with('\n')) << text.substr(0, 2000);
  EXPECT_THAT(text, HasSubstr(says)) << text.substr(0, 2000);
}

// Tests may run as root, who reads and writes whatever the permission bits say.
bool PermissionsHold() { return ::geteuid() != 0; }

// --- PNG files ------------------------------------------------------------------------

std::string Word(std::uint32_t word) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(word >> shift & 0xFF);
  return bytes;
}

std::string Chunk(const std::string &type, const std::string &data) {
  const std::string body = type + data;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
  return Word(static_cast<std::uint32_t>(data.size())) + body +
         Word(static_cast<std::uint32_t>(crc));
}

std::string Deflated(const std::string &raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()),
            Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

// An 8-bit RGB PNG whose header says width x height and whose image data holds `rows`
// (each row a filter byte and its pixels), whatever they fit.
std::string Png(std::uint32_t width, std::uint32_t height, const std::string &rows) {
  const std::string header = Word(width) + Word(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header) + Chunk("IDAT", Deflated(rows)) +
         Chunk("IEND", "");
}

std::string BlackRows(std::uint32_t width, std::uint32_t height) {
  return std::string(static_cast<std::size_t>(height) * (1 + 3 * width), '\0');
}

std::string CutShortPng() {
  const std::string whole = Png(64, 64, BlackRows(64, 64));
  return whole.substr(0, whole.size() / 2);
}

std::string BadChecksumPng() {
  std::string png = Png(4, 3, BlackRows(4, 3));
  const std::size_t idatCrc = png.size() - 12 - 1;  // the last byte before IEND
  png[idatCrc] = static_cast<char>(png[idatCrc] ^ 1);
  return png;
}

std::string ZeroByZeroPng() { return Png(0, 0, ""); }
std::string HundredThousandSquarePng() { return Png(100000, 100000, ""); }
std::string LargestSizeInATinyFilePng() { return Png(16384, 16384, ""); }
std::string NotAPng() { return "This is a text file that someone named picture.png.\n"; }
std::string EmptyFile() { return ""; }

// --- The fixture: a private runtime directory, no display, a scratch folder ------------

class BadInputTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env(const EnvironmentChanges &more = {}) const {
    EnvironmentChanges changes{{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()},
                               {"KELVO_LIBPATH", nullptr},
                               {"KELVO_CHAIN", nullptr},
                               {"DISPLAY", nullptr}};
    changes.insert(changes.end(), more.begin(), more.end());
    return EnvironmentWith(changes);
  }

  // kvscreen in a working directory of its own, which must stay empty: a refusal writes
  // no picture in its place. ASan refuses any allocation over 256 MiB, which none of these
  // needs.
  ProgramResult RunKvscreen(const std::vector<std::string> &args) const {
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", workDir_.path(),
                                  kKvscreen};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult result = RunProgram(argv, Env({{"ASAN_OPTIONS", "max_allocation_size_mb=256"}}));
    EXPECT_TRUE(fs::is_empty(workDir_.path())) << "kvscreen left a file in its working directory";
    return result;
  }

  TempDir runtimeDir_, workDir_, scratch_;
};

// --- kvscreen's command line ----------------------------------------------------------

struct ArgumentCase {
  const char *label;
  std::vector<std::string> args;
  std::string says;  // on stderr, after "kvscreen: "
};

class KvscreenArguments : public BadInputTest,
                          public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(KvscreenArguments, AreRefusedWithUsageCodeTwo) {
  const ProgramResult result = RunKvscreen(GetParam().args);
  ExpectRefused(result, 2, Stream::kErr, "kvscreen: " + GetParam().says);
  EXPECT_EQ(result.out, "");
}

const std::string kSizeWants = "--size wants WIDTHxHEIGHT, each 1 to 8192, not ";
const std::string kBppWants = "--bpp wants 8, 15, 16, 24 or 32, not ";

// clang-format off
const ArgumentCase kArgumentCases[] = {
    {"SizeZero", {"--size", "0x0"}, kSizeWants + "\"0x0\""},
    {"SizeOneTooWide", {"--size", "8193x1"}, kSizeWants + "\"8193x1\""},
    {"SizeNegative", {"--size", "-5x10"}, kSizeWants + "\"-5x10\""},
    {"SizeBeyond64Bits", {"--size", "99999999999999999999x1"}, kSizeWants + "\"99999999999999999999x1\""},
    {"SizeOnlyTheCross", {"--size", "x"}, kSizeWants + "\"x\""},
    {"SizeWithoutHeight", {"--size", "10x"}, kSizeWants + "\"10x\""},
    {"Size100000Digits", {"--size", std::string(100000, '9') + "x1"}, kSizeWants + "\"9999"},
    {"SizeWithALineBreakStaysOneLine", {"--size", "1\n2"}, kSizeWants + "\"1\\x0A2\""},
    {"BppSeven", {"--bpp", "7"}, kBppWants + "\"7\""},
    {"BppZero", {"--bpp", "0"}, kBppWants + "\"0\""},
    {"BppNegative", {"--bpp", "-32"}, kBppWants + "\"-32\""},
    {"BppLetters", {"--bpp", "abc"}, kBppWants + "\"abc\""},
    {"BppBeyond64Bits", {"--bpp", "18446744073709551648"}, kBppWants + "\"18446744073709551648\""},
    {"BppMissing", {"--size", "64x64", "--bpp"}, "--bpp needs a value"},
    {"NightNeitherOnNorOff", {"--night", "maybe"}, "--night wants on or off, not \"maybe\""},
    {"UnknownOption100000Characters", {kHuge}, "unknown option \"aaaa"},
    // Empty values once stood for the defaults: kvscreen.png in the working directory.
    {"EmptyPngPath", {"--png", ""}, "--png needs a value"},
    {"EmptyComparePath", {"--compare", ""}, "--compare needs a value"},
    {"EmptyImagePath", {"--image", ""}, "--image needs a value"},
    {"EmptyChainLine", {"--chain", ""}, "--chain needs a value"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KvscreenArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST_F(BadInputTest, KvscreenRefusesAChainItCannotLoad) {
  for (const std::string &line :
       std::vector<std::string>{"GENGRADD,NOSUCHFILTER", "GENGRADD," + kHuge, "GENGRADD,KEL\nVO"}) {
    SCOPED_TRACE(line.substr(0, 40));
    const std::string png = scratch_ / "chain.png";
    ExpectRefused(RunKvscreen({"--chain", line, "--png", png, "--size", "32x32"}), 1, Stream::kErr,
                  "kvscreen: cannot load chain module ");
    EXPECT_FALSE(fs::exists(png));
  }
}

// --- Pictures for --image -------------------------------------------------------------

enum class Made { kFile, kDirectory, kMissing, kUnreadable };

struct ImageCase {
  const char *label;
  Made made;
  std::string (*bytes)();  // the file's contents, for kFile and kUnreadable
  std::string reason;      // after "cannot read PATH: "
};

class KvscreenImages : public BadInputTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(KvscreenImages, AreRefusedWithTheReasonAndNothingIsDrawn) {
  const ImageCase &c = GetParam();
  if (c.made == Made::kUnreadable && !PermissionsHold()) GTEST_SKIP() << "root reads any file";
  const std::string image = scratch_ / "picture.png";
  if (c.made == Made::kDirectory) fs::create_directory(image);
  if (c.made == Made::kFile || c.made == Made::kUnreadable) WriteFileText(image, c.bytes());
  if (c.made == Made::kUnreadable) fs::permissions(image, fs::perms::none);
  const std::string png = scratch_ / "out.png";

  const ProgramResult result = RunKvscreen({"--image", image, "--png", png, "--size", "32x32"});

  ExpectRefused(result, 1, Stream::kErr, "kvscreen: cannot read " + image + ": " + c.reason + "\n");
  EXPECT_FALSE(fs::exists(png));
}

// clang-format off
const ImageCase kImageCases[] = {
    {"CutShort", Made::kFile, &CutShortPng, "the file ends before the picture does"},
    {"BadChecksum", Made::kFile, &BadChecksumPng, "IDAT: CRC error"},
    {"ZeroByZero", Made::kFile, &ZeroByZeroPng, "Invalid IHDR data"},
    {"HundredThousandSquare", Made::kFile, &HundredThousandSquarePng,
     "100000 x 100000 pixels is too large (at most 16384 on a side)"},
    // Refused before the 1 GiB bitmap is allocated, not after failing to fill it.
    {"LargestSizeInATinyFile", Made::kFile, &LargestSizeInATinyFilePng,
     "a file of 65 bytes cannot hold 16384 x 16384 pixels"},
    {"NotAPng", Made::kFile, &NotAPng, "Not a PNG file"},
    {"Empty", Made::kFile, &EmptyFile, "the file is empty"},
    {"Directory", Made::kDirectory, nullptr, "is a directory"},
    {"Missing", Made::kMissing, nullptr, "No such file or directory"},
    {"Unreadable", Made::kUnreadable, &CutShortPng, "Permission denied"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KvscreenImages, ::testing::ValuesIn(kImageCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

// The check of a file's size against its header leaves room for the best compression
// there is: a large black picture, deflated as far as zlib goes, still loads.
TEST_F(BadInputTest, KvscreenStillShowsAHighlyCompressedPicture) {
  const std::string image = scratch_ / "black.png";
  WriteFileText(image, Png(2048, 2048, BlackRows(2048, 2048)));
  ASSERT_LT(fs::file_size(image), 2048u * 2048u * 3u / 1000u);
  const std::string png = scratch_ / "out.png";
  const ProgramResult result = RunKvscreen({"--image", image, "--png", png, "--size", "64x64"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_GT(fs::file_size(png), 0u);
}

// --- Pictures kvscreen writes ---------------------------------------------------------

TEST_F(BadInputTest, KvscreenThatCannotWriteItsPictureSaysSoAndLeavesNothing) {
  const std::string missingDir = scratch_ / "no/such/dir/out.png";
  ExpectRefused(RunKvscreen({"--png", missingDir, "--size", "32x32"}), 1, Stream::kErr,
                "kvscreen: cannot write " + missingDir + ": ");
  EXPECT_FALSE(fs::exists(scratch_ / "no"));

  const std::string longName = scratch_ / kHuge.substr(0, 5000);
  ExpectRefused(RunKvscreen({"--compare", longName, "--size", "32x32"}), 1, Stream::kErr,
                "File name too long\n");

  const std::string directory = scratch_ / "dir.png";
  fs::create_directory(directory);
  ExpectRefused(RunKvscreen({"--png", directory, "--size", "32x32"}), 1, Stream::kErr,
                "kvscreen: cannot write " + directory + ": Is a directory\n");
  EXPECT_TRUE(fs::is_empty(directory));
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 1);
}

// A path whose writing fails stays what it was: a device that is always full (named
// itself: a link to it is never written through) was once removed with the half-written
// picture.
TEST_F(BadInputTest, KvscreenRemovesNothingWhenAWriteFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ExpectRefused(RunKvscreen({"--png", "/dev/full", "--size", "32x32"}), 1, Stream::kErr,
                "kvscreen: cannot write /dev/full: No space left on device\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A picture that cannot be replaced keeps its old contents.
TEST_F(BadInputTest, KvscreenKeepsThePictureItCannotReplace) {
  if (!PermissionsHold()) GTEST_SKIP() << "root writes into any directory";
  const std::string dir = scratch_ / "locked";
  fs::create_directory(dir);
  const std::string png = dir + "/kvscreen.png";
  WriteFileText(png, "the old picture");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramResult result = RunKvscreen({"--png", png, "--size", "32x32"});
  fs::permissions(dir, fs::perms::owner_all);
  ExpectRefused(result, 1, Stream::kErr, "kvscreen: cannot write " + png + ": ");
  EXPECT_EQ(ReadFileText(png), "the old picture");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// --- kvctl and kvcheck: module names and switch words ----------------------------------

struct ToolCase {
  const char *label;
  const std::string *program;
  std::vector<std::string> args;  // "@name" is a file of the scratch folder
  int exitCode;
  std::string says;  // on stdout, where both tools report
};

class ToolArguments : public BadInputTest, public ::testing::WithParamInterface<ToolCase> {
 protected:
  void SetUp() override {
    WriteFileText(scratch_ / "empty.so", "");
    WriteFileText(scratch_ / "text.so", std::string(200, '#') + "\nnot a library\n");
  }
};

TEST_P(ToolArguments, AreRefusedOnOneLine) {
  std::vector<std::string> argv{*GetParam().program};
  for (const std::string &arg : GetParam().args)
    argv.push_back(arg.starts_with('@') ? scratch_ / arg.substr(1) : arg);
  const ProgramResult result = RunProgram(argv, Env());
  ExpectRefused(result, GetParam().exitCode, Stream::kOut, GetParam().says);
  EXPECT_EQ(result.err, "");
}

// clang-format off
const ToolCase kToolCases[] = {
    {"KvctlModuleName100000Characters", &kKvctl, {kHuge, "ON"}, 1, "DosLoadModule aaaa"},
    {"KvctlEmptyModuleName", &kKvctl, {"", "OFF"}, 1, "DosLoadModule  rc=2 ()"},
    {"KvctlDirectoryAsModule", &kKvctl, {"/", "ON"}, 1, "DosLoadModule / rc=193 (/: not a regular file)"},
    {"KvctlEmptyFileAsModule", &kKvctl, {"@empty.so", "ON"}, 1, "empty.so: file too short)"},
    {"KvctlSwitchWord100000Characters", &kKvctl, {"KELVO023", kHuge}, 2, "second argument must be ON or OFF"},
    {"KvctlEmptySwitchWord", &kKvctl, {"KELVO023", ""}, 2, "second argument must be ON or OFF"},
    {"KvcheckModuleName100000Characters", &kKvcheck, {kHuge}, 1, "DosLoadModule aaaa"},
    {"KvcheckEmptyModuleName", &kKvcheck, {""}, 1, "DosLoadModule  rc=2 ()"},
    {"KvcheckDirectoryAsModule", &kKvcheck, {"/"}, 1, "DosLoadModule / rc=193 (/: not a regular file)"},
    {"KvcheckEmptyFileAsModule", &kKvcheck, {"@empty.so"}, 1, "empty.so: file too short)"},
    {"KvcheckTextFileAsModule", &kKvcheck, {"@text.so"}, 1, "text.so: invalid ELF header)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ToolArguments, ::testing::ValuesIn(kToolCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

// glibc maps a library that was cut short and dies of SIGBUS inside dlopen: the module
// loader, which every program that loads a module by name shares, refuses it first.
TEST_F(BadInputTest, ToolsRefuseALibraryThatWasCutShort) {
  const std::string filter = ReadFileText(KV_FILTER_LIBRARY_PATH);
  const std::string cut = scratch_ / "Cut.so";
  WriteFileText(cut, filter.substr(0, filter.size() / 10));
  ExpectRefused(RunProgram({kKvcheck, cut}, Env()), 1, Stream::kOut,
                "DosLoadModule " + cut + " rc=193 (" + cut + ": file is cut short)");
  ExpectRefused(RunProgram({kKvctl, cut, "ON"}, Env()), 1, Stream::kOut,
                "DosLoadModule " + cut + " rc=193 (" + cut + ": file is cut short)");
}

// --- kelvo2 ---------------------------------------------------------------------------

TEST_F(BadInputTest, Kelvo2WithoutADisplayEndsBeforeReadingItsArguments) {
  const ProgramResult result =
      RunProgram({kKelvo2, kHuge, "/M:" + kHuge, "/APPLY", "", "-"},
                 Env({{"KELVO2_PROFILE", (scratch_ / "KELVO2.INI").c_str()}}));
  ExpectRefused(result, 1, Stream::kErr, "kelvo2: cannot reach the X display (DISPLAY is not set)");
  EXPECT_FALSE(fs::exists(scratch_ / "KELVO2.INI"));
}

// /APPLY on a display of the test's own; slow to start, so few cases, each a loop.
class Kelvo2Apply : public BadInputTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XvfbServer>();
  }

  ProgramResult Apply(std::vector<std::string> args) const {
    args.insert(args.begin(), {kKelvo2, "/APPLY"});
    return RunProgram(args, Env({{"KELVO2_PROFILE", profile_.c_str()},
                                 {"DISPLAY", server_->display().c_str()},
                                 {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                 {"LSAN_OPTIONS", "suppressions=" KV_QT_LEAKS_SUPPRESSIONS}}));
  }

  std::string profile_ = scratch_ / "KELVO2.INI";
  std::unique_ptr<XvfbServer> server_;
};

std::string Junk(std::size_t size, bool withNul) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char &byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 16);
    if (!withNul && byte == '\0') byte = '\x7F';
  }
  return bytes;
}

// A profile that cannot be read is named, counts as the notice never confirmed (code 3),
// and stays as it was.
TEST_F(Kelvo2Apply, NamesAProfileItCannotReadAndLeavesItAsItWas) {
  const std::string accepted = "[Kelvo2]\nAccepted=1\nModeId=amber\n";
  const struct {
    const char *label;
    std::string bytes;  // empty: a directory
  } cases[] = {
      {"directory", ""},
      {"binary junk", Junk(4096, true)},
      {"NUL bytes after the settings", accepted + std::string("\0\n", 2)},
      {"over 64 KiB", accepted + std::string(70000, ';') + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::error_code ignored;
    fs::remove_all(profile_, ignored);
    if (c.bytes.empty())
      fs::create_directory(profile_);
    else
      WriteFileText(profile_, c.bytes);

    ExpectRefused(Apply({}), 3, Stream::kErr,
                  "kelvo2: /APPLY does nothing: " + profile_ + " cannot be read as a profile\n");
    if (c.bytes.empty())
      EXPECT_TRUE(fs::is_directory(profile_));
    else
      EXPECT_EQ(ReadFileText(profile_), c.bytes);
  }
}

TEST_F(Kelvo2Apply, SaysWhyItAppliedNothing) {
  // Junk without NUL bytes reads as a profile without settings: the notice never confirmed.
  const std::string junk = Junk(4096, false);
  WriteFileText(profile_, junk);
  ExpectRefused(Apply({}), 3, Stream::kErr,
                "kelvo2: /APPLY does nothing until the notice was confirmed once in the window\n");
  EXPECT_EQ(ReadFileText(profile_), junk);

  // A module name of any length is cut to 63 characters, and not found.
  WriteFileText(profile_, "[Kelvo2]\nAccepted=1\n");
  ExpectRefused(Apply({"/M:" + kHuge}), 1, Stream::kErr,
                "kelvo2: the filter module " + kHuge.substr(0, 63) + " cannot be loaded (rc=2)\n");
}

}  // namespace
