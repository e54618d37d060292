#pragma once

#include "backplot/ChunkedArray.h"
#include "backplot/InterpreterState.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <limits>
#include <vector>

/// What a vertex of a toolpath is.
enum class MoveKind : quint8 {
    Origin = 0, ///< the point the program starts from; no move leads to it
    Rapid = 1, ///< the end of a rapid move (G0, reference-point returns, machine-coordinate moves)
    Feed = 2, ///< the end of a straight feed move
    Arc = 3, ///< the end of a circular or helical feed move; the ArcCentre record comes right before it
    CycleRapid = 4, ///< the end of a rapid move of a canned cycle
    CycleFeed = 5, ///< the end of a feed move of a canned cycle
    ArcCentre = 6, ///< not a point of the path: the centre and sweep of the Arc that follows
};

/// One entry of the toolpath, 16 bytes.
///
/// A point entry (every kind but ArcCentre) holds the position the tool
/// reaches in millimetres, in machine coordinates (the program's coordinates
/// plus the work offsets the program set; X is a radius on a lathe), and the
/// source line (counted from 1) of the block that made the move. A move runs
/// from the previous point entry to this one.
///
/// An ArcCentre entry holds the arc's centre in plane coordinates (x = u,
/// y = v) and its signed sweep in radians in z (positive = counter-clockwise
/// seen from +w; 2 pi for a full circle); its plane is plane().
/// The radius may change from start to end (a spiral), when the program gave
/// a centre that is not equally far from both ends.
struct PathVertex
{
    // No default values: the chunks of the array are not cleared before they are written.
    float x;
    float y;
    float z;
    quint32 packed; ///< kind in the low 4 bits; the line (point entries) or the plane (ArcCentre) above

    static constexpr quint32 kMaxLine = (quint32(1) << 28) - 1;

    MoveKind kind() const { return MoveKind(packed & 0xF); }
    quint32 line() const { return packed >> 4; }
    ArcPlane plane() const { return ArcPlane((packed >> 4) & 0x3); }
    bool isPoint() const { return kind() != MoveKind::ArcCentre; }

    static PathVertex point(double x, double y, double z, MoveKind kind, quint32 line)
    {
        return {float(x), float(y), float(z), quint32(kind) | (line << 4)};
    }
    static PathVertex arcCentre(double u, double v, double sweep, ArcPlane plane)
    {
        return {float(u), float(v), float(sweep), quint32(MoveKind::ArcCentre) | (quint32(plane) << 4)};
    }
};
static_assert(sizeof(PathVertex) == 16);

/// A box in millimetres; empty until a point is added.
struct Extent
{
    std::array<double, 3> min {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity()};
    std::array<double, 3> max {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};

    bool isEmpty() const { return min[0] > max[0]; }
    void add(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
    void add(const Extent &other)
    {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], other.min[a]);
            max[a] = std::max(max[a], other.max[a]);
        }
    }
};

/// Why the interpreter drew a block in a way that may not be what the machine
/// does, or could not follow it. The text of each comes from the catalogue
/// (BackplotMessages::text).
enum class BackplotWarning : quint8 {
    RadiusMismatch, ///< the centre is not equally far from both ends; a = start radius, b = end radius
    RadiusTooSmall, ///< an R arc whose radius is less than half the chord; a = |R|, b = half chord
    ArcEndsMeet, ///< an R arc that ends where it starts: not moved
    ArcWithoutCentre, ///< G2/G3 with neither R nor a centre word: drawn as a straight move
    ZeroRadius, ///< an arc whose centre is its start point: drawn as a straight move
    MacroWord, ///< a word whose value is a macro variable or expression; letter = the address
    NotANumber, ///< a word whose value is not a number; letter = the address
    ControlFlow, ///< a macro statement (IF, GOTO, WHILE ...) or a program call the backplot does not follow
    SubprogramCall, ///< M98 / G65 / G66: the called program is not drawn; letter and a = the code, b = P when given
    UnknownCode, ///< a G code the interpreter does not know; a = the code (e.g. 68 or 54.1)
    LatheCycle, ///< a turning cycle (G70-G76, G90, G92, G94 on a lathe) that is not drawn; a = the code
    RotaryAxis, ///< a rotary or parallel axis word (A, B, C, U, V, W on a mill): not drawn; letter
    CycleWithoutDepth, ///< a canned cycle with no depth yet: no hole drawn
    NoFeedRate, ///< a feed move before any F word: not counted in the time
    NoSpindleSpeed, ///< a feed per revolution without a spindle speed: not counted in the time
    UnreadableText, ///< characters the interpreter cannot read (e.g. "=" or "$"); letter = the first one
    LineLimit, ///< more lines than a toolpath can number: the rest is not drawn
};

