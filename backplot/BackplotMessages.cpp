/*
 * Builds the backplot's warning texts: a catalogue text chosen by the warning's kind, followed by
 * the values that warning names, formatted as ASCII. Two local helpers format those values, one as
 * a length with four decimals and one as a code word. The line number can be put in front of the
 * text, and a separate text reports where an incomplete toolpath starts.
 */
#include "backplot/BackplotMessages.h"

#include "i18n/Catalogue.h"

#include <QStringBuilder>

#include <cmath>
#include <cstdio>

namespace {

// Always four decimals, so 10.5f gives "10.5000".
std::string millimetres(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(value));
    return text;
}

/// A code as written: "G68", "G54.1", "M98".
std::string code(char letter, float value)
{
    // Rounds to tenths and writes the tenth only when it is not zero: 54.1f gives 541 tenths, so
    // "G54.1"; 68 gives 680 tenths, so "G68".
    const long tenths = std::lround(double(value) * 10);
    std::string text(1, letter);
    text += std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += '.' + std::to_string(std::abs(tenths % 10));
    }
    return text;
}

} // namespace

QString BackplotMessages::textOf(BackplotWarning code)
{
    switch (code) {
    case BackplotWarning::RadiusMismatch:
        return T(u"Msg.Backplot.RadiusMismatch");
    case BackplotWarning::RadiusTooSmall:
        return T(u"Msg.Backplot.RadiusTooSmall");
    case BackplotWarning::ArcEndsMeet:
        return T(u"Msg.Backplot.ArcEndsMeet");
    case BackplotWarning::ArcWithoutCentre:
        return T(u"Msg.Backplot.ArcWithoutCentre");
    case BackplotWarning::ZeroRadius:
        return T(u"Msg.Backplot.ZeroRadius");
    case BackplotWarning::MacroWord:
        return T(u"Msg.Backplot.MacroWord");
    case BackplotWarning::NotANumber:
        return T(u"Msg.Backplot.NotANumber");
    case BackplotWarning::ControlFlow:
        return T(u"Msg.Backplot.ControlFlow");
    case BackplotWarning::SubprogramCall:
        return T(u"Msg.Backplot.SubprogramCall");
    case BackplotWarning::UnknownCode:
        return T(u"Msg.Backplot.UnknownCode");
    case BackplotWarning::LatheCycle:
        return T(u"Msg.Backplot.LatheCycle");
    case BackplotWarning::RotaryAxis:
        return T(u"Msg.Backplot.RotaryAxis");
    case BackplotWarning::CycleWithoutDepth:
        return T(u"Msg.Backplot.CycleWithoutDepth");
    case BackplotWarning::NoFeedRate:
        return T(u"Msg.Backplot.NoFeedRate");
    case BackplotWarning::NoSpindleSpeed:
        return T(u"Msg.Backplot.NoSpindleSpeed");
    case BackplotWarning::UnreadableText:
        return T(u"Msg.Backplot.UnreadableText");
    case BackplotWarning::LineLimit:
        return T(u"Msg.Backplot.LineLimit");
    }
    // Reached only for a value outside the enum's cases; it gives an empty text.
    return {};
}

std::string BackplotMessages::detailOf(const PathWarning &warning)
{
    switch (warning.code) {
    case BackplotWarning::RadiusMismatch:
        return millimetres(warning.a) + " / " + millimetres(warning.b);
    case BackplotWarning::RadiusTooSmall:
        return "R " + millimetres(warning.a) + " / " + millimetres(warning.b);
    case BackplotWarning::MacroWord:
    case BackplotWarning::NotANumber:
    case BackplotWarning::RotaryAxis:
    case BackplotWarning::UnreadableText:
        // A letter of zero names nothing, so the detail is empty.
        return warning.letter ? std::string(1, warning.letter) : std::string();
    case BackplotWarning::SubprogramCall:
        // The P word is rounded to a whole number and left out when b is zero: a=98, b=1000 gives
        // "M98 P1000".
        return code(warning.letter, warning.a)
            + (warning.b != 0 ? " P" + std::to_string(std::lround(double(warning.b))) : std::string());
    case BackplotWarning::UnknownCode:
    case BackplotWarning::LatheCycle:
        return code('G', warning.a);
    // Every other kind names no values and gets an empty detail.
    default:
        break;
    }
    return {};
}

QString BackplotMessages::text(const PathWarning &warning)
{
    // The detail follows the catalogue text with nothing between them, so any separator must come
    // from the catalogue text.
    return textOf(warning.code) % QString::fromLatin1(detailOf(warning));
}

QString BackplotMessages::withLine(const PathWarning &warning)
{
    return T(u"Msg.Backplot.Line") % QString::number(warning.line) % u": " % text(warning);
}

QString BackplotMessages::incomplete(quint32 line)
{
    return T(u"Msg.Backplot.IncompleteFrom") % QString::number(line);
}
