/*
 * Tests RenumberTool, which writes N block numbers onto the lines of a program. Whole-program runs
 * check which lines get a number, how existing numbers are replaced or padded, and where numbering
 * starts in a range. They also check refusal past 2147483647 and the log text. RenumberLine is
 * also called directly, with a running block number passed in and updated.
 */
#include "tools/RenumberTool.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs the tool through ToolTest::applyTool and returns the lines with its changes applied; the
// range defaults to the whole program.
QStringList renumbered(const QStringList &lines, const RenumberOptions &options,
                       const ToolRange &range = ToolRange::whole())
{
    return ToolTest::applyTool(lines, [&](const ToolLines &views) { return RenumberTool::run(options, views, range); });
}

TEST(RenumberTool, RenumbersFromStartByIncrement)
{
    // Positional order is digits, renumber, start, increment: no padding, renumber from 100 by 10.
    const RenumberOptions options {0, true, 100, 10};
    // "%", "O", blank, ";" and "/" lines are kept, as are lines holding "#" or "%" anywhere. The
    // other five get 100, 110, 120, 130, 140, so skipped lines do not use up a number. A line
    // without a number gets it glued on ("N110G00"). Leading blanks move after the number: "  N7
    // M03" gives "N130" plus three spaces.
    const QStringList in = {QStringLiteral("%"),
                            QStringLiteral("O1234"),
                            QStringLiteral("N5 G90 G54"),
                            QStringLiteral("G00 X0 Y0"),
                            QStringLiteral("(FACE MILL)"),
                            QStringLiteral("/N50 G00 Z5."),
                            QStringLiteral(""),
                            QStringLiteral("  N7 M03"),
                            QStringLiteral("#100=5"),
                            QStringLiteral("N8 #101=#100+1"),
                            QStringLiteral("N9 G01 X1 (100%)"),
                            QStringLiteral(";comment"),
                            QStringLiteral("M30")};
    const QStringList out = {QStringLiteral("%"),
                             QStringLiteral("O1234"),
                             QStringLiteral("N100 G90 G54"),
                             QStringLiteral("N110G00 X0 Y0"),
                             QStringLiteral("N120(FACE MILL)"),
                             QStringLiteral("/N50 G00 Z5."),
                             QStringLiteral(""),
                             QStringLiteral("N130   M03"),
                             QStringLiteral("#100=5"),
                             QStringLiteral("N8 #101=#100+1"),
                             QStringLiteral("N9 G01 X1 (100%)"),
                             QStringLiteral(";comment"),
                             QStringLiteral("N140M30")};
    EXPECT_EQ(renumbered(in, options), out);
}

TEST(RenumberTool, PadsToTheDigitCount)
{
    // Pad to 4 digits without renumbering. "N5" becomes "N0005", and extra leading zeros are cut
    // back to 4. Numbers already longer than 4 digits, up to 2147483647, are kept. A line without
    // a number gets "N0000".
    const RenumberOptions options {4, false, 0, 1};
    const QStringList in = {QStringLiteral("N5 G01"),
                            QStringLiteral("N0012 G01"),
                            QStringLiteral("N123456 G01"),
                            QStringLiteral("G01 X1"),
                            QStringLiteral("N000000000000000000007 M30"),
                            QStringLiteral("N2147483647 M30")};
    const QStringList out
        = {QStringLiteral("N0005 G01"),   QStringLiteral("N0012 G01"), QStringLiteral("N123456 G01"),
           QStringLiteral("N0000G01 X1"), QStringLiteral("N0007 M30"), QStringLiteral("N2147483647 M30")};
    // Run directly rather than through renumbered(), so the change list can be inspected.
    const ToolLines views = ToolRun::viewLines(in);
    const ToolResult result = RenumberTool::run(options, views, ToolRange::whole());
    EXPECT_EQ(ToolTest::applied(in, result), out);
    // A line whose number and padding are already right is not rewritten.
    for (const LineChange &change : result.changes) {
        EXPECT_NE(change.index, 1);
        EXPECT_NE(change.index, 2);
    }
}

// A line whose N has no digits is left as it is and does not use a number, so "G01" still gets N1
// from start 1.
TEST(RenumberTool, LeadingNWithoutDigitsIsKept)
{
    // Taking the "N" out would silently change a line that has no block number.
    EXPECT_EQ(renumbered({QStringLiteral("N G01 X1"), QStringLiteral("NEXT"), QStringLiteral("G01")}, {0, true, 1, 1}),
              (QStringList {QStringLiteral("N G01 X1"), QStringLiteral("NEXT"), QStringLiteral("N1G01")}));
}

// ToolRange::lines is one-based and inclusive. Numbering restarts at the start value on the
// range's first line, and lines outside the range are untouched.
TEST(RenumberTool, RangeStartsNumberingAtItsFirstLine)
{
    const QStringList in
        = {QStringLiteral("N1 G00"), QStringLiteral("N2 G01"), QStringLiteral("N3 G01"), QStringLiteral("N4 M30")};
    EXPECT_EQ(renumbered(in, {0, true, 500, 5}, ToolRange::lines(2, 3)),
              (QStringList {QStringLiteral("N1 G00"), QStringLiteral("N500 G01"), QStringLiteral("N505 G01"),
                            QStringLiteral("N4 M30")}));
}

