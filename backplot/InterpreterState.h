#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

/// The plane of an arc, by its G-code. In plane coordinates (u, v) with the
/// normal axis w: G17 is (X, Y, Z), G18 is (Z, X, Y), G19 is (Y, Z, X), so that a
/// positive angle always turns counter-clockwise as seen from the positive end
/// of w (G3).
enum class ArcPlane : quint8 { XY = 0, ZX = 1, YZ = 2 };

/// The modal state of the interpreter between two lines: everything that a
/// later block depends on. A checkpoint of it is kept every few thousand
/// lines so that the state at any line can be found again quickly.
struct InterpreterState
{
    enum class Motion : quint8 { Rapid, Feed, ArcCw, ArcCcw, Cycle };

    std::array<double, 3> position {}; ///< machine coordinates in millimetres (X as radius on a lathe)
    Motion motion = Motion::Rapid;
    int cycleCode = 0; ///< G code of the canned cycle times 10 while motion is Cycle (810 for G81)
    ArcPlane plane = ArcPlane::XY;
    bool incremental = false; ///< G91
    bool absoluteCentres = false; ///< G90.1
    bool inches = false; ///< G20
    enum class FeedMode : quint8 { PerMinute, PerRevolution, InverseTime } feedMode = FeedMode::PerMinute;
    bool returnToInitial = true; ///< G98 (mill); G99 returns to the R level
    int workOffset = 1; ///< 1..6 for G54..G59; 0 for an additional offset (G54.1), taken as zero
    std::array<std::array<double, 3>, 7> workOffsets {}; ///< [0] = common (G10 L2 P0), [1..6] = G54..G59
    std::array<double, 3> shift {}; ///< G92 (G50 on a lathe) coordinate shift
    std::array<double, 3> localShift {}; ///< G52 local coordinate shift
    bool diameter = true; ///< on a lathe, X words are diameters (G7; G8 switches to radius)
    double feed = 0; ///< mm/min, mm/rev or 1/min as feedMode says; 0 = not yet given
    double spindle = 0; ///< S as written (rpm, or m/min under constant surface speed)
    bool constantSurface = false; ///< G96
    double spindleLimit = 0; ///< G50 S / G92 S (rpm), 0 = none
    int spindleDirection = 0; ///< 3 = M3, 4 = M4, 0 = stopped
    int tool = -1; ///< the tool in the spindle, -1 before the first change
    int pendingTool = -1; ///< the tool a T word selected for the next M6 (mill)
    bool ended = false; ///< after M2 / M30 / M99 nothing more is drawn

    // Canned cycle data, kept between blocks (absolute drill-axis levels in millimetres).
    double cycleInitial = 0;
    double cycleR = 0;
    double cycleDepth = 0;
    bool cycleHasR = false;
    bool cycleHasDepth = false;
    double cycleQ = 0;
    double cycleDwell = 0; ///< seconds

    /// The current position in program coordinates (machine minus offsets), X as written (diameter on a lathe).
    std::array<double, 3> programPosition(bool lathe) const;

    /// A one-line summary for a status line: "X12.5 Y-3 Z5 | G1 G17 G90 G21 G94 | F300 S1200 M3 T4".
    QString statusText(bool lathe) const;
};

/// Lines between two checkpoints of the interpreter state.
constexpr quint32 kCheckpointLines = 4096;
