/*
 * Runs G-code programs through BackplotInterpreter and checks the resulting Toolpath against
 * values worked out by hand: extents, rapid and feed lengths, stored arc vertices, warnings and
 * their texts, tools, machining time, line counting, number reading and file encodings. Most tests
 * build a path in one call through the interpret helper. A table of Case entries drives one
 * parameterized test. Other tests drive the streaming interface with feed, then finish, then
 * result or snapshot, and require that any way of splitting or encoding the same text gives
 * identical packed vertices. The last tests rebuild interpreter state after a given line from a
 * finished path and read the lathe picture codes.
 */
#include "backplot/BackplotInterpreter.h"

#include "backplot/BackplotMessages.h"
#include "backplot/InterpretFile.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Arc lengths in the cases are multiples of kPi: a half turn of radius r is r * kPi long, and a
// full turn is 2 * r * kPi.
constexpr double kPi = std::numbers::pi;

// Uses default options apart from the lathe flag; fromLatin1 widens each byte of the literal to
// one QChar, so the program reaches the interpreter unchanged.
Toolpath interpret(const char *program, bool lathe = false)
{
    BackplotOptions options;
    options.lathe = lathe;
    return BackplotInterpreter::interpret(QString::fromLatin1(program), options);
}

// Keeps only the codes, in the order they were raised, so a test can compare a whole list of
// warnings with one EXPECT_EQ.
std::vector<BackplotWarning> codes(const Toolpath &path)
{
    std::vector<BackplotWarning> found;
    for (const PathWarning &w : path.warnings()) {
        found.push_back(w.code);
    }
    return found;
}

/// A small program with its extents and lengths worked out by hand.
struct Case
{
    // Also becomes the generated test name, with every character that is not alphanumeric turned
    // into an underscore.
    const char *name;
    const char *program;
    bool lathe;
    std::array<double, 6> all; ///< x min, x max, y min, y max, z min, z max (mm; X as radius)
    // Total length of the rapid moves in mm, counting every rapid leg that a cycle or a reference
    // return inserts.
    double rapid;
    // Total length of the feed moves in mm, arcs measured along the curve; a helix counts its rise
    // as well, hypot of the unrolled arc and the depth.
    double feed;
};