TEST(RenumberTool, BlockNumberBeyondTheLimitRefusesTheRun)
{
    // Twenty-five identical lines, more than enough to pass the limit partway through.
    QStringList lines;
    for (int i = 0; i < 25; ++i) {
        lines.append(QStringLiteral("G01 X1"));
    }
    // 100000000 + 21 x 100000000 passes 2147483647 on the 22nd line.
    const ToolResult result
        = RenumberTool::run({0, true, 100000000, 100000000}, ToolRun::viewLines(lines), ToolRange::whole());
    // A refusal changes no line at all, not even the 21 that fit. Its line number is one-based.
    EXPECT_EQ(result.status, ToolStatus::Refused);
    EXPECT_TRUE(result.changes.isEmpty());
    EXPECT_EQ(result.refusal.lineNumber, 22);
    EXPECT_EQ(result.refusal.message,
              QStringLiteral("ERROR: Line 22: the block number would be greater than 2147483647: \"G01 X1\". "
                             "The program was not changed."));

    // An existing number beyond the limit also refuses a run that only pads, and the refusal
    // carries the offending line's text.
    const QStringList tooLong = {QStringLiteral("N1 G00"), QStringLiteral("N2147483648 G01")};
    const ToolResult padded = RenumberTool::run({5, false, 0, 1}, ToolRun::viewLines(tooLong), ToolRange::whole());
    EXPECT_EQ(padded.status, ToolStatus::Refused);
    EXPECT_EQ(padded.refusal.lineNumber, 2);
    EXPECT_EQ(padded.refusal.text, QStringLiteral("N2147483648 G01"));
}

TEST(RenumberTool, LogEntries)
{
    const QStringList lines = {QStringLiteral("G01")};
    const ToolResult both = RenumberTool::run({4, true, 100, 10}, ToolRun::viewLines(lines), ToolRange::lines(1, 3));
    EXPECT_EQ(both.log.title, QStringLiteral("Number of Blocks"));
    EXPECT_EQ(both.log.details,
              (std::array<QString, 4> {
                  QStringLiteral("Defined number of significant digits - Number of significant digits applied in "
                                 "function : 4"),
                  QStringLiteral("Renumbered Number of Blocks of File"),
                  QStringLiteral("Starting Number of Block  for the function : 100 - Increment value for the Block "
                                 "of function : 10"),
                  QStringLiteral("Function applied on line 1 up the line 3 of the File")}));
    // Default options change nothing and leave the first three detail lines empty.
    const ToolResult none = RenumberTool::run({}, ToolRun::viewLines(lines), ToolRange::whole());
    EXPECT_TRUE(none.changes.isEmpty());
    EXPECT_EQ(
        none.log.details,
        (std::array<QString, 4> {QString(), QString(), QString(), QStringLiteral("Function Applied across File")}));
    // The digit count is limited to 9.
    const ToolResult wide = RenumberTool::run({12, false, 0, 1}, ToolRun::viewLines(lines), ToolRange::whole());
    EXPECT_EQ(wide.changes.first().text, QStringLiteral("N000000000G01"));
}

// The line function pads by itself, whatever digit count it is given; the
// run's limit of 9 digits is not what keeps it within bounds.
TEST(RenumberTool, RenumberLinePadsToAnyDigitCount)
{
    // RenumberLine appends to out after what it already holds, updates blockNumber through its
    // reference, and returns true on success. With renumber on, it adds the increment first: 5 +
    // 10 gives 15, padded to 300 digits as 298 zeros and "15". With renumber off, blockNumber
    // becomes the line's own number, as 7 or 2147483647. A negative digit count pads nothing.
    struct Case
    {
        int digits;
        bool renumber;
        const char16_t *line;
        QString out;
        qint32 blockNumber; ///< after the line
    } const cases[] = {
        {40, false, u"N7 G01", u'N' + QString(39, u'0') + u"7 G01", 7},
        {300, true, u"G01 X1", u'N' + QString(298, u'0') + u"15G01 X1", 15},
        {33, false, u"  N2147483647 M30", u'N' + QString(23, u'0') + u"2147483647   M30", 2147483647},
        {-5, true, u"N1 M30", QStringLiteral("N15 M30"), 15},
    };
    for (const Case &c : cases) {
        RenumberOptions options;
        options.digits = c.digits;
        options.renumber = c.renumber;
        options.increment = 10;
        // Each case starts from block number 5, so the expected 15 shows the increment added once.
        qint32 blockNumber = 5;
        // The prefix shows that RenumberLine appends rather than replacing out.
        QString out = QStringLiteral("kept ");
        LineFault fault;
        EXPECT_TRUE(RenumberTool::RenumberLine(QString::fromUtf16(c.line), options, blockNumber, out, fault));
        EXPECT_EQ(out, u"kept " + c.out) << c.digits;
        EXPECT_EQ(blockNumber, c.blockNumber);
    }
}

} // namespace
