/*
 * Checks AxisWords, which rewrites or reads the values of one axis letter in a program line, and
 * then runs whole tools over the same words. RewriteAxisWords either adds a number to each value
 * of the letter or negates it, writing the result in plain decimal, and it reports the first value
 * that is not a number as a fault. ReadAxisValue returns the raw text of the letter's last value.
 * The final test sends values through TranslateTool, MirrorTool and ArcCentreTool, and reads the
 * results back to show that every written number parses to the number computed.
 */
#include "tools/AxisWords.h"

#include "ToolTestSupport.h"
#include "tools/ArcCentreTool.h"
#include "tools/MirrorTool.h"
#include "tools/TranslateTool.h"

#include <gtest/gtest.h>

namespace {

// One row gives the line, the letter, the operation, the plus option, the regional separator, and
// either the expected line or the word that faults.
struct RewriteCase
{
    const char16_t *line;
    char16_t letter;
    const char16_t *offset; ///< nullptr: negate
    bool plus;
    char16_t regional;
    const char16_t *expected; ///< the new line, or the offending word when \a fault is set
    bool fault = false;
};

// Builds the operation from the case and runs the rewrite; a non-null offset must parse, because
// the optional is dereferenced without a check.
void check(const RewriteCase &c)
{
    const QString line = QString::fromUtf16(c.line);
    AxisWords::Operation operation;
    if (c.offset == nullptr) {
        operation.negate = true;
    } else {
        operation.addend = *CncNumber::read(QString::fromUtf16(c.offset), u'.', true);
    }
    QString out;
    LineFault fault;
    const bool ok
        = AxisWords::RewriteAxisWords(line, QChar(c.letter), operation, {c.plus, QChar(c.regional)}, out, fault);
    // A fault must fail the call and name the offending word; success must give the exact new
    // line.
    EXPECT_EQ(ok, !c.fault) << line.toStdString();
    if (c.fault) {
        EXPECT_EQ(fault.kind, LineFault::Kind::NotANumber);
        EXPECT_EQ(fault.text, QString::fromUtf16(c.expected)) << line.toStdString();
    } else {
        EXPECT_EQ(out, QString::fromUtf16(c.expected)) << line.toStdString();
    }
}

TEST(AxisWords, RewritesOnlyTheValuesOfTheLetter)
{
    // The rewrite is case-sensitive ("x10" is left alone), a letter with no number keeps its text,
    // and "XX1" changes only the X that carries a value. Zeros after the point are trimmed
    // (X10.000 plus 0 gives X10), while significant digits such as 0.000001 stay. Text after ";"
    // is still rewritten.
    const RewriteCase cases[] = {
        {u"G01 X10. Y20 (X1)", u'X', u"5", false, u'.', u"G01 X15 Y20 (X1)"},
        {u"G01 X5. Y5. Z-2.", u'X', u"10", false, u'.', u"G01 X15 Y5. Z-2."},
        {u"G02 X10. Y0 I5. J0", u'X', u"10", false, u'.', u"G02 X20 Y0 I5. J0"},
        {u"X10.000", u'X', u"0", false, u'.', u"X10"},
        {u"G01 X1 ;Y2", u'Y', u"1", false, u'.', u"G01 X1 ;Y3"},
        {u"/N10 X1", u'X', u"1", false, u'.', u"/N10 X2"},
        {u"g01 x10", u'X', u"1", false, u'.', u"g01 x10"},
        {u"G01 X Y2", u'X', u"1", false, u'.', u"G01 X Y2"},
        {u"XX1", u'X', u"1", false, u'.', u"XX2"},
        {u"X10.1", u'X', u"-10", false, u'.', u"X0.1"},
        {u"X0.000001", u'X', u"0", false, u'.', u"X0.000001"},
        {u"", u'X', u"1", false, u'.', u""},
    };
    for (const RewriteCase &c : cases) {
        check(c);
    }
}

TEST(AxisWords, PlusOption)
{
    // With the plus option a non-negative result gets "+", so X-5 plus 5 gives X+0. Without the
    // option, a "+" already written in a value applies to the later values of the line: X2 becomes
    // X+2.
    const RewriteCase cases[] = {
        {u"X-0.5Y1", u'X', nullptr, true, u'.', u"X+0.5Y1"},
        {u"G00 X-5 Y0", u'Y', nullptr, true, u'.', u"G00 X-5 Y+0"},
        {u"X+5", u'X', u"-2", false, u'.', u"X+3"},
        {u"X-5", u'X', u"10", false, u'.', u"X5"},
        {u"X-5", u'X', u"10", true, u'.', u"X+5"},
        {u"X-5", u'X', u"5", true, u'.', u"X+0"},
        {u"X-5", u'X', u"2", true, u'.', u"X-3"},
        // A "+" written in a value holds for the rest of the line.
        {u"X+1 X-3 X2", u'X', u"0", false, u'.', u"X+1 X-3 X+2"},
    };
    for (const RewriteCase &c : cases) {
        check(c);
    }
}

TEST(AxisWords, EachWordStandsOnItsOwnAndNothingMoves)
{
    // Values are changed in place and the words never move; "X#101", "X(5)", brackets and text in
    // braces or parentheses are left as written without a fault.
    const RewriteCase cases[] = {
        {u"G01 X1 X2", u'X', u"1", false, u'.', u"G01 X2 X3"},
        {u"G01 X1X2", u'X', u"1", false, u'.', u"G01 X2X3"},
        {u"X#101", u'X', u"1", false, u'.', u"X#101"},
        {u"G01 X(5) Y1", u'X', u"1", false, u'.', u"G01 X(5) Y1"},
        {u"G01 X1 (X2) X3", u'X', u"1", false, u'.', u"G01 X2 (X2) X3"},
        {u"G00 X[#1+2.]", u'X', u"1", false, u'.', u"G00 X[#1+2.]"},
        {u"X1{X2}", u'X', u"1", false, u'.', u"X2{X2}"},
    };
    for (const RewriteCase &c : cases) {
        check(c);
    }
}

TEST(AxisWords, ValueThatIsNotANumberIsAFault)
{
    // A sign followed by no number faults on the letter and sign alone ("X-"). "X2,5" faults with
    // '.' as the regional separator and reads as 2.5 with ','. The result is always written with
    // '.', and a bare "X." counts as 0, so plus 1 gives X1.
    const RewriteCase cases[] = {
        {u"G91 G00 X-[#31/2]", u'X', u"1", false, u'.', u"X-", true},
        {u"X-#101", u'X', u"1", false, u'.', u"X-", true},
        {u"G01 X1..2 Y1", u'X', u"1", false, u'.', u"X1..2", true},
        {u"Y+-3", u'Y', u"1", false, u'.', u"Y+-3", true},
        {u"X1-2", u'X', nullptr, false, u'.', u"X1-2", true},
        {u"X5 X+", u'X', nullptr, false, u'.', u"X+", true},
        {u"X2,5", u'X', u"1", false, u'.', u"X2,5", true},
        {u"X2,5", u'X', u"1", false, u',', u"X3.5"},
        {u"X2.5", u'X', u"1", false, u',', u"X3.5"},
        {u"X.", u'X', u"1", false, u'.', u"X1"},
    };
    for (const RewriteCase &c : cases) {
        check(c);
    }
}

TEST(AxisWords, ReadAxisValue)
{
    // value is the expected raw text; an empty string means no value was found.
    struct Case
    {
        const char16_t *line;
        char16_t letter;
        const char16_t *value;
    } const cases[] = {
        {u"G01 X30. Y40. (MOVE)", u'X', u"30."},
        {u"G01 X30. Y40. (MOVE)", u'Y', u"40."},
        {u"G01 Y12.5", u'Y', u"12.5"},
        {u"G01 Y12,5", u'Y', u"12,5"},
        {u"(X5) G01 X1", u'X', u""},
        {u"G01 X1 X2", u'X', u"2"},
        {u"G01 X1 X", u'X', u"1"},
        {u"G01 X Y1", u'X', u""},
        {u"G01 x5", u'X', u""},
    };
    // The text comes back unconverted ("30.", "12,5"), and a trailing bare X does not replace the
    // earlier X1.
    for (const Case &c : cases) {
        EXPECT_EQ(AxisWords::ReadAxisValue(QString::fromUtf16(c.line), QChar(c.letter)).toString(),
                  QString::fromUtf16(c.value))
            << QString::fromUtf16(c.line).toStdString();
    }
}

// The numbers a tool writes are read back, by the same tool's reading of a
// word, as exactly the numbers it computed: no exponent that would cut a value
// short for the next run or for the controller.
TEST(AxisWords, ToolsWriteValuesTheyReadBackExactly)
{
    // The large cases show that values are kept to 15 significant digits and written out in full
    // with no exponent: 1234567890123456 becomes 1234567890123460 both when translated and when
    // mirrored.
    struct Case
    {
        const char16_t *value; ///< the X value in the program
        const char16_t *translated; ///< X + 0.000001
        const char16_t *mirrored; ///< -X
    } const cases[] = {
        {u"0.000001", u"0.000002", u"-0.000001"},
        {u"-0.0000125", u"-0.0000115", u"0.0000125"},
        {u"0.00000000123", u"0.00000100123", u"-0.00000000123"},
        {u"-0.000001", u"0", u"0.000001"},
        {u"0.0000001", u"0.0000011", u"-0.0000001"},
        {u"1234567890123456", u"1234567890123460", u"-1234567890123460"},
        {u"-98765432109876543210", u"-98765432109876500000", u"98765432109876500000"},
        {u"12.5", u"12.500001", u"-12.5"},
    };
    // Translation adds 0.000001 to X; mirroring X negates it.
    TranslateOptions translate;
    translate.x = true;
    translate.xOffset = QStringLiteral("0.000001");
    MirrorOptions mirror;
    mirror.x = true;
    for (const Case &c : cases) {
        const QString line = u"G01 X" + QString::fromUtf16(c.value) + u" Y1";
        const QString expectedValues[] = {QString::fromUtf16(c.translated), QString::fromUtf16(c.mirrored)};
        const QStringList outputs[] = {
            ToolTest::applyTool(
                {line},
                [&](const ToolLines &lines) { return TranslateTool::run(translate, lines, ToolRange::whole()); }),
            ToolTest::applyTool(
                {line}, [&](const ToolLines &lines) { return MirrorTool::run(mirror, lines, ToolRange::whole()); }),
        };
        for (int k = 0; k < 2; ++k) {
            const QString &out = outputs[k].first();
            EXPECT_EQ(out, u"G01 X" + expectedValues[k] + u" Y1") << line.toStdString();
            // Reads the written value back with the tool's own parser and checks that it equals
            // the number the expected text stands for.
            const std::optional<CncNumber> back = CncNumber::read(AxisWords::ReadAxisValue(out, u'X'), u'.', true);
            ASSERT_TRUE(back.has_value()) << out.toStdString();
            EXPECT_TRUE(*back == *CncNumber::read(expectedValues[k], u'.', true)) << out.toStdString();
        }

        // I/J conversion: to absolute against X, then back to incremental.
        const QStringList arc = {u"G01 X" + QString::fromUtf16(c.value) + u" Y0", QStringLiteral("G02 I0.000001 J0")};
        // X is the program's value and Y is 0, so the absolute centre is the value plus 0.000001,
        // the same as the translated result, and J stays 0.
        const QStringList absolute = ToolTest::applyTool(arc, [](const ToolLines &lines) {
            return ArcCentreTool::run({ArcCentreMode::ToAbsolute, false, u'.'}, lines, ToolRange::whole());
        });
        EXPECT_EQ(absolute[1], u"G02 I" + QString::fromUtf16(c.translated) + u" J0") << line.toStdString();
        const QStringList incremental = ToolTest::applyTool(absolute, [](const ToolLines &lines) {
            return ArcCentreTool::run({ArcCentreMode::ToIncremental, false, u'.'}, lines, ToolRange::whole());
        });
        // Back to incremental: the centre read from the text, less X.
        const CncNumber centre = *CncNumber::read(QString::fromUtf16(c.translated), u'.', true);
        const CncNumber x = *CncNumber::read(QString::fromUtf16(c.value), u'.', true);
        EXPECT_EQ(incremental[1], u"G02 I" + (centre - x).toText() + u" J0") << line.toStdString();
    }
}

} // namespace
