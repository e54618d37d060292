/*
 * Implements the plot and stats subcommands. runPlotCommand picks the subcommand from the first
 * argument and answers --help. Otherwise parse() turns the arguments into a Command, and execute()
 * interprets FILE once into a Toolpath. For stats, the toolpath's figures become plain text or
 * JSON on standard output. For plot, a PlotView is sized to the shape of the toolpath, fitted to
 * it, and written as SVG through QSaveFile. A UsageError thrown while parsing is caught at the top
 * and gives exit status 2; an unreadable FILE or a failed write gives 1.
 */
#include "backplot/cli/PlotCommands.h"

#include "backplot/BackplotMessages.h"
#include "backplot/InterpretFile.h"
#include "backplot/SvgPlot.h"
#include "base/CommandLine.h"
#include "i18n/Catalogue.h"

#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using CommandLine::UsageError;

enum ExitStatus {
    kSuccess = 0,
    kUnreadable = 1,
    kUsageError = 2,
};

const char kPlotHelp[] = R"(Usage: vorn-tools plot FILE --svg OUT [--view top|front|side|iso] [--width PX]
                        [--lathe] [--skip-block-delete]

Draws the toolpath of the CNC program FILE and writes it to OUT as SVG: rapid
moves dashed, feed moves solid, arcs and canned cycles in colours of their own.
A program with a line the backplot cannot follow (a macro expression, a program
call, an unknown G code) is marked "Incomplete from line N", and the moves from
there on are drawn grey.

  --svg OUT             the SVG file to write
  --view V              top (XY, the default), front (XZ; the default with
                        --lathe, Z to the right), side (YZ) or iso
  --width PX            the picture's width in pixels (default 1000); the height
                        follows the toolpath's shape
  --lathe               read X as a diameter and U, W as incremental X, Z, with
                        the G-codes of a lathe
  --skip-block-delete   leave out blocks that begin with "/"
  --help                show this text

Exit status: 0 written; 1 FILE cannot be read or OUT cannot be written;
2 the command line is wrong.
)";

const char kStatsHelp[] = R"(Usage: vorn-tools stats FILE [--json] [--rapid MM_PER_MIN] [--lathe]
                         [--skip-block-delete]

Prints figures about the CNC program FILE: its line count; the extents of all
moves and of the feed moves per axis in millimetres (inch programs converted,
arcs at their true extremes; X as a diameter with --lathe); the rapid and feed
path lengths; an estimated time (feed moves at their feed, rapid moves at
10000 mm/min or --rapid, dwells); the tools with the line each is first called
on; the warnings with their lines; and whether every line could be followed.

  --json                print one JSON object: lines, extent.all.x ...
                        extent.feed.z (each [min, max], null when there was no
                        such move), length.rapid, length.feed, time_s, tools
                        ([{tool, line}]), warnings ([{line, text}]), complete
  --rapid R             the rapid rate for the time estimate, in mm/min
  --lathe               read X as a diameter and U, W as incremental X, Z, with
                        the G-codes of a lathe
  --skip-block-delete   leave out blocks that begin with "/"
  --help                show this text

Exit status: 0 printed; 1 FILE cannot be read; 2 the command line is wrong.
)";

// The parsed command line of either subcommand; options go straight into the interpreter's
// BackplotOptions.
struct Command
{
    // True for "plot", false for "stats"; it decides which options are allowed.
    bool plot = false;
    QString file;
    QString svg;
    PlotProjection view = PlotProjection::Top;
    // Lets --lathe switch the default to the front view only when --view was not given.
    bool viewGiven = false;
    int width = 1000;
    bool json = false;
    BackplotOptions options;
};

void printError(const QString &text)
{
    CommandLine::printLine(stderr, text);
}

