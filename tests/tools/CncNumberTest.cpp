/*
 * Checks how CncNumber reads numeric text, adds and negates values, and writes them back as text.
 * Table-driven cases pair an input with separator options and the expected written text, or with
 * no value where reading must fail. Sums are checked to be exact where the expected text demands
 * it, and to round to 15 significant digits otherwise. Written text is read back to confirm it
 * round-trips. Values whose power of ten runs into the thousands must come out in full, with no
 * exponent.
 */
#include "tools/CncNumber.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One read attempt: the text, the user's regional separator, and whether "." is also accepted.
struct ReadCase
{
    const char16_t *text;
    // The separator accepted besides, or instead of, ".", depending on acceptDecimalPoint.
    char16_t regional;
    // False for offsets: only the regional separator is then accepted, so "2.5" fails when the
    // separator is ",".
    bool acceptDecimalPoint;
    const char16_t *written; ///< nullptr: not a number
};

TEST(CncNumber, ReadsSignDigitsAndOneSeparator)
{
    // Leading and trailing zeros are dropped, a bare "." or "-." reads as zero, and "-0" writes as
    // "0". A blank, an exponent, a repeated sign or a second separator makes the text unreadable.
    const ReadCase cases[] = {
        {u"10.000", u'.', true, u"10"},
        {u"2.50", u'.', true, u"2.5"},
        {u"-0.250", u'.', true, u"-0.25"},
        {u".5", u'.', true, u"0.5"},
        {u"5.", u'.', true, u"5"},
        {u"+7", u'.', true, u"7"},
        {u"007", u'.', true, u"7"},
        {u".", u'.', true, u"0"},
        {u"-.", u'.', true, u"0"},
        {u"-0", u'.', true, u"0"},
        {u"-", u'.', true, nullptr},
        {u"+", u'.', true, nullptr},
        {u"", u'.', true, nullptr},
        {u"1..2", u'.', true, nullptr},
        {u"+-3", u'.', true, nullptr},
        {u"1-2", u'.', true, nullptr},
        {u"1E5", u'.', true, nullptr},
        {u" 1", u'.', true, nullptr},
        // The regional separator: "," only where it is the user's separator.
        {u"2,5", u'.', true, nullptr},
        {u"2,5", u',', true, u"2.5"},
        {u"2.5", u',', true, u"2.5"},
        {u"1,2.3", u',', true, nullptr},
        // Offsets are read with the regional separator alone.
        {u"2.5", u',', false, nullptr},
        {u"-2,5", u',', false, u"-2.5"},
        {u"2.5", u'.', false, u"2.5"},
    };
    // An ASSERT on a read that should succeed returns from the test, so the dereference below
    // never touches an empty optional.
    for (const ReadCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<CncNumber> number = CncNumber::read(text, QChar(c.regional), c.acceptDecimalPoint);
        if (c.written == nullptr) {
            EXPECT_FALSE(number.has_value()) << text.toStdString();
        } else {
            ASSERT_TRUE(number.has_value()) << text.toStdString();
            // Each message carries the input text, so a failing case can be told apart from the
            // others in the table.
            EXPECT_EQ(number->toText(), QString::fromUtf16(c.written)) << text.toStdString();
        }
    }
}

// Dereferences the read without checking it, so callers pass only text that reads with "." as
// separator.
CncNumber number(const char16_t *text)
{
    return *CncNumber::read(QString::fromUtf16(text), u'.', true);
}

