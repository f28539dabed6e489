#include "tools/decimal_argument.h"

namespace kv::tools {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ULONG DecimalArgument(const char *text) {
  while (IsSpace(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned arithmetic wraps at 2^32, which is exactly the reduction wanted.
  ULONG value = 0;
  for (; IsDigit(*text); ++text) value = value * 10 + static_cast<ULONG>(*text - '0');
  return negative ? 0 - value : value;
}

}  // namespace kv::tools
