#include "desktop/terminal_text.h"

#include <algorithm>
#include <cstdio>

namespace kv::desktop {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes` (no overlong forms,
// surrogates or code points past U+10FFFF), with its code point; 0 when there is none.
std::size_t Utf8Sequence(std::string_view bytes, char32_t &codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  codePoint = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  return length;
}

// Characters that steer the terminal or the line rather than show.
bool Steers(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendEscaped(std::string &shown, std::string_view bytes) {
  for (const char c : bytes) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
    shown += escape;
  }
}

}  // namespace

std::string ShownOnTerminal(std::string_view text, std::size_t maxBytes) {
  std::string shown;
  shown.reserve(std::min(maxBytes, text.size()));
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    char32_t codePoint = static_cast<unsigned char>(rest[0]);
    std::size_t length = codePoint < 0x80 ? 1 : Utf8Sequence(rest, codePoint);
    const bool utf8 = length > 0;
    if (!utf8) length = 1;  // a stray byte: escaped alone, the next one looked at anew
    if (length > maxBytes - at) break;
    const std::string_view bytes = rest.substr(0, length);
    if (utf8 && !Steers(codePoint))
      shown += bytes;
    else
      AppendEscaped(shown, bytes);
    at += length;
  }
  return shown;
}

}  // namespace kv::desktop
