#pragma once

#include <QDateTime>
#include <QString>

/// A failure of the machine register, kept as what went wrong and where
/// rather than as a finished text: the text is composed from the catalogue
/// when it is shown, so a failure recorded before a language was loaded (or
/// before the language changed) reads in the current one.
class RegisterError
{
public:
    enum class Kind {
        None,
        Layer, ///< the database layer's own text, as it gave it
        NotConnected, ///< no register file is open
        OpenFailed, ///< a register file that cannot be opened or created, and why
        NotARegister, ///< a file the probe refused
        Locked, ///< another workstation kept the register locked for longer than the wait
        MachineGone, ///< the machine was deleted on another workstation
        ChangedElsewhere, ///< the machine was changed on another workstation since it was read
        ConnectionLost, ///< the register's server went away during the operation
        Composed, ///< a report another part composed already (an unwritable settings file)
    };

    RegisterError() = default;

    /// The database layer's own \a text.
    static RegisterError layer(const QString &text);
    static RegisterError notConnected();
    /// \a path cannot be opened for the layer's \a reason (may be empty).
    static RegisterError openFailed(const QString &path, const QString &reason);
    /// \a path cannot be opened for the reason of catalogue key \a reasonKey.
    static RegisterError openFailedFor(const QString &path, QStringView reasonKey);
    static RegisterError notARegister(const QString &path);
    /// The server database \a location is no register, or cannot be reached for \a reason.
    static RegisterError notARegisterServer(const QString &location, const QString &reason);
    /// The register \a path stayed locked by another workstation.
    static RegisterError locked(const QString &path);
    static RegisterError machineGone();
    /// The machine's DATA_ALTERACAO is now \a changedAt, not the one read before.
    static RegisterError changedElsewhere(const QDateTime &changedAt);
    /// The connection to the server \a location broke; nothing of the operation was kept.
    static RegisterError connectionLost(const QString &location);
    static RegisterError composed(const QString &text);

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    /// The register file the failure is about, where it names one.
    const QString &path() const { return m_path; }
    /// The catalogue key of the reason of an OpenFailed, or empty.
    const QString &reasonKey() const { return m_reasonKey; }
    /// For ChangedElsewhere: the change date the machine has now.
    const QDateTime &changedAt() const { return m_changedAt; }

    /// Why an OpenFailed or NotARegister failed, in the current language; may be empty.
    QString reason() const;

    /// The text in the current language; empty for None.
    QString text() const;

private:
    RegisterError(Kind kind, QString path, QString detail, QString reasonKey = QString());

    Kind m_kind = Kind::None;
    QString m_path;
    QString m_detail; ///< the layer's text, or a composed report
    QString m_reasonKey;
    QDateTime m_changedAt;
    bool m_server = false; ///< NotARegister: the location is a server database
};