// 0.1 + 0.2 must write exactly "0.3". Long inputs round to 15 significant digits:
// 0.12345678901234567 becomes 0.123456789012346. 1 + 1e-41 writes as "1".
TEST(CncNumber, SumsAreExactAndWrittenInGeneralNotation)
{
    // Two operands, and the text their sum must write.
    struct Case
    {
        const char16_t *a;
        const char16_t *b;
        const char16_t *sum;
    } const cases[] = {
        {u"10.1", u"-10", u"0.1"},
        {u"0.1", u"0.2", u"0.3"},
        {u"12345.6789", u"-12345.6788", u"0.0001"},
        {u"1.5", u"-1.5", u"0"},
        {u"-5", u"10", u"5"},
        {u"0.00001", u"0", u"0.00001"},
        {u"0.000009999999999999999", u"0", u"0.00001"},
        {u"999999999999999", u"0", u"999999999999999"},
        {u"0.12345678901234567", u"0", u"0.123456789012346"},
        {u"99999.9999999999999", u"0", u"100000"},
        {u"-2.00000000000000049", u"0", u"-2"},
        {u"1", u"0.00000000000000000000000000000000000000001", u"1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ((number(c.a) + number(c.b)).toText(), QString::fromUtf16(c.sum))
            << QString::fromUtf16(c.a).toStdString() << " + " << QString::fromUtf16(c.b).toStdString();
    }
}

// Every value is written as a plain decimal: an "E" would end the value for
// the next run and for the controller, which would read "X1E-6" as X1.
TEST(CncNumber, WritesPlainDecimalsOnly)
{
    // Each sum must write without an exponent, however small or large: 0.000001 stays "0.000001",
    // and 1234567890123456 rounds to 15 significant digits as "1234567890123460".
    struct Case
    {
        const char16_t *a;
        const char16_t *b;
        const char16_t *sum;
    } const cases[] = {
        {u"0.000001", u"0", u"0.000001"},
        {u"-0.0000125", u"0", u"-0.0000125"},
        {u"-0.0000123", u"0", u"-0.0000123"},
        {u"-0.00000123", u"0", u"-0.00000123"},
        {u"0.0000010000000000000001", u"0", u"0.000001"},
        {u"0.00000123456789012345678", u"0", u"0.00000123456789012346"},
        {u"1.000001", u"-1", u"0.000001"},
        {u"0.0000005", u"-0.000001", u"-0.0000005"},
        {u"999999999999999", u"1", u"1000000000000000"},
        {u"9999999999999999", u"0", u"10000000000000000"},
        {u"1234567890123456", u"0", u"1234567890123460"},
        {u"-1234567890123456789", u"0", u"-1234567890123460000"},
        {u"150000000000000000000", u"0", u"150000000000000000000"},
        // Beyond an exact decimal the extended binary arithmetic takes over.
        {u"123456789012345678901234567890123456789012", u"0", u"123456789012346000000000000000000000000000"},
        {u"0.000000000000000000000000000000000000000000001", u"0", u"0.000000000000000000000000000000000000000000001"},
        {u"0.0000000000000000000000000000000000000000000012345678901234567890123456789012345678901", u"0",
         u"0.00000000000000000000000000000000000000000000123456789012346"},
    };
    // Besides matching the expected text, each written value must read back with "." and write the
    // same text again.
    for (const Case &c : cases) {
        const QString text = (number(c.a) + number(c.b)).toText();
        EXPECT_EQ(text, QString::fromUtf16(c.sum))
            << QString::fromUtf16(c.a).toStdString() << " + " << QString::fromUtf16(c.b).toStdString();
        // Read back as the tools read a value, the text gives the same number.
        const std::optional<CncNumber> back = CncNumber::read(text, u'.', true);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        EXPECT_EQ(back->toText(), text);
    }
}

// The largest case is 40 digits followed by 4000 zeros. It keeps 15 significant digits,
// "123456789012346", followed by 25 + 4000 = 4025 zeros.
TEST(CncNumber, ValuesWithLargeExponentsAreWrittenInFull)
{
    struct Case
    {
        QString text;
        QString written;
    };
    // Built at run time, since literals this long are impractical.
    const QString zeros4000(4000, u'0');
    const QString zeros10000(10000, u'0');
    const QString digits40 = QStringLiteral("1234567890123456789012345678901234567890");
    const Case cases[] = {
        // Exact decimals with a large power of ten.
        {u'1' + zeros10000, u'1' + zeros10000},
        {u"-0." + zeros10000 + u'7', u"-0." + zeros10000 + u'7'},
        // Binary values near the ends of the extended range.
        {digits40 + zeros4000, QStringLiteral("123456789012346") + QString(4025, u'0')},
        {u"0." + zeros4000 + digits40, u"0." + zeros4000 + QStringLiteral("123456789012346")},
    };
    for (const Case &c : cases) {
        const std::optional<CncNumber> value = CncNumber::read(c.text, u'.', true);
        ASSERT_TRUE(value.has_value());
        const QString written = value->toText();
        // The length is compared first, so a mismatch on these huge strings reports a short
        // difference before the full one.
        EXPECT_EQ(written.size(), c.written.size());
        EXPECT_EQ(written, c.written);
        // appendText adds to existing text. The "," only replaces ".", so the length changes by
        // the sign alone.
        QString appended = QStringLiteral("X");
        (-*value).appendText(appended, u',');
        // A positive value of length L negates to "-" plus L characters, giving 1 + 1 + L after
        // the "X". A negative one loses its "-", giving 1 + (L - 1), which is 2 + L - 2.
        EXPECT_EQ(appended.size(), 2 + c.written.size() - (c.written.startsWith(u'-') ? 2 : 0));
    }
}

// Zero never comes out negative, whether negated or summed from "-0". A difference below zero is
// negative and writes with "-". toText(u',') writes the given separator.
TEST(CncNumber, NegationAndSign)
{
    EXPECT_EQ((-number(u"2.5")).toText(), QStringLiteral("-2.5"));
    EXPECT_EQ((-number(u"-0.5")).toText(), QStringLiteral("0.5"));
    EXPECT_EQ((-number(u"0")).toText(), QStringLiteral("0"));
    EXPECT_FALSE((-number(u"0")).isNegative());
    EXPECT_FALSE((number(u"-0") + number(u"-0")).isNegative());
    EXPECT_TRUE((number(u"1") - number(u"1.000001")).isNegative());
    EXPECT_EQ((number(u"10") - number(u"10.1")).toText(), QStringLiteral("-0.1"));
    EXPECT_EQ(number(u"2.5").toText(u','), QStringLiteral("2,5"));
}

} // namespace
