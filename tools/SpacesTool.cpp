/*
 * Adds or removes the blanks in the G-code part of each line, choosing the transform in plan()
 * from SpacesOptions; SpacesChoice::None leaves the plan without a transform. Both rewriters
 * enlarge out to an upper bound and write through a pointer. They stop scanning at the first "#",
 * "%", "(" or "{", copy the rest of the line unchanged and then shrink out to the length actually
 * written.
 */
#include "tools/SpacesTool.h"

#include "i18n/Catalogue.h"

#include <algorithm>

namespace {

/// "(", "{" and the upper-case address letters other than E, N, O, U, V, W.
bool receivesBlank(char16_t c)
{
    // Lower-case letters never receive a blank.
    switch (c) {
    case u'(':
    case u'{':
    case u'A':
    case u'B':
    case u'C':
    case u'D':
    case u'F':
    case u'G':
    case u'H':
    case u'I':
    case u'J':
    case u'K':
    case u'L':
    case u'M':
    case u'P':
    case u'Q':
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

} // namespace

ToolPlan SpacesTool::plan(const SpacesOptions &options)
{
    ToolPlan plan;
    plan.log.title = T(u"Msg.Log.SpacesTitle");
    if (options.choice == SpacesChoice::Remove) {
        plan.log.details[0] = T(u"Msg.Log.SpacesRemoved");
        plan.transform = [](QStringView line, QString &out, LineFault &) {
            RemoveSpaces(line, out);
            return true;
        };
    } else if (options.choice == SpacesChoice::Add) {
        plan.log.details[0] = T(u"Msg.Log.SpacesAdded");
        plan.transform = [](QStringView line, QString &out, LineFault &) {
            AddSpaces(line, out);
            return true;
        };
    }
    return plan;
}

ToolResult SpacesTool::run(const SpacesOptions &options, const ToolLines &lines, const ToolRange &range,
                           const ToolControl &control)
{
    return ToolRun::run(lines, range, plan(options), control);
}

void SpacesTool::AddSpaces(QStringView line, QString &out)
{
    // Written through a pointer: at most one blank comes with each character.
    const qsizetype base = out.size();
    // Each character gets at most one blank before it, so twice the line length is enough.
    out.resize(base + 2 * line.size());
    QChar *const begin = out.data() + base;
    QChar *d = begin;
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = line[i].unicode();
        // The stopping character is not written here; the copy after the loop carries it and
        // everything after it.
        if (c == u'#' || c == u'%') {
            break;
        }
        // A blank is added even where one is already there, and also at the start of the line: "G0
        // X1" becomes " G0  X1".
        if (receivesBlank(c)) {
            *d++ = u' ';
        }
        *d++ = c;
        // The "(" or "{" is written with its blank, and i steps past it so that the comment text
        // after it is copied as it stands.
        if (c == u'(' || c == u'{') {
            ++i;
            break;
        }
    }
    std::copy(line.begin() + i, line.end(), d);
    // The final length is the prefix written plus the characters copied unchanged.
    out.resize(base + (d - begin) + (n - i));
}

QString SpacesTool::AddSpaces(QStringView line)
{
    QString out;
    AddSpaces(line, out);
    return out;
}

void SpacesTool::RemoveSpaces(QStringView line, QString &out)
{
    const qsizetype base = out.size();
    // Removing only shrinks the line, so its own length is the upper bound.
    out.resize(base + line.size());
    QChar *const begin = out.data() + base;
    QChar *d = begin;
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = line[i].unicode();
        if (c == u'#' || c == u'%' || c == u'(' || c == u'{') {
            break;
        }
        // Only U+0020 is dropped; tabs and other whitespace are kept.
        if (c != u' ') {
            *d++ = c;
        }
    }
    std::copy(line.begin() + i, line.end(), d);
    out.resize(base + (d - begin) + (n - i));
}

QString SpacesTool::RemoveSpaces(QStringView line)
{
    QString out;
    RemoveSpaces(line, out);
    return out;
}

QString SpacesTool::description()
{
    return T(u"Msg.Tools.ProgressSpaces");
}
