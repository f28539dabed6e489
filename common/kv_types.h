// Integer types of the display chain's records and of the filter's exports.
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
