/*
 * Builds the XYZ translation plan and hands it to ToolRun. For each chosen axis, the typed offset
 * (a blank one read as "0") is parsed with the user's decimal separator; one that does not parse
 * refuses the whole plan, and each one that parses adds a log detail. The line transform chains
 * AxisWords::AddOffset over the chosen axes. Each step's output feeds the next through the
 * StepBuffers, and the last step writes straight into out.
 */
#include "tools/TranslateTool.h"

#include "i18n/Catalogue.h"
#include "tools/AxisWords.h"
#include "tools/StepBuffers.h"

#include <vector>

namespace {

struct AxisShift
{
    QChar letter;
    CncNumber offset;
};

} // namespace

ToolPlan TranslateTool::plan(const TranslateOptions &options)
{
    ToolPlan plan;
    plan.log.title = T(u"Msg.Log.TranslateTitle");
    struct Axis
    {
        bool chosen;
        QChar letter;
        // A reference into options, which stays valid because axes is only used inside plan().
        const QString &typed;
        QStringView logKey;
    };
    const Axis axes[] = {{options.x, u'X', options.xOffset, u"Msg.Log.TranslatedX"},
                         {options.y, u'Y', options.yOffset, u"Msg.Log.TranslatedY"},
                         {options.z, u'Z', options.zOffset, u"Msg.Log.TranslatedZ"}};
    std::vector<AxisShift> shifts;
    for (int i = 0; i < 3; ++i) {
        const Axis &axis = axes[i];
        if (!axis.chosen) {
            continue;
        }
        const QString text = offsetText(axis.typed);
        const std::optional<CncNumber> offset = readOffset(text, options.regionalSeparator);
        if (!offset) {
            plan.refusal = ToolRun::refuseOffset(text).refusal;
            return plan;
        }
        shifts.push_back({axis.letter, *offset});
        // Detail slots follow the axis: X is 0, Y is 1 and Z is 2, even when an earlier axis is
        // not chosen.
        plan.log.details[i] = T(axis.logKey) + u' ' + text;
    }

    // With no axis chosen, plan.transform is left unset.
    if (!shifts.empty()) {
        const AxisWordOptions words {options.plus, options.regionalSeparator};
        // The StepBuffers are owned by the transform and reused from line to line; mutable lets
        // start() and commit() change them.
        plan.transform = [shifts, words, steps = StepBuffers()](QStringView line, QString &out,
                                                                LineFault &fault) mutable {
            steps.start(line);
            // Every shift but the last writes into the step target. With a single axis this loop
            // is skipped and the one shift writes straight into out.
            for (size_t i = 0; i + 1 < shifts.size(); ++i) {
                if (!AxisWords::AddOffset(steps.current(), shifts[i].letter, shifts[i].offset, words, steps.target(),
                                          fault)) {
                    return false;
                }
                steps.commit();
            }
            return AxisWords::AddOffset(steps.current(), shifts.back().letter, shifts.back().offset, words, out, fault);
        };
    }
    return plan;
}

ToolResult TranslateTool::run(const TranslateOptions &options, const ToolLines &lines, const ToolRange &range,
                              const ToolControl &control)
{
    return ToolRun::run(lines, range, plan(options), control);
}

QString TranslateTool::offsetText(const QString &typed)
{
    // Only a blank text is replaced; any other text is returned untrimmed, as typed, and that is
    // also what the log shows.
    return typed.trimmed().isEmpty() ? QStringLiteral("0") : typed;
}

std::optional<CncNumber> TranslateTool::readOffset(const QString &typed, QChar regionalSeparator)
{
    // offsetText is applied again here, so readOffset also accepts a raw typed text in which a
    // blank means zero.
    return CncNumber::read(QStringView(offsetText(typed)).trimmed(), regionalSeparator, regionalSeparator == u'.');
}

QString TranslateTool::description()
{
    return T(u"Msg.Tools.ProgressTranslate");
}
