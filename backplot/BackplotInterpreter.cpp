/*
 * Turns G-code text into a Toolpath. Text arrives in pieces through feed, is split into lines (a
 * partial line waits in m_carry for the next piece), and each line is parsed into a Block and then
 * executed against the modal m_state. Executing a block appends vertices, tool changes, warnings,
 * extents, lengths and time estimates to m_path; an arc becomes an ArcCentre vertex followed by
 * its end point, in the form ArcGeometry::tessellate reads. Before every kCheckpointLines-th line
 * the state is saved, so stateAfterLine can replay from the nearest checkpoint instead of from the
 * top. The calls go feed (any number of times), then finish, then result.
 */
#include "backplot/BackplotInterpreter.h"

#include "backplot/ArcGeometry.h"
#include "backplot/BlockText.h"
#include "base/VectorState.h"

#include <cmath>
#include <numbers>

namespace {

using BlockText::code;
using BlockText::isNumberChar;
using BlockText::letterIndex;
using BlockText::lineBreak;
using BlockText::readPlainValue;
using BlockText::readValue;

constexpr double kPi = std::numbers::pi;
/// Arc ends closer than this (millimetres) in the plane make a full circle.
constexpr double kSamePoint = 1e-4;
/// Radii of one arc may differ by this much, or by kRadiusRelative of the radius when that is more.
constexpr double kRadiusAbsolute = 0.002;
constexpr double kRadiusRelative = 0.001;

// Mask of an upper-case letter in Block::has and Block::point: 'A' is bit 0 and 'Z' bit 25, so
// only 'A' to 'Z' may be passed.
constexpr int bit(char letter)
{
    return 1 << (letter - 'A');
}

// Example: P1500 without a point gives 1.5 seconds, and P1.5 also gives 1.5 seconds.
double seconds(double value, bool hasPoint)
{
    // P counts milliseconds on the Fanuc family; a value with a decimal point is read as seconds.
    return hasPoint ? value : value / 1000;
}

/// A stand-in for the angle of (x, y) in [0, 4) that grows as the angle does
/// (0 at +x, 1 at +y, 2 at -x, 3 at -y): enough to order directions, and much
/// cheaper than an arc tangent.
double pseudoAngle(double y, double x)
{
    // p runs from -1 to 1, so the four cases land at 0, 1, 2 and 3. Callers pass only vectors with
    // a nonzero length, because arcTo checks both radii before it gets here.
    const double p = x / (std::abs(x) + std::abs(y));
    return y < 0 ? 3 + p : 1 - p;
}

} // namespace

bool BackplotOptions::isLathePicture(QStringView pictureCode)
{
    // Only the codes "4" and "5" count as lathe pictures.
    return pictureCode == u"4" || pictureCode == u"5";
}

/// One block as read: its G and M codes in tenths (G90.1 is 901) and the last
/// value of every other address letter.
struct BackplotInterpreter::Block
{
    // The arrays are left unset, as a block is read for every line: only the first gCount and
    // mCount codes are read, and a value only where its bit in has is set.
    std::array<int, 12> g;
    // parseLine drops any G code after the twelfth of a block and any M code after the sixth,
    // without a warning.
    int gCount = 0;
    std::array<int, 6> m;
    int mCount = 0;
    std::array<double, 26> value;
    int has = 0; ///< one bit per letter, A = bit 0
    // Bits laid out as in has; seconds() reads P as seconds when its bit is set.
    int point = 0; ///< the value had a decimal point
    // Digits before the point of the T value, which execute uses on a lathe to split the T word
    // into tool and offset.
    int tDigits = 0;

    bool contains(char letter) const { return has & bit(letter); }
    // Reads the slot without checking has. Call contains first, as the values of letters not in
    // the block are left unset.
    double operator[](char letter) const { return value[size_t(letter - 'A')]; }
    // Codes are held in tenths, so G20 is asked for as hasG(200).
    bool hasG(int tenths) const
    {
        for (int i = 0; i < gCount; ++i) {
            if (g[size_t(i)] == tenths) {
                return true;
            }
        }
        return false;
    }
    // M codes are held as whole numbers (the tenths divided by 10), so M30 is hasM(30).
    bool hasM(int code) const
    {
        for (int i = 0; i < mCount; ++i) {
            if (m[size_t(i)] == code) {
                return true;
            }
        }
        return false;
    }
};

// A lathe starts in the ZX plane with feed per revolution.
BackplotInterpreter::BackplotInterpreter(const BackplotOptions &options)
    : m_options(options)
{
    m_path.m_lathe = options.lathe;
    if (options.lathe) {
        m_state.plane = ArcPlane::ZX;
        m_state.feedMode = InterpreterState::FeedMode::PerRevolution;
    }
    m_path.m_vertices.push_back(PathVertex::point(0, 0, 0, MoveKind::Origin, 0));
}

void BackplotInterpreter::feed(const char *text, qsizetype size)
{
    VectorState::clearUpperVectorState();
    feedText(text, size);
}

void BackplotInterpreter::feed(QStringView text)
{
    VectorState::clearUpperVectorState();
    feedText(text.utf16(), text.size());
}

