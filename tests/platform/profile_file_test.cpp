// Profile files: what is read from them, what a save changes byte for byte, files that
// are refused, and saves that fail or are cut short.
#include "platform/profile_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using kv::platform::kMaxProfileBytes;
using kv::platform::ProfileFile;

// Passed as the default, so that a missing key can be told from a key with an empty value, which
// reads as "".
constexpr const char *kMissing = "<missing>";

std::string Query(const ProfileFile &profile, const std::string &application,
                  const std::string &key) {
  char buffer[256];
  profile.QueryString(application, key, kMissing, buffer, sizeof buffer);
  return buffer;
}

class ProfileFileTest : public ::testing::Test {
 protected:
  // Overwrites the file on each call. The result is null where Open refuses the text, so callers
  // check it before use.
  std::unique_ptr<ProfileFile> OpenWith(const std::string &text) {
    WriteFileText(path_, text);
    return ProfileFile::Open(path_);
  }

  TempDir dir_;
  const std::string path_ = dir_ / "KELVO2.INI";
};

TEST_F(ProfileFileTest, MissingFileOpensEmptyAndTheFirstSaveCreatesIt) {
  std::unique_ptr<ProfileFile> profile = ProfileFile::Open(path_);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(Query(*profile, "Night", "Level"), kMissing);
  EXPECT_EQ(profile->QueryInt("Night", "Level", 42), 42);

  EXPECT_TRUE(profile->WriteString("Night", "Level", "3"));
  EXPECT_TRUE(profile->WriteString("Night", "Mode", "on"));
  EXPECT_TRUE(profile->WriteString("Other", "X", "1"));
  // Section and key match without regard to case, so this replaces the 3 written first; the
  // spelling "Level" from the first write stays in the file.
  EXPECT_TRUE(profile->WriteString("NIGHT", "level", "4"));
  EXPECT_EQ(profile->QueryInt("Night", "Level", 0), 4);  // writes are seen before Close
  EXPECT_TRUE(profile->Close());
  EXPECT_EQ(ReadFileText(path_), "[Night]\nLevel=4\nMode=on\n\n[Other]\nX=1\n");

  profile = ProfileFile::Open(path_);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->QueryInt("Night", "Level", 0), 4);
  EXPECT_EQ(Query(*profile, "Night", "Mode"), "on");
  EXPECT_EQ(Query(*profile, "Other", "X"), "1");
}

TEST_F(ProfileFileTest, ReadingSkipsWhatIsNotAKeyOfTheFirstMatchingSection) {
  // Covered in turn: names in any case, a BOM, blanks around names and values, comments and lines
  // without '='. Of two equal keys the first counts. A second section of the same name is not
  // merged in, so a key found only there is missing, as is one above any header. The value begins
  // after the first '=', so "Level=a=b" gives "a=b".
  const struct {
    const char *text, *key, *expected;
  } cases[] = {
      {"[night]\nLEVEL=3\n", "Level", "3"},
      {"\xEF\xBB\xBF[Night]\r\nLevel = on \t\r\n", "Level", "on"},
      {"  [ Night ]  \n\tLevel\t=\t3\t\n", "Level", "3"},
      {"[Night]\n;Level=1\n#Level=2\nLevel\n\nLevel=3\n", "Level", "3"},
      {"[Night]\nLevel=1\nLevel=2\n", "Level", "1"},
      {"[Night]\nX=1\n[NIGHT]\nLevel=2\n", "Level", kMissing},
      {"Level=1\n[Night]\n", "Level", kMissing},
      {"[Other]\nLevel=1\n", "Level", kMissing},
      {"[Night]\nLevel=a=b\n", "Level", "a=b"},
      {"[Night]\nLevel=\n", "Level", ""},
      {"[Night]\nLevel=3", "Level", "3"},
      {"[Night]\rAccepted=1\rLevel=3\r", "Level", "3"},  // old Macintosh line ends
      {"[Night]\r\rLevel=3\r\n", "Level", "3"},
  };
  for (const auto &c : cases) {
    // PrintToString escapes the text, so line ends and the BOM can be read in a failure message.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    std::unique_ptr<ProfileFile> profile = OpenWith(c.text);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(Query(*profile, "Night", c.key), c.expected);
  }
}

