// Whole-file replacement through a temporary file beside the target.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "tests/support/file_mode.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kv::platform::AtomicFile;

class AtomicFileTest : public ::testing::Test {
 protected:
  // The one temporary file beside the target, if there is one.
  std::optional<std::string> TemporaryName() const {
    // Without the target, one name must be left and it must start with ".KELVO2.INI."; a second
    // temporary file or a stray one gives nullopt just as none at all does.
    std::set<std::string> names = DirectoryNames(dir_.path());
    names.erase("KELVO2.INI");
    if (names.size() != 1 || !names.begin()->starts_with(".KELVO2.INI.")) return std::nullopt;
    return *names.begin();
  }

  TempDir dir_;
  const std::string path_ = dir_ / "KELVO2.INI";
};

TEST_F(AtomicFileTest, NewContentsAppearOnlyAtCommitWithTheOldPermissionBits) {
  WriteFileText(path_, "old");
  // 0604 is not what a new file gets under a usual umask, so finding it after the commit shows
  // that the bits came from the old file.
  ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);

  AtomicFile file(path_);
  ASSERT_TRUE(file.Write("new\ncontents")) << file.error();
  EXPECT_EQ(ReadFileText(path_), "old");
  const std::optional<std::string> temporary = TemporaryName();
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(ReadFileText(dir_ / *temporary), "new\ncontents");

  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_EQ(ReadFileText(path_), "new\ncontents");
  EXPECT_EQ(PermissionBits(path_), 0604u);
  EXPECT_EQ(DirectoryNames(dir_.path()), std::set<std::string>{"KELVO2.INI"});
}

TEST_F(AtomicFileTest, NewFileGetsTheModeLessTheUmask) {
  const struct {
    mode_t newFileMode, umask, expected;
  } cases[] = {{0666, 022, 0644}, {0666, 027, 0640}, {0666, 0, 0666},
               {0600, 0, 0600},   {0600, 022, 0600}, {0600, 0277, 0400}};
  // The expected mode is the new-file mode with the umask's bits cleared: 0666 with 027 gives
  // 0640. 0600 with 0277 gives 0400, so a save has to work even where the owner may not write the
  // finished file.
  for (const auto &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.newFileMode) + ", umask " + std::to_string(c.umask));
    // The last round's file has to go first, or its permission bits would be carried over and the
    // new-file mode would not be tested.
    fs::remove(path_);
    ScopedUmask mask(c.umask);
    AtomicFile file(path_, c.newFileMode);
    ASSERT_TRUE(file.Write("x") && file.Commit()) << file.error();
    EXPECT_EQ(PermissionBits(path_), c.expected);
  }
}

// A link planted at the name, to a file open to everyone: replaced by a file of the mode
// a new one gets, the target untouched.
TEST_F(AtomicFileTest, ALinkAtTheNameLendsItsTargetsModeToNothing) {
  const std::string target = dir_ / "target";
  WriteFileText(target, "theirs");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  fs::create_symlink(target, path_);
  // Under 022 a mode of 0600 stays 0600, while bits taken through the link would show as 0666.
  ScopedUmask mask(022);
  AtomicFile file(path_, 0600);
  ASSERT_TRUE(file.Write("ours") && file.Commit()) << file.error();
  EXPECT_FALSE(fs::is_symlink(path_));
  EXPECT_EQ(PermissionBits(path_), 0600u);
  EXPECT_EQ(ReadFileText(target), "theirs");
  EXPECT_EQ(PermissionBits(target), 0666u);
}

TEST_F(AtomicFileTest, UncommittedWriteLeavesTheOldFileAndNoTemporaryFile) {
  WriteFileText(path_, "old");
  {
    AtomicFile file(path_);
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Write("newer"));  // the first temporary file goes
    // TemporaryName gives a name only when there is exactly one, so this also checks that the
    // second Write removed the first one's file.
    ASSERT_TRUE(TemporaryName().has_value());
  }
  EXPECT_EQ(ReadFileText(path_), "old");
  EXPECT_EQ(DirectoryNames(dir_.path()), std::set<std::string>{"KELVO2.INI"});
}

TEST_F(AtomicFileTest, MissingDirectoryFailsWithTheReason) {
  const std::string path = dir_ / "gone/KELVO2.INI";
  AtomicFile file(path);
  EXPECT_FALSE(file.Write("new"));
  EXPECT_EQ(file.error(),
            "cannot create a temporary file beside " + path + ": " + std::strerror(ENOENT));
  // A failed Write leaves nothing to rename, so Commit must fail too and still give a reason, as
  // it must below where Write was not called.
  EXPECT_FALSE(file.Commit());
  EXPECT_FALSE(file.error().empty());

  AtomicFile unwritten(path_);
  EXPECT_FALSE(unwritten.Commit());
  EXPECT_FALSE(unwritten.error().empty());
}

TEST_F(AtomicFileTest, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // A directory with something in it cannot be renamed over, even by root.
  fs::create_directory(path_);
  WriteFileText(path_ + "/inside", "kept");

  AtomicFile file(path_);
  ASSERT_TRUE(file.Write("new")) << file.error();
  EXPECT_FALSE(file.Commit());
  EXPECT_TRUE(file.error().starts_with("cannot replace " + path_ + ": ")) << file.error();
  EXPECT_EQ(ReadFileText(path_ + "/inside"), "kept");
  // `file` is still alive here, so the failed Commit itself has to remove the temporary file; the
  // destructor has not run yet.
  EXPECT_EQ(DirectoryNames(dir_.path()), std::set<std::string>{"KELVO2.INI"});
}

}  // namespace
