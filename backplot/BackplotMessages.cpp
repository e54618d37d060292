#include "backplot/BackplotMessages.h"

#include "i18n/Catalogue.h"

#include <QStringBuilder>

namespace {

QString millimetres(float value)
{
    return QString::number(double(value), 'f', 4);
}

QString code(char letter, float value)
{
    // G codes are stored in tenths at most ("G54.1"); print them as written.
    const long tenths = std::lround(double(value) * 10);
    QString number = QString::number(tenths / 10);
    if (tenths % 10 != 0) {
        number += u'.' % QString::number(std::abs(tenths % 10));
    }
    return QChar::fromLatin1(letter) % number;
}

} // namespace

QString BackplotMessages::text(const PathWarning &warning)
{
    const QString letter = warning.letter ? QString(QChar::fromLatin1(warning.letter)) : QString();
    switch (warning.code) {
    case BackplotWarning::RadiusMismatch:
        return T(u"Msg.Backplot.RadiusMismatch") % millimetres(warning.a) % u" / " % millimetres(warning.b);
    case BackplotWarning::RadiusTooSmall:
        return T(u"Msg.Backplot.RadiusTooSmall") % u"R " % millimetres(warning.a) % u" / " % millimetres(warning.b);
    case BackplotWarning::ArcEndsMeet:
        return T(u"Msg.Backplot.ArcEndsMeet");
    case BackplotWarning::ArcWithoutCentre:
        return T(u"Msg.Backplot.ArcWithoutCentre");
    case BackplotWarning::ZeroRadius:
        return T(u"Msg.Backplot.ZeroRadius");
    case BackplotWarning::MacroWord:
        return T(u"Msg.Backplot.MacroWord") % letter;
    case BackplotWarning::NotANumber:
        return T(u"Msg.Backplot.NotANumber") % letter;
    case BackplotWarning::ControlFlow:
        return T(u"Msg.Backplot.ControlFlow");
    case BackplotWarning::SubprogramCall:
        return T(u"Msg.Backplot.SubprogramCall") % code(warning.letter, warning.a)
            % (warning.b != 0 ? u" P" % QString::number(std::lround(double(warning.b))) : QString());
    case BackplotWarning::UnknownCode:
        return T(u"Msg.Backplot.UnknownCode") % code('G', warning.a);
    case BackplotWarning::LatheCycle:
        return T(u"Msg.Backplot.LatheCycle") % code('G', warning.a);
    case BackplotWarning::RotaryAxis:
        return T(u"Msg.Backplot.RotaryAxis") % letter;
    case BackplotWarning::CycleWithoutDepth:
        return T(u"Msg.Backplot.CycleWithoutDepth");
    case BackplotWarning::NoFeedRate:
        return T(u"Msg.Backplot.NoFeedRate");
    case BackplotWarning::NoSpindleSpeed:
        return T(u"Msg.Backplot.NoSpindleSpeed");
    case BackplotWarning::UnreadableText:
        return T(u"Msg.Backplot.UnreadableText") % letter;
    case BackplotWarning::LineLimit:
        return T(u"Msg.Backplot.LineLimit");
    }
    return {};
}

QString BackplotMessages::withLine(const PathWarning &warning)
{
    return T(u"Msg.Backplot.Line") % QString::number(warning.line) % u": " % text(warning);
}

QString BackplotMessages::incomplete(quint32 line)
{
    return T(u"Msg.Backplot.IncompleteFrom") % QString::number(line);
}
