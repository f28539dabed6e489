#include "filter/chain_entry.h"

#include "filter/bitblt_preprocess.h"
#include "filter/config_rebuild.h"
#include "filter/drawing_colours.h"
#include "filter/shared_state.h"
#include "filter/source_conversion.h"

namespace kv {
namespace {

inline constexpr ULONG kQueryModeCount = 1;
inline constexpr ULONG kQueryModeData = 2;
inline constexpr ULONG kUserCapsList = 1;

// Rewrites a drawing command's record in place so that what it draws arrives warmed.
void PreprocessDrawing(ULONG function, void *pIn) {
  switch (function) {
    case GHI_CMD_BITBLT:
      PreprocessBitBlt(static_cast<BITBLTINFO *>(pIn));
      SelectSourceConversion(static_cast<BITBLTINFO *>(pIn));
      break;
    case GHI_CMD_LINE:
      WarmLineColours(static_cast<LINEINFO *>(pIn));
      break;
    case GHI_CMD_TEXT:
      WarmTextColours(static_cast<TEXTBLTINFO *>(pIn));
      break;
    case GHI_CMD_POLYGON:
      WarmPolygonColours(static_cast<POLYGONINFO *>(pIn));
      break;
    default:
      break;
  }
}

bool IsPointerCommand(ULONG function) {
  return function == GHI_CMD_MOVEPTR || function == GHI_CMD_SETPTR || function == GHI_CMD_SHOWPTR;
}

}  // namespace

ULONG InitChain(ULONG gid, const GDDINITIN *pIn, GDDINITOUT *pOut) {
  // Both records are needed; without them nothing is taken over.
  if (pIn == nullptr || pOut == nullptr) return RC_ERROR;

  SetCounter(counter::kMagic, counter::kMagicValue);
  RebuildConfiguration();
  ChainState &chain = Chain();
  chain.ownGid = gid;
  SetCounter(counter::kGid, gid);
  chain.chainedEntry = pIn->pfnChainedHWEntry;
  if (pOut->ulLength >= sizeof(GDDINITOUT)) pOut->cFunctionClasses = 1;
  return RC_SUCCESS;
}

ULONG AnswerOwnQuery(ULONG function, void *pIn, void *pOut) {
  switch (function) {
    case GHI_CMD_QUERYCAPS: {
      if (pOut == nullptr) return RC_ERROR;
      auto *caps = static_cast<CAPSINFO *>(pOut);
      caps->ulLength = sizeof(CAPSINFO);
      caps->pszFunctionClassID = Staging().className;
      return RC_SUCCESS;
    }
    case GHI_CMD_QUERYMODES: {
      if (pIn == nullptr) return RC_ERROR;
      const ULONG request = *static_cast<const ULONG *>(pIn);
      if (request == kQueryModeCount) {
        if (pOut == nullptr) return RC_ERROR;
        *static_cast<ULONG *>(pOut) = 0;  // the filter has no modes of its own
        return RC_SUCCESS;
      }
      return request == kQueryModeData ? RC_SUCCESS : RC_ERROR;
    }
    case GHI_CMD_USERCAPS:
      if (pIn != nullptr && pOut != nullptr && static_cast<const ULONG *>(pIn)[1] == kUserCapsList)
        *static_cast<ULONG *>(pOut) = 0;  // no user capabilities
      return RC_SUCCESS;
    default:
      return RC_SUCCESS;
  }
}

}  // namespace kv

namespace kv {
namespace {

// Steps 2 to 5 of HWEntry below: the commands that are not passed on. Out of line, so that
// the path of every other command stays short and keeps few registers.
[[gnu::noinline]] ULONG AnswerUnpassed(ULONG gid, ULONG function, void *pIn, void *pOut) {
  const ChainState &chain = Chain();
  if (function == GHI_CMD_INIT)
    return InitChain(gid, static_cast<const GDDINITIN *>(pIn), static_cast<GDDINITOUT *>(pOut));
  if (gid == chain.ownGid) return AnswerOwnQuery(function, pIn, pOut);
  if (chain.chainedEntry == nullptr) {
    AddToCounter(counter::kNoChain);
    return RC_ERROR;
  }
  return RC_SIMULATE;  // a pointer command
}

// Step 6 of HWEntry, out of line for the same reason.
[[gnu::noinline]] void WarmDrawing(ULONG function, void *pIn) {
  FinishInterruptedRewrite();
  PreprocessDrawing(function, pIn);
}

}  // namespace
}  // namespace kv

using namespace kv;

extern "C" ULONG HWEntry(ULONG gid, ULONG function, void *pIn, void *pOut) {
  // 1. Count the command.
  if (function < counter::kCmdCount) AddToCounter(counter::kCmd + function);
  const ChainState &chain = Chain();
  const PFNHWENTRY chained = chain.chainedEntry;
  // 2. Initialisation, whatever the gid. 3. Addressed to the filter itself. 4. Nobody to
  //    pass it on to: this process's chain never initialised the filter. 5. The caller
  //    draws the pointer in software, through ordinary blits.
  if (function == GHI_CMD_INIT || gid == chain.ownGid || chained == nullptr ||
      IsPointerCommand(function)) [[unlikely]]
    return AnswerUnpassed(gid, function, pIn, pOut);
  // 6. Warm what the command will draw, with the tables of a rewrite that a killed writer
  //    left unfinished finished first.
  if (pIn != nullptr && LoadShared(Shared().enabled) != 0) [[unlikely]]
    WarmDrawing(function, pIn);
  // 7. Pass it on.
  const ULONG rc = chained(gid, function, pIn, pOut);
  // 8. Count blit results; the next blit's pre-processing reads lastBlitSimulated.
  if (function == GHI_CMD_BITBLT) {
    AddToCounter(counter::kBltResult + (rc & 3));
    Chain().lastBlitSimulated = rc == RC_SIMULATE ? 1 : 0;
  }
  // 9. The driver's answer, unchanged.
  return rc;
}
