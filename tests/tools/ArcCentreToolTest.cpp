#include "tools/ArcCentreTool.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Applies the tool's changes to the lines and returns the edited text, so that cases compare whole
// lines; the range defaults to the whole program.
QStringList converted(const QStringList &lines, const ArcCentreOptions &options,
                      const ToolRange &range = ToolRange::whole())
{
    return ToolTest::applyTool(lines,
                               [&](const ToolLines &views) { return ArcCentreTool::run(options, views, range); });
}

// The second member writes a plus sign on positive values when true, and the third is the user's
// regional decimal separator.
const ArcCentreOptions kToAbsolute {ArcCentreMode::ToAbsolute, false, u'.'};
const ArcCentreOptions kToIncremental {ArcCentreMode::ToIncremental, false, u'.'};

TEST(ArcCentreTool, ConvertsAgainstThePositionReached)
{
    // Each case lists the input lines and the lines expected back. For example, with the position
    // at X10 Y10, the absolute I15 J10 becomes the incremental I15-10=5, J10-10=0, written without
    // the trailing dot.
    struct Case
    {
        ArcCentreOptions options;
        QStringList in;
        QStringList out;
    } const cases[] = {
        {kToIncremental,
         {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I15. J10.")},
         {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I5 J0")}},
        {kToAbsolute,
         {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I5. J0")},
         {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I15 J10")}},
        {{ArcCentreMode::ToAbsolute, true, u'.'},
         {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I5. J0")},
         {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I+15 J+10")}},
        // The first arc before any X or Y word is converted against 0, 0.
        {kToAbsolute, {QStringLiteral("G02 I5. J0")}, {QStringLiteral("G02 I5 J0")}},
        // A comment after the words does not hide them; a line without J gets none.
        {kToAbsolute,
         {QStringLiteral("G01 X30. Y40. (MOVE)"), QStringLiteral("G02 I-5 (R5)")},
         {QStringLiteral("G01 X30. Y40. (MOVE)"), QStringLiteral("G02 I25 (R5)")}},
        // Words in comments are neither read nor converted; "I" with no number keeps its text.
        {kToAbsolute,
         {QStringLiteral("G01 X1 (X50)"), QStringLiteral("G02 I2 (I3) J4"), QStringLiteral("G02 I J1")},
         {QStringLiteral("G01 X1 (X50)"), QStringLiteral("G02 I3 (I3) J4"), QStringLiteral("G02 I J1")}},
        // An arc block carrying its end point is converted against that end point.
        {kToIncremental,
         {QStringLiteral("G01 X10 Y10"), QStringLiteral("G02 X20 Y10 I15 J10"), QStringLiteral("G02 I25 J12.5")},
         {QStringLiteral("G01 X10 Y10"), QStringLiteral("G02 X20 Y10 I-5 J0"), QStringLiteral("G02 I5 J2.5")}},
        // Several words of a letter: each is converted; the last X and Y give the position.
        {kToAbsolute,
         {QStringLiteral("G01 X1 X2 Y3"), QStringLiteral("G02 I1 I2 J0")},
         {QStringLiteral("G01 X1 X2 Y3"), QStringLiteral("G02 I3 I4 J3")}},
        // The position's value keeps whatever separator the user's region uses.
        {{ArcCentreMode::ToAbsolute, false, u','},
         {QStringLiteral("G01 X1,5 Y12.5"), QStringLiteral("G02 I1 J0,5")},
         {QStringLiteral("G01 X1,5 Y12.5"), QStringLiteral("G02 I2.5 J13")}},
        {kToIncremental,
         {QStringLiteral("G00 X10.1 Y0"), QStringLiteral("G03 I10 J0")},
         {QStringLiteral("G00 X10.1 Y0"), QStringLiteral("G03 I-0.1 J0")}},
    };
    // Decimal arithmetic is exact: in the last case the centre I10 less X10.1 gives I-0.1, not a
    // binary rounding of it.
    for (const Case &c : cases) {
        EXPECT_EQ(converted(c.in, c.options), c.out) << c.in.join(u" | ").toStdString();
    }
}

// A range run does not read the lines before its range, so the position starts at 0, 0.
TEST(ArcCentreTool, RangeRunStartsFromZero)
{
    const QStringList in
        = {QStringLiteral("G00 X10. Y10."), QStringLiteral("G02 I5. J5."), QStringLiteral("G02 I5. J5.")};
    EXPECT_EQ(converted(in, kToAbsolute, ToolRange::lines(3, 3)),
              (QStringList {in[0], in[1], QStringLiteral("G02 I5 J5")}));
}

TEST(ArcCentreTool, ValueThatIsNotANumberRefusesTheRun)
{
    for (const QString &bad :
         {QStringLiteral("G01 X1..2 Y0"), QStringLiteral("G02 I-#101 J0"), QStringLiteral("G01 Y+-3")}) {
        const QStringList lines = {QStringLiteral("G02 I1 J1"), bad, QStringLiteral("G02 I1 J1")};
        const ToolResult result = ArcCentreTool::run(kToAbsolute, ToolRun::viewLines(lines), ToolRange::whole());
        EXPECT_EQ(result.status, ToolStatus::Refused) << bad.toStdString();
        EXPECT_EQ(result.refusal.lineNumber, 2);
        EXPECT_TRUE(result.changes.isEmpty());
    }
}

TEST(ArcCentreTool, LogEntries)
{
    const QStringList lines = {QStringLiteral("G02 I1 J1")};
    const ToolResult absolute = ArcCentreTool::run(kToAbsolute, ToolRun::viewLines(lines), ToolRange::whole());
    // The log holds a title and four detail slots; the first names the target mode, and the last
    // names the scope of the run.
    EXPECT_EQ(absolute.log.title, QStringLiteral("Convert the IJ coordinates to absolute or incremental"));
    EXPECT_EQ(absolute.log.details,
              (std::array<QString, 4> {QStringLiteral("Converted \"I,J\" coordinates for absolute"),
                                       {},
                                       {},
                                       QStringLiteral("Function Applied across File")}));
    // Default-constructed options change no line, and the first detail still reads "incremental".
    const ToolResult none = ArcCentreTool::run({}, ToolRun::viewLines(lines), ToolRange::whole());
    EXPECT_TRUE(none.changes.isEmpty());
    EXPECT_EQ(none.log.details[0], QStringLiteral("Converted \"I,J\" coordinates for incremental"));
}

// A coordinate given by a macro variable or expression cannot be followed:
// the position of that axis is unknown until the next plain word, and only an
// I or J converted against an unknown position refuses the run.
TEST(ArcCentreTool, MacroWordsMakeThePositionUnknown)
{
    struct Case
    {
        const char *name;
        ArcCentreOptions options;
        QStringList in;
        QStringList out; ///< empty: refused
        qsizetype refusedLine = 0;
        // In "X-#101, then an arc block with its own X", X20 makes X known again within the arc
        // block, so I5 becomes 25; Y is still 10, so J0 becomes 10.
        QString refusedWord = {};
    } const cases[] = {
        {"sign-only X with no arc after it",
         kToAbsolute,
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G91 G00 X-[#31/2]"), QStringLiteral("G01 Z-1")},
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G91 G00 X-[#31/2]"), QStringLiteral("G01 Z-1")}},
        {"X-#101, then an arc block with its own X",
         kToAbsolute,
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X-#101"), QStringLiteral("G02 X20 I5 J0")},
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X-#101"), QStringLiteral("G02 X20 I25 J10")}},
        {"X#101, then an arc",
         kToAbsolute,
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X#101"), QStringLiteral("G02 I5. J0")},
         {},
         3,
         QStringLiteral("I5.")},
        {"X-[#1], then an arc",
         kToIncremental,
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X-[#1]"), QStringLiteral("G02 I5 J0")},
         {},
         3,
         QStringLiteral("I5")},
        {"an unknown X does not hold up J",
         kToAbsolute,
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X#101"), QStringLiteral("G02 J5")},
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X#101"), QStringLiteral("G02 J15")}},
        {"Y[#2] with a blank before the expression",
         kToAbsolute,
         {QStringLiteral("G01 X1 Y [#2]"), QStringLiteral("G03 I1 J-1")},
         {},
         2,
         QStringLiteral("J-1")},
        {"Y behind the first macro variable of the line",
         kToAbsolute,
         {QStringLiteral("G01 X#1 Y#2 (MOVE)"), QStringLiteral("G01 X4"), QStringLiteral("G02 I1 J1")},
         {},
         3,
         QStringLiteral("J1")},
        {"a plain word makes the position known again",
         kToAbsolute,
         {QStringLiteral("G01 X#1 Y#2"), QStringLiteral("G01 X4 Y5"), QStringLiteral("G02 I1 J1")},
         {QStringLiteral("G01 X#1 Y#2"), QStringLiteral("G01 X4 Y5"), QStringLiteral("G02 I5 J6")}},
        {"the arc block's own macro word",
         kToAbsolute,
         {QStringLiteral("G00 X10 Y10"), QStringLiteral("G02 I5 J0 X#24")},
         {},
         2,
         QStringLiteral("I5")},
        {"macro texts that are no X or Y word",
         kToAbsolute,
         {QStringLiteral("G01 X2 Y3"), QStringLiteral("#1=MAX[#2,#3] XOR #4"), QStringLiteral("(X#5)"),
          QStringLiteral("G02 I1 J1")},
         {QStringLiteral("G01 X2 Y3"), QStringLiteral("#1=MAX[#2,#3] XOR #4"), QStringLiteral("(X#5)"),
          QStringLiteral("G02 I3 J4")}},
        {"nothing to convert",
         {ArcCentreMode::None, false, u'.'},
         {QStringLiteral("G01 X#1"), QStringLiteral("G02 I1")},
         {QStringLiteral("G01 X#1"), QStringLiteral("G02 I1")}},
    };
    // In "Y behind the first macro variable", X4 makes X known again but Y stays unknown from Y#2,
    // so I1 converts and the refusal falls on J1. In "macro texts that are no X or Y word", XOR
    // and the commented X#5 are not read, so I1 J1 become 3 and 4 against X2 Y3.
    for (const Case &c : cases) {
        const ToolResult result = ArcCentreTool::run(c.options, ToolRun::viewLines(c.in), ToolRange::whole());
        if (c.out.isEmpty()) {
            ASSERT_EQ(result.status, ToolStatus::Refused) << c.name;
            EXPECT_EQ(result.refusal.lineNumber, c.refusedLine) << c.name;
            EXPECT_EQ(result.refusal.text, c.refusedWord) << c.name;
            EXPECT_TRUE(result.changes.isEmpty()) << c.name;
        } else {
            // The refusal message is streamed so that an unexpected refusal shows its reason.
            ASSERT_EQ(result.status, ToolStatus::Completed) << c.name << ": " << result.refusal.message.toStdString();
            EXPECT_EQ(ToolTest::applied(c.in, result), c.out) << c.name;
        }
    }

    // A range that starts after the macro word does not see it.
    const QStringList lines = {QStringLiteral("G01 X#1"), QStringLiteral("G02 I1")};
    EXPECT_EQ(converted(lines, kToAbsolute, ToolRange::lines(2, 2)), lines);
}

TEST(ArcCentreTool, RefusalNamesTheArcAndTheMacroWord)
{
    const QStringList lines
        = {QStringLiteral("G00 X10 Y10"), QStringLiteral("G01 X-#101 Y0"), QStringLiteral("G03 I5 J0")};
    const ToolResult result = ArcCentreTool::run(kToAbsolute, ToolRun::viewLines(lines), ToolRange::whole());
    ASSERT_EQ(result.status, ToolStatus::Refused);
    EXPECT_EQ(result.refusal.message,
              QStringLiteral("ERROR: Line 3: the position is not known after the macro word \"X-#101\", so the arc "
                             "centre cannot be converted: \"I5\". The program was not changed."));
}

} // namespace
