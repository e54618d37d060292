/*
 * Builds the machine register's user messages by joining catalogue texts, looked up through T in
 * the current language, with run-time values such as paths, hosts and port names.
 */
#include "machines/MachineMessages.h"

#include "i18n/Catalogue.h"

namespace MachineMessages {

namespace {

QString withReason(const QString &text, const QString &reason)
{
    // An empty reason adds nothing: ("Text", "") gives "Text", while ("Text", "busy") gives
    // "Text\nbusy".
    return reason.isEmpty() ? text : text + u'\n' + reason;
}

} // namespace

QString validationFailed(const MachineFormProblem &problem)
{
    return T(u"Msg.Machine.InfoPrefix") + problem.message();
}

QString registered(const QString &description)
{
    return T(u"Msg.Machine.RegisteredPrefix") + description + T(u"Msg.Machine.RegisteredSuffix");
}

QString edited(const QString &description)
{
    return T(u"Msg.Machine.EditedPrefix") + description + T(u"Msg.Machine.EditedSuffix");
}

QString deleteQuestion(const QString &number, const QString &description)
{
    // Three lines: the question first, then the number line, then the description line.
    return T(u"Msg.Main.DeleteMachineQuestion") + u'\n' + T(u"Msg.Main.DeleteMachineNumber") + number + u'\n'
        + T(u"Msg.Main.DeleteMachineName") + description;
}

QString directoryTestPassed(const QString &directory)
{
    return T(u"Msg.Machine.DirTestOkPrefix") + directory + T(u"Msg.Machine.DirTestOkSuffix");
}

QString directoryTestFailed(const QString &directory)
{
    // The closing quote and period after the directory are fixed characters, not catalogue text,
    // and the hint starts the next line.
    return T(u"Msg.Machine.DirTestFailPrefix") + directory + u"\".\n" + T(u"Msg.Machine.DirTestFailHint");
}

QString ftpTestPassed(const QString &host, const QString &directory)
{
    // Host and directory are joined directly, so host "h" and directory "/p" read "h/p".
    return T(u"Msg.Machine.FtpTestOkPrefix") + host + directory + T(u"Msg.Machine.FtpTestOkSuffix");
}

QString ftpTestFailed(const QString &host, const QString &directory, const QString &reason)
{
    return withReason(
        T(u"Msg.Machine.FtpTestFailPrefix") + host + directory + u"\".\n" + T(u"Msg.Machine.FtpTestFailHint"), reason);
}

QString portTestPassed(const QString &portName)
{
    return T(u"Msg.Machine.PortTestOkPrefix") + portName + T(u"Msg.Machine.PortTestOkSuffix");
}

QString portTestFailed(const QString &portName, const QString &reason)
{
    return withReason(T(u"Msg.Machine.PortTestFailPrefix") + portName + u"\".\n" + T(u"Msg.Machine.PortTestFailHint"),
                      reason);
}

QString invalidDatabase(const QString &path)
{
    // Here the quote is followed by a line break with no period before the suffix.
    return T(u"Msg.Config.InvalidDbPrefix") + path + u"\"\n" + T(u"Msg.Config.InvalidDbSuffix");
}

QString invalidServerDatabase(const QString &location, const QString &reason)
{
    return withReason(
        T(u"Msg.Config.InvalidServerDbPrefix") + location + u"\"\n" + T(u"Msg.Config.InvalidServerDbSuffix"), reason);
}

QString databaseOpenFailed(const QString &path, const QString &reason)
{
    return withReason(T(u"Msg.Machine.DbOpenFailedPrefix") + path + T(u"Msg.Machine.DbOpenFailedSuffix"), reason);
}

QString databaseLocked(const QString &path)
{
    // Prefix, path and suffix form the first line, and the hint always goes on a line of its own.
    return T(u"Msg.Machine.DbLockedPrefix") + path + T(u"Msg.Machine.DbLockedSuffix") + u'\n'
        + T(u"Msg.Machine.DbLockedHint");
}

QString connectionLost(const QString &location)
{
    return T(u"Msg.Machine.DbConnectionLostPrefix") + location + T(u"Msg.Machine.DbConnectionLostSuffix") + u'\n'
        + T(u"Msg.Machine.DbConnectionLostHint");
}

} // namespace MachineMessages
