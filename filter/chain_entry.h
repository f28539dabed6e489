// The chain entry: counts every command, answers what is addressed to the filter itself,
// warms the drawing commands it knows and passes every command on to the next driver.
#pragma once

#include "filter/export.h"
#include "common/gradd.h"

extern "C" KV_EXPORT ULONG HWEntry(ULONG gid, ULONG function, void *pIn, void *pOut);

namespace kv {

// GHI_CMD_INIT: takes the next driver's entry and the filter's own gid.
ULONG InitChain(ULONG gid, const GDDINITIN *pIn, GDDINITOUT *pOut);

// A command carrying the filter's own gid.
ULONG AnswerOwnQuery(ULONG function, void *pIn, void *pOut);

}  // namespace kv
