#pragma once

#include <QStringList>

#include <cstdio>

/// Exit statuses of vorn-tools.
enum ToolExitStatus {
    kToolSuccess = 0, ///< the tool ran and the result was written
    kToolRefused = 1, ///< the input was refused, or a file could not be read or written; no output
    kToolUsageError = 2, ///< the command line is wrong
};

/// Runs one tool command of vorn-tools: \a arguments are those after the
/// program name, starting with the tool ("translate --x 10 part.nc -o out.nc").
/// The file is streamed through the tool (ProgramStream); the result goes to
/// the -o file, replaced only when the run completes, or to \a out, written
/// only when it completes. Messages go to \a err. Returns the exit status.
int runToolCommand(const QStringList &arguments, std::FILE *out, std::FILE *err);
