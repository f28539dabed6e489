// What kvgamma records of the user's kwinrc and gives back: the user's own value of each
// [NightColor] key, and only where the file still holds a value kvgamma left there.
#include "kvgamma/kwinrc_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_mode.h"
#include "tests/support/file_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::kvgamma::KeysToGiveBack;
using kv::kvgamma::KwinrcRecord;
using kv::kvgamma::KwinrcRecordFile;
using kv::kvgamma::NightColorValues;
using kv::kvgamma::NoteBeforeWrite;
using kv::kvgamma::ParseRecord;
using kv::kvgamma::RecordOfOldKept;
using kv::kvgamma::RecordText;

NightColorValues Kvgammas(const char *kelvin) { return {"true", "Constant", kelvin}; }
const NightColorValues kUsers = {"false", std::nullopt, "3000"};

struct GiveBackCase {
  const char *name;
  std::vector<NightColorValues> writes;  // what kvgamma wrote, in turn, from kUsers
  NightColorValues changedTo;            // the file when it is given back
  std::array<bool, 3> back;
  NightColorValues users;  // the user's values as recorded then
};

class KwinrcRecordGiveBackTest : public ::testing::TestWithParam<GiveBackCase> {};

TEST_P(KwinrcRecordGiveBackTest, OnlyKvgammasValuesGoBackAndTheUsersLatestAreKept) {
  const GiveBackCase &c = GetParam();
  KwinrcRecord record;
  NightColorValues file = kUsers;
  for (const NightColorValues &next : c.writes) {
    NoteBeforeWrite(record, file, next);
    file = next;
  }
  EXPECT_EQ(KeysToGiveBack(record, c.changedTo), c.back);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(record.keys[i].users, c.users[i]) << i;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, KwinrcRecordGiveBackTest, ::testing::Values(
    GiveBackCase{"Untouched", {Kvgammas("4033")}, Kvgammas("4033"), {true, true, true}, kUsers},
    GiveBackCase{"ModeChangedByTheUser", {Kvgammas("4033")},
                 {"true", "Automatic", "4033"}, {true, false, true}, kUsers},
    GiveBackCase{"KeyRemovedByTheUser", {Kvgammas("4033")},
                 {std::nullopt, "Constant", "4033"}, {false, true, true}, kUsers},
    // Recorded, then killed before the file was written: the user's values stay theirs.
    GiveBackCase{"KilledBeforeTheWrite", {Kvgammas("4033")}, kUsers, {false, false, false},
                 kUsers},
    // An earlier temperature can no longer be in the file: one the user sets is theirs.
    GiveBackCase{"EarlierTemperatureSetByTheUser",
                 {Kvgammas("4033"), Kvgammas("4100"), Kvgammas("4200")},
                 {"true", "Constant", "4033"}, {true, true, false}, kUsers},
    GiveBackCase{"BothTheOneThereAndTheOneToCome", {Kvgammas("4033"), Kvgammas("4100")},
                 Kvgammas("4033"), {true, true, true}, kUsers}),
    [](const auto &test) { return std::string(test.param.name); });
// clang-format on

TEST(KwinrcRecordTest, AValueTheUserSetBetweenTwoWritesIsTheOneGivenBack) {
  KwinrcRecord record;
  NoteBeforeWrite(record, kUsers, Kvgammas("4033"));
  // System Settings, while kvgamma was killed: another temperature.
  NoteBeforeWrite(record, {"true", "Constant", "2800"}, Kvgammas("4100"));
  EXPECT_EQ(record.keys[0].users, "false");
  EXPECT_EQ(record.keys[1].users, std::nullopt);
  EXPECT_EQ(record.keys[2].users, "2800");
  EXPECT_EQ(KeysToGiveBack(record, Kvgammas("4100")), (std::array<bool, 3>{true, true, true}));
}

TEST(KwinrcRecordTest, TextReadsBackAndAnythingElseIsNoRecord) {
  KwinrcRecord record;
  NoteBeforeWrite(record, {"  odd = value ", std::nullopt, "3000"}, Kvgammas("4033"));
  NoteBeforeWrite(record, Kvgammas("4033"), Kvgammas("4100"));
  const std::string text = RecordText(record);
  EXPECT_EQ(ParseRecord(text), record) << text;
  const std::string header = "kvgamma-kwinrc-record 1\n";
  const std::string keys = "Active user false\nMode missing\nNightTemperature user 3000\n";
  EXPECT_TRUE(ParseRecord(header + keys));
  for (const std::string &bad :
       {std::string(), keys, "kvgamma-kwinrc-record 2\n" + keys, header + "Active user false\n",
        header + keys + "Brightness ours 1\n", header + keys + "Mode missing\n",
        header + keys + "Mode what\n", header + keys.substr(0, keys.size() - 1)})
    EXPECT_FALSE(ParseRecord(bad)) << bad;
}