TEST_F(ProfileFileTest, QueryIntReadsTheLeadingNumberClampedToInt32) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // One sign is taken, then decimal digits up to the first other character: "-12abc" gives -12,
  // "+-3" has no digit after its first sign and gives 0, and "0x1F" stops at the x and gives 0.
  // 2147483648 is one past the maximum and is clamped to it. The values of 40 and more digits
  // would overflow a 64-bit sum, so the clamping has to come before the overflow.
  const struct {
    std::string value;
    std::int32_t expected;
  } cases[] = {
      {"  -12abc", -12},
      {"", 0},
      {"x", 0},
      {"+7", 7},
      {"-", 0},
      {"+-3", 0},
      {"0x1F", 0},
      {"007", 7},
      {"12 34", 12},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"99999999999", kMax},
      {"-99999999999", kMin},
      {"1" + std::string(40, '0'), kMax},
      {"-" + std::string(40, '9'), kMin},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("Value=" + c.value);
    std::unique_ptr<ProfileFile> profile = OpenWith("[Night]\nValue=" + c.value + "\n");
    ASSERT_NE(profile, nullptr);
    // The default 99 must not appear for any row: a key that is there without a number gives 0,
    // and the default is for a missing key, as the next line checks with -5.
    EXPECT_EQ(profile->QueryInt("Night", "Value", 99), c.expected);
    EXPECT_EQ(profile->QueryInt("Night", "Other", -5), -5);
  }
}

TEST_F(ProfileFileTest, QueryStringCutsToTheBuffer) {
  std::unique_ptr<ProfileFile> profile = OpenWith("[Night]\nName=abcdef\n");
  ASSERT_NE(profile, nullptr);
  // The size counts the terminator: "abcdef" needs 7, 6 cuts it to "abcde" and 1 leaves "". The
  // fallback is cut in the same way, so 4 gives "fal".
  const struct {
    const char *key;
    std::size_t size;
    const char *expected;
  } cases[] = {
      {"Name", 7, "abcdef"}, {"Name", 6, "abcde"},    {"Name", 1, ""},
      {"None", 4, "fal"},    {"None", 9, "fallback"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " into " + std::to_string(c.size));
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    // The result is the length after cutting, not the length of the stored value: 5 for "Name"
    // into 6 bytes.
    EXPECT_EQ(profile->QueryString("Night", c.key, "fallback", buffer, c.size),
              std::strlen(c.expected));
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[c.size], 'z');  // nothing past the buffer's size
  }
  char untouched[2] = {'z', 'z'};
  // With size 0 there is no room even for a terminator, so nothing may be written.
  EXPECT_EQ(profile->QueryString("Night", "Name", "fallback", untouched, 0), 0u);
  EXPECT_EQ(untouched[0], 'z');
}