// A line ends at LF or CR, or also at U+2028 in UTF-16 text; byte text finds breaks with
// lineBreak. CR LF counts as one break, even when the CR ends one piece and the LF starts the
// next.
template<typename Char> void BackplotInterpreter::feedText(const Char *text, qsizetype size)
{
    qsizetype i = 0;
    // The piece before this one ended on a CR, so a leading LF belongs to that break.
    if (m_afterCr && size > 0) {
        m_afterCr = false;
        if (text[0] == Char('\n')) {
            i = 1; // the LF of a CR LF split between two pieces
        }
    }
    while (i < size) {
        qsizetype j = i;
        if constexpr (sizeof(Char) == 1) {
            j = lineBreak(text, i, size);
        } else {
            while (j < size && text[j] != u'\n' && text[j] != u'\r' && text[j] != u'\x2028') {
                ++j;
            }
        }
        // The rest of the piece has no break, so it is kept for the next piece. m_lineOpen tells
        // finish that a line is still waiting.
        if (j == size) {
            m_carry.insert(m_carry.end(), text + i, text + size);
            m_lineOpen = true;
            return;
        }
        // A line that lies wholly in this piece is read in place. One begun in an earlier piece is
        // first joined in m_carry.
        if (m_carry.empty()) {
            interpretLine(text + i, j - i);
        } else {
            m_carry.insert(m_carry.end(), text + i, text + j);
            interpretLine(m_carry.data(), qsizetype(m_carry.size()));
            m_carry.clear();
        }
        m_lineOpen = false;
        // For "A\r\nB" the break at the CR moves j onto the LF, so the next line starts at B. A CR
        // that is the last character of the piece sets m_afterCr instead.
        if (text[j] == Char('\r')) {
            if (j + 1 < size) {
                if (text[j + 1] == Char('\n')) {
                    ++j;
                }
            } else {
                m_afterCr = true;
            }
        }
        i = j + 1;
    }
}

// Interprets a last line that had no line break, which would otherwise never be read. A second
// call does nothing more.
void BackplotInterpreter::finish()
{
    if (m_lineOpen) {
        interpretLine(m_carry.data(), qsizetype(m_carry.size()));
        m_carry.clear();
        m_lineOpen = false;
    }
}

Toolpath BackplotInterpreter::interpret(QStringView text, const BackplotOptions &options)
{
    BackplotInterpreter interpreter(options);
    interpreter.feed(text);
    interpreter.finish();
    return interpreter.result();
}

InterpreterState BackplotInterpreter::stateAfterLine(const Toolpath &path, const BackplotOptions &options, quint32 line,
                                                     const std::function<QString(quint32)> &lineText)
{
    BackplotInterpreter replay(options);
    line = std::min(line, path.lineCount());
    if (line == 0 || path.m_checkpoints.empty()) {
        return replay.m_state;
    }
    // Checkpoint k holds the state before line k * kCheckpointLines + 1, so (line - 1) /
    // kCheckpointLines picks the last one at or before the wanted line. The min keeps k within the
    // saved checkpoints.
    const qsizetype k = std::min<qsizetype>((line - 1) / kCheckpointLines, path.m_checkpoints.size() - 1);
    replay.m_state = path.m_checkpoints[k];
    replay.m_line = quint32(k) * kCheckpointLines;
    // Warnings of the replayed lines were given the first time.
    replay.m_warnedFeed = replay.m_warnedSpindle = replay.m_warnedRotary = true;
    // interpretLine raises m_line by one each time, which is what ends this loop.
    while (replay.m_line < line) {
        const QString text = lineText(replay.m_line + 1);
        replay.interpretLine(text.utf16(), text.size());
    }
    return replay.m_state;
}

// Records a warning at the current line. m_line is at least 1 whenever this runs, so 0 in
// m_incompleteFromLine means unset. The first warning with followed false fixes the line and the
// vertex count from which the path is incomplete, and later ones leave both alone.
void BackplotInterpreter::warn(BackplotWarning code, bool followed, char letter, double a, double b)
{
    PathWarning warning;
    warning.line = m_line;
    warning.code = code;
    warning.letter = letter;
    warning.followed = followed;
    warning.a = float(a);
    warning.b = float(b);
    m_path.m_warnings.push_back(warning);
    if (!followed && m_path.m_incompleteFromLine == 0) {
        m_path.m_incompleteFromLine = m_line;
        m_path.m_incompleteFromVertex = m_path.m_vertices.size();
    }
}

// Every line is counted and gets an m_lineStart entry, even one that is skipped or comes after the
// program end, so line numbers and m_lineStart stay aligned for the hit test and for replay.
template<typename Char> void BackplotInterpreter::interpretLine(const Char *text, qsizetype size)
{
    // Beyond kMaxLine lines nothing more is drawn. m_line goes one past the limit exactly once, so
    // the LineLimit warning is given only once.
    if (m_line >= PathVertex::kMaxLine) {
        if (m_line == PathVertex::kMaxLine) {
            ++m_line;
            warn(BackplotWarning::LineLimit, false);
        }
        return;
    }
    ++m_line;
    // The checkpoint is pushed before the line runs, so it holds the state after the line before
    // it.
    if ((m_line - 1) % kCheckpointLines == 0) {
        m_path.m_checkpoints.push_back(m_state);
    }
    m_path.m_lineStart.push_back(quint32(m_path.m_vertices.size()));
    // After M2, M30 or M99 the later lines are counted but not executed.
    if (m_state.ended) {
        return;
    }
    Block block;
    if (parseLine(text, size, block)) {
        execute(block);
    }
}