TEST(KwinrcRecordTest, FileLivesInTheStateDirectoryClosedToOthers) {
  TempDir home;
  const ScopedEnv stateHome("XDG_STATE_HOME", nullptr);
  const ScopedEnv homeVariable("HOME", home.path().c_str());
  KwinrcRecordFile file;
  KwinrcRecord record;
  EXPECT_EQ(file.Load(record), KwinrcRecordFile::Found::kNone) << file.problem();
  NoteBeforeWrite(record, kUsers, Kvgammas("4033"));
  ASSERT_TRUE(file.Save(record)) << file.problem();
  const std::string path = home / ".local/state/kelvo/kvgamma-kwinrc.record";
  EXPECT_EQ(file.Path(), path);
  EXPECT_EQ(PermissionBits(path), 0600u);
  EXPECT_EQ(PermissionBits(home / ".local/state/kelvo"), 0700u);
  KwinrcRecord read;
  EXPECT_EQ(file.Load(read), KwinrcRecordFile::Found::kRecord);
  EXPECT_EQ(read, record);

  // Damaged: left for the user, never taken for an empty record.
  WriteFileText(path, "Active user false\n");
  EXPECT_EQ(file.Load(read), KwinrcRecordFile::Found::kUnusable);
  EXPECT_NE(file.problem().find("left for you to look at"), std::string::npos);
  EXPECT_EQ(ReadFileText(path), "Active user false\n");

  ASSERT_TRUE(file.Remove());
  EXPECT_EQ(file.Load(read), KwinrcRecordFile::Found::kNone);

  ::chmod((home / ".local/state/kelvo").c_str(), 0755);
  EXPECT_FALSE(file.Save(record));
  EXPECT_NE(file.problem().find("open to other users"), std::string::npos) << file.problem();
}

// What a kvgamma killed before an upgrade left in the runtime directory becomes the record,
// so that the next kvgamma or --reset still gives the user's values back.
class KwinrcOldKeptTest : public ::testing::Test {
 protected:
  const std::string kOldKept =
      "kvgamma-kwinrc 1\npresent false\nabsent\npresent 3000\npresent\n[NightColor]\n"
      "Active=false\nNightTemperature=3000\n";

  TempDir home_;
  TempDir runtime_;
  const ScopedEnv stateHome_{"XDG_STATE_HOME", nullptr};
  const ScopedEnv homeVariable_{"HOME", home_.path().c_str()};
  const std::string old_ = runtime_ / kv::kvgamma::kOldKeptName;
  KwinrcRecordFile file_{old_};
};

TEST_F(KwinrcOldKeptTest, BecomesTheRecordAndGoesOnlyOnceTheRecordIsSaved) {
  WriteFileText(old_, kOldKept);
  EXPECT_TRUE(file_.Exists());
  KwinrcRecord record;
  ASSERT_EQ(file_.Load(record, "4033"), KwinrcRecordFile::Found::kRecord) << file_.problem();
  EXPECT_EQ(record.keys[0], (KwinrcRecord::Key{"false", {"true"}}));
  EXPECT_EQ(record.keys[1], (KwinrcRecord::Key{std::nullopt, {"Constant"}}));
  EXPECT_EQ(record.keys[2], (KwinrcRecord::Key{"3000", {"4033"}}));
  EXPECT_FALSE(std::filesystem::exists(old_));
  KwinrcRecord saved;
  EXPECT_EQ(KwinrcRecordFile().Load(saved), KwinrcRecordFile::Found::kRecord);
  EXPECT_EQ(saved, record);
  EXPECT_EQ(KeysToGiveBack(record, Kvgammas("4033")), (std::array<bool, 3>{true, true, true}));

  // The record cannot be saved: the old file stays for the next try.
  ASSERT_TRUE(file_.Remove());
  WriteFileText(old_, kOldKept);
  ::chmod((home_ / ".local/state/kelvo").c_str(), 0755);
  EXPECT_EQ(file_.Load(record, "4033"), KwinrcRecordFile::Found::kUnusable);
  EXPECT_EQ(ReadFileText(old_), kOldKept);
}

TEST_F(KwinrcOldKeptTest, AnythingElseIsLeftAloneAndNeverTakenForKvgammas) {
  // A temperature kvgamma never writes is the user's, and stays with them.
  for (const char *temperature : {"12000", "999", "4033K", ""}) {
    const std::optional<KwinrcRecord> record = RecordOfOldKept(kOldKept, temperature);
    ASSERT_TRUE(record) << temperature;
    EXPECT_TRUE(record->keys[2].ours.empty()) << temperature;
  }
  EXPECT_TRUE(RecordOfOldKept(kOldKept.substr(0, kOldKept.find("present\n")), std::nullopt));
  for (const std::string &bad :
       {std::string(), std::string("kvgamma-kwinrc 2\nabsent\nabsent\nabsent\nabsent\n"),
        std::string("kvgamma-kwinrc 1\nabsent\nabsent\n"),
        std::string("kvgamma-kwinrc 1\nabsent\nmissing\nabsent\nabsent\n")})
    EXPECT_FALSE(RecordOfOldKept(bad, "4033")) << bad;

  // A link, or text that is not an old kept file: neither read as one nor removed.
  KwinrcRecord record;
  WriteFileText(runtime_ / "elsewhere", kOldKept);
  std::filesystem::create_symlink(runtime_ / "elsewhere", old_);
  EXPECT_EQ(file_.Load(record, "4033"), KwinrcRecordFile::Found::kNone);
  EXPECT_TRUE(std::filesystem::is_symlink(old_));
  std::filesystem::remove(old_);
  WriteFileText(old_, "kvgamma-kwinrc 2\n");
  EXPECT_EQ(file_.Load(record, "4033"), KwinrcRecordFile::Found::kNone);
  EXPECT_EQ(ReadFileText(old_), "kvgamma-kwinrc 2\n");

  // A record there already is the one that counts.
  WriteFileText(old_, kOldKept);
  KwinrcRecord newer;
  NoteBeforeWrite(newer, kUsers, Kvgammas("3500"));
  ASSERT_TRUE(file_.Save(newer));
  EXPECT_EQ(file_.Load(record, "4033"), KwinrcRecordFile::Found::kRecord);
  EXPECT_EQ(record, newer);
}

}  // namespace