// Canned-cycle trace for G98: G0 Z10 is a rapid of 10. Each hole is then a rapid of 10 along X, a
// rapid of 8 down to R2, a feed of 7 to Z-5 and a rapid of 15 back up to Z10. Two holes give 10 +
// 2 * (10 + 8 + 15) of rapid and 14 of feed. In the lathe case X40 is a diameter, so the path
// reaches radius 20, and U20 adds 10 to the radius.
const Case kCases[] = {
    // The XZ plane turns counter-clockwise from +Z towards +X as seen from +Y: G3 bulges to Z+.
    {"G18 G3 semicircle reaches Z+5", "G18 G1 F100\nG3 X10 Z0 I5 K0\n", false, {0, 10, 0, 0, 0, 5}, 0, 5 * kPi},
    {"G18 G2 semicircle reaches Z-5", "G18 G1 F100\nG2 X10 Z0 I5 K0\n", false, {0, 10, 0, 0, -5, 0}, 0, 5 * kPi},
    {"G17 G2 quarter turns clockwise",
     "G17 G1 X10 F100\nG2 X0 Y-10 I-10 J0\n",
     false,
     {0, 10, -10, 0, 0, 0},
     0,
     10 + 5 * kPi},
    {"G17 G3 half over +Y", "G1 X10 F100\nG3 X-10 Y0 I-10 J0\n", false, {-10, 10, 0, 10, 0, 0}, 0, 10 + 10 * kPi},
    {"G19 G3 turns from +Y towards +Z",
     "G19 G1 Y10 F100\nG3 Y-10 Z0 J-10 K0\n",
     false,
     {0, 0, -10, 10, 0, 10},
     0,
     10 + 10 * kPi},
    {"G19 G2 turns from +Y towards -Z",
     "G19 G1 Y10 F100\nG2 Y-10 Z0 J-10 K0\n",
     false,
     {0, 0, -10, 10, -10, 0},
     0,
     10 + 10 * kPi},
    {"R arc under 180 degrees", "G1 X10 F100\nG3 X0 Y10 R10\n", false, {0, 10, 0, 10, 0, 0}, 0, 10 + 5 * kPi},
    {"negative R picks the arc over 180 degrees",
     "G1 X10 F100\nG3 X0 Y10 R-10\n",
     false,
     {0, 20, 0, 20, 0, 0},
     0,
     10 + 15 * kPi},
    {"R wins over I and J in one block",
     "G1 X10 F100\nG3 X0 Y10 R-10 I-10 J0\n",
     false,
     {0, 20, 0, 20, 0, 0},
     0,
     10 + 15 * kPi},
    {"full circle from I", "G1 X10 F100\nG2 I-10\n", false, {-10, 10, -10, 10, 0, 0}, 0, 10 + 20 * kPi},
    {"helix: a full turn sinking 5",
     "G1 X10 F100\nG3 X10 Y0 Z-5 I-10 J0\n",
     false,
     {-10, 10, -10, 10, -5, 0},
     0,
     10 + std::hypot(20 * kPi, 5)},
    {"incremental arc", "G91 G1 X10 F100\nG3 X-10 Y10 I-10 J0\n", false, {0, 10, 0, 10, 0, 0}, 0, 10 + 5 * kPi},
    {"absolute centres with G90.1",
     "G90.1 G1 X10 F100\nG3 X0 Y10 I0 J0\n",
     false,
     {0, 10, 0, 10, 0, 0},
     0,
     10 + 5 * kPi},
    {"inch program", "G20 G1 X1 F10\nG3 X-1 Y0 I-1 J0\n", false, {-25.4, 25.4, 0, 25.4, 0, 0}, 0, 25.4 + 25.4 * kPi},
    {"rapid and feed", "G0 X3 Y4\nG1 Z-2 F50\n", false, {0, 3, 0, 4, -2, 0}, 5, 2},
    {"canned cycle returning to the initial level (G98)",
     "G0 Z10\nG98 G81 X10 Y0 Z-5 R2 F100\nX20\nG80\n",
     false,
     {0, 20, 0, 0, -5, 10},
     10 + 2 * (10 + 8 + 15),
     14},
    {"canned cycle returning to R (G99)",
     "G0 Z10\nG99 G81 X10 Y0 Z-5 R2 F100\nX20\nG80\n",
     false,
     {0, 20, 0, 0, -5, 10},
     10 + (10 + 8 + 7) + (10 + 7),
     14},
    {"incremental cycle with repeats",
     "G0 Z10\nG91 G99 G81 X10 Z-7 R-8 K3 F100\n",
     false,
     {0, 30, 0, 0, -5, 10},
     10 + 3 * (10 + 7) + 8,
     21},
    {"boring cycle feeds out", "G0 Z10\nG98 G85 X10 Z-5 R2 F100\n", false, {0, 10, 0, 0, -5, 10}, 10 + 10 + 8 + 8, 14},
    {"lathe: X is a diameter, U and W incremental",
     "G0 X40 Z0\nG1 Z-10 F.2\nU20 W-5\n",
     true,
     {0, 30, 0, 0, -15, 0},
     20,
     10 + std::hypot(10, 5)},
    {"lathe arc in the XZ plane",
     "G0 X0 Z0\nG1 X20 F.2\nG3 X40 Z-10 R10\n",
     true,
     {0, 20, 0, 0, -10, 0},
     0,
     10 + 5 * kPi},
    {"reference point return goes through the intermediate point",
     "G0 X10 Y10 Z5\nG28 G91 Z10\n",
     false,
     {0, 10, 0, 10, 0, 15},
     std::hypot(10, 10, 5) + 10 + 15,
     0},
    {"work offset set by G10 L2",
     "G10 L2 P2 X100 Y50\nG55 G0 X10 Y0\n",
     false,
     {0, 110, 0, 50, 0, 0},
     std::hypot(110, 50),
     0},
    {"comments, tape marks and macro assignments are not executed",
     "%\n(G0 X100)\nG1 X10 F100 ; Y50\n#100=5 (X7)\nO1234 (X9)\n%\n",
     false,
     {0, 10, 0, 0, 0, 0},
     0,
     10},
    {"block delete is drawn as normal", "G1 X10 F100\n/G1 Y10\n", false, {0, 10, 0, 10, 0, 0}, 0, 20},
    {"nothing after the program end", "G1 X10 F100\nM30\nG1 Y10\n", false, {0, 10, 0, 0, 0, 0}, 0, 10},
};

