/*
 * Runs a tool's line transform over a range of a document's lines and gathers the result.
 * indices() turns the range into 0-based bounds, and run() walks them. rewriteLine() applies the
 * transform and keeps a new text only when it differs beyond surrounding blanks. The kept texts go
 * one after another into changedText, and views into them are built once the walk ends. A refused
 * line or a cancel ends the run with no changes. splitLines and joinLines convert between text and
 * lines.
 */
#include "tools/ToolRun.h"

#include "i18n/Catalogue.h"

#include <algorithm>
#include <cstring>

namespace {

/// Lines between two looks at the cancel check and the progress.
qsizetype checkInterval(qsizetype count)
{
    // Gives about 200 checks per run, kept between 1 and 4096 lines apart: 100 lines give 1,
    // 10,000 give 50 and a million give 4096.
    return std::clamp<qsizetype>(count / 200, 1, 4096);
}

/// QStringView::trimmed(), inline, as it runs twice for every line.
QStringView trimmedView(QStringView text)
{
    const QChar *begin = text.begin();
    const QChar *end = text.end();
    while (begin != end && begin->isSpace()) {
        ++begin;
    }
    while (end != begin && end[-1].isSpace()) {
        --end;
    }
    return QStringView(begin, end);
}

bool sameText(QStringView a, QStringView b)
{
    // Sizes are compared first, so memcmp only reads texts of equal length; equality is by UTF-16
    // unit, with no normalisation.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0;
}

ToolResult refused(const ToolRefusal &refusal)
{
    ToolResult result;
    result.status = ToolStatus::Refused;
    result.refusal = refusal;
    return result;
}

} // namespace

ToolResult ToolRun::run(const ToolLines &lines, const ToolRange &range, LineReading reading,
                        const LineTransform &transform, ToolLogEntry log, const ToolControl &control)
{
    const qsizetype count = lines.size();
    const auto [first, last] = indices(range, count);
    log.details[3] = rangeText(range);

    int shownPercent = 0;
    if (control.progress) {
        control.progress(0);
    }

    ToolResult result;
    if (transform) {
        const qsizetype interval = checkInterval(count);
        qsizetype nextCheck = first;
        // The new texts go one after the other into one string, which saves
        // an allocation for every changed line.
        QString &out = result.changedText;
        qsizetype rangeSize = 0;
        for (qsizetype i = first; i <= last; ++i) {
            rangeSize += lines[i].size();
        }
        // Reserves an eighth more than the range's own text, plus 64: a range of 800 characters
        // reserves 964.
        out.reserve(rangeSize + rangeSize / 8 + 64);
        QList<qsizetype> offsets;
        // An empty range (last below first, as when the first line lies past the end) reserves
        // nothing, skips the loop and completes with no changes.
        if (last >= first) {
            result.changes.reserve(last - first + 1);
            offsets.reserve(last - first + 2);
        }
        LineFault fault;
        for (qsizetype i = first; i <= last; ++i) {
            if (i >= nextCheck) {
                if (control.isCancelled && control.isCancelled()) {
                    ToolResult cancelled;
                    cancelled.status = ToolStatus::Cancelled;
                    return cancelled;
                }
                // Progress is measured against the whole document, not the range: index 500 of
                // 1000 lines reports 50 even when the range starts there.
                const int reached = percent(i, count);
                if (control.progress && reached != shownPercent) {
                    shownPercent = reached;
                    control.progress(reached);
                }
                nextCheck = i + interval;
            }
            const qsizetype start = out.size();
            switch (rewriteLine(lines[i], reading, transform, out, fault)) {
            case LineOutcome::Unchanged:
                break;
            case LineOutcome::Changed:
                result.changes.append(LineChange {i, {}});
                offsets.append(start);
                break;
            case LineOutcome::Refused:
                // The line number counts from 1, and the changes gathered so far are dropped.
                return refused(refusal(i + 1, fault));
            }
        }
        offsets.append(out.size());
        // Views are made only now because appending to out may move its buffer, and earlier views
        // would then point into freed memory; offsets holds one more entry than changes, the end.
        for (qsizetype k = 0; k < result.changes.size(); ++k) {
            result.changes[k].text = QStringView(out).sliced(offsets[k], offsets[k + 1] - offsets[k]);
        }
    }
    result.log = std::move(log);
    return result;
}

ToolResult ToolRun::run(const ToolLines &lines, const ToolRange &range, ToolPlan plan, const ToolControl &control)
{
    if (plan.refusal) {
        return refused(*plan.refusal);
    }
    return run(lines, range, plan.reading, plan.transform, std::move(plan.log), control);
}

