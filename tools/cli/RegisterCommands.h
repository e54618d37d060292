#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

/// "vorn-tools register list" and "vorn-tools register copy": the machines of
/// a register for scripts and checks, and a whole register moved between a
/// file and a server database (either way). \a arguments are the command line
/// after the program name. Returns the exit status (0 done, 1 the register
/// could not be read or written, 2 a wrong command line), or nothing when the
/// command is not "register".
std::optional<int> runRegisterCommand(const QStringList &arguments, std::FILE *out = stdout, std::FILE *err = stderr);