// A replaced line is rewritten from its value on: "  LEVEL = 2 ; old" becomes "  LEVEL = 7",
// because "; old" counts as part of the value. The later "level=5" stays, since reading takes the
// first match.
TEST_F(ProfileFileTest, SaveChangesNothingButTheLineWritten) {
  const struct {
    const char *name;
    // An added key goes after the section's last line that is not blank, so the blank line before
    // the next header stays where it was. New lines use the file's own line ends, LF, CRLF or CR,
    // and LF where the file has none to copy.
    std::string before;
    const char *application, *key, *value;
    // Compared byte for byte. A last line without a line end gets one before anything is added
    // below it. In "[\r" the lone CR at the end counts as half of a CRLF and is completed, and the
    // unclosed header counts as a section with an empty name, which is why that case writes to "".
    std::string after;
  } cases[] = {
      {"value replaced, key spelling and blanks kept",
       "; settings\n[Other]\nLevel=1\n\n[night]\n  LEVEL = 2 ; old\nlevel=5\n# end\n", "Night",
       "Level", "7", "; settings\n[Other]\nLevel=1\n\n[night]\n  LEVEL = 7\nlevel=5\n# end\n"},
      {"replaced line keeps its own line end", "[Night]\nLevel=2\r\nX=1", "Night", "Level", "3",
       "[Night]\nLevel=3\r\nX=1"},
      {"key added after the section's last line, with a BOM and CRLF",
       "\xEF\xBB\xBF[Night]\r\nLevel=2\r\n; note\r\n\r\n[Other]\r\nX=1\r\n", "Night", "Mode", "on",
       "\xEF\xBB\xBF[Night]\r\nLevel=2\r\n; note\r\nMode=on\r\n\r\n[Other]\r\nX=1\r\n"},
      {"key added to a last section without a final line end", "[Night]\nX=1", "Night", "Level",
       "2", "[Night]\nX=1\nLevel=2\n"},
      {"key added to the first of two matching sections", "[Night]\nX=1\n[NIGHT]\nLevel=1\n",
       "Night", "Level", "2", "[Night]\nX=1\nLevel=2\n[NIGHT]\nLevel=1\n"},
      {"commented key and line without '=' are not the key", "[Night]\n;Level=1\nLevel\n", "Night",
       "Level", "2", "[Night]\n;Level=1\nLevel\nLevel=2\n"},
      {"section appended after a last line without a line end", "Level=1", "Night", "Level", "2",
       "Level=1\n\n[Night]\nLevel=2\n"},
      {"section appended in CRLF after a BOM", "\xEF\xBB\xBF; mine\r\n", "Night", "Level", "2",
       "\xEF\xBB\xBF; mine\r\n\r\n[Night]\r\nLevel=2\r\n"},
      {"no second blank line before an appended section", "[Other]\nX=1\n\n", "Night", "Level", "2",
       "[Other]\nX=1\n\n[Night]\nLevel=2\n"},
      {"last line cut between CR and LF: its header holds the key", "[\r", "", "Level", "2",
       "[\r\nLevel=2\r\n"},
      {"last line cut between CR and LF: the key is replaced", "[Night]\r\nLevel=1\r", "Night",
       "Level", "2", "[Night]\r\nLevel=2\r"},
      {"old Macintosh line ends: a key replaced after the first line, one added in CR",
       "[Night]\rX=1\rLevel=1\r\r[Other]\rY=2\r", "Night", "Level", "2",
       "[Night]\rX=1\rLevel=2\r\r[Other]\rY=2\r"},
      {"old Macintosh line ends: a key added", "[Night]\rX=1\r", "Night", "Level", "2",
       "[Night]\rX=1\rLevel=2\r"},
      {"empty file", "", "Night", "Level", "2", "[Night]\nLevel=2\n"},
      {"file of a BOM only", "\xEF\xBB\xBF", "Night", "Level", "2",
       "\xEF\xBB\xBF[Night]\nLevel=2\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ProfileFile> profile = OpenWith(c.before);
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->WriteString(c.application, c.key, c.value));
    EXPECT_TRUE(profile->Close());
    EXPECT_EQ(ReadFileText(path_), c.after);
    // Opened anew, so the value comes from the saved bytes and not from what the first object
    // holds in memory.
    profile = ProfileFile::Open(path_);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(Query(*profile, c.application, c.key), c.value);
  }
}

