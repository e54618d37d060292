#pragma once

#include <QString>

#include <cstdio>

/// What the command-line programs share: how they end, how they complain
/// about a command line they cannot run, and how they print.
namespace CommandLine {

/// The exit statuses of every command: done; refused (the input or a file);
/// the command line is wrong.
enum ExitStatus {
    kSuccess = 0,
    kRefused = 1,
    kUsageError = 2,
};

/// Thrown for a command line that cannot be run.
struct UsageError
{
    QString message;
};

/// Prints \a text and a line break to \a stream, in UTF-8.
inline void printLine(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

/// Takes \a arg, which matched no option, as the command's one operand
/// \a operand: an unknown option or a second operand is a usage error.
inline void takeOperand(const QString &arg, QString &operand, QStringView what = u"FILE")
{
    if (arg.startsWith(u'-') && arg.size() > 1) {
        throw UsageError {u"unknown option \"" + arg + u'"'};
    }
    if (!operand.isEmpty()) {
        throw UsageError {u"more than one " + what + u": \"" + operand + u"\" and \"" + arg + u'"'};
    }
    operand = arg;
}

} // namespace CommandLine
