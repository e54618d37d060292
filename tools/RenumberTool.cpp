/*
 * Turns RenumberOptions into a ToolPlan and rewrites one line at a time. plan() clamps the options
 * and fills the log lines. It then builds a transform only when there is padding or renumbering to
 * do; that transform carries the running block number and hands it to RenumberLine() by reference
 * on each call. RenumberLine() finds a leading "N" word, or a line start that may take one. It
 * works out the new value, rejects values outside qint32 and writes "N", the sign, the padding
 * zeros and the digits straight into the output buffer.
 */
#include "tools/RenumberTool.h"

#include "i18n/Catalogue.h"

#include <algorithm>
#include <limits>

namespace {

// Only the ASCII digits count here, unlike QChar::isDigit(), which also accepts other Unicode
// digits.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

/// Reads a run of digits; false when its value passes \a limit.
bool readWholeNumber(QStringView digits, qint64 limit, qint64 &value)
{
    // Empty digits give 0 and true; leading zeros add nothing to the value.
    value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        // Checking after every digit keeps value below limit * 10 + 10, which fits in qint64 for a
        // qint32 limit; for example "2147483648" fails on its last digit.
        if (value > limit) {
            return false;
        }
    }
    return true;
}

} // namespace

ToolPlan RenumberTool::plan(const RenumberOptions &options)
{
    RenumberOptions effective = options;
    // Clamping keeps digits in 0 … kMaxDigits, start non-negative and increment at least 1, so
    // start - increment below stays inside qint32.
    effective.digits = std::clamp(options.digits, 0, kMaxDigits);
    effective.start = std::clamp(options.start, 0, kToolFieldLimit);
    effective.increment = std::clamp(options.increment, 1, kToolFieldLimit);

    ToolPlan plan;
    plan.reading = LineReading::UntrimmedSkippingBlank;
    ToolLogEntry &log = plan.log;
    log.title = T(u"Msg.Log.RenumberTitle");
    if (effective.digits > 0) {
        log.details[0] = T(u"Msg.Log.RenumberDigits") + u' ' + T(u"Msg.Log.RenumberDigitsValue") + u' '
            + QString::number(effective.digits);
    }
    if (effective.renumber) {
        log.details[1] = T(u"Msg.Log.Renumbered");
        log.details[2] = T(u"Msg.Log.RenumberStart") + QString::number(effective.start)
            + T(u"Msg.Log.RenumberIncrement") + QString::number(effective.increment);
    }
    // With neither padding nor renumbering, transform stays empty; TForm_EDT2::job() flags that
    // same case. For example, start 10 and increment 10 give blockNumber 0, so the first line gets
    // 0 + 10 = 10.
    if (effective.digits > 0 || effective.renumber) {
        // The first numbered line receives the start value.
        qint32 blockNumber = effective.start - effective.increment;
        // The lambda is mutable, so its captured blockNumber is kept between calls, and
        // RenumberLine() advances it line after line in the order the lines are passed.
        plan.transform = [effective, blockNumber](QStringView line, QString &out, LineFault &fault) mutable {
            return RenumberLine(line, effective, blockNumber, out, fault);
        };
    }
    return plan;
}

ToolResult RenumberTool::run(const RenumberOptions &options, const ToolLines &lines, const ToolRange &range,
                             const ToolControl &control)
{
    return ToolRun::run(lines, range, plan(options), control);
}

bool RenumberTool::RenumberLine(QStringView line, const RenumberOptions &options, qint32 &BlockNumber, QString &out,
                                LineFault &fault)
{
    auto keepLine = [&] {
        out.append(line);
        return true;
    };
    // A line with a macro variable or a tape mark is not a block to number.
    if (line.contains(u'#') || line.contains(u'%')) {
        return keepLine();
    }
    // Leading whitespace is skipped only to look for an "N"; the other branch tests line[0], so an
    // indented line without "N" is kept as it is.
    qsizetype lead = 0;
    while (lead < line.size() && line[lead].isSpace()) {
        ++lead;
    }
    QStringView number;
    QStringView rest = line;
    QStringView blanks;
    if (lead < line.size() && line[lead] == u'N') {
        qsizetype end = lead + 1;
        while (end < line.size() && isDigit(line[end])) {
            ++end;
        }
        // An "N" with no digits after it, such as "NX1", is not a block number.
        if (end == lead + 1) {
            return keepLine();
        }
        number = line.sliced(lead + 1, end - lead - 1);
        blanks = line.first(lead);
        rest = line.sliced(end);
    } else if (line.isEmpty() || !isBlockNumberStarter(line[0])) {
        return keepLine();
    }

    qint64 value = 0;
    if (options.renumber) {
        // This is added in qint64, so stepping past the qint32 maximum (for example 2147483600 +
        // 100) reaches the range check below instead of wrapping.
        value = qint64(BlockNumber) + options.increment;
    } else if (number.isEmpty()) {
        // Padding without renumbering gives a line that has no number the value 0; for example
        // "G01" with 3 digits becomes "N000G01".
        value = 0;
    } else if (!readWholeNumber(number, std::numeric_limits<qint32>::max(), value)) {
        fault = {LineFault::Kind::BlockNumberTooLarge, line.toString()};
        return false;
    }
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
        fault = {LineFault::Kind::BlockNumberTooLarge, line.toString()};
        return false;
    }
    // The counter also follows the existing numbers when not renumbering, though it is then
    // unused.
    BlockNumber = qint32(value);

    // "N", the padding zeros and the digits, written straight into out: the
    // digit count given decides the length, with no buffer of its own to
    // outgrow.
    char16_t digits[20];
    int count = 0;
    // The magnitude is taken in quint64, so the negation cannot overflow for any value that passed
    // the range check.
    quint64 magnitude = value < 0 ? quint64(-value) : quint64(value);
    // Digits are gathered least significant first and written back in reverse below; 20 slots hold
    // any quint64.
    do {
        digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    // For example, digits 5 and value 42 give count 2 and padding 3, so "N00042"; a number already
    // longer than digits gets no padding.
    const qsizetype padding = std::max<qsizetype>(qsizetype(options.digits) - count, 0);
    const qsizetype base = out.size();
    // The buffer grows by exactly "N", the optional sign, the padding and the digits, so the
    // pointer writes below fill it with nothing left over.
    out.resize(base + 1 + (value < 0 ? 1 : 0) + padding + count);
    char16_t *p = reinterpret_cast<char16_t *>(out.data()) + base;
    *p++ = u'N';
    if (value < 0) {
        *p++ = u'-';
    }
    p = std::fill_n(p, padding, u'0');
    while (count > 0) {
        *p++ = digits[--count];
    }
    // The blanks before the old "N" word end up after the new number.
    out += blanks;
    out += rest;
    return true;
}

// The letters D, E, H, L, N, O, P, Q, U, V and W and all lower-case characters are not starters.
bool RenumberTool::isBlockNumberStarter(QChar c)
{
    switch (c.unicode()) {
    case u'(':
    case u'A':
    case u'B':
    case u'C':
    case u'F':
    case u'G':
    case u'I':
    case u'J':
    case u'K':
    case u'M':
    case u'R':
    case u'S':
    case u'T':
    case u'X':
    case u'Y':
    case u'Z':
        return true;
    default:
        return false;
    }
}

QString RenumberTool::description()
{
    return T(u"Msg.Tools.ProgressRenumber");
}
