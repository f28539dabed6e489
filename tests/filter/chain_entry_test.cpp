// Routing through the chain entry, with a recording driver behind the filter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/client_exports.h"
#include "tests/support/filter_fixture.h"

namespace kv::test {
namespace {

using ChainEntryTest = FilterTest;

// Counting comes before the check for a driver: both commands raise their kCmd word and kNoChain,
// although they are refused. No driver is installed here, so the records can be null.
TEST_F(ChainEntryTest, BeforeInitEveryCommandIsRefusedAndCounted) {
  EXPECT_EQ(word(counter::kMagic), 0u);
  EXPECT_EQ(HWEntry(kOtherGid, GHI_CMD_BITBLT, nullptr, nullptr), RC_ERROR);
  // The pointer commands too: the missing driver is noticed first.
  EXPECT_EQ(HWEntry(kOtherGid, GHI_CMD_MOVEPTR, nullptr, nullptr), RC_ERROR);
  EXPECT_EQ(word(counter::kNoChain), 2u);
  EXPECT_EQ(word(counter::kCmd + GHI_CMD_BITBLT), 1u);
  EXPECT_EQ(word(counter::kCmd + GHI_CMD_MOVEPTR), 1u);
  // No blit reached a driver, so no result is counted.
  EXPECT_EQ(word(counter::kBltResult), 0u);
  EXPECT_EQ(word(counter::kBltResult + 3), 0u);
  // Until init, gid 0xFFFFFFFF is the filter's own.
  CAPSINFO caps{};
  EXPECT_EQ(HWEntry(0xFFFFFFFF, GHI_CMD_QUERYCAPS, nullptr, &caps), RC_SUCCESS);
  EXPECT_STREQ(caps.pszFunctionClassID, "Base Filter Class");
  EXPECT_TRUE(FakeDriver::calls.empty());
}

// KVSetConfig runs before init on purpose: init must adopt the gid and driver without resetting
// percentages, tables or counts that are already there.
TEST_F(ChainEntryTest, InitTakesTheChainAndKeepsConfigurationAndCounters) {
  KVSetConfig(1, 90, 80, 70);
  GDDINITIN in{sizeof(GDDINITIN), &FakeDriver::Entry};
  GDDINITOUT out{sizeof(GDDINITOUT), 0};
  EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_INIT, &in, &out), RC_SUCCESS);
  EXPECT_EQ(out.cFunctionClasses, 1u);
  EXPECT_EQ(word(counter::kMagic), counter::kMagicValue);
  EXPECT_EQ(word(counter::kGid), kFilterGid);
  EXPECT_EQ(chain().ownGid, kFilterGid);
  EXPECT_EQ(word(counter::kCfgEnabled), 1u);
  EXPECT_EQ(word(counter::kCfgR), 90u);
  EXPECT_EQ(word(counter::kCfgB), 70u);
  // The table built before init is still in use: 100 at 90 percent is 100 * 90 / 100 = 90.
  EXPECT_EQ(shared().fwdR[100], 90);
  EXPECT_TRUE(FakeDriver::calls.empty());  // init is not passed on

  // Counters run on across a second init; the new gid and driver replace the old.
  HWEntry(kOtherGid, GHI_CMD_BITBLT, nullptr, nullptr);
  // With the magic word zeroed, the check after the second init can pass only if that init writes
  // the word again.
  shared().CounterBlock[counter::kMagic] = 0;
  GDDINITOUT shortOut{4, 0xAB};  // too short for cFunctionClasses
  EXPECT_EQ(HWEntry(kOtherGid, GHI_CMD_INIT, &in, &shortOut), RC_SUCCESS);
  // The sentinel 0xAB survives because the record's length of 4 leaves no room for the count; init
  // succeeds all the same.
  EXPECT_EQ(shortOut.cFunctionClasses, 0xABu);
  EXPECT_EQ(word(counter::kMagic), counter::kMagicValue);
  EXPECT_EQ(word(counter::kGid), kOtherGid);
  // The totals cover the whole test: two inits, one blit that reached the driver, and one
  // configuration change. Init itself does not count as a configuration change.
  EXPECT_EQ(word(counter::kCmd + GHI_CMD_INIT), 2u);
  EXPECT_EQ(word(counter::kBltResult), 1u);
  EXPECT_EQ(word(counter::kCfgChanges), 1u);
}

