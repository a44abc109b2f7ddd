// SPDX-License-Identifier: MIT
#include "platform/DecimalText.h"

#include <gtest/gtest.h>

// Each value must print as the shortest plain decimal with no exponent, even for 1e20 and 1e-7,
// and with no trailing zeros after the point.
TEST(DecimalText, ShortestPlainDecimalWithoutExponent) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {42, "42"},
        {1e6, "1000000"},
        {1e20, "100000000000000000000"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1000.25, "1000.25"},
        {1e-7, "0.0000001"},
        {123456.789012, "123456.789012"},
    };
    for (const auto &c : cases) {
        const QString text = DecimalText::fromDouble(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.text;
        // Reading the text back must give exactly the same double, not just a close one.
        EXPECT_EQ(text.toDouble(), c.value) << c.text;
    }
}
