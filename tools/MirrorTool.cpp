/*
 * Mirrors CNC lines by negating X and Y values, then swapping G02/G03 and G41/G42 words, one step
 * at a time through a StepBuffers. Each step reads steps.current() and writes steps.target(), and
 * commit() is called only after a step succeeded. A failing negation ends the line with its fault.
 * A swap that finds no matching word leaves the text as it was. plan() wraps mirror() as a
 * per-line transform that keeps its StepBuffers between lines, while MirrorLine() runs mirror()
 * once with fresh buffers.
 */
#include "tools/MirrorTool.h"

#include "i18n/Catalogue.h"
#include "tools/AxisWords.h"
#include "tools/StepBuffers.h"

namespace {

// Because "." is accepted here, "G2.5" reads as one word and never matches "G2".
bool isCodeChar(QChar c)
{
    return (c.unicode() >= u'0' && c.unicode() <= u'9') || c == u'.';
}

/// Applies ReplaceFirst to the current text of \a steps.
bool replaceStep(StepBuffers &steps, QStringView code, QStringView newCode)
{
    if (!MirrorTool::ReplaceFirst(steps.current(), code, newCode, steps.target())) {
        return false;
    }
    steps.commit();
    return true;
}

bool mirror(QStringView line, const MirrorOptions &options, StepBuffers &steps, QString &out, LineFault &fault)
{
    const AxisWordOptions words {options.plus, options.regionalSeparator};
    steps.start(line);
    if (options.x) {
        if (!AxisWords::NegateValue(steps.current(), u'X', words, steps.target(), fault)) {
            return false;
        }
        steps.commit();
    }
    if (options.y) {
        if (!AxisWords::NegateValue(steps.current(), u'Y', words, steps.target(), fault)) {
            return false;
        }
        steps.commit();
    }
    // The second direction of each pair only applies to a line the first
    // left unchanged, which makes choosing both a swap.
    bool arcSwapped = false;
    if (options.swapG02) {
        arcSwapped = replaceStep(steps, u"G02", u"G03");
        // replaceStep is called before the || so the G2 swap still runs after a successful G02
        // swap. The two never hit the same word, since "03" is not "3".
        arcSwapped = replaceStep(steps, u"G2", u"G3") || arcSwapped;
    }
    // Example with both swaps chosen: "G03 X1" has no G02 or G2, so arcSwapped stays false and the
    // line becomes "G02 X1". "G02 X1" becomes "G03 X1", and this block is skipped, so it is not
    // turned back.
    if (!arcSwapped && options.swapG03) {
        replaceStep(steps, u"G03", u"G02");
        replaceStep(steps, u"G3", u"G2");
    }
    bool compensationSwapped = false;
    if (options.swapG41) {
        compensationSwapped = replaceStep(steps, u"G41", u"G42");
    }
    if (!compensationSwapped && options.swapG42) {
        replaceStep(steps, u"G42", u"G41");
    }
    out.append(steps.current());
    return true;
}

} // namespace

ToolPlan MirrorTool::plan(const MirrorOptions &options)
{
    ToolPlan plan;
    ToolLogEntry &log = plan.log;
    log.title = T(u"Msg.Log.MirrorTitle");
    auto pair = [](bool first, QStringView firstKey, bool second, QStringView secondKey) -> QString {
        return (first ? T(firstKey) : QString()) + (second ? T(secondKey) : QString());
    };
    log.details[0] = pair(options.x, u"Msg.Log.MirroredX", options.y, u"Msg.Log.MirroredY");
    log.details[1] = pair(options.swapG02, u"Msg.Log.SwappedG02", options.swapG03, u"Msg.Log.SwappedG03");
    log.details[2] = pair(options.swapG41, u"Msg.Log.SwappedG41", options.swapG42, u"Msg.Log.SwappedG42");

    // With no option chosen the plan has no transform, so a streamed run copies the program
    // unchanged.
    if (options.x || options.y || options.swapG02 || options.swapG03 || options.swapG41 || options.swapG42) {
        // The lambda is mutable so the captured StepBuffers is reused from line to line.
        plan.transform = [options, steps = StepBuffers()](QStringView line, QString &out, LineFault &fault) mutable {
            return mirror(line, options, steps, out, fault);
        };
    }
    return plan;
}

ToolResult MirrorTool::run(const MirrorOptions &options, const ToolLines &lines, const ToolRange &range,
                           const ToolControl &control)
{
    return ToolRun::run(lines, range, plan(options), control);
}

bool MirrorTool::MirrorLine(QStringView line, const MirrorOptions &options, QString &out, LineFault &fault)
{
    StepBuffers steps;
    return mirror(line, options, steps, out, fault);
}

bool MirrorTool::ReplaceFirst(QStringView line, QStringView code, QStringView newCode, QString &out)
{
    // Expects a non-empty code: its first character is the letter, and the rest is compared
    // exactly with the word's digits.
    const QChar letter = code.front();
    const QStringView number = code.sliced(1);
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        // A stop character ends the search, so codes in comments or after macro text are never
        // replaced.
        if (AxisWords::isStopChar(c)) {
            return false;
        }
        if (c != letter) {
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && isCodeChar(line[end])) {
            ++end;
        }
        if (line.sliced(i + 1, end - i - 1) == number) {
            out.append(line.first(i));
            out.append(newCode);
            out.append(line.sliced(end));
            return true;
        }
        // Skips the rest of this word, and ++i then resumes after it; for example "G20" is passed
        // over whole when looking for "G2".
        i = end - 1;
    }
    return false;
}

QString MirrorTool::description()
{
    return T(u"Msg.Tools.ProgressMirror");
}