// Carries no state of its own; each test reads its Case through GetParam.
class Programs : public ::testing::TestWithParam<Case>
{
};

// Any warning a case raises must be one the interpreter still followed; the message with its line
// is printed if not.
TEST_P(Programs, ExtentsAndLengthsAsWorkedOut)
{
    const Case &c = GetParam();
    const Toolpath path = interpret(c.program, c.lathe);
    const ToolpathStats &s = path.stats();
    // Same order as Case::all: the minimum and then the maximum of X, Y and Z.
    const double got[6] = {s.all.min[0], s.all.max[0], s.all.min[1], s.all.max[1], s.all.min[2], s.all.max[2]};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(got[i], c.all[size_t(i)], 1e-9) << "extent " << i;
    }
    EXPECT_NEAR(s.rapidLength, c.rapid, 1e-9);
    EXPECT_NEAR(s.feedLength, c.feed, 1e-9);
    EXPECT_TRUE(path.isComplete());
    for (const PathWarning &w : path.warnings()) {
        EXPECT_TRUE(w.followed) << BackplotMessages::withLine(w).toStdString();
    }
}

// GoogleTest accepts only letters, digits and underscores in names, so "G18 G3 semicircle reaches
// Z+5" becomes "G18_G3_semicircle_reaches_Z_5".
INSTANTIATE_TEST_SUITE_P(Backplot, Programs, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

TEST(BackplotInterpreter, ArcsKeepTheirShapeInTheArray)
{
    // A G18 G3 arc is stored as its centre and a positive sweep, and ends exactly at the end point.
    const Toolpath path = interpret("G18 G1 F100\nG3 X10 Z0 I5 K0\n");
    // verticesOfLine gives a half-open range; an arc takes two vertices, its centre followed by
    // its end point.
    const auto [first, last] = path.verticesOfLine(2);
    ASSERT_EQ(last - first, 2);
    // The arc starts at the origin and ends at X10, so its centre lies at X5 Z0.
    const PathVertex centre = path.vertices()[first];
    const PathVertex end = path.vertices()[first + 1];
    EXPECT_EQ(centre.kind(), MoveKind::ArcCentre);
    EXPECT_EQ(centre.plane(), ArcPlane::ZX);
    EXPECT_FLOAT_EQ(centre.x, 0); // u = Z
    EXPECT_FLOAT_EQ(centre.y, 5); // v = X
    // The z field of a centre vertex carries the sweep in radians: pi for this half turn.
    EXPECT_FLOAT_EQ(centre.z, float(kPi));
    EXPECT_EQ(end.kind(), MoveKind::Arc);
    EXPECT_EQ(end.line(), 2u);
    EXPECT_FLOAT_EQ(end.x, 10);
    // lineOfVertex maps the centre vertex back to its source line, just as the end vertex's own
    // line() does.
    EXPECT_EQ(path.lineOfVertex(first), 2u);
}

TEST(BackplotInterpreter, RadiiThatDisagreeAreWarnedAboutBeyondTheTolerance)
{
    // 0.0015 mm is within the 0.002 mm tolerance; 0.5 mm is not; 0.1 % of a 5000 mm radius is 5 mm.
    const Toolpath close = interpret("G1 X10 F100\nG3 X-10.0015 Y0 I-10 J0\n");
    EXPECT_TRUE(close.warnings().empty());
    const Toolpath large = interpret("G1 X5000 F100\nG3 X-5004 Y0 I-5000 J0\n");
    EXPECT_TRUE(large.warnings().empty());
    // The start radius is 10 and the end radius 10.5; the difference of 0.5 mm is far beyond the
    // tolerance.
    const Toolpath off = interpret("G1 X10 F100\nG3 X-10.5 Y0 I-10 J0\n");
    ASSERT_EQ(codes(off), std::vector {BackplotWarning::RadiusMismatch});
    EXPECT_EQ(off.warnings()[0].line, 2u);
    EXPECT_TRUE(off.isComplete()) << "drawn as a spiral: the picture still follows the program";
    EXPECT_EQ(BackplotMessages::withLine(off.warnings()[0]),
              QStringLiteral("Line 2: the radius of the arc differs at its start and end, drawn as a spiral (mm): "
                             "10.0000 / 10.5000"));
    // The spiral still ends at the programmed point.
    EXPECT_FLOAT_EQ(off.vertices().back().x, -10.5f);
}

TEST(BackplotInterpreter, AMacroExpressionMakesThePreviewIncompleteFromItsLine)
{
    const Toolpath path = interpret("G1 X10 F100\n#100=5\nG1 X#100\nG1 Y5\nIF [#1 GT 2] GOTO 10\n");
    EXPECT_FALSE(path.isComplete());
    EXPECT_EQ(path.incompleteFromLine(), 3u);
    EXPECT_EQ(codes(path), (std::vector {BackplotWarning::MacroWord, BackplotWarning::ControlFlow}));
    EXPECT_EQ(path.warnings()[0].line, 3u);
    EXPECT_EQ(path.warnings()[1].line, 5u);
    EXPECT_FALSE(path.warnings()[0].followed);
    // The moves before the line are certain, those from it on are not.
    EXPECT_EQ(path.incompleteFromVertex(), path.verticesOfLine(3).first);
    EXPECT_EQ(path.stats().all.max[1], 5);
}

TEST(BackplotInterpreter, LinesItCannotFollowAreNamed)
{
    struct Unfollowed
    {
        const char *program;
        BackplotWarning code;
        const char *text;
    };
    const Unfollowed cases[] = {
        {"M98 P1000\n", BackplotWarning::SubprogramCall, "the called program is not drawn: M98 P1000"},
        {"G65 P9001 A1\n", BackplotWarning::SubprogramCall, "the called program is not drawn: G65 P9001"},
        {"G68 X0 Y0 R45\n", BackplotWarning::UnknownCode, "this G code is not interpreted: G68"},
        {"G1 X1..2\n", BackplotWarning::NotANumber, "the value of this word is not a number: X"},
        {"G1 X1,5\n", BackplotWarning::NotANumber, "the value of this word is not a number: X"},
        {"G1 Z[#1+2]\n", BackplotWarning::MacroWord,
         "the value of this word is a macro variable or expression and is not followed: Z"},
        {"o100 sub\n", BackplotWarning::ControlFlow, "a macro statement or a program call is not followed"},
        {"G1 X10 A90 F100\n", BackplotWarning::RotaryAxis, "moves of rotary and parallel axes are not drawn: A"},
        {"Z=10\n", BackplotWarning::NotANumber, "the value of this word is not a number: Z"},
        {"G2 X10 Y0\n", BackplotWarning::ArcWithoutCentre,
         "an arc with neither R nor a centre (I, J, K) is drawn as a straight move"},
        {"G71 U2 R1\n", BackplotWarning::LatheCycle, "this turning cycle is not drawn: G71"},
    };
    for (const Unfollowed &c : cases) {
        // Only the turning-cycle case runs in lathe mode; G71 is refused there as a lathe cycle.
        const Toolpath path = interpret(c.program, c.code == BackplotWarning::LatheCycle);
        ASSERT_FALSE(path.warnings().empty()) << c.program;
        EXPECT_EQ(path.warnings()[0].code, c.code) << c.program;
        EXPECT_EQ(BackplotMessages::text(path.warnings()[0]), QString::fromLatin1(c.text)) << c.program;
        EXPECT_FALSE(path.isComplete()) << c.program;
        EXPECT_EQ(path.incompleteFromLine(), 1u) << c.program;
    }
}

TEST(BackplotInterpreter, ToolsTimeAndDwells)
{
    const Toolpath path = interpret("T1 M6\nG0 X100\nG1 Y100 F600\nG4 P1500\nG4 X2.\nT2\nM6\nG1 X0\nT1 M6\n"
                                    "G1 Y0\n");
    const std::vector<ToolChange> used = path.toolsUsed();
    // toolsUsed lists each tool once, at its first change; toolChanges keeps all three changes.
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0].tool, 1);
    EXPECT_EQ(used[0].line, 1u);
    EXPECT_EQ(used[1].tool, 2);
    EXPECT_EQ(used[1].line, 7u);
    EXPECT_EQ(path.toolChanges().size(), 3u);
    // 100 mm rapid at 10000 mm/min, 300 mm of feed at 600 mm/min, 1.5 s and 2 s of dwell.
    EXPECT_NEAR(path.stats().timeSeconds, 0.6 + 30 + 1.5 + 2, 1e-9);
    EXPECT_EQ(path.toolAtVertex(path.verticesOfLine(3).first), 1);
    EXPECT_EQ(path.toolAtVertex(path.verticesOfLine(8).first), 2);
    // Vertex 0 reports -1: no tool yet.
    EXPECT_EQ(path.toolAtVertex(0), -1);

    // A lathe calls its tools with T alone; T0101 is tool 1 with offset 1.
    const Toolpath lathe = interpret("T0101\nG0 X10 Z1\nT0303\n", true);
    ASSERT_EQ(lathe.toolsUsed().size(), 2u);
    EXPECT_EQ(lathe.toolsUsed()[1].tool, 3);
    EXPECT_EQ(lathe.toolsUsed()[1].line, 3u);

    // A feed move before any F is measured but not timed, and said so once.
    const Toolpath noFeed = interpret("G1 X10\nG1 X20\n");
    // Two feed moves without F give a single NoFeedRate warning, and the preview stays complete.
    EXPECT_EQ(codes(noFeed), std::vector {BackplotWarning::NoFeedRate});
    EXPECT_TRUE(noFeed.isComplete());
}

