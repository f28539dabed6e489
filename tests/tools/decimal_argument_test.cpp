/*
 * Pins down how DecimalArgument reads text: white space, at most one sign, then decimal digits up
 * to the first other character, giving 0 when no digit is found.
 */
#include "tools/decimal_argument.h"

#include <gtest/gtest.h>

namespace {

struct DecimalCase {
  const char *text;
  ULONG value;
};

class DecimalArgumentTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalArgumentTest, ReadsAsStrtolThenWrapsToUnsigned32Bit) {
  EXPECT_EQ(kv::tools::DecimalArgument(GetParam().text), GetParam().value) << GetParam().text;
}

// Too large values wrap modulo 4294967296 where strtol itself would saturate: 99999999999999 less
// 23283 times that leaves 276447231, and -4294967297 leaves -1, which is 4294967295 unsigned.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalArgumentTest,
    ::testing::Values(DecimalCase{"85", 85}, DecimalCase{" \t\n\v\f\r42", 42}, DecimalCase{"+7", 7},
                      DecimalCase{"-1", 4294967295u}, DecimalCase{"-0", 0},
                      DecimalCase{"12abc", 12}, DecimalCase{"0x10", 0}, DecimalCase{"abc", 0},
                      DecimalCase{"", 0}, DecimalCase{"- 5", 0}, DecimalCase{"+-5", 0},
                      DecimalCase{"1 2", 1}, DecimalCase{"4294967295", 4294967295u},
                      DecimalCase{"4294967296", 0}, DecimalCase{"-4294967297", 4294967295u},
                      DecimalCase{"99999999999999", 276447231u},
                      DecimalCase{"000000000000000000000000000000100", 100},
                      DecimalCase{"123456789012345678901234567890", 1312754386u}));

}  // namespace
