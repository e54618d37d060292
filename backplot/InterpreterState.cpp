/*
 * Turns the modal interpreter state into what a user reads: the position in program coordinates
 * and a one-line status of the active G, F, S, M and T words. programPosition() removes the
 * offsets and units that took the program's numbers to machine millimetres, and statusText()
 * prints the result through number().
 */
#include "backplot/InterpreterState.h"

#include <QStringBuilder>

#include <cmath>

namespace {

QString number(double value)
{
    // Snapping tiny values to zero keeps -0.00001 from printing as "-0".
    if (std::abs(value) < 5e-5) {
        value = 0;
    }
    QString text = QString::number(value, 'f', 4);
    // With four decimals fixed, 12.5000 becomes "12.5" and 3.0000 becomes "3".
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text;
}

QString gCode(int tenths)
{
    // The code is held in tenths: 810 gives "G81" and 541 gives "G54.1".
    return u'G' % QString::number(tenths / 10) % (tenths % 10 ? u'.' % QString::number(tenths % 10) : QString());
}

} // namespace

std::array<double, 3> InterpreterState::programPosition(bool lathe) const
{
    std::array<double, 3> p = position;
    for (int a = 0; a < 3; ++a) {
        p[a] -= workOffsets[0][a] + workOffsets[size_t(workOffset)][a] + shift[a] + localShift[a];
        // Offsets are in machine millimetres, so the conversion to inches comes after they are
        // subtracted: 25.4 mm reads as 1.
        if (inches) {
            p[a] /= 25.4;
        }
    }
    if (lathe && diameter) {
        // position holds X as a radius, so a diameter program shows it doubled: radius 10 reads as
        // X20.
        p[0] *= 2;
    }
    return p;
}

QString InterpreterState::statusText(bool lathe) const
{
    const std::array<double, 3> p = programPosition(lathe);
    QString motionCode;
    switch (motion) {
    case Motion::Rapid:
        motionCode = QStringLiteral("G0");
        break;
    case Motion::Feed:
        motionCode = QStringLiteral("G1");
        break;
    case Motion::ArcCw:
        motionCode = QStringLiteral("G2");
        break;
    case Motion::ArcCcw:
        motionCode = QStringLiteral("G3");
        break;
    case Motion::Cycle:
        motionCode = gCode(cycleCode);
        break;
    }
    const QString planeCode = plane == ArcPlane::XY ? QStringLiteral("G17")
        : plane == ArcPlane::ZX                     ? QStringLiteral("G18")
                                                    : QStringLiteral("G19");
    QString feedCode;
    if (lathe) {
        // A lathe writes the feed mode as G98/G99, the same codes a mill uses for the cycle
        // return, so the cycle return is printed only on a mill.
        feedCode = feedMode == FeedMode::PerRevolution ? QStringLiteral("G99") : QStringLiteral("G98");
    } else {
        feedCode = feedMode == FeedMode::PerRevolution ? QStringLiteral("G95")
            : feedMode == FeedMode::InverseTime        ? QStringLiteral("G93")
                                                       : QStringLiteral("G94");
    }
    QString text
        = u'X' % number(p[0]) % u" Y" % number(p[1]) % u" Z" % number(p[2]) % u" | " % motionCode % u' ' % planeCode;
    if (!lathe) {
        text += incremental ? u" G91" : u" G90";
    }
    text += inches ? u" G20 " : u" G21 ";
    text += feedCode;
    // workOffset 1..6 gives G54..G59 through 3 + workOffset.
    text += workOffset == 0 ? QStringLiteral(" G54.1") : u" G5" % QString::number(3 + workOffset);
    if (motion == Motion::Cycle && !lathe) {
        text += returnToInitial ? u" G98" : u" G99";
    }
    // feed is stored per millimetre, so inch programs show it divided by 25.4.
    text += u" | F" % number(inches ? feed / 25.4 : feed) % u" S" % number(spindle);
    if (spindleDirection != 0) {
        text += u" M" % QString::number(spindleDirection);
    } else {
        text += QStringLiteral(" M5");
    }
    if (tool >= 0) {
        text += u" T" % QString::number(tool);
    }
    return text;
}