TEST_F(ChainEntryTest, RecordlessInitAndQueriesAreErrorsThatChangeNothing) {
  InitWithFakeDriver();
  // Both blocks are copied byte for byte after the first init, so the memcmp calls further down
  // notice a change in any field, not just in those a test would think to name.
  std::vector<unsigned char> before(sizeof(SharedBlock));
  std::memcpy(before.data(), &shared(), before.size());
  std::vector<unsigned char> chainBefore(sizeof(ChainState));
  std::memcpy(chainBefore.data(), &chain(), chainBefore.size());
  GDDINITIN in{sizeof(GDDINITIN), &FakeDriver::Entry};
  GDDINITOUT out{sizeof(GDDINITOUT), 0};
  const ULONG request = 1;
  struct Call {
    ULONG gid, function;
    void *pIn, *pOut;
  } const calls[] = {
      {kOtherGid, GHI_CMD_INIT, nullptr, &out},
      {kOtherGid, GHI_CMD_INIT, &in, nullptr},
      {kFilterGid, GHI_CMD_QUERYCAPS, nullptr, nullptr},
      {kFilterGid, GHI_CMD_QUERYMODES, nullptr, &out},
      {kFilterGid, GHI_CMD_QUERYMODES, const_cast<ULONG *>(&request), nullptr},
  };
  // The two init calls name kOtherGid, so a filter that took the gid before checking its records
  // would afterwards treat kOtherGid as its own.
  for (const Call &c : calls) EXPECT_EQ(HWEntry(c.gid, c.function, c.pIn, c.pOut), RC_ERROR);

  // Only the command counts moved.
  ULONG *cmd = shared().CounterBlock + counter::kCmd;
  // Failed calls are counted too: one init from InitWithFakeDriver plus the two refused ones make
  // 3.
  EXPECT_EQ(cmd[GHI_CMD_INIT], 3u);
  EXPECT_EQ(cmd[GHI_CMD_QUERYCAPS], 1u);
  EXPECT_EQ(cmd[GHI_CMD_QUERYMODES], 2u);
  // Putting these three words back to their values at the time of the copy leaves the comparison
  // to show anything else that moved.
  cmd[GHI_CMD_INIT] = 1;
  cmd[GHI_CMD_QUERYCAPS] = cmd[GHI_CMD_QUERYMODES] = 0;
  EXPECT_EQ(std::memcmp(&shared(), before.data(), before.size()), 0);
  EXPECT_EQ(std::memcmp(&chain(), chainBefore.data(), chainBefore.size()), 0);
  EXPECT_EQ(out.cFunctionClasses, 0u);
  EXPECT_TRUE(FakeDriver::calls.empty());
  // The chain from the first init is still in place.
  HWEntry(kOtherGid, GHI_CMD_LINE, nullptr, nullptr);
  // The line reaches the driver only if kOtherGid is still a foreign gid and the entry stored by
  // the first init is still there.
  EXPECT_EQ(FakeDriver::calls.size(), 1u);
}

