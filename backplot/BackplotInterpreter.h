#pragma once

#include "backplot/Toolpath.h"

#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <vector>

/// How a program is read.
struct BackplotOptions
{
    /// A lathe: X words are diameters, U and W are incremental X and Z, G-codes
    /// have their turning meanings (G98/G99 feed per minute/revolution, G50
    /// coordinate setting, G70-G76 and G90/G92/G94 turning cycles).
    bool lathe = false;
    /// The largest distance between an arc and the chords that stand for it
    /// when the stats measure a spiral arc, in millimetres. The renderer uses
    /// it too, or half a pixel when that is coarser.
    double chordTolerance = 0.01;
    /// The rate of rapid moves for the time estimate, in millimetres per minute.
    double rapidRate = 10000;
    /// Leave out blocks that begin with "/" (the block delete switch is on).
    bool skipBlockDelete = false;

    /// True for the machine picture codes of a lathe ("4") and a turning centre ("5").
    static bool isLathePicture(QStringView pictureCode);
};

/// Follows a CNC program line by line and records its moves in a Toolpath.
///
/// Feed it the program's text in pieces of any size, 8-bit (any code page
/// that keeps ASCII, including UTF-8) or 16-bit; line breaks are CR LF, CR,
/// LF and, in 16-bit text, U+2028, as the editor counts them, so the source
/// lines of the result are the editor's line numbers. Then call finish().
/// snapshot() may be taken between pieces (for a picture that grows while the
/// rest is read); a worker polls its cancel flag between pieces.
///
/// A pane rebuilds the backplot on a worker thread like this (a piece of some
/// 64 KiB of text takes well under a millisecond):
/// \code
///   BackplotInterpreter interpreter(options);          // options.lathe from the machine's picture code
///   for (each piece of the document's text) {
///       if (cancelled) return;                          // an edit or a tab change started a new run
///       interpreter.feed(piece);
///       if (a tenth of a second went by) publish(interpreter.snapshot());
///   }
///   interpreter.finish();
///   publish(interpreter.result());                      // queued to the window, drawn there
/// \endcode
///
/// What is followed: G0 G1 G2 G3, G17 G18 G19, G90 G91, G90.1 G91.1, G20 G21,
/// G93 G94 G95 (G98 G99 on a lathe), G28 G30 G53, G54-G59 with offsets set by
/// G10 L2 (zero otherwise), G92 G92.1 G52 (G50 on a lathe), G4, F S T M3 M4
/// M5 M6, M2 M30 M99 (end), canned cycles G73 G74 G76 G81-G89 with G98/G99,
/// R, Z, Q, P and K/L repeats. Arc centres I J K are incremental from the
/// start point unless G90.1; an R word takes precedence over them, a negative
/// R picks the arc over 180 degrees. Comments "( )" and ";", "%" lines, "#"
/// assignments and program numbers are not executed. A block the
/// interpreter cannot follow (a macro expression in a word, a macro
/// statement, a program call, an unknown G code) adds a warning, and the
/// toolpath is marked incomplete from that line on.
class BackplotInterpreter
{
public:
    explicit BackplotInterpreter(const BackplotOptions &options = {});

    /// Interprets \a size bytes of 8-bit text.
    void feed(const char *text, qsizetype size);
    /// Interprets 16-bit text.
    void feed(QStringView text);
    /// Ends the last line (one without a final break) and the stats.
    void finish();

    /// The toolpath of the complete lines so far; cheap (shares the arrays).
    Toolpath snapshot() const { return m_path; }
    /// The result, after finish().
    Toolpath result() const { return m_path; }

    /// The number of complete lines so far.
    quint32 lineCount() const { return m_path.lineCount(); }

    const InterpreterState &state() const { return m_state; }

    /// The state after source line \a line (counted from 1) of a program
    /// interpreted into \a path with \a options: from the nearest checkpoint,
    /// the lines up to \a line are read again through \a lineText (which gives
    /// the text of a line counted from 1). For the status line at the caret.
    static InterpreterState stateAfterLine(const Toolpath &path, const BackplotOptions &options, quint32 line,
                                           const std::function<QString(quint32)> &lineText);

    /// Interprets a whole text in one go.
    static Toolpath interpret(QStringView text, const BackplotOptions &options = {});

private:
    struct Block;

    template<typename Char> void feedText(const Char *text, qsizetype size);
    template<typename Char> void interpretLine(const Char *text, qsizetype size);
    template<typename Char> bool parseLine(const Char *text, qsizetype size, Block &block);
    void execute(Block &block);

    void warn(BackplotWarning code, bool followed, char letter = 0, double a = 0, double b = 0);
    void setTool(int tool);
    double toMm(double value) const { return m_state.inches ? value * 25.4 : value; }
    std::array<double, 3> totalOffset() const;
    void moveTo(const std::array<double, 3> &target, MoveKind kind);
    void arcTo(Block &block, const std::array<double, 3> &target, bool ccw);
    void cycleBlock(Block &block);
    void addFeedTime(double length);
    void addPoint(const std::array<double, 3> &p, MoveKind kind);
    void extend(const Extent &box, bool feedMove);

    BackplotOptions m_options;
    InterpreterState m_state;
    Toolpath m_path;
    quint32 m_line = 0;
    bool m_warnedFeed = false;
    bool m_warnedSpindle = false;
    bool m_warnedRotary = false;

    // A line split between two pieces of text.
    std::vector<char16_t> m_carry;
    bool m_carryWide = false;
    bool m_afterCr = false;
    bool m_lineOpen = false;
};