TEST_F(ProfileFileTest, OnlyASectionOfBlankLinesIsRemovedAsEmpty) {
  // One blank line goes with the removed header: the one above it for a last section, the one
  // below it for a section between others. In the second case [A] and [B] are therefore still one
  // blank line apart.
  const struct {
    const char *name;
    std::string before;
    bool removed;
    std::string after;
  } cases[] = {
      {"the last section, with the blank line that set it apart", "[Other]\nX=1\n\n[Night]\n", true,
       "[Other]\nX=1\n"},
      {"a section between others, the blank line before the next kept",
       "[A]\nX=1\n\n[Night]\n\n[B]\nY=2\n", true, "[A]\nX=1\n\n[B]\nY=2\n"},
      {"a section with a key stays", "[Night]\nX=1\n", false, "[Night]\nX=1\n"},
      {"a section with a comment stays", "[Night]\n; mine\n", false, "[Night]\n; mine\n"},
      {"no such section", "[Other]\nX=1\n", false, "[Other]\nX=1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ProfileFile> profile = OpenWith(c.before);
    ASSERT_NE(profile, nullptr);
    // Asked for as "night" while the files say "[Night]", so the match ignores case here too. The
    // result tells whether anything was removed.
    EXPECT_EQ(profile->RemoveEmptyApplication("night"), c.removed);
    EXPECT_TRUE(profile->Close());
    EXPECT_EQ(ReadFileText(path_), c.after);
  }
}

TEST_F(ProfileFileTest, WriteStringRefusesWhatWouldNotReadBack) {
  const std::string before = "[Night]\nLevel=1\n";
  std::unique_ptr<ProfileFile> profile = OpenWith(before);
  ASSERT_NE(profile, nullptr);
  // Each of these would read back as something else. "2\n[Other]" would open a new section,
  // "Lev=el" would split at its own '=' into the key "Lev", a leading blank would be trimmed and
  // ";Level" would be a comment. A NUL would make Open refuse the whole file; its row gives the
  // length 2 because a plain literal would end before it.
  const struct {
    std::string application, key, value;
  } cases[] = {
      {"Night", "Level", "2\n[Other]"},
      {"Night", "Level", "2\r"},
      {"Night", "Level", std::string("2\0", 2)},
      {"Night", "Lev=el", "2"},
      {"Night", "Level\n", "2"},
      {"Night", " Level", "2"},
      {"Night", ";Level", "2"},
      {"Ni]ght", "Level", "2"},
      {"Night\r\n", "Level", "2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.application + "/" + c.key + "=" + c.value));
    EXPECT_FALSE(profile->WriteString(c.application, c.key, c.value));
  }
  // A refused write must leave the value in memory alone as well as the file.
  EXPECT_EQ(Query(*profile, "Night", "Level"), "1");
  EXPECT_TRUE(profile->Close());
  EXPECT_EQ(ReadFileText(path_), before);
}

TEST_F(ProfileFileTest, OnlyACloseAfterWritesTouchesTheDisk) {
  ASSERT_TRUE(ProfileFile::Open(path_)->Close());  // nothing written
  {
    // Destroyed without Close, so its write is dropped. The check below covers this and the Close
    // above, neither of which may create the file.
    std::unique_ptr<ProfileFile> dropped = ProfileFile::Open(path_);
    ASSERT_TRUE(dropped->WriteString("Night", "Level", "1"));
  }
  EXPECT_FALSE(fs::exists(path_));

  std::unique_ptr<ProfileFile> profile = ProfileFile::Open(path_);
  ASSERT_TRUE(profile->WriteString("Night", "Level", "1"));
  ASSERT_TRUE(profile->Close());
  // Stands for a change made by someone else after the save. The second Close has nothing left to
  // write and must not put the old text back, and a write after Close is refused.
  WriteFileText(path_, "changed since");
  EXPECT_TRUE(profile->Close());
  EXPECT_FALSE(profile->WriteString("Night", "Level", "2"));
  EXPECT_TRUE(profile->Close());
  EXPECT_EQ(ReadFileText(path_), "changed since");
}

TEST_F(ProfileFileTest, FailedSaveIsReported) {
  const std::string directory = dir_ / "sub";
  fs::create_directory(directory);
  std::unique_ptr<ProfileFile> profile = ProfileFile::Open(directory + "/KELVO2.INI");
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(profile->WriteString("Night", "Level", "1"));
  // The directory was there at Open but is gone at Close, so the save has nowhere to put its
  // temporary file. It can be removed because nothing has been written into it before Close.
  fs::remove(directory);
  EXPECT_FALSE(profile->Close());
  // Asking again must not turn the failed save into a success.
  EXPECT_FALSE(profile->Close());
}

TEST_F(ProfileFileTest, FileThatIsNotAProfileDoesNotOpen) {
  // The section and key lines take 8 bytes each, hence the 16. The filler is one long comment
  // line, so the file is exactly at the limit and still readable as a profile.
  const std::string atLimit = "[Night]\nLevel=1\n" + std::string(kMaxProfileBytes - 16, ';');
  ASSERT_EQ(atLimit.size(), kMaxProfileBytes);
  std::unique_ptr<ProfileFile> profile = OpenWith(atLimit);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(Query(*profile, "Night", "Level"), "1");

  // The first text is one byte over the limit. The second is short but has a NUL in it, and the
  // length 17 keeps the string from ending there.
  for (const std::string &text : {atLimit + ";", std::string("[Night]\nLevel=1\0\n", 17)}) {
    SCOPED_TRACE(std::to_string(text.size()) + " bytes");
    EXPECT_EQ(OpenWith(text), nullptr);
    EXPECT_EQ(ReadFileText(path_), text);
  }
}

TEST_F(ProfileFileTest, DirectoryDoesNotOpen) {
  fs::create_directory(path_);
  EXPECT_EQ(ProfileFile::Open(path_), nullptr);
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(ProfileFileTest, UnreadableFileDoesNotOpen) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string text = "[Night]\nLevel=1\n";
  WriteFileText(path_, text);
  // Write-only. A missing file opens as empty, but an unreadable one must give null, or the next
  // save would replace settings that were never read.
  ASSERT_EQ(::chmod(path_.c_str(), 0200), 0);
  EXPECT_EQ(ProfileFile::Open(path_), nullptr);
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileText(path_), text);
}

TEST_F(ProfileFileTest, FifoDoesNotOpenAndDoesNotHang) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // Opened on a second thread so that the wait can be limited. The future's destructor waits for
  // that thread, so a blocked Open has to be released below or the test would hang.
  std::future<bool> opened =
      std::async(std::launch::async, [this] { return ProfileFile::Open(path_) != nullptr; });
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Lets a blocked open go on, so that the test ends.
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open for writing fails when nobody has the FIFO open for reading, so
    // there may be nothing to close.
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "Open waited on the FIFO";
  }
  EXPECT_FALSE(opened.get());
}

