#pragma once

#include "base/CommandLine.h"

#include <QStringList>

#include <cstdio>

// vorn-dnc ends as every command does (CommandLine::ExitStatus): kSuccess when
// it did what was asked (serve: stopped by a signal); kRefused when a transfer
// failed or was refused (the check's findings, a line that failed, a missing
// file); kUsageError when the command line is wrong.

/// The usage text of vorn-dnc.
extern const char kDncHelp[];

/// Runs one vorn-dnc command: \a arguments are those after the program name
/// ("serve --machines 3,7"). Settings come from \a programDir (VORNTransfer.ini
/// next to the executable) unless --settings names another file; --db names
/// the register instead of [DIRBD]. Events go to \a out, one line each; errors
/// to \a err. Runs the event loop of the QCoreApplication that must exist.
/// A serve ends when stopDncCommand() is called (SIGTERM, SIGINT).
int runDncCommand(const QStringList &arguments, const QString &programDir, std::FILE *out, std::FILE *err);

/// Asks the running command to end cleanly: serve stops listening (a
/// transfer under way is finished or cleanly aborted, and logged) and returns
/// CommandLine::kSuccess; send and receive stop their transfer.
void stopDncCommand();