TEST_F(ChainEntryTest, OwnGidQueriesAreAnsweredByTheFilter) {
  InitWithFakeDriver();
  // The flags start at 0x55 so that the test can tell a field left alone from one set to zero: the
  // filter fills in the length and the class name only.
  CAPSINFO caps{0, nullptr, 0x55};
  EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_QUERYCAPS, nullptr, &caps), RC_SUCCESS);
  EXPECT_EQ(caps.ulLength, sizeof(CAPSINFO));
  // This compares addresses, not text: the caller receives a pointer into the staging block, not a
  // string of its own.
  EXPECT_EQ(caps.pszFunctionClassID, staging().className);
  EXPECT_STREQ(caps.pszFunctionClassID, "Base Filter Class");
  EXPECT_EQ(caps.ulFCFlags, 0x55u);

  // 0xEE marks an answer that was not written. Request 1 writes 0, request 2 succeeds without
  // writing, and request 3 fails without writing.
  struct ModesCase {
    ULONG request, rc, answer;
  } const modes[] = {{1, RC_SUCCESS, 0}, {2, RC_SUCCESS, 0xEE}, {3, RC_ERROR, 0xEE}};
  for (const ModesCase &m : modes) {
    ULONG answer = 0xEE;
    EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_QUERYMODES, const_cast<ULONG *>(&m.request), &answer),
              m.rc);
    EXPECT_EQ(answer, m.answer) << "request " << m.request;
  }

  // The second word selects the behaviour: 1 has 0 written to the output, while 2 succeeds and
  // leaves the output alone. Null records succeed as well.
  ULONG userIn[2] = {8, 1}, userOut = 0xEE;
  EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_USERCAPS, userIn, &userOut), RC_SUCCESS);
  EXPECT_EQ(userOut, 0u);
  ULONG otherIn[2] = {8, 2};
  userOut = 0xEE;
  EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_USERCAPS, otherIn, &userOut), RC_SUCCESS);
  EXPECT_EQ(userOut, 0xEEu);
  EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_USERCAPS, nullptr, nullptr), RC_SUCCESS);
  EXPECT_EQ(HWEntry(kFilterGid, GHI_CMD_BITBLT, nullptr, nullptr), RC_SUCCESS);
  EXPECT_TRUE(FakeDriver::calls.empty());
  // The blit sent to the filter's own gid was answered without the driver, so there is no driver
  // result to count.
  EXPECT_EQ(word(counter::kBltResult), 0u);

  // The same query on another gid belongs to the chain.
  FakeDriver::result = RC_UNSUPPORTED;
  // RC_UNSUPPORTED shows who answered, since the filter itself returns RC_SUCCESS for this query
  // on its own gid.
  EXPECT_EQ(HWEntry(kOtherGid, GHI_CMD_QUERYCAPS, nullptr, &caps), RC_UNSUPPORTED);
  ASSERT_EQ(FakeDriver::calls.size(), 1u);
  EXPECT_EQ(FakeDriver::calls[0].gid, kOtherGid);
  EXPECT_EQ(FakeDriver::calls[0].pOut, &caps);
}

// Once a driver is installed the filter answers these commands itself with RC_SIMULATE, whether
// warming is on or off. SETPTR is sent once per state, hence a count of 2.
TEST_F(ChainEntryTest, PointerCommandsAreAnsweredSimulateInBothStates) {
  InitWithFakeDriver();
  for (ULONG on : {0u, 1u}) {
    KVSetConfig(on, 100, 85, 65);
    for (ULONG function : {GHI_CMD_MOVEPTR, GHI_CMD_SETPTR, GHI_CMD_SHOWPTR})
      EXPECT_EQ(HWEntry(kOtherGid, function, nullptr, nullptr), RC_SIMULATE);
  }
  EXPECT_TRUE(FakeDriver::calls.empty());
  EXPECT_EQ(word(counter::kCmd + GHI_CMD_SETPTR), 2u);
}

TEST_F(ChainEntryTest, CommandsArePassedOnWithTheirArgumentsAndResultsUnchanged) {
  InitWithFakeDriver();
  int in = 0, out = 0;
  // Code 23 is the last one with a counter word and 24 the first without. Each code occurs once in
  // the table, so a counted word must read 1 without being reset between cases.
  struct PassCase {
    ULONG function, result;
    ULONG cmdWord;  // counted word, or 0 when the code is not counted
  } const cases[] = {
      {GHI_CMD_QUERYMODES, RC_SUCCESS, counter::kCmd + 5},
      {GHI_CMD_LINE, RC_UNSUPPORTED, counter::kCmd + 9},
      {23, 7, counter::kCmd + 23},
      {24, 9, 0},
      {30, RC_ERROR, 0},
  };
  for (const PassCase &c : cases) {
    // Cleared for each case so that calls[0] is the call just made.
    FakeDriver::calls.clear();
    FakeDriver::result = c.result;
    EXPECT_EQ(HWEntry(kOtherGid, c.function, &in, &out), c.result);
    ASSERT_EQ(FakeDriver::calls.size(), 1u);
    const DriverCall &call = FakeDriver::calls[0];
    EXPECT_EQ(call.gid, kOtherGid);
    EXPECT_EQ(call.function, c.function);
    EXPECT_EQ(call.pIn, &in);
    EXPECT_EQ(call.pOut, &out);
    if (c.cmdWord != 0) {
      EXPECT_EQ(word(c.cmdWord), 1u) << c.function;
    }
  }
  // Codes of 24 and above land in no counter word.
  EXPECT_EQ(word(counter::kNoChain), 0u);
}