// Returns true only when the block holds a word other than N or O, so a line of only comments or a
// sequence number executes nothing.
template<typename Char> bool BackplotInterpreter::parseLine(const Char *text, qsizetype size, Block &block)
{
    qsizetype i = 0;
    while (i < size && code(text[i]) <= ' ') {
        ++i;
    }
    // With skipBlockDelete set, a line starting with "/" is not executed at all. Otherwise the
    // slash and an optional level digit are passed over.
    if (i < size && text[i] == Char('/')) {
        if (m_options.skipBlockDelete) {
            return false;
        }
        ++i;
        if (i < size && code(text[i]) >= '1' && code(text[i]) <= '9') {
            ++i; // "/2": an optional block skip level
        }
    }
    bool any = false;
    while (i < size) {
        const unsigned c = code(text[i]);
        if (c <= ' ' || c == 0x7F) {
            ++i;
            continue;
        }
        // A parenthesised comment. An unclosed one runs to the end of the line: i passes size and
        // the loop stops.
        if (c == '(') {
            while (i < size && text[i] != Char(')')) {
                ++i;
            }
            ++i;
            continue;
        }
        if (c == ';' || c == '%' || c == '#') {
            // A comment, a tape mark, or a macro variable assignment: not executed.
            break;
        }
        if (c == ':' && !any) {
            // ":1234", the ISO form of a program number.
            return false;
        }
        // letterIndex is negative for anything that is not an address letter. The warning is given
        // and the rest of the line is dropped, but the words already read still run.
        const int letter = letterIndex(text[i]);
        if (letter < 0) {
            warn(BackplotWarning::UnreadableText, false, char(c < 0x80 ? c : '?'));
            break;
        }
        const char upper = char('A' + letter);
        ++i;
        double value = 0;
        bool hasPoint = false;
        int integerDigits = 0;
        qsizetype end = i;
        // The fast reader handles the usual form of a number. When it refuses, the span of number
        // characters is found and handed to readValue below.
        const bool plain = readPlainValue(text, size, end, value, hasPoint, integerDigits);
        if (!plain) {
            // Not a plain number: find its end and read it the careful way.
            end = i;
            while (end < size && isNumberChar(text[end])) {
                ++end;
            }
        }
        // The letter has no number after it.
        if (end == i) {
            const unsigned next = i < size ? code(text[i]) : 0u;
            if (next == '#' || next == '[') {
                warn(BackplotWarning::MacroWord, false, upper);
            } else if (i < size && letterIndex(text[i]) >= 0) {
                // IF, GOTO, WHILE, END, CALL, "sub": a macro statement or a named call.
                warn(BackplotWarning::ControlFlow, false, upper);
                // Words read before the statement still run, since any is returned.
                return any;
            } else {
                warn(BackplotWarning::NotANumber, false, upper);
            }
            // Skip the unreadable value: up to the next blank or letter.
            while (i < size && code(text[i]) > ' ' && letterIndex(text[i]) < 0 && text[i] != Char('(')) {
                ++i;
            }
            continue;
        }
        if (end < size && (text[end] == Char('#') || text[end] == Char('['))) {
            // "X-#101", "Z[#1+2]": the value is an expression.
            warn(BackplotWarning::MacroWord, false, upper);
            while (end < size && code(text[end]) > ' ' && letterIndex(text[end]) < 0) {
                ++end;
            }
            i = end;
            continue;
        }
        // The careful reader rejects the span too, so the letter is warned about and skipped.
        if (!plain && !readValue(text + i, end - i, value, hasPoint, integerDigits)) {
            warn(BackplotWarning::NotANumber, false, upper);
            i = end;
            continue;
        }
        i = end;
        // N sequence numbers are ignored. An O that is not the first word is ignored too, while an
        // O that comes first ends the line without executing it.
        if (upper == 'N' || upper == 'O') {
            if (upper == 'O' && !any) {
                // A program number, or a named block of a structured program ("o100 sub", "O200 call").
                while (i < size && code(text[i]) <= ' ') {
                    ++i;
                }
                if (i < size && letterIndex(text[i]) >= 0) {
                    warn(BackplotWarning::ControlFlow, false, 'O');
                }
                return false;
            }
            continue;
        }
        any = true;
        if (upper == 'G' || upper == 'M') {
            // Example: G90.1 gives 901 and G1 gives 10. M30 gives 300, which is stored as 30. G-1
            // gives -10 and G1.25 gives 12.5; both are refused, the first for being negative and
            // the second for being 0.5 from an integer. Refused M codes are dropped without a
            // warning.
            const double tenths = value * 10;
            // Rounded to the nearest integer (a library call is slow for this); what is not near one
            // or out of range is refused either way.
            const bool inRange = std::abs(tenths) <= 1e6;
            const int rounded = inRange ? int(tenths < 0 ? tenths - 0.5 : tenths + 0.5) : -1;
            if (!inRange || std::abs(tenths - rounded) > 1e-6 || rounded < 0 || rounded > 99999) {
                if (upper == 'G') {
                    warn(BackplotWarning::UnknownCode, false, 'G', value);
                }
                continue;
            }
            if (upper == 'G' && block.gCount < int(block.g.size())) {
                block.g[size_t(block.gCount++)] = rounded;
            } else if (upper == 'M' && block.mCount < int(block.m.size())) {
                block.m[size_t(block.mCount++)] = rounded / 10;
            }
            continue;
        }
        // A later word of the same letter overwrites the earlier one: "X1 X2" keeps 2.
        block.value[size_t(letter)] = value;
        block.has |= 1 << letter;
        if (hasPoint) {
            block.point |= 1 << letter;
        }
        if (upper == 'T') {
            block.tDigits = integerDigits;
        }
    }
    return any;
}

// Program zero in machine coordinates: common offset 0, plus the selected work offset (G54 to G59
// select 1 to 6, G54.1 selects 0), plus the G92 shift, plus the G52 local shift.
inline std::array<double, 3> BackplotInterpreter::totalOffset() const
{
    std::array<double, 3> offset {};
    for (int a = 0; a < 3; ++a) {
        offset[size_t(a)] = m_state.workOffsets[0][size_t(a)]
            + m_state.workOffsets[size_t(m_state.workOffset)][size_t(a)] + m_state.shift[size_t(a)]
            + m_state.localShift[size_t(a)];
    }
    return offset;
}

// A change is recorded only when the tool differs, together with the index of the first vertex cut
// by the new tool.
void BackplotInterpreter::setTool(int tool)
{
    if (tool == m_state.tool) {
        return;
    }
    m_state.tool = tool;
    m_path.m_toolChanges.push_back({m_path.m_vertices.size(), tool, m_line});
}

inline void BackplotInterpreter::addPoint(const std::array<double, 3> &p, MoveKind kind)
{
    m_path.m_vertices.push_back(PathVertex::point(p[0], p[1], p[2], kind, m_line));
}

inline void BackplotInterpreter::extend(const Extent &box, bool feedMove)
{
    // The box of a move's points, gathered in registers, gives the same extents as the points
    // one by one: min and max keep the first of equal values either way (0 before -0).
    m_path.m_stats.all.add(box);
    if (feedMove) {
        m_path.m_stats.feed.add(box);
    }
}

