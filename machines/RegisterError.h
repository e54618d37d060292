#pragma once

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
    /// The register \a path stayed locked by another workstation.
    static RegisterError locked(const QString &path);
    static RegisterError machineGone();
    static RegisterError composed(const QString &text);

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    /// The register file the failure is about, where it names one.
    const QString &path() const { return m_path; }
    /// The catalogue key of the reason of an OpenFailed, or empty.
    const QString &reasonKey() const { return m_reasonKey; }

    /// The text in the current language; empty for None.
    QString text() const;

private:
    RegisterError(Kind kind, QString path, QString detail, QString reasonKey = QString());

    Kind m_kind = Kind::None;
    QString m_path;
    QString m_detail; ///< the layer's text, or a composed report
    QString m_reasonKey;
};
