// Loads the filter library by module name, chains it onto a small recording driver and
// shows a white line on a 32-bit screen reaching the driver warmed.
#include <cstdio>

#include "common/client_exports.h"
#include "common/counter_words.h"
#include "filter/gradd.h"
#include "platform/module_loader.h"

namespace {

// Stays 0 unless a line command gets through to the driver, so a lost call also fails the final
// comparison.
ULONG gReceivedColour = 0;

ULONG RecordingDriver(ULONG, ULONG function, void *pIn, void *) {
  // pIn is a LINEINFO for this command alone, so the cast must stay behind the test.
  if (function == GHI_CMD_LINE) gReceivedColour = static_cast<LINEINFO *>(pIn)->ulFGColor;
  return RC_SUCCESS;
}

// Fn is deduced from the caller's pointer and nothing checks it against the export, so the
// declared type must match the ordinal. On failure *fn is left untouched.
template <typename Fn>
bool Bind(kv::platform::Module *module, ULONG ordinal, Fn *fn) {
  void *address = nullptr;
  const ULONG rc = kv::platform::QueryProcAddr(module, ordinal, &address);
  if (rc != kv::platform::kLoadOk) {
    std::printf("ordinal %u rc=%u\n", ordinal, rc);
    return false;
  }
  *fn = reinterpret_cast<Fn>(address);
  return true;
}

}  // namespace

int main() {
  char failName[260] = "";
  kv::platform::Module *module = nullptr;
  const ULONG rc = kv::platform::LoadModule(failName, sizeof failName, kv::kFilterModuleName, &module);
  if (rc != kv::platform::kLoadOk) {
    std::printf("cannot load %s rc=%u (%s)\n", kv::kFilterModuleName, rc, failName);
    return 1;
  }
  PFNHWENTRY hwEntry = nullptr;
  PFN_KVGETCOUNTERS getCounters = nullptr;
  PFN_KVSETCONFIG setConfig = nullptr;
  if (!Bind(module, kv::kOrdinalHWEntry, &hwEntry) ||
      !Bind(module, kv::kOrdinalGetCounters, &getCounters) ||
      !Bind(module, kv::kOrdinalSetConfig, &setConfig))
    return 1;

  constexpr ULONG kDriverGid = 1, kFilterGid = 2;
  GDDINITIN initIn{sizeof(GDDINITIN), &RecordingDriver};
  GDDINITOUT initOut{sizeof(GDDINITOUT), 0};
  // Hands RecordingDriver to the filter through initIn, so it has to come before the line is
  // drawn.
  hwEntry(kFilterGid, GHI_CMD_INIT, &initIn, &initOut);
  setConfig(1, 100, 85, 65);

  BMAPINFO screen{sizeof(BMAPINFO), 0, 640, 480, 32, 640 * 4, nullptr};
  LINEINFO line{};
  line.ulFGColor = 0x00FFFFFF;
  line.pDstBmapInfo = &screen;
  // Drawn under the driver's gid, not the filter's own used for the init call.
  hwEntry(kDriverGid, GHI_CMD_LINE, &line, nullptr);

  const ULONG *counters = getCounters();
  std::printf("filter %s loaded, magic %08X\n", kv::kFilterModuleName, counters[kv::counter::kMagic]);
  std::printf("night mode on at 100/85/65: a white line reaches the driver as %08X\n",
              gReceivedColour);
  // 85 % of 255 is 216.75 and 65 % is 165.75; with fractions dropped they give D8 and A5, while
  // red at 100 % stays FF.
  return gReceivedColour == 0x00FFD8A5 ? 0 : 1;
}