// The length always counts as feed length, while the time depends on the feed mode. Per minute:
// 100 mm at F500 takes 60 * 100 / 500 = 12 seconds. Inverse time: each move takes 1/F minutes
// whatever its length, so F2 adds 30 seconds.
void BackplotInterpreter::addFeedTime(double length)
{
    ToolpathStats &stats = m_path.m_stats;
    stats.feedLength += length;
    switch (m_state.feedMode) {
    case InterpreterState::FeedMode::InverseTime:
        if (m_state.feed > 0) {
            stats.timeSeconds += 60 / m_state.feed;
        }
        return;
    case InterpreterState::FeedMode::PerRevolution: {
        double rpm = m_state.spindle;
        // With constant surface speed, the spindle speed follows the diameter, which is twice the
        // X position because X holds a radius. S is in metres or feet per minute. Example: S200 at
        // X25 gives 200000 / (pi * 50), about 1273 rpm, and spindleLimit caps it when it is set.
        if (m_state.constantSurface) {
            const double diameter = 2 * std::abs(m_state.position[0]);
            const double surface = m_state.inches ? m_state.spindle * 304.8 : m_state.spindle * 1000;
            rpm = diameter > 0 ? surface / (kPi * diameter) : m_state.spindleLimit;
            if (m_state.spindleLimit > 0) {
                rpm = std::min(rpm, m_state.spindleLimit);
            }
        }
        // Each missing-value warning is given once per interpreter. When the feed is zero, the
        // feed warning is the one given.
        if (rpm > 0 && m_state.feed > 0) {
            stats.timeSeconds += 60 * length / (m_state.feed * rpm);
        } else if (m_state.feed <= 0 && !m_warnedFeed) {
            m_warnedFeed = true;
            warn(BackplotWarning::NoFeedRate, true);
        } else if (rpm <= 0 && !m_warnedSpindle) {
            m_warnedSpindle = true;
            warn(BackplotWarning::NoSpindleSpeed, true);
        }
        return;
    }
    case InterpreterState::FeedMode::PerMinute:
        break;
    }
    if (m_state.feed > 0) {
        stats.timeSeconds += 60 * length / m_state.feed;
    } else if (!m_warnedFeed) {
        m_warnedFeed = true;
        warn(BackplotWarning::NoFeedRate, true);
    }
}

// A move to the current position adds no vertex and no time. Rapid moves are timed at
// m_options.rapidRate per minute.
void BackplotInterpreter::moveTo(const std::array<double, 3> &target, MoveKind kind)
{
    const std::array<double, 3> &from = m_state.position;
    const double squared = (from[0] - target[0]) * (from[0] - target[0]) + (from[1] - target[1]) * (from[1] - target[1])
        + (from[2] - target[2]) * (from[2] - target[2]);
    // Decided on the square: the square root takes a while, and nothing else waits for it.
    if (squared == 0) {
        return;
    }
    const double length = std::sqrt(squared);
    const bool rapid = kind == MoveKind::Rapid || kind == MoveKind::CycleRapid;
    if (rapid) {
        m_path.m_stats.rapidLength += length;
        m_path.m_stats.timeSeconds += 60 * length / m_options.rapidRate;
    } else {
        addFeedTime(length);
    }
    Extent box;
    box.add(m_state.position[0], m_state.position[1], m_state.position[2]);
    box.add(target[0], target[1], target[2]);
    extend(box, !rapid);
    addPoint(target, kind);
    m_state.position = target;
}