/// A warning with the source line it is about (counted from 1).
struct PathWarning
{
    quint32 line = 0;
    BackplotWarning code = BackplotWarning::UnknownCode;
    char letter = 0; ///< the address letter or character concerned, when there is one
    bool followed = true; ///< false when the preview is incomplete from this line on
    float a = 0;
    float b = 0;
};

/// A change of the tool in the spindle.
struct ToolChange
{
    qsizetype firstVertex = 0; ///< the first vertex made with this tool
    int tool = 0;
    quint32 line = 0; ///< the source line of the change
};

/// Figures about a whole program, gathered while it is interpreted (in double
/// precision, from the program's own values, not from the stored floats).
struct ToolpathStats
{
    Extent all; ///< every point of every move, arcs at their true extremes
    Extent feed; ///< the same over feed moves (straight, arcs, cycle feeds)
    double rapidLength = 0; ///< millimetres
    double feedLength = 0; ///< millimetres
    double timeSeconds = 0; ///< feed moves at their feed, rapids at the rapid rate, dwells
};

/// The result of interpreting a program: its moves as a compact array with
/// an index by source line, and what was found on the way.
///
/// A Toolpath is a value that is cheap to copy (the arrays are shared, see
/// ChunkedArray) and never changes once made, so it can be handed from a
/// worker thread to the window and drawn there while the worker goes on.
class Toolpath
{
public:
    /// Every entry in program order; the first is the Origin.
    const ChunkedArray<PathVertex> &vertices() const { return m_vertices; }

    /// The number of source lines read.
    quint32 lineCount() const { return quint32(m_lineStart.size()); }

    /// The vertices made by source line \a line (counted from 1): [first, last).
    /// Empty for a line that moved nothing and for lines out of range.
    std::pair<qsizetype, qsizetype> verticesOfLine(quint32 line) const;

    /// The source line of vertex \a index (the line of the point entry at or after an ArcCentre).
    quint32 lineOfVertex(qsizetype index) const;

    /// The tool changes in program order.
    const std::vector<ToolChange> &toolChanges() const { return m_toolChanges; }

    /// The tool in the spindle at vertex \a index, or -1 before the first change.
    int toolAtVertex(qsizetype index) const;

    /// Each tool once, with the line where it is first called, in the order of first call.
    std::vector<ToolChange> toolsUsed() const;

    const std::vector<PathWarning> &warnings() const { return m_warnings; }

    /// True while every line was followed; false from the first line that was not.
    bool isComplete() const { return m_incompleteFromLine == 0; }
    /// The first line that was not followed (0 when complete); the picture is
    /// uncertain from its first vertex on.
    quint32 incompleteFromLine() const { return m_incompleteFromLine; }
    qsizetype incompleteFromVertex() const { return m_incompleteFromVertex; }

    const ToolpathStats &stats() const { return m_stats; }

    /// True when X values were read as diameters (a lathe program).
    bool isLathe() const { return m_lathe; }

    /// Bytes held by the vertex array and the line index.
    qsizetype memoryBytes() const { return m_vertices.memoryBytes() + m_lineStart.memoryBytes(); }

private:
    friend class BackplotInterpreter;

    ChunkedArray<PathVertex> m_vertices;
    ChunkedArray<quint32, 15> m_lineStart; ///< the first vertex of each line, counted from line 1
    ChunkedArray<InterpreterState, 6> m_checkpoints; ///< the state before lines 1, 1 + kCheckpointLines, ...
    std::vector<ToolChange> m_toolChanges;
    std::vector<PathWarning> m_warnings;
    quint32 m_incompleteFromLine = 0;
    qsizetype m_incompleteFromVertex = std::numeric_limits<qsizetype>::max();
    ToolpathStats m_stats;
    bool m_lathe = false;
};