LineOutcome ToolRun::rewriteLine(QStringView line, LineReading reading, const LineTransform &transform, QString &out,
                                 LineFault &fault)
{
    const QStringView oldTrimmed = trimmedView(line);
    // Trimmed hands the transform the trimmed text; the other reading keeps the blanks but skips
    // empty or all-blank lines without calling the transform.
    if (reading == LineReading::Trimmed) {
        line = oldTrimmed;
    } else if (oldTrimmed.isEmpty()) {
        return LineOutcome::Unchanged;
    }
    const qsizetype start = out.size();
    if (!transform(line, out, fault)) {
        // Whatever the transform appended before failing is removed.
        out.resize(start);
        return LineOutcome::Refused;
    }
    // Only the trimmed forms are compared: old "  G01 X1 " and new "G01 X1" are equal, so the line
    // stays unchanged and its new text is cut away.
    if (!sameText(trimmedView(QStringView(out).sliced(start)), oldTrimmed)) {
        return LineOutcome::Changed;
    }
    out.resize(start);
    return LineOutcome::Unchanged;
}

std::pair<qsizetype, qsizetype> ToolRun::indices(const ToolRange &range, qsizetype count)
{
    if (range.wholeFile) {
        return {0, count - 1};
    }
    return {std::max<qsizetype>(range.first, 1) - 1, std::min<qsizetype>(range.last - 1, count - 1)};
}

ToolRefusal ToolRun::refusal(qsizetype lineNumber, const LineFault &fault)
{
    return {lineNumber, fault.text, faultMessage(lineNumber, fault)};
}

QString ToolRun::rangeText(const ToolRange &range)
{
    if (range.wholeFile) {
        return T(u"Msg.Log.WholeFile");
    }
    return T(u"Msg.Log.FromLine") + QString::number(range.first) + T(u"Msg.Log.ToLine") + QString::number(range.last)
        + T(u"Msg.Log.OfFile");
}

ToolResult ToolRun::refuseOffset(const QString &offset)
{
    return refused({0, offset, T(u"Msg.Tools.InvalidOffset") + offset + T(u"Msg.Tools.NotChanged")});
}

QString ToolRun::faultMessage(qsizetype lineNumber, const LineFault &fault)
{
    QString reason;
    switch (fault.kind) {
    case LineFault::Kind::NotANumber:
        reason = T(u"Msg.Tools.NotANumber");
        break;
    case LineFault::Kind::BlockNumberTooLarge:
        reason = T(u"Msg.Tools.BlockNumberTooLarge");
        break;
    case LineFault::Kind::UnknownPosition:
        reason = T(u"Msg.Tools.UnknownPosition") + fault.cause + T(u"Msg.Tools.CannotConvertArc");
        break;
    }
    return T(u"Msg.Tools.ErrorLine") + QString::number(lineNumber) + reason + fault.text + T(u"Msg.Tools.NotChanged");
}

ToolLines ToolRun::splitLines(QStringView text)
{
    ToolLines lines;
    // There is one more line than there are '\n': "a\nb\n" gives "a", "b" and a final empty line,
    // so joinLines writes the trailing break back.
    lines.reserve(text.count(u'\n') + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines.append(text.sliced(start));
            return lines;
        }
        lines.append(text.sliced(start, end - start));
        start = end + 1;
    }
}

ToolLines ToolRun::viewLines(const QStringList &lines)
{
    ToolLines views;
    views.reserve(lines.size());
    for (const QString &line : lines) {
        views.append(line);
    }
    return views;
}

QString ToolRun::joinLines(const ToolLines &lines, const QList<LineChange> &changes)
{
    // Counts one separator slot per line, one more than the breaks written; each change then adds
    // its difference in length.
    qsizetype size = lines.size();
    for (const QStringView line : lines) {
        size += line.size();
    }
    for (const LineChange &change : changes) {
        size += change.text.size() - lines[change.index].size();
    }
    QString text;
    text.reserve(size);
    // A single cursor walks the changes, so they must come by increasing index, as run() appends
    // them.
    auto change = changes.cbegin();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += u'\n';
        }
        if (change != changes.cend() && change->index == i) {
            text += change->text;
            ++change;
        } else {
            text += lines[i];
        }
    }
    return text;
}

int ToolRun::percent(qsizetype index, qsizetype count)
{
    if (count <= 0) {
        return 0;
    }
    // qint64 keeps index times 100 from overflowing. Halves round to even: index 1 of 8 is 12.5
    // and gives 12, and index 3 of 8 is 37.5 and gives 38.
    const qint64 scaled = qint64(index) * 100;
    qint64 whole = scaled / count;
    const qint64 twiceRest = 2 * (scaled % count);
    if (twiceRest > count || (twiceRest == count && whole % 2 == 1)) {
        ++whole;
    }
    return int(whole);
}
