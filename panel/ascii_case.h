// Comparing texts with the letter case of A-Z ignored, whatever the locale: how the
// panel reads preset ids and its options.
#pragma once

#include <algorithm>
#include <string_view>

namespace kv::panel {

constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

}  // namespace kv::panel