TEST(BackplotInterpreter, LinesAreCountedAsTheEditorCountsThem)
{
    // CR LF, CR and LF each end one line; the last line needs no break.
    const QByteArray bytes = "G1 X1 F100\r\nG1 X2\rG1 X3\n\nG1 X4";
    BackplotInterpreter whole;
    // feed takes raw bytes; finish ends the last line, which has no break, before result is read.
    whole.feed(bytes.constData(), bytes.size());
    whole.finish();
    const Toolpath path = whole.result();
    EXPECT_EQ(path.lineCount(), 5u);
    for (quint32 line : {1u, 2u, 3u, 5u}) {
        const auto [first, last] = path.verticesOfLine(line);
        ASSERT_EQ(last - first, 1) << line;
        EXPECT_EQ(path.vertices()[first].line(), line);
        EXPECT_FLOAT_EQ(path.vertices()[first].x, float(line == 5 ? 4 : line));
    }
    EXPECT_EQ(path.verticesOfLine(4).second - path.verticesOfLine(4).first, 0);

    // The same text fed one byte at a time (a CR LF split between two pieces) gives the same result.
    BackplotInterpreter pieces;
    for (const char c : bytes) {
        pieces.feed(&c, 1);
    }
    pieces.finish();
    const Toolpath split = pieces.result();
    ASSERT_EQ(split.lineCount(), path.lineCount());
    ASSERT_EQ(split.vertices().size(), path.vertices().size());
    for (qsizetype i = 0; i < path.vertices().size(); ++i) {
        EXPECT_EQ(split.vertices()[i].packed, path.vertices()[i].packed);
    }

    // A final break ends the last line without adding one.
    EXPECT_EQ(interpret("G1 X1\n").lineCount(), 1u);
    // An empty text has no lines at all.
    EXPECT_EQ(interpret("").lineCount(), 0u);
}

