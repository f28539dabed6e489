// Outside text shown on a terminal: what steers the terminal or breaks the line is escaped
// byte by byte, other UTF-8 stays, and a cut never splits a character.
#include "desktop/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::desktop::kWholeText;
using kv::desktop::ShownOnTerminal;

TEST(TerminalTextTest, EscapesWhatSteersTheTerminalAndKeepsOrdinaryText) {
  const struct {
    const char *label;
    // A std::string and not a C string because one row holds a NUL: it is built with its length,
    // 15, and a C string would lose the NUL and the f after it.
    std::string text;
    // Counts bytes of the text, not of the result: three newlines under a limit of 3 give twelve
    // characters of escapes, and the z is dropped. Under 4, "ab" and a 3-byte character would need
    // 5, so only "ab" is left.
    std::size_t maxBytes;
    // A newline becomes the four printable characters \x0A, while a backslash in the text stays
    // single.
    std::string shown;
  } cases[] = {
      {"plain ASCII with a backslash", "out dir\\pic.png", kWholeText, "out dir\\pic.png"},
      {"UTF-8 letters of 2, 3 and 4 bytes", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\x99", kWholeText,
       "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\x99"},
      {"C0 controls and DEL", std::string("a\nb\rc\x1B[2Jd\x7F\te\0f", 15), kWholeText,
       "a\\x0Ab\\x0Dc\\x1B[2Jd\\x7F\\x09e\\x00f"},
      {"C1 controls, encoded and raw",
       "a\xC2\x9B"
       "31mb\x9B"
       "c\xC2\x85",
       kWholeText, "a\\xC2\\x9B31mb\\x9Bc\\xC2\\x85"},
      {"first and last C1 and the letters around them", "\xC2\x7F\xC2\x80\xC2\x9F\xC2\xA0",
       kWholeText, "\\xC2\\x7F\\xC2\\x80\\xC2\\x9F\xC2\xA0"},
      {"line separator, bidi override and isolate", "x\xE2\x80\xA8y\xE2\x80\xAEz\xE2\x81\xA6",
       kWholeText, "x\\xE2\\x80\\xA8y\\xE2\\x80\\xAEz\\xE2\\x81\\xA6"},
      {"overlong, surrogate and beyond U+10FFFF",
       "\xC0\xAF|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80", kWholeText,
       "\\xC0\\xAF|\\xE0\\x80\\xAF|\\xED\\xA0\\x80|\\xF4\\x90\\x80\\x80"},
      {"a lead byte without its continuation",
       "\xE6\x97"
       "A\xF0\x9F",
       kWholeText, "\\xE6\\x97A\\xF0\\x9F"},
      {"cut at the limit", "abcdef", 4, "abcd"},
      {"a character at the limit is left out, not split", "ab\xE6\x97\xA5", 4, "ab"},
      {"escapes do not count against the limit", "\n\n\nz", 3, "\\x0A\\x0A\\x0A"},
      {"empty", "", kWholeText, ""},
  };
  for (const auto &c : cases) {
    // A failed EXPECT_EQ does not stop the loop, so the label has to tell which row failed.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ShownOnTerminal(c.text, c.maxBytes), c.shown);
  }
}

}  // namespace