// kv_atomic_writer saves in two steps and waits between them for a line on stdin.
TEST_F(ProfileFileTest, SaveLetGoOfBetweenWriteAndRenameReplacesTheFile) {
  WriteFileText(path_, "[Night]\nLevel=2\n");
  kv::test::ChildProcess writer({KV_ATOMIC_WRITER_PATH, path_, "[Night]\nLevel=9\n"},
                                kv::test::EnvironmentWith({}));
  // Once this line has come, the temporary file is written and the rename still waits, so the next
  // check must find the old contents.
  ASSERT_EQ(writer.ReadLine(), "written");
  EXPECT_EQ(ReadFileText(path_), "[Night]\nLevel=2\n");
  // The writer commits when its input ends, so the rename is done once it has finished.
  kv::test::FinishExpectingSuccess(writer);
  EXPECT_EQ(ReadFileText(path_), "[Night]\nLevel=9\n");
  EXPECT_EQ(DirectoryNames(dir_.path()), std::set<std::string>{"KELVO2.INI"});
}

TEST_F(ProfileFileTest, SaveKilledBetweenWriteAndRenameLeavesTheOldFileWhole) {
  const std::string old = "; mine\r\n[Night]\r\nLevel=2\r\n";
  WriteFileText(path_, old);
  {
    kv::test::ChildProcess writer({KV_ATOMIC_WRITER_PATH, path_, "[Night]\nLevel=9\n"},
                                  kv::test::EnvironmentWith({}));
    ASSERT_EQ(writer.ReadLine(), "written");
    // SIGKILL runs no destructor, so the writer cannot clean up after itself. Stop reports such an
    // end as 128 plus the signal number, 137 on Linux.
    EXPECT_EQ(writer.Stop(SIGKILL), 128 + SIGKILL);
  }
  EXPECT_EQ(ReadFileText(path_), old);
  EXPECT_EQ(DirectoryNames(dir_.path()).size(), 2u);  // the temporary file stays behind

  // The leftover temporary file must not get in the way of a later open and save. The new value
  // also keeps the comment and the CRLF line ends of the old file.
  std::unique_ptr<ProfileFile> profile = ProfileFile::Open(path_);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->QueryInt("Night", "Level", 0), 2);
  ASSERT_TRUE(profile->WriteString("Night", "Level", "3"));
  ASSERT_TRUE(profile->Close());
  EXPECT_EQ(ReadFileText(path_), "; mine\r\n[Night]\r\nLevel=3\r\n");
}

}  // namespace
