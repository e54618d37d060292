// vorn-tools: applies one CNC program tool to a program file, for batches and
// scripts. It runs the same transforms as the tool windows, streaming the
// file: every line it does not change keeps its bytes and its line break.

#include "backplot/cli/PlotCommands.h"
#include "i18n/Catalogue.h"
#include "tools/cli/RegisterCommands.h"
#include "tools/cli/ToolCommand.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// Local names for the shared statuses, so the codes 0, 1 and 2 listed in the help agree with what
// runToolCommand returns.
enum ExitStatus {
    kSuccess = kToolSuccess,
    kRefused = kToolRefused,
    kUsageError = kToolUsageError,
};

// Printed for --help or -h and nothing else; the exit statuses it lists are those of
// ToolExitStatus.
const char kHelp[] = R"(Usage: vorn-tools TOOL [OPTIONS] FILE [-o OUT]

Applies one CNC program tool to FILE and writes the result to standard output,
or to OUT with -o. Every line the tool does not change keeps its bytes and its
own line break; a changed line is written in FILE's encoding (8-bit
Windows-1252, or UTF-16 in the byte order of its byte-order mark) with its own
line break. A run that changes nothing writes FILE unchanged.

Tools:
  spaces     (--add | --remove)                        [--lines A:B] FILE [-o OUT]
  renumber   [--digits N] [--renumber --start S --increment I]
                                                       [--lines A:B] FILE [-o OUT]
  convert-ij (--to-absolute | --to-incremental) [--plus]
                                                       [--lines A:B] FILE [-o OUT]
  translate  [--x D] [--y D] [--z D] [--plus]          [--lines A:B] FILE [-o OUT]
  mirror     [--x] [--y] [--swap-g02] [--swap-g03] [--swap-g41] [--swap-g42] [--plus]
                                                       [--lines A:B] FILE [-o OUT]

Other commands, each with its own --help:
  plot, stats   the backplot of a program as SVG, and figures about it
  register      list a machine register, or copy one between registers (a file
                or a postgresql:// database)

spaces:
  --add             put a blank in front of each address letter
  --remove          take the blanks out
renumber:
  --digits N        pad block numbers with zeros to N digits (1 to 9)
  --renumber        renumber the blocks
  --start S         first block number, 0 to 100000000 (default 0)
  --increment I     step between block numbers, 1 to 100000000 (default 1)
convert-ij:
  --to-absolute     arc centres I, J from incremental to absolute
  --to-incremental  arc centres I, J from absolute to incremental
translate:
  --x D, --y D, --z D
                    add D to every X, Y or Z value; D is a number with "." as
                    decimal point (an empty D counts as 0)
mirror:
  --x, --y          change the sign of every X or Y value
  --swap-g02        G02 becomes G03 (G2 becomes G3)
  --swap-g03        G03 becomes G02 on lines the G02 swap left unchanged
  --swap-g41        G41 becomes G42
  --swap-g42        G42 becomes G41 on lines the G41 swap left unchanged
Common:
  --plus            write "+" in front of values that are not negative
  --lines A:B       only lines A to B (counted from 1); without it the whole file
  -o OUT            write the result to OUT instead of standard output
  --log             print the log entry (title and detail lines) to standard error
  --help            show this text

Exit status:
  0  the tool ran and the result was written
  1  the input was refused (a value that is not a number, a block number beyond
     2147483647, an arc centre to convert against a position that a macro word
     sets; the message names the file, the line and the offending text), or a
     file could not be read or written; no output is written then
  2  the command line is wrong
)";

} // namespace

// Dispatches in a fixed order: the plot command first, then register, then the general help, then
// one tool run. Putting plot and register first means their arguments, including their own --help,
// are taken by them before the help check or the tool parser sees them.
int main(int argc, char **argv)
{
    QStringList arguments;
    // Skips argv[0] and decodes each argument with the local 8-bit encoding.
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (const std::optional<int> status = runPlotCommand(arguments)) {
        return *status;
    }
    // runRegisterCommand gives a status only for "register"; otherwise it gives nothing and
    // control falls through to the checks below.
    if (const std::optional<int> status = runRegisterCommand(arguments)) {
        return *status;
    }
    // --help or -h anywhere in the arguments wins over any tool command, exits 0 and reads no
    // file.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        std::fputs(kHelp, stdout);
        return kSuccess;
    }
    // The English catalogue is loaded only on the tool path; every command handled above returns
    // before this.
    Catalogue::current().load(QStringLiteral("EN"));
    return runToolCommand(arguments, stdout, stderr);
}