void BackplotInterpreter::arcTo(Block &block, const std::array<double, 3> &target, bool ccw)
{
    const ArcGeometry::PlaneAxes axes = ArcGeometry::axesOf(m_state.plane);
    const std::array<double, 3> &start = m_state.position;
    const double su = start[size_t(axes.u)];
    const double sv = start[size_t(axes.v)];
    const double eu = target[size_t(axes.u)];
    const double ev = target[size_t(axes.v)];
    double cu = 0;
    double cv = 0;
    static constexpr char kCentreLetter[3] = {'I', 'J', 'K'};
    const char uCentre = kCentreLetter[axes.u];
    const char vCentre = kCentreLetter[axes.v];
    bool fromRadius = false;

    // R form: the centre lies on the perpendicular bisector of the chord in the arc plane, at
    // distance h from its midpoint.
    if (block.contains('R')) {
        const double r = toMm(block['R']);
        const double du = eu - su;
        const double dv = ev - sv;
        const double chord = std::sqrt(du * du + dv * dv);
        if (chord < 1e-9) {
            // A radius cannot say which circle through one point is meant; the control does not move.
            warn(BackplotWarning::ArcEndsMeet, true);
            moveTo(target, MoveKind::Feed);
            return;
        }
        const double half = chord / 2;
        double radius = std::abs(r);
        // An R below half the chord is raised to half the chord, which gives a half circle. The
        // warning comes only beyond the tolerance: with a chord of 10 and R4.999, the gap 0.001 is
        // under max(0.002, 0.005), so the arc is drawn silently with radius 5.
        if (radius < half) {
            if (half - radius > std::max(kRadiusAbsolute, kRadiusRelative * half)) {
                warn(BackplotWarning::RadiusTooSmall, true, 'R', radius, half);
            }
            radius = half;
        }
        const double h = std::sqrt(std::max(0.0, radius * radius - half * half));
        // The centre lies left of the chord for a counter-clockwise arc under 180 degrees.
        const double side = (ccw ? 1.0 : -1.0) * (r < 0 ? -1.0 : 1.0);
        // (-dv, du) / chord is the unit normal to the left of the chord. A negative R flips the
        // side, which gives the arc over 180 degrees.
        cu = su + du / 2 - side * h * dv / chord;
        cv = sv + dv / 2 + side * h * du / chord;
        fromRadius = true;
    } else if (block.contains(uCentre) || block.contains(vCentre)) {
        const std::array<double, 3> offset = totalOffset();
        auto centre = [&](char letter, int axis, double startValue) {
            if (!block.contains(letter)) {
                return startValue;
            }
            const double value = toMm(block[letter]);
            return m_state.absoluteCentres ? value + offset[size_t(axis)] : startValue + value;
        };
        cu = centre(uCentre, axes.u, su);
        cv = centre(vCentre, axes.v, sv);
    } else {
        warn(BackplotWarning::ArcWithoutCentre, false);
        moveTo(target, MoveKind::Feed);
        return;
    }

    const double s0u = su - cu;
    const double s0v = sv - cv;
    const double e0u = eu - cu;
    const double e0v = ev - cv;
    const double r0 = std::sqrt(s0u * s0u + s0v * s0v);
    const double r1 = std::sqrt(e0u * e0u + e0v * e0v);
    // A centre on one of the ends gives no usable angle, so the move is drawn as a straight feed.
    if (r0 < 1e-9 || r1 < 1e-9) {
        warn(BackplotWarning::ZeroRadius, true);
        moveTo(target, MoveKind::Feed);
        return;
    }
    if (std::abs(r0 - r1) > std::max(kRadiusAbsolute, kRadiusRelative * std::max(r0, r1))) {
        warn(BackplotWarning::RadiusMismatch, true, 0, r0, r1);
    }
    const double chordU = eu - su;
    const double chordV = ev - sv;
    // Only the I, J, K form can be a full circle. Meeting ends in the R form were handled above.
    const bool fullCircle = !fromRadius && chordU * chordU + chordV * chordV < kSamePoint * kSamePoint;
    double sweep = 0;
    if (fullCircle) {
        sweep = ccw ? 2 * kPi : -2 * kPi;
    } else {
        // The angle between the radii to both ends, turning the arc's way, in (0, 2 pi].
        const double cross = s0u * e0v - s0v * e0u;
        const double dot = s0u * e0u + s0v * e0v;
        double turn = std::atan2(ccw ? cross : -cross, dot);
        if (turn <= 0) {
            turn += 2 * kPi;
        }
        sweep = ccw ? turn : -turn;
    }

    // Length: the mean radius over the sweep, with the change of radius and the helix rise.
    const double dw = target[size_t(axes.w)] - start[size_t(axes.w)];
    const double around = (r0 + r1) / 2 * std::abs(sweep);
    const double length = std::sqrt(around * around + (r1 - r0) * (r1 - r0) + dw * dw);
    addFeedTime(length);

    // Extents: both ends and every quadrant point the arc passes (the rise lies between the ends).
    Extent box;
    box.add(start[0], start[1], start[2]);
    box.add(target[0], target[1], target[2]);
    // k = 0 to 3 are the +u, +v, -u and -v points of the circle. A quadrant point is added when
    // its pseudo-angle, measured from the start the arc's way, is within the reach of the end.
    // Counter-clockwise from +u to +v has a reach of 1, so k = 0 and 1 are added and k = 2 is not.
    const double ps = pseudoAngle(s0v, s0u);
    auto wrap = [](double turn) {
        return turn < 0 ? turn + 4 : turn;
    };
    const double reach = fullCircle ? 4 : wrap(ccw ? pseudoAngle(e0v, e0u) - ps : ps - pseudoAngle(e0v, e0u));
    // Within the radius tolerance the circle's own radius is near enough; a spiral needs the angle.
    const bool spiral = std::abs(r1 - r0) > kRadiusAbsolute;
    // On a spiral the radius at each quadrant point is interpolated by its angle from the start
    // over the sweep, matching tessellate's even change of radius.
    const double a0 = spiral ? std::atan2(s0v, s0u) : 0;
    for (int k = 0; k < 4; ++k) {
        if (!fullCircle && wrap(ccw ? k - ps : ps - k) > reach) {
            continue;
        }
        double r = (r0 + r1) / 2;
        if (spiral) {
            double angle = ccw ? k * kPi / 2 - a0 : a0 - k * kPi / 2;
            angle = std::fmod(angle + 4 * kPi, 2 * kPi);
            r = r0 + (r1 - r0) * angle / std::abs(sweep);
        }
        static constexpr double kCos[4] = {1, 0, -1, 0};
        static constexpr double kSin[4] = {0, 1, 0, -1};
        std::array<double, 3> p = start;
        p[size_t(axes.u)] = cu + r * kCos[k];
        p[size_t(axes.v)] = cv + r * kSin[k];
        box.add(p[0], p[1], p[2]);
    }
    extend(box, true);

    // The ArcCentre vertex carries the centre in u and v, the sweep and the plane. It must come
    // directly before the end point.
    m_path.m_vertices.push_back(PathVertex::arcCentre(cu, cv, sweep, m_state.plane));
    addPoint(target, MoveKind::Arc);
    m_state.position = target;
}

