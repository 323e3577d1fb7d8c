/*
 * Checks which texts ParsePortNumber turns into a number: ASCII decimal digits with at most one
 * sign, white space allowed around them, within the signed 32-bit range. It does not check the TCP
 * range, so -1 and 70000 come back as values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "shell/port_number.h"

namespace {

using corvane::shell::ParsePortNumber;

struct PortCase {
  const char* name;
  std::string text;
  // Empty when the text is refused; 0 and -1 are ordinary results and cannot stand for failure.
  std::optional<std::int32_t> value;
};

void PrintTo(const PortCase& c, std::ostream* os) {
  *os << c.name;
}

class ParsePortNumberTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ParsePortNumberTest, TakesOnlyPortNumbers) {
  EXPECT_EQ(ParsePortNumber(GetParam().text), GetParam().value);
}

// 2147483647 is accepted and 2147483648, one more, is refused, yet leading zeros may make the text
// longer than ten digits. The NoBreakSpace literal is split because a hex escape would otherwise
// swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Rule, ParsePortNumberTest,
    ::testing::Values(
        PortCase{"Plain", "6380", 6380}, PortCase{"PlusSign", "+6380", 6380},
        PortCase{"WhiteSpaceAround", "\t\v 6380 \r\n", 6380}, PortCase{"Negative", "-1", -1},
        PortCase{"Zero", "0", 0}, PortCase{"AboveTcpRange", "70000", 70000},
        PortCase{"Largest", "2147483647", 2147483647},
        PortCase{"Smallest", "-2147483648", INT32_MIN},
        PortCase{"LeadingZeros", "000000000000006380", 6380},
        PortCase{"TooLarge", "2147483648", std::nullopt},
        PortCase{"TooSmall", "-2147483649", std::nullopt},
        PortCase{"Huge", "99999999999999999999999", std::nullopt},
        PortCase{"Empty", "", std::nullopt}, PortCase{"SignAlone", "+", std::nullopt},
        PortCase{"TwoSigns", "+-1", std::nullopt}, PortCase{"BlankAfterSign", "+ 1", std::nullopt},
        PortCase{"InnerBlank", "63 80", std::nullopt}, PortCase{"Letters", "port", std::nullopt},
        PortCase{"DecimalPoint", "6380.0", std::nullopt},
        PortCase{"Hexadecimal", "0x18EC", std::nullopt},
        PortCase{"NoBreakSpace",
                 "\xC2\xA0"
                 "6380",
                 std::nullopt},
        PortCase{"ArabicIndicDigits", "\xD9\xA6\xD9\xA3", std::nullopt},
        PortCase{"OptionName", "--help", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
