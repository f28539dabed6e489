// Numbers on the switch tool's command line.
#pragma once

#include "common/kv_types.h"

namespace kv::tools {

// Decimal text as the C library's strtol reads it: leading white space, an optional
// sign, then digits; the first other character ends the number; no digits gives 0.
// The result is the number's unsigned 32-bit form (its value modulo 2^32), so "-1" gives
// 4294967295 and numbers of any length give a defined result.
ULONG DecimalArgument(const char *text);

}  // namespace kv::tools