// A canned drilling cycle block. R, depth, Q and P are modal and are updated first. A hole is
// drilled only when the block names a position, R or the cycle code.
void BackplotInterpreter::cycleBlock(Block &block)
{
    const ArcGeometry::PlaneAxes axes = ArcGeometry::axesOf(m_state.plane);
    static constexpr char kAxisLetter[3] = {'X', 'Y', 'Z'};
    const char uLetter = kAxisLetter[axes.u];
    const char vLetter = kAxisLetter[axes.v];
    const char wLetter = kAxisLetter[axes.w];
    const std::array<double, 3> offset = totalOffset();
    const size_t w = size_t(axes.w);

    // R is the retract level on the axis normal to the plane. It is measured from the initial
    // level when incremental, and from program zero otherwise. Without any R so far, the initial
    // level is used.
    if (block.contains('R')) {
        m_state.cycleR = m_state.incremental ? m_state.cycleInitial + toMm(block['R']) : toMm(block['R']) + offset[w];
        m_state.cycleHasR = true;
    }
    if (!m_state.cycleHasR) {
        m_state.cycleR = m_state.cycleInitial;
    }
    // An incremental depth is measured from R.
    if (block.contains(wLetter)) {
        m_state.cycleDepth
            = m_state.incremental ? m_state.cycleR + toMm(block[wLetter]) : toMm(block[wLetter]) + offset[w];
        m_state.cycleHasDepth = true;
    }
    if (block.contains('Q')) {
        m_state.cycleQ = std::abs(toMm(block['Q']));
    }
    if (block.contains('P')) {
        m_state.cycleDwell = seconds(block['P'], block.point & bit('P'));
    }
    const bool drills = block.contains(uLetter) || block.contains(vLetter) || block.contains(wLetter)
        || block.contains('R') || block.hasG(m_state.cycleCode);
    if (!drills) {
        return;
    }
    if (!m_state.cycleHasDepth) {
        warn(BackplotWarning::CycleWithoutDepth, false);
        return;
    }
    int repeats = 1;
    // K or L repeats the hole. With incremental X and Y each repeat moves on by the same step, and
    // 0 drills nothing.
    if (block.contains('K') || block.contains('L')) {
        repeats = std::clamp(int(std::lround(block.contains('K') ? block['K'] : block['L'])), 0, 9999);
    }
    const int cycle = m_state.cycleCode;
    // These cycles feed back out to R before the rapid to the return level.
    const bool feedOut = cycle == 850 || cycle == 890 || cycle == 840 || cycle == 740;
    for (int n = 0; n < repeats; ++n) {
        std::array<double, 3> hole = m_state.position;
        for (const auto &[letter, axis] : {std::pair {uLetter, axes.u}, std::pair {vLetter, axes.v}}) {
            if (block.contains(letter)) {
                const double value = toMm(block[letter]);
                hole[size_t(axis)] = m_state.incremental ? hole[size_t(axis)] + value : value + offset[size_t(axis)];
            }
        }
        moveTo(hole, MoveKind::CycleRapid);
        std::array<double, 3> p = hole;
        p[w] = m_state.cycleR;
        moveTo(p, MoveKind::CycleRapid);
        p[w] = m_state.cycleDepth;
        moveTo(p, MoveKind::CycleFeed);
        if (cycle == 830 && m_state.cycleQ > 0) {
            // Each peck goes back to R and down again: rapid travel that the picture does not repeat.
            const double depth = std::abs(m_state.cycleR - m_state.cycleDepth);
            const int pecks = int(std::ceil(depth / m_state.cycleQ - 1e-9));
            double extra = 0;
            for (int k = 1; k < pecks; ++k) {
                extra += 2 * k * m_state.cycleQ;
            }
            m_path.m_stats.rapidLength += extra;
            m_path.m_stats.timeSeconds += 60 * extra / m_options.rapidRate;
        }
        if (cycle == 820 || cycle == 890 || cycle == 880 || cycle == 860 || cycle == 740 || cycle == 840) {
            m_path.m_stats.timeSeconds += m_state.cycleDwell;
        }
        // G98 returns to the initial level and G99 to R.
        const double level = m_state.returnToInitial ? m_state.cycleInitial : m_state.cycleR;
        if (feedOut) {
            p[w] = m_state.cycleR;
            moveTo(p, MoveKind::CycleFeed);
        }
        p[w] = level;
        moveTo(p, MoveKind::CycleRapid);
    }
}