TEST_F(ChainEntryTest, BlitResultsAreCountedByTheirLowTwoBitsInBothStates) {
  InitWithFakeDriver();
  // A result is counted in word kBltResult + (result & 3). 5 & 3 is 1, so 5 joins the two
  // RC_SIMULATE results and that word ends at 3, while the other three results get one word each.
  const ULONG results[] = {RC_SUCCESS, RC_SIMULATE, RC_UNSUPPORTED, RC_ERROR, 5, RC_SIMULATE};
  const ULONG simulatedAfter[] = {0, 1, 0, 0, 0, 1};  // 5 is not exactly RC_SIMULATE
  for (int i = 0; i < 6; ++i) {
    KVSetConfig(i % 2, 100, 85, 65);
    FakeDriver::result = results[i];
    EXPECT_EQ(HWEntry(kOtherGid, GHI_CMD_BITBLT, nullptr, nullptr), results[i]);
    // The flag describes the latest blit only: it is set by a result equal to RC_SIMULATE and
    // cleared by the next different one. The 5 leaves it at 0 although it shares a counter word
    // with RC_SIMULATE.
    EXPECT_EQ(chain().lastBlitSimulated, simulatedAfter[i]) << i;
  }
  EXPECT_EQ(word(counter::kBltResult + 0), 1u);
  EXPECT_EQ(word(counter::kBltResult + 1), 3u);
  EXPECT_EQ(word(counter::kBltResult + 2), 1u);
  EXPECT_EQ(word(counter::kBltResult + 3), 1u);
}

// Counting is plain unsigned addition without saturation, so a reader must take differences modulo
// 2^32.
TEST_F(ChainEntryTest, CountersWrapAtTwoToTheThirtyTwo) {
  InitWithFakeDriver();
  shared().CounterBlock[counter::kCmd + GHI_CMD_LINE] = 0xFFFFFFFF;
  HWEntry(kOtherGid, GHI_CMD_LINE, nullptr, nullptr);
  EXPECT_EQ(word(counter::kCmd + GHI_CMD_LINE), 0u);
}

// The first row holds the arguments of KVSetConfig, the second what must be stored: any non-zero
// switch becomes 1 and percentages are held within 1 to 100.
struct ConfigCase {
  ULONG on, r, g, b;
  ULONG enabled, pctR, pctG, pctB;
};

TEST_F(ChainEntryTest, SetConfigClampsPercentagesAndRebuildsTables) {
  const ConfigCase cases[] = {
      {1, 0, 150, 50, 1, 1, 100, 50},
      {0, 100, 85, 65, 0, 100, 85, 65},
      {7, 0xFFFFFFFF, 101, 1, 1, 100, 100, 1},  // -1 as unsigned is large: 100
      {0x80000000, 100, 100, 100, 1, 100, 100, 100},
  };
  ULONG changes = 0;
  for (const ConfigCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " " << c.r << " " << c.g << " " << c.b);
    // Spoiling one entry forces the check below to see a rebuilt table. The last two cases both
    // have green at 100, so a table left over from the earlier one would otherwise pass.
    shared().fwdG[255] = 0;
    EXPECT_EQ(KVSetConfig(c.on, c.r, c.g, c.b), 0u);
    EXPECT_EQ(shared().enabled, c.enabled);
    EXPECT_EQ(shared().pctR, c.pctR);
    EXPECT_EQ(shared().pctG, c.pctG);
    EXPECT_EQ(shared().pctB, c.pctB);
    // The division drops the remainder: 255 at 85 percent is 21675 / 100 = 216.
    EXPECT_EQ(shared().fwdG[255], 255 * c.pctG / 100);
    EXPECT_EQ(word(counter::kCfgEnabled), c.enabled);
    EXPECT_EQ(word(counter::kCfgR), c.pctR);
    EXPECT_EQ(word(counter::kCfgG), c.pctG);
    EXPECT_EQ(word(counter::kCfgB), c.pctB);
    EXPECT_EQ(word(counter::kCfgChanges), ++changes);
  }
  // Callers get the address of the live counters, not a snapshot, so values read through it keep
  // changing.
  EXPECT_EQ(KVGetCounters(), shared().CounterBlock);
}

}  // namespace
}  // namespace kv::test