TEST(BackplotInterpreter, NumbersReadToTheLastBitInEveryForm)
{
    // Each value as the first move's X; the readings of the usual forms must match the
    // library's correctly rounded ones exactly, the odd forms are refused.
    struct Word
    {
        const char *text;
        double value; ///< NaN: refused as not a number
    };
    const double refused = std::nan("");
    const Word words[] = {
        {"12.345", 12.345},
        {"-0.001", -0.001},
        {"+7", 7},
        {"0012.500", 12.5},
        {".5", 0.5},
        {"-.25", -0.25},
        {"5.", 5},
        {"149.999", 149.999},
        {"0.1234567890123456", 0.1234567890123456},
        {"1234567890.123456789", 1234567890.123456789}, // more digits than the quick way takes
        {"0.00000000000000000000001", 1e-23},
        {"1..2", refused},
        {"1,5", refused},
        {"+-1", refused},
        {"--1", refused},
        {"-", refused},
        {"1.2.", refused},
    };
    for (const Word &w : words) {
        // Y1 follows the word under test, so the test can check that the rest of the line is read
        // even when X is refused.
        const std::string program = std::string("G1 F100 X") + w.text + " Y1\n";
        const Toolpath path = interpret(program.c_str());
        if (std::isnan(w.value)) {
            ASSERT_FALSE(path.warnings().empty()) << w.text;
            EXPECT_EQ(path.warnings()[0].code, BackplotWarning::NotANumber) << w.text;
            // A refused X leaves the tool at X0.
            EXPECT_EQ(path.vertices().back().x, 0.0f) << w.text;
        } else {
            EXPECT_TRUE(path.warnings().empty()) << w.text;
            // The extents include the start at the origin, hence the comparison with 0. Equality
            // is exact rather than near, because the readings must match to the last bit.
            EXPECT_EQ(path.stats().all.max[0], std::max(w.value, 0.0)) << w.text;
            EXPECT_EQ(path.stats().all.min[0], std::min(w.value, 0.0)) << w.text;
        }
        EXPECT_EQ(path.vertices().back().y, 1.0f) << w.text;
    }

    // G and M codes: tenths near a whole number count, others are unknown.
    EXPECT_TRUE(interpret("G90.1 G1.00000001 X1 F100\n").warnings().empty());
    // A code of 1.05, a negative code and a code too large to be known all raise UnknownCode.
    for (const char *program : {"G1.05 X1\n", "G-1 X1\n", "G123456789 X1\n"}) {
        const Toolpath path = interpret(program);
        ASSERT_FALSE(path.warnings().empty()) << program;
        EXPECT_EQ(path.warnings()[0].code, BackplotWarning::UnknownCode) << program;
    }
}

