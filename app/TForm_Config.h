#pragma once

#include "widgets/FixedDialog.h"

#include <QList>
#include <QString>

class Catalogue;
class QComboBox;
class QLabel;
class QLineEdit;
class Ribbon;
class TDataModule1;
class Workbench;
struct ProgramSettings;

/// The settings window: the machine database (a file, or a server URL typed
/// into the field) and the interface language.
///
/// Nothing changes until Apply. A chosen database file must pass the data
/// module's probe before it can be adopted; Apply then writes only the keys
/// whose values changed, loads and applies a new language at once and moves
/// the help directory, and switches the database. Cancel writes nothing.
class TForm_Config : public FixedDialog
{
    Q_OBJECT

public:
    /// The language codes of the list's items, in item order.
    static const QList<QString> &languageCodes();

    /// A new language is applied to the workbench's windows (this window
    /// always included); the settings are the workbench's.
    TForm_Config(Workbench &workbench, TDataModule1 &dataModule);

    /// The "Configurações" button: prepare() and show modally.
    void open() override;

    /// Everything open() does before the modal show: caption, the current
    /// database path, the current language selected, nothing pending,
    /// normal state, centred.
    void prepare();

    /// The browse button: choose a database file and probe it.
    void BitBtn2Click();
    /// "&Apply": probe a database typed into the field (a server URL), adopt
    /// the pending language and database, then close. A failure is reported
    /// and keeps the window open.
    void BitBtn1Click();

    /// The language chosen in the list ("EN", "PT-BR" or "ES").
    QString pendingLanguageCode() const { return m_pendingLanguageCode; }
    /// The database file that Apply will adopt, empty when none has passed the probe.
    QString pendingDatabasePath() const { return m_databaseProbeOk ? m_pendingDatabasePath : QString(); }

Q_SIGNALS:
    /// A new language was loaded into \a catalogue and applied to the windows.
    void languageApplied(const Catalogue &catalogue);
    /// The data module now uses the new database file; the machine lists are to be reloaded.
    void databaseSwitched();

private:
    void ComboBox1Change(int index);
    /// False, after saying why, when the field holds a new database that fails the probe.
    bool probeTypedDatabase();
    bool applyLanguage();
    bool applyDatabase();
    void updateAccessibleNames() override;

    ProgramSettings &m_settings;
    TDataModule1 &m_dataModule;

    QLabel *m_databaseLabel;
    QLabel *m_languageLabel;
    QLineEdit *m_database;
    QComboBox *m_languages;

    QString m_pendingDatabasePath;
    bool m_databaseProbeOk = false;
    QString m_pendingLanguageCode;
};