void BackplotInterpreter::execute(Block &block)
{
    InterpreterState &s = m_state;
    const bool lathe = m_options.lathe;

    // Units first: they apply to every value of the block.
    if (block.hasG(200)) {
        s.inches = true;
    }
    if (block.hasG(210)) {
        s.inches = false;
    }

    enum class Special { None, Dwell, SetOffsets, ShiftHere, LocalShift, Home, Machine, CheckPoint, Skip };
    Special special = Special::None;
    bool cycleStarts = false;
    bool modalMotionGiven = false;
    bool latheCycle = false;
    // On a lathe U, V and W are incremental axis words; otherwise they count as other axes.
    bool axisWords = block.has & (bit('X') | bit('Y') | bit('Z') | (lathe ? bit('U') | bit('V') | bit('W') : 0));
    bool nonModalFeed = false;

    auto setMotion = [&](InterpreterState::Motion motion) {
        s.motion = motion;
        modalMotionGiven = true;
    };
    // All G codes of the block update the state before any motion, so the order of words within a
    // block does not matter.
    for (int i = 0; i < block.gCount; ++i) {
        const int g = block.g[size_t(i)];
        switch (g) {
        case 0:
            setMotion(InterpreterState::Motion::Rapid);
            break;
        case 10:
            setMotion(InterpreterState::Motion::Feed);
            break;
        case 20:
            setMotion(InterpreterState::Motion::ArcCw);
            break;
        case 30:
            setMotion(InterpreterState::Motion::ArcCcw);
            break;
        case 40:
            special = Special::Dwell;
            break;
        // On a lathe G7 and G8 switch diameter mode on and off. A mill ignores G8 and warns about
        // G7.
        case 70:
        case 80:
            if (lathe) {
                s.diameter = g == 70;
            } else if (g == 70) {
                warn(BackplotWarning::UnknownCode, false, 'G', g / 10.0);
            }
            break;
        // Codes that are accepted but change nothing in the picture.
        case 90: // exact stop
        case 150: // polar coordinates off
        case 200:
        case 210:
        case 400:
        case 410:
        case 420:
        case 430:
        case 440:
        case 490:
        case 501: // mirror image off
        case 610:
        case 611:
        case 620:
        case 630:
        case 640:
        case 670:
        case 690:
        case 51: // G5.1 look-ahead
        case 81: // G8.1
            break;
        case 100:
            special = Special::SetOffsets;
            break;
        case 170:
            s.plane = ArcPlane::XY;
            break;
        case 180:
            s.plane = ArcPlane::ZX;
            break;
        case 190:
            s.plane = ArcPlane::YZ;
            break;
        case 270:
            special = Special::CheckPoint;
            break;
        case 280:
        case 300:
            special = Special::Home;
            break;
        case 310:
            // G31 moves at feed for this block only and leaves the modal motion alone.
            nonModalFeed = true;
            break;
        case 320:
        case 330:
            setMotion(InterpreterState::Motion::Feed); // threading: a feed along the programmed line
            break;
        // On a lathe G50 with axis words shifts the coordinates; without them only its S word
        // matters, as spindle limit below.
        case 500:
            if (lathe) {
                if (axisWords) {
                    special = Special::ShiftHere;
                }
            }
            break;
        case 520:
            special = Special::LocalShift;
            break;
        case 530:
            special = Special::Machine;
            break;
        case 540:
        case 550:
        case 560:
        case 570:
        case 580:
        case 590:
            // G54 to G59 select work offsets 1 to 6.
            s.workOffset = (g - 530) / 10;
            break;
        case 541:
            s.workOffset = 0;
            break;
        // The called program is not shown, and the rest of the block does nothing.
        case 650:
        case 660:
            warn(BackplotWarning::SubprogramCall, false, 'G', g / 10.0, block.contains('P') ? block['P'] : 0);
            special = Special::Skip;
            break;
        case 800:
            if (s.motion == InterpreterState::Motion::Cycle) {
                s.motion = InterpreterState::Motion::Rapid;
            }
            break;
        // Mill drilling cycles. cycleStarts is set only on entry to cycle mode, so the initial
        // level is taken once per run of cycle blocks. A lathe does not draw these codes.
        case 730:
        case 740:
        case 760:
        case 810:
        case 820:
        case 830:
        case 840:
        case 850:
        case 860:
        case 870:
        case 880:
        case 890:
            if (lathe) {
                latheCycle = true;
                warn(BackplotWarning::LatheCycle, false, 'G', g / 10.0);
                break;
            }
            if (s.motion != InterpreterState::Motion::Cycle) {
                cycleStarts = true;
            }
            s.cycleCode = g;
            setMotion(InterpreterState::Motion::Cycle);
            break;
        case 700:
        case 710:
        case 720:
        case 750:
            if (lathe) {
                latheCycle = true;
                warn(BackplotWarning::LatheCycle, false, 'G', g / 10.0);
            } else {
                warn(BackplotWarning::UnknownCode, false, 'G', g / 10.0);
            }
            break;
        // On a lathe G90 with axis words is a turning cycle, not the absolute mode of a mill.
        case 900:
        case 910:
            if (lathe) {
                if (axisWords) {
                    latheCycle = true;
                    warn(BackplotWarning::LatheCycle, false, 'G', g / 10.0);
                }
            } else {
                s.incremental = g == 910;
            }
            break;
        case 901:
        case 911:
            s.absoluteCentres = g == 901;
            break;
        case 920:
            if (lathe) {
                if (axisWords) {
                    latheCycle = true;
                    warn(BackplotWarning::LatheCycle, false, 'G', 92);
                }
            } else if (axisWords) {
                special = Special::ShiftHere;
            }
            break;
        case 921:
            if (!lathe) {
                s.shift = {};
            }
            break;
        case 930:
        case 940:
        case 950:
            if (lathe && g == 940) {
                if (axisWords) {
                    latheCycle = true;
                    warn(BackplotWarning::LatheCycle, false, 'G', 94);
                }
            } else if (!lathe) {
                s.feedMode = g == 930 ? InterpreterState::FeedMode::InverseTime
                    : g == 940        ? InterpreterState::FeedMode::PerMinute
                                      : InterpreterState::FeedMode::PerRevolution;
            }
            break;
        case 960:
        case 970:
            s.constantSurface = g == 960;
            break;
        // G98 and G99 pick the feed mode on a lathe and the cycle return level on a mill.
        case 980:
        case 990:
            if (lathe) {
                s.feedMode
                    = g == 980 ? InterpreterState::FeedMode::PerMinute : InterpreterState::FeedMode::PerRevolution;
            } else {
                s.returnToInitial = g == 980;
            }
            break;
        default:
            warn(BackplotWarning::UnknownCode, false, 'G', g / 10.0);
            break;
        }
    }
    // The initial level is the current position on the axis normal to the plane, taken after this
    // block's plane change.
    if (cycleStarts) {
        s.cycleInitial = s.position[size_t(ArcGeometry::axesOf(s.plane).w)];
        s.cycleHasR = false;
    }

    // Rotary and parallel axes are not drawn.
    const int otherAxes = bit('A') | bit('B') | bit('C') | (lathe ? 0 : bit('U') | bit('V') | bit('W'));
    // Warned once per interpreter, and not in dwell, lathe cycle or drilling blocks, where these
    // letters can carry other meanings.
    if ((block.has & otherAxes) && special != Special::Dwell && !latheCycle && !m_warnedRotary
        && s.motion != InterpreterState::Motion::Cycle) {
        for (const char letter : {'A', 'B', 'C', 'U', 'V', 'W'}) {
            if (block.has & otherAxes & bit(letter)) {
                m_warnedRotary = true;
                warn(BackplotWarning::RotaryAxis, false, letter);
                break;
            }
        }
    }

    if (block.contains('F')) {
        // An inverse-time F is a rate per minute and is kept as given. Other feeds are converted
        // to millimetres.
        s.feed = s.feedMode == InterpreterState::FeedMode::InverseTime ? block['F'] : toMm(block['F']);
    }
    if (block.contains('S')) {
        // S in a lathe's G50 or G92 block, or in a mill's G92 block without axis words, is the
        // spindle limit for constant surface speed, not the spindle speed.
        if ((lathe && (block.hasG(500) || block.hasG(920))) || (!lathe && block.hasG(920) && !axisWords)) {
            s.spindleLimit = block['S'];
        } else {
            s.spindle = block['S'];
        }
    }
    if (block.contains('T')) {
        const int t = int(std::lround(block['T']));
        // A lathe changes tool on the T word itself. A mill waits for M6.
        if (lathe) {
            setTool(block.tDigits >= 3 ? t / 100 : t); // T0101: tool 1 with offset 1
        } else {
            s.pendingTool = t;
        }
    }
    // Program end is applied after the block's motion, so the move of an M30 block is still drawn.
    bool ends = false;
    for (int i = 0; i < block.mCount; ++i) {
        switch (block.m[size_t(i)]) {
        case 3:
        case 4:
            s.spindleDirection = block.m[size_t(i)];
            break;
        case 5:
            s.spindleDirection = 0;
            break;
        case 6:
            if (s.pendingTool >= 0) {
                setTool(s.pendingTool);
            }
            break;
        case 2:
        case 30:
        case 99:
            ends = true;
            break;
        case 98:
            warn(BackplotWarning::SubprogramCall, false, 'M', 98, block.contains('P') ? block['P'] : 0);
            break;
        default:
            break;
        }
    }

    // Taken after this block's G codes, so a G54 or G92 in the same block already counts for its
    // target.
    const std::array<double, 3> offset = totalOffset();
    // The block's axis words as a point: absolute in program coordinates or added to \a base.
    auto targetOf = [&](const std::array<double, 3> &base, bool incremental, const std::array<double, 3> &frame) {
        std::array<double, 3> target = base;
        for (int a = 0; a < 3; ++a) {
            const char letter = char('X' + a);
            if (!block.contains(letter)) {
                continue;
            }
            double value = toMm(block[letter]);
            if (lathe && a == 0 && s.diameter) {
                value /= 2;
            }
            target[size_t(a)] = incremental ? target[size_t(a)] + value : value + frame[size_t(a)];
        }
        // Lathe U, V and W are always added to the target, also in absolute mode.
        if (lathe) {
            for (int a = 0; a < 3; ++a) {
                const char letter = "UVW"[a];
                if (block.contains(letter)) {
                    double value = toMm(block[letter]);
                    if (a == 0 && s.diameter) {
                        value /= 2;
                    }
                    target[size_t(a)] += value;
                }
            }
        }
        return target;
    };

    switch (special) {
    case Special::Skip:
        break;
    // A dwell takes P when given, and otherwise reads X or U as seconds.
    case Special::Dwell:
        if (block.contains('P')) {
            m_path.m_stats.timeSeconds += seconds(block['P'], block.point & bit('P'));
        } else if (block.contains('X') || block.contains('U')) {
            m_path.m_stats.timeSeconds += block[block.contains('X') ? 'X' : 'U'];
        }
        break;
    case Special::SetOffsets:
        // G10 L2 P0 to P6 stores offset P from the axis words, or adds them to the stored offset
        // when incremental. Other P values are ignored.
        if (block.contains('L') && std::lround(block['L']) == 2 && block.contains('P')) {
            const long p = std::lround(block['P']);
            if (p >= 0 && p <= 6) {
                std::array<double, 3> &stored = s.workOffsets[size_t(p)];
                stored = targetOf(stored, s.incremental, {});
            }
        }
        break;
    case Special::ShiftHere:
        // The shift is chosen so that the current position reads as the programmed value. Example:
        // at X100 with zero offsets, G92 X20 sets a shift of 80, and totalOffset then maps X20
        // back to 100.
        for (int a = 0; a < 3; ++a) {
            const char letter = char('X' + a);
            if (block.contains(letter)) {
                double value = toMm(block[letter]);
                if (lathe && a == 0 && s.diameter) {
                    value /= 2;
                }
                s.shift[size_t(a)] = s.position[size_t(a)] - value - s.workOffsets[0][size_t(a)]
                    - s.workOffsets[size_t(s.workOffset)][size_t(a)] - s.localShift[size_t(a)];
            }
        }
        break;
    case Special::LocalShift:
        s.localShift = targetOf(s.localShift, false, {});
        break;
    // First a rapid to the programmed intermediate point, then a rapid to machine zero on each
    // named axis only.
    case Special::Home: {
        if (!axisWords) {
            break;
        }
        const std::array<double, 3> middle = targetOf(s.position, s.incremental, offset);
        moveTo(middle, MoveKind::Rapid);
        std::array<double, 3> home = s.position;
        for (int a = 0; a < 3; ++a) {
            if (block.contains(char('X' + a)) || (lathe && block.contains("UVW"[a]))) {
                home[size_t(a)] = 0; // the reference point, machine zero
            }
        }
        moveTo(home, MoveKind::Rapid);
        break;
    }
    // G53 coordinates are absolute machine values, with no offset and no incremental mode.
    case Special::Machine:
        moveTo(targetOf(s.position, false, {}), MoveKind::Rapid);
        break;
    case Special::CheckPoint:
        moveTo(targetOf(s.position, s.incremental, offset), MoveKind::Rapid);
        break;
    case Special::None:
        if (latheCycle) {
            break;
        }
        // In cycle mode a block drills only when it names a position or R, or gives a motion code.
        if (s.motion == InterpreterState::Motion::Cycle) {
            if (axisWords || block.contains('R') || modalMotionGiven) {
                cycleBlock(block);
            }
            break;
        }
        if (nonModalFeed) {
            moveTo(targetOf(s.position, s.incremental, offset), MoveKind::Feed);
            break;
        }
        if (s.motion == InterpreterState::Motion::ArcCw || s.motion == InterpreterState::Motion::ArcCcw) {
            // I, J or K alone is enough, which draws a full circle back to the current position.
            if (axisWords || (block.has & (bit('I') | bit('J') | bit('K')))) {
                arcTo(block, targetOf(s.position, s.incremental, offset), s.motion == InterpreterState::Motion::ArcCcw);
            }
            break;
        }
        if (axisWords) {
            moveTo(targetOf(s.position, s.incremental, offset),
                   s.motion == InterpreterState::Motion::Rapid ? MoveKind::Rapid : MoveKind::Feed);
        }
        break;
    }
    if (ends) {
        s.ended = true;
    }
}