TEST(BackplotInterpreter, EightAndSixteenBitTextBreakLinesAlike)
{
    // Tabs and other control characters inside lines at every place in a run of eight
    // bytes, and lines ending in CR, LF and CR LF, read as 8-bit and as 16-bit text.
    QByteArray bytes;
    const char *breaks[] = {"\r\n", "\r", "\n"};
    const char controls[] = {'\t', '\v', '\f', '\0', '\x01'};
    // 60 lines, each with one control character inserted at position n modulo the line length and
    // ending with CR LF, CR or LF in turn.
    for (int n = 0; n < 60; ++n) {
        QByteArray line = "G1 X" + QByteArray::number(n) + " Y-" + QByteArray::number(n % 7) + ".5 F100";
        line.insert(n % line.size(), controls[n % 5]);
        bytes += line + breaks[n % 3];
    }
    bytes += "\r\r\n\nG0 Z9";
    BackplotInterpreter narrow;
    narrow.feed(bytes.constData(), bytes.size());
    narrow.finish();
    // The same bytes go through the QString path as 16-bit text, and both paths must give the same
    // vertices and warnings.
    const Toolpath wide = BackplotInterpreter::interpret(QString::fromLatin1(bytes));
    const Toolpath path = narrow.result();
    EXPECT_EQ(path.lineCount(), 64u);
    ASSERT_EQ(path.lineCount(), wide.lineCount());
    ASSERT_EQ(path.vertices().size(), wide.vertices().size());
    for (qsizetype i = 0; i < path.vertices().size(); ++i) {
        EXPECT_EQ(path.vertices()[i].packed, wide.vertices()[i].packed) << i;
        EXPECT_EQ(path.vertices()[i].x, wide.vertices()[i].x) << i;
        EXPECT_EQ(path.vertices()[i].y, wide.vertices()[i].y) << i;
    }
    ASSERT_EQ(path.warnings().size(), wide.warnings().size());
    for (size_t i = 0; i < path.warnings().size(); ++i) {
        EXPECT_EQ(path.warnings()[i].line, wide.warnings()[i].line) << i;
        EXPECT_EQ(path.warnings()[i].code, wide.warnings()[i].code) << i;
    }
    EXPECT_EQ(path.vertices().back().line(), 64u);
}

