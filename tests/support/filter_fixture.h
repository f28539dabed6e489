// A fresh shared block and chain for each test, and a chained driver that records
// what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "filter/chain_entry.h"
#include "filter/shared_state.h"

namespace kv::test {

struct DriverCall {
  ULONG gid, function;
  void *pIn, *pOut;
  BITBLTINFO blit;  // a copy of the record as the driver received it, for GHI_CMD_BITBLT
};

// The chained driver: records every call and answers `result`.
struct FakeDriver {
  static inline std::vector<DriverCall> calls;
  static inline ULONG result = RC_SUCCESS;

  static ULONG Entry(ULONG gid, ULONG function, void *pIn, void *pOut) {
    DriverCall call{gid, function, pIn, pOut, {}};
    if (function == GHI_CMD_BITBLT && pIn != nullptr) call.blit = *static_cast<BITBLTINFO *>(pIn);
    calls.push_back(call);
    return result;
  }
};

class FilterTest : public ::testing::Test {
 protected:
  static constexpr ULONG kFilterGid = 7;
  static constexpr ULONG kOtherGid = 3;

  FilterTest() : shared_(new SharedBlock()), chain_(new ChainData()) {
    FillInitialSharedBlock(*shared_);
    FillInitialChainData(*chain_);
    BindFilterData(shared_.get(), chain_.get());
    FakeDriver::calls.clear();
    FakeDriver::result = RC_SUCCESS;
  }
  ~FilterTest() override { BindFilterData(nullptr, nullptr); }

  SharedBlock &shared() { return *shared_; }
  ChainState &chain() { return chain_->chainState; }
  StagingArea &staging() { return chain_->stagingArea; }
  ULONG word(ULONG index) const { return shared_->CounterBlock[index]; }

  // GHI_CMD_INIT with the fake driver as the next entry.
  ULONG InitWithFakeDriver(ULONG gid = kFilterGid) {
    GDDINITIN in{sizeof(GDDINITIN), &FakeDriver::Entry};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    return HWEntry(gid, GHI_CMD_INIT, &in, &out);
  }

 private:
  std::unique_ptr<SharedBlock> shared_;
  std::unique_ptr<ChainData> chain_;
};

}  // namespace kv::test