Command parse(const QStringList &arguments)
{
    Command command;
    // The first argument is already known to be "plot" or "stats", so anything but "plot" means
    // stats.
    command.plot = arguments.first() == u"plot";
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Advances i past the value, so the value is not read again as an option or as FILE.
        auto value = [&]() {
            if (i + 1 >= arguments.size()) {
                throw UsageError {arg + u" needs a value"};
            }
            return arguments.at(++i);
        };
        auto plotOnly = [&]() {
            if (!command.plot) {
                throw UsageError {arg + u" does not apply to stats"};
            }
        };
        auto statsOnly = [&]() {
            if (command.plot) {
                throw UsageError {arg + u" does not apply to plot"};
            }
        };
        if (arg == u"--svg") {
            plotOnly();
            command.svg = value();
        } else if (arg == u"--view") {
            plotOnly();
            const QString name = value();
            const std::optional<PlotProjection> view = PlotView::projectionNamed(name);
            if (!view) {
                throw UsageError {u"--view: expected top, front, side or iso, got \"" + name + u'"'};
            }
            command.view = *view;
            command.viewGiven = true;
        } else if (arg == u"--width") {
            plotOnly();
            const QString text = value();
            bool ok = false;
            command.width = text.toInt(&ok);
            if (!ok || command.width < 16 || command.width > 20000) {
                throw UsageError {u"--width: expected a whole number from 16 to 20000, got \"" + text + u'"'};
            }
        } else if (arg == u"--json") {
            statsOnly();
            command.json = true;
        } else if (arg == u"--rapid") {
            statsOnly();
            const QString text = value();
            bool ok = false;
            command.options.rapidRate = text.toDouble(&ok);
            // !(rate > 0) also rejects NaN, which every comparison fails; isfinite rejects
            // infinity.
            if (!ok || !(command.options.rapidRate > 0) || !std::isfinite(command.options.rapidRate)) {
                throw UsageError {u"--rapid: expected a rate in mm/min above 0, got \"" + text + u'"'};
            }
        } else if (arg == u"--lathe") {
            command.options.lathe = true;
        } else if (arg == u"--skip-block-delete") {
            command.options.skipBlockDelete = true;
        } else {
            CommandLine::takeOperand(arg, command.file);
        }
    }
    if (command.file.isEmpty()) {
        throw UsageError {QStringLiteral("no FILE given")};
    }
    if (command.plot && command.svg.isEmpty()) {
        throw UsageError {QStringLiteral("plot needs --svg OUT")};
    }
    // Done after the loop, so --lathe and --view may come in either order.
    if (command.plot && !command.viewGiven && command.options.lathe) {
        command.view = PlotProjection::Front;
    }
    return command;
}

