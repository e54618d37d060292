#include "tools/ArcCentreTool.h"

#include "i18n/Catalogue.h"
#include "tools/AxisWords.h"
#include "tools/StepBuffers.h"

namespace {

/// Moves \a coordinate to the value of the line's last \a letter word, if
/// any, or makes it unknown after a macro word.
bool follow(QStringView line, QChar letter, QChar regionalSeparator, ArcCentreTool::Coordinate &coordinate,
            LineFault &fault)
{
    // Kept leaves the coordinate as it was, Macro makes it unknown and records the word, and only
    // Value goes on to be read as a number.
    const AxisWords::AxisSetting setting = AxisWords::ReadAxisSetting(line, letter);
    switch (setting.kind) {
    case AxisWords::AxisSetting::Kind::Kept:
        return true;
    case AxisWords::AxisSetting::Kind::Macro:
        coordinate.value = {};
        coordinate.unknownAfter = setting.text.toString();
        return true;
    case AxisWords::AxisSetting::Kind::Value:
        break;
    }
    const std::optional<CncNumber> number = CncNumber::read(setting.text, regionalSeparator, true);
    if (!number) {
        // The fault names the whole word: the letter followed by its text.
        fault = {LineFault::Kind::NotANumber, QString(letter) + setting.text};
        return false;
    }
    coordinate.value = *number;
    // Clearing the macro word makes known() true again.
    coordinate.unknownAfter.clear();
    return true;
}

/// False, with the fault, when \a line has a \a letter word to convert
/// against \a coordinate and the coordinate is unknown.
bool convertible(QStringView line, QChar letter, const ArcCentreTool::Coordinate &coordinate, LineFault &fault)
{
    if (coordinate.known()) {
        return true;
    }
    // An unknown coordinate fails only when the line really has a word to convert against it.
    const QStringView word = AxisWords::FirstWord(line, letter);
    if (word.isEmpty()) {
        return true;
    }
    fault = {LineFault::Kind::UnknownPosition, word.toString(), coordinate.unknownAfter};
    return false;
}

bool convert(QStringView line, const ArcCentreOptions &options, ArcCentreTool::Position &position, StepBuffers &steps,
             QString &out, LineFault &fault)
{
    if (!follow(line, u'X', options.regionalSeparator, position.x, fault)
        || !follow(line, u'Y', options.regionalSeparator, position.y, fault)) {
        return false;
    }
    // Mode None copies the line but still follows the position; plan installs no transform for
    // None, so only ConvertLine reaches this.
    if (options.mode == ArcCentreMode::None) {
        out.append(line);
        return true;
    }
    // Both are checked before any rewrite, so a coordinate left empty by a macro word is never
    // used as a reference.
    if (!convertible(line, u'I', position.x, fault) || !convertible(line, u'J', position.y, fault)) {
        return false;
    }
    const bool toAbsolute = options.mode == ArcCentreMode::ToAbsolute;
    const AxisWordOptions words {options.plus, options.regionalSeparator};
    steps.start(line);
    if (!AxisWords::ShiftByReference(line, u'I', position.x.value, toAbsolute, words, steps.target(), fault)) {
        return false;
    }
    steps.commit();
    return AxisWords::ShiftByReference(steps.current(), u'J', position.y.value, toAbsolute, words, out, fault);
}

} // namespace

ToolPlan ArcCentreTool::plan(const ArcCentreOptions &options)
{
    ToolPlan plan;
    plan.log.title = T(u"Msg.Log.ConvertIJTitle");
    plan.log.details[0] = options.mode == ArcCentreMode::ToAbsolute ? T(u"Msg.Log.ConvertedAbsolute")
                                                                    : T(u"Msg.Log.ConvertedIncremental");
    if (options.mode != ArcCentreMode::None) {
        // The closure owns its position and buffers, and mutable lets them change from call to
        // call; each plan starts from a default position.
        plan.transform = [options, position = Position(), steps = StepBuffers()](QStringView line, QString &out,
                                                                                 LineFault &fault) mutable {
            return convert(line, options, position, steps, out, fault);
        };
    }
    return plan;
}

ToolResult ArcCentreTool::run(const ArcCentreOptions &options, const ToolLines &lines, const ToolRange &range,
                              const ToolControl &control)
{
    // Each run gets a new plan and so a new position, as the header promises.
    return ToolRun::run(lines, range, plan(options), control);
}

bool ArcCentreTool::ConvertLine(QStringView line, const ArcCentreOptions &options, Position &position, QString &out,
                                LineFault &fault)
{
    // Only the buffers are fresh; the caller's position carries across calls.
    StepBuffers steps;
    return convert(line, options, position, steps, out, fault);
}

QString ArcCentreTool::description()
{
    return T(u"Msg.Tools.ProgressConvertIJ");
}