TEST(BackplotInterpreter, ReadsFilesInEveryEncodingAlike)
{
    QTemporaryDir dir;
    // The five lines are "%", "O1 (ÄÖ)", the G1, the G2 full circle of radius 5 and the G0. U+2028
    // separates the last two lines in the 16-bit files.
    const QString text = QStringLiteral("%\r\nO1 (ÄÖ)\r\nG1 X10 F100\r\nG2 I-5\u2028G0 Z5\r\n");
    QByteArray ansi;
    for (const QChar c : text) {
        // The 8-bit file stores each character as one byte and replaces U+2028 with CR LF, since
        // it has no single byte for it.
        ansi += c.unicode() == 0x2028 ? QByteArray("\r\n") : QByteArray(1, char(c.unicode()));
    }
    // Byte order marks for little- and big-endian UTF-16; each character that follows is written
    // low byte first or high byte first to match.
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (const QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    std::vector<Toolpath> paths;
    for (const QByteArray &bytes : {ansi, le, be}) {
        const QString path = dir.filePath(QString::number(paths.size()));
        TestFiles::write(path, bytes);
        QString error;
        // interpretProgramFile gives an empty optional and fills the error text when a file cannot
        // be read, as the missing file below shows.
        const std::optional<Toolpath> read = interpretProgramFile(path, {}, &error);
        ASSERT_TRUE(read) << error.toStdString();
        paths.push_back(*read);
    }
    for (const Toolpath &p : paths) {
        EXPECT_EQ(p.lineCount(), 5u);
        // 10 mm of G1 plus a full circle of radius 5, that is 10 * kPi.
        EXPECT_NEAR(p.stats().feedLength, 10 + 10 * kPi, 1e-9);
        EXPECT_EQ(p.vertices().back().line(), 5u);
        EXPECT_FLOAT_EQ(p.vertices().back().z, 5);
    }
    QString error;
    EXPECT_FALSE(interpretProgramFile(dir.filePath(QStringLiteral("missing")), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(BackplotInterpreter, TheStateAtAnyLineComesBackFromTheNearestCheckpoint)
{
    QStringList lines = {QStringLiteral("G21 G90 G17 T3 M6 S1200 M3")};
    // The generated lines run past three multiples of 4096, so the chosen lookups fall on, and
    // just past, those boundaries.
    for (int i = 0; i < 3 * 4096 + 100; ++i) {
        lines.append(i % 7 == 0 ? QStringLiteral("G0 X%1 Y-%1").arg(i % 50)
                                : QStringLiteral("G1 X%1 Y%2 F%3").arg(i % 61).arg(i % 37).arg(100 + i % 5));
    }
    lines.append(QStringLiteral("G91 G2 X5 Y5 I5 J0"));
    const QString text = lines.join(u'\n');
    const Toolpath path = BackplotInterpreter::interpret(text);
    auto lineText = [&lines](quint32 line) {
        return lines.at(qsizetype(line) - 1);
    };
    for (quint32 line : {1u, 2u, 4096u, 4097u, 8200u, quint32(lines.size())}) {
        BackplotInterpreter direct;
        // The reference state comes from interpreting only the first line lines from scratch.
        direct.feed(QStringView(lines.mid(0, qsizetype(line)).join(u'\n')));
        direct.finish();
        const InterpreterState expected = direct.state();
        // stateAfterLine rebuilds the state from the finished path and reads the source lines it
        // needs through the 1-based lineText callback.
        const InterpreterState found = BackplotInterpreter::stateAfterLine(path, {}, line, lineText);
        EXPECT_EQ(found.position, expected.position) << line;
        EXPECT_EQ(found.feed, expected.feed) << line;
        EXPECT_EQ(found.motion, expected.motion) << line;
        EXPECT_EQ(found.statusText(false), expected.statusText(false)) << line;
    }
    const InterpreterState last = BackplotInterpreter::stateAfterLine(path, {}, quint32(lines.size()), lineText);
    const QString status = last.statusText(false);
    EXPECT_TRUE(status.contains(u"| G2 G17 G91 G21 G94 G54 | F")) << status.toStdString();
    EXPECT_TRUE(status.endsWith(u" S1200 M3 T3")) << status.toStdString();
}

TEST(BackplotInterpreter, ASnapshotStaysAsItWasWhileTheWorkerGoesOn)
{
    // More moves than one chunk of the array holds, so that the snapshot shares full chunks
    // and a partly filled one that the interpreter then writes on.
    QString first;
    QString second;
    // The first 17000 lines go in before the snapshot and the remaining 3000 after it.
    for (int i = 0; i < 20000; ++i) {
        (i < 17000 ? first : second) += QStringLiteral("G1 X%1 Y%2 F100\n").arg(i % 97).arg(i % 89);
    }
    BackplotInterpreter interpreter;
    interpreter.feed(QStringView(first));
    // The snapshot is taken mid-stream, and its vertices are copied out before more text is fed.
    const Toolpath early = interpreter.snapshot();
    const qsizetype earlyCount = early.vertices().size();
    std::vector<quint32> packed;
    std::vector<float> xs;
    early.vertices().forEach(0, earlyCount, [&](const PathVertex &v) {
        packed.push_back(v.packed);
        xs.push_back(v.x);
    });
    interpreter.feed(QStringView(second));
    interpreter.finish();
    const Toolpath done = interpreter.result();
    EXPECT_EQ(early.lineCount(), 17000u);
    EXPECT_EQ(done.lineCount(), 20000u);
    ASSERT_EQ(early.vertices().size(), earlyCount);
    // The snapshot must still hold what it held when taken, and the finished path must begin with
    // the same vertices.
    for (qsizetype i = 0; i < earlyCount; ++i) {
        ASSERT_EQ(early.vertices()[i].packed, packed[size_t(i)]) << i;
        ASSERT_EQ(early.vertices()[i].x, xs[size_t(i)]) << i;
        ASSERT_EQ(done.vertices()[i].packed, packed[size_t(i)]) << i;
    }
    EXPECT_GT(done.vertices().size(), earlyCount);
    EXPECT_EQ(done.vertices().back().line(), 20000u);
}

TEST(BackplotInterpreter, LatheFromThePictureCode)
{
    // Picture 4 is a CNC lathe, 5 a slant-bed turning centre.
    EXPECT_TRUE(BackplotOptions::isLathePicture(u"4"));
    EXPECT_TRUE(BackplotOptions::isLathePicture(u"5"));
    // "45" and "04" show that only the exact one-character codes 4 and 5 count.
    for (const char16_t *code : {u"1", u"2", u"3", u"6", u"7", u"45", u"", u"04"}) {
        EXPECT_FALSE(BackplotOptions::isLathePicture(code)) << QString::fromUtf16(code).toStdString();
    }
    // The status line shows X as the diameter the program wrote.
    BackplotOptions lathe;
    lathe.lathe = true;
    BackplotInterpreter interpreter(lathe);
    interpreter.feed(QStringView(u"G0 X40 Z2 T0101\nG1 Z-10 F.2 S800 M3\n"));
    interpreter.finish();
    // X40 is shown as the diameter written, not the radius of 20. G18 and G99 appear without being
    // programmed, and T0101 shows as T1.
    EXPECT_EQ(interpreter.state().statusText(true),
              QStringLiteral("X40 Y0 Z-10 | G1 G18 G21 G99 G54 | F0.2 S800 M3 T1"));
}

} // namespace