/// A number in millimetres or seconds with at most six decimals, as JSON and text print it.
std::string decimal(double value)
{
    // Without this, a value such as -1e-7 would print as "-0.000000" and then trim to "-0".
    if (std::abs(value) < 5e-7) {
        value = 0;
    }
    char digits[64];
    // Fixed six decimals, then trailing zeros and a bare point are dropped: 12.5 gives "12.500000"
    // and then "12.5"; 40 gives "40.000000", then "40.", then "40".
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    std::string text(digits, end.ptr);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

/// A JSON string's content, without its quotes.
std::string jsonEscaped(const QString &text)
{
    std::string out;
    // Works on UTF-8 bytes; bytes of 0x80 and above fail the control-character test and pass
    // through unchanged, which keeps multi-byte characters whole.
    for (const char c : text.toStdString()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string jsonString(const QString &text)
{
    return '"' + jsonEscaped(text) + '"';
}

void appendNumber(std::string &out, quint32 value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

/// The catalogue text of each kind of warning, looked up once (a program may have a warning on every line).
class WarningTexts
{
public:
    // Caches each code's text separately for JSON (escaped) and for plain output, so each is
    // fetched and escaped at most once per format.
    const std::string &of(BackplotWarning code, bool json)
    {
        std::optional<std::string> &text = (json ? m_json : m_plain)[size_t(code)];
        if (!text) {
            const QString catalogue = BackplotMessages::textOf(code);
            text = json ? jsonEscaped(catalogue) : catalogue.toStdString();
        }
        return *text;
    }

private:
    // Indexed by the enum's value; 32 slots cover its 17 codes.
    std::array<std::optional<std::string>, 32> m_json;
    std::array<std::optional<std::string>, 32> m_plain;
};

/// The extent of one axis as printed: X of a lathe as a diameter.
std::pair<double, double> axisRange(const Extent &extent, int axis, bool lathe)
{
    // A lathe toolpath stores X as a radius, so X is doubled to print a diameter: a radius of 12.5
    // prints as 25.
    const double factor = lathe && axis == 0 ? 2 : 1;
    return {extent.min[size_t(axis)] * factor, extent.max[size_t(axis)] * factor};
}

std::string statsJson(const Command &command, const Toolpath &path)
{
    const ToolpathStats &stats = path.stats();
    std::string out = "{\n  \"file\": " + jsonString(command.file)
        + ",\n  \"lines\": " + std::to_string(path.lineCount())
        + ",\n  \"lathe\": " + (path.isLathe() ? "true" : "false") + ",\n  \"extent\": {";
    const char *names[3] = {"x", "y", "z"};
    bool firstGroup = true;
    // The same loop writes both groups; firstGroup keeps the comma off the first entry.
    for (const auto &[group, extent] : {std::pair {"all", &stats.all}, std::pair {"feed", &stats.feed}}) {
        out += firstGroup ? "\n    \"" : ",\n    \"";
        firstGroup = false;
        out += std::string(group) + "\": {";
        for (int a = 0; a < 3; ++a) {
            out += std::string(a ? ", \"" : "\"") + names[a] + "\": ";
            // An empty extent has min above max, so each axis prints as null rather than
            // infinities.
            if (extent->isEmpty()) {
                out += "null";
            } else {
                const auto [low, high] = axisRange(*extent, a, path.isLathe());
                out += "[" + decimal(low) + ", " + decimal(high) + "]";
            }
        }
        out += "}";
    }
    out += "\n  },\n  \"length\": {\"rapid\": " + decimal(stats.rapidLength) + ", \"feed\": "
        + decimal(stats.feedLength) + "},\n  \"time_s\": " + decimal(stats.timeSeconds) + ",\n  \"tools\": [";
    bool first = true;
    for (const ToolChange &tool : path.toolsUsed()) {
        out += first ? "" : ", ";
        first = false;
        out += "{\"tool\": " + std::to_string(tool.tool) + ", \"line\": " + std::to_string(tool.line) + "}";
    }
    out += "],\n  \"warnings\": [";
    first = true;
    WarningTexts texts;
    for (const PathWarning &warning : path.warnings()) {
        out += first ? "\n    {\"line\": " : ",\n    {\"line\": ";
        first = false;
        appendNumber(out, warning.line);
        out += ", \"text\": \"";
        out += texts.of(warning.code, true);
        const std::string detail = BackplotMessages::detailOf(warning);
        // The detail is escaped only when it holds a quote or backslash; otherwise it is appended
        // as it is.
        out += detail.find_first_of("\"\\") == std::string::npos ? detail : jsonEscaped(QString::fromLatin1(detail));
        out += "\"}";
    }
    // An empty list closes on the same line as "[]"; a filled one closes on a line of its own.
    out += first ? "],\n" : "\n  ],\n";
    out += std::string("  \"complete\": ") + (path.isComplete() ? "true" : "false");
    out += ",\n  \"incomplete_from_line\": "
        + (path.isComplete() ? std::string("null") : std::to_string(path.incompleteFromLine())) + "\n}\n";
    return out;
}

// Rounds to whole seconds and prints h:mm:ss with unbounded hours: 3725.4 s gives 3725 and
// "1:02:05".
std::string duration(double seconds)
{
    const long total = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string statsText(const Command &command, const Toolpath &path)
{
    const ToolpathStats &stats = path.stats();
    std::string out = "File: " + command.file.toStdString() + "\nLines: " + std::to_string(path.lineCount()) + "\n";
    const char *names[3] = {"X", "Y", "Z"};
    for (const auto &[title, extent] : {std::pair {"Extent of all moves (mm):  ", &stats.all},
                                        std::pair {"Extent of feed moves (mm): ", &stats.feed}}) {
        out += title;
        if (extent->isEmpty()) {
            out += " none\n";
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            const auto [low, high] = axisRange(*extent, a, path.isLathe());
            out += std::string("  ") + names[a] + (path.isLathe() && a == 0 ? " (diameter) " : " ") + decimal(low)
                + " .. " + decimal(high);
        }
        out += "\n";
    }
    out += "Rapid length (mm): " + decimal(stats.rapidLength) + "\nFeed length (mm): " + decimal(stats.feedLength)
        + "\nEstimated time: " + duration(stats.timeSeconds) + " (" + decimal(std::round(stats.timeSeconds * 10) / 10)
        + " s)\nTools:";
    const std::vector<ToolChange> tools = path.toolsUsed();
    if (tools.empty()) {
        out += " none";
    }
    for (const ToolChange &tool : tools) {
        out += " T" + std::to_string(tool.tool) + " (line " + std::to_string(tool.line) + ")";
    }
    out += "\nComplete: ";
    // For an incomplete program, the catalogue's message names the first line that was not
    // followed.
    out += path.isComplete() ? "yes" : "no, " + BackplotMessages::incomplete(path.incompleteFromLine()).toStdString();
    out += "\nWarnings: " + std::to_string(path.warnings().size()) + "\n";
    WarningTexts texts;
    const std::string linePrefix = T(u"Msg.Backplot.Line").toStdString();
    for (const PathWarning &warning : path.warnings()) {
        out += linePrefix;
        appendNumber(out, warning.line);
        out += ": ";
        out += texts.of(warning.code, false);
        out += BackplotMessages::detailOf(warning);
        out += '\n';
    }
    return out;
}

int execute(const Command &command)
{
    QString error;
    // Both subcommands interpret the file the same way; the error text comes back through the
    // pointer.
    const std::optional<Toolpath> path = interpretProgramFile(command.file, command.options, &error);
    if (!path) {
        printError(command.file + u": " + error);
        return kUnreadable;
    }
    if (!command.plot) {
        const std::string text = command.json ? statsJson(command, *path) : statsText(command, *path);
        // A failed write or flush of standard output also counts as exit status 1.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            printError(QStringLiteral("vorn-tools: cannot write to standard output"));
            return kUnreadable;
        }
        return kSuccess;
    }

    constexpr double kMargin = 16;
    PlotView view(command.view, command.options.lathe);
    // The picture's height follows the toolpath's aspect inside the margins: width 1000 and a 200
    // by 50 shape give (1000 - 32) * 50 / 200 + 32 = 274. A zero projected width keeps the height
    // equal to the width.
    const QSizeF shape = view.projectedSize(path->stats().all);
    double height = command.width;
    if (shape.width() > 0) {
        height = (command.width - 2 * kMargin) * shape.height() / shape.width() + 2 * kMargin;
    }
    // Clamped to between 64 and four times the width, so a very thin toolpath still gets a usable
    // picture.
    view.setSize(QSizeF(command.width, std::round(std::clamp(height, 64.0, 4.0 * command.width))));
    view.zoomToFit(path->stats().all, kMargin);
    // QSaveFile writes to a temporary file and replaces OUT only on commit(), so a failed write
    // leaves any earlier OUT in place.
    QSaveFile file(command.svg);
    if (!file.open(QIODevice::WriteOnly)
        || !writeSvg(*path, view, PlotPalette {}, QFileInfo(command.file).fileName(), file) || !file.commit()) {
        printError(command.svg + u": " + file.errorString());
        return kUnreadable;
    }
    return kSuccess;
}

} // namespace

std::optional<int> runPlotCommand(const QStringList &arguments)
{
    if (arguments.isEmpty() || (arguments.first() != u"plot" && arguments.first() != u"stats")) {
        return std::nullopt;
    }
    // Checked anywhere in the arguments and before parsing, so "plot --help" works without FILE or
    // --svg.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        std::fputs(arguments.first() == u"plot" ? kPlotHelp : kStatsHelp, stdout);
        return kSuccess;
    }
    // Loaded before any warning or message text is looked up, so the output's texts come from this
    // catalogue.
    Catalogue::current().load(QStringLiteral("EN"));
    try {
        return execute(parse(arguments));
    } catch (const UsageError &usage) {
        printError(u"vorn-tools " + arguments.first() + u": " + usage.message);
        printError(u"Try 'vorn-tools " + arguments.first() + u" --help'.");
        return kUsageError;
    }
}
