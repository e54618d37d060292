/*
 * The configuration dialog for the machine database and the interface language. prepare loads both
 * from the settings and resets the pending choice, which consists of the pending database path,
 * whether that path passed a probe, and the pending language code. The browse button, the typed
 * field and the language list only fill that pending state. Apply then runs probe, language and
 * database in that order, stops at the first failure and leaves the dialog open. A successful step
 * writes the settings and emits languageApplied or databaseSwitched for ProgramWindows to act on.
 */
#include "app/TForm_Config.h"

#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/ProgramSettings.h"
#include "base/SettingsKeys.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/UserDialogs.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// The codes line up by index with the language list's items, so the two lists must keep the same
// order.
const QList<QString> &TForm_Config::languageCodes()
{
    static const QList<QString> codes = {QStringLiteral("EN"), QStringLiteral("PT-BR"), QStringLiteral("ES")};
    return codes;
}

TForm_Config::TForm_Config(Workbench &workbench, TDataModule1 &dataModule)
    : FixedDialog(workbench, QStringLiteral("Form_Config"), QStringLiteral("VORN Transfer - Vs.2.3.0 - Configurações"),
                  QStringLiteral("func03.6.html"))
    , m_settings(workbench.settings())
    , m_dataModule(dataModule)
{

    auto *group = new QGroupBox(QStringLiteral(" Parâmetros "), this);
    group->setObjectName(QStringLiteral("GroupBox3"));

    m_databaseLabel = new QLabel(QStringLiteral("BD de Máquinas :"), group);
    m_databaseLabel->setObjectName(QStringLiteral("Label1"));
    m_database = new QLineEdit(group);
    m_database->setObjectName(QStringLiteral("Edit1"));
    // A file is chosen with the browse button; a server URL is typed here.
    m_database->setMinimumWidth(360);
    m_databaseLabel->setBuddy(m_database);

    auto *browse = new QPushButton(group);
    browse->setObjectName(QStringLiteral("BitBtn2"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The browse button is square, with sides as long as the path field is tall.
    const int side = m_database->sizeHint().height();
    browse->setFixedSize(side, side);
    // Not an auto-default button, so Enter in the dialog does not open the file chooser.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &TForm_Config::BitBtn2Click);

    auto *separator = new QFrame(group);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_languageLabel = new QLabel(QStringLiteral("Idioma :"), group);
    m_languageLabel->setObjectName(QStringLiteral("Label2"));
    m_languages = new QComboBox(group);
    m_languages->setObjectName(QStringLiteral("ComboBox1"));
    m_languages->setEditable(false);
    m_languages->addItems({QStringLiteral("Inglês"), QStringLiteral("Português"), QStringLiteral("Espanhol")});
    m_languageLabel->setBuddy(m_languages);
    connect(m_languages, &QComboBox::currentIndexChanged, this, &TForm_Config::ComboBox1Change);

    auto *grid = new QGridLayout(group);
    grid->addWidget(m_databaseLabel, 0, 0);
    grid->addWidget(m_database, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(separator, 1, 0, 1, 3);
    grid->addWidget(m_languageLabel, 2, 0);
    grid->addWidget(m_languages, 2, 1, 1, 2);

    // The shared layout adds the apply and cancel buttons and returns the apply button; cancel
    // needs no handler here.
    QPushButton *apply = NamedControls::layOutFixedDialog(this, ribbon(), group, QStringLiteral("&Aplicar"),
                                                          QStringLiteral("&Cancelar"));
    connect(apply, &QPushButton::clicked, this, &TForm_Config::BitBtn1Click);
    updateAccessibleNames();
}

// Each showing starts from the saved settings, not from what was left the last time.
void TForm_Config::open()
{
    prepare();
    exec();
}

void TForm_Config::prepare()
{
    ribbon()->setCaption(T(u"Form_Config.Ribbon1"));
    m_database->setText(m_settings.DatabasePath);
    {
        // An unknown code shows no language rather than the one of an earlier showing.
        const QSignalBlocker blocker(m_languages);
        // An unknown code makes indexOf return -1, which clears the selection. The blocker keeps
        // ComboBox1Change from recording the change as a choice.
        m_languages->setCurrentIndex(int(languageCodes().indexOf(m_settings.LanguageCode)));
    }
    m_pendingDatabasePath.clear();
    m_databaseProbeOk = false;
    m_pendingLanguageCode = m_settings.LanguageCode;
    updateAccessibleNames();
    placeForShowing();
}

// Index -1, from a cleared list, leaves the pending code as it was.
void TForm_Config::ComboBox1Change(int index)
{
    if (index >= 0 && index < languageCodes().size()) {
        m_pendingLanguageCode = languageCodes()[index];
    }
}

// The file dialog starts in the program folder when the field holds a server location, and in the
// current file's folder otherwise. The chosen file is probed at once. A file that passes is shown
// in the field; one that fails is reported and the field goes back to the saved path.
void TForm_Config::BitBtn2Click()
{
    const QString startDir = TDataModule1::isServerLocation(m_database->text())
        ? m_settings.ProgramDir
        : QFileInfo(m_database->text()).absolutePath();
    const QString chosen = UserDialogs::instance().openFileName(this, QString(), startDir, QString());
    if (chosen.isEmpty()) {
        return;
    }
    m_pendingDatabasePath = chosen;
    m_databaseProbeOk = m_dataModule.probeDatabase(chosen);
    if (m_databaseProbeOk) {
        m_database->setText(chosen);
        return;
    }
    MessageBoxes::show(this, m_dataModule.errorString(), MessageKind::Error);
    // The failed choice also drops an earlier good one, so the field shows the file that stays in use.
    m_database->setText(m_settings.DatabasePath);
}

void TForm_Config::BitBtn1Click()
{
    // Short-circuit order: a failed probe changes nothing, and the language is saved before the
    // database is switched, so a failed switch still keeps the new language.
    if (!probeTypedDatabase() || !applyLanguage() || !applyDatabase()) {
        return;
    }
    accept();
}

// Text equal to the saved path, or to a path that has already passed a probe, is accepted without
// probing again. Any other text becomes the pending path, passed or not.
bool TForm_Config::probeTypedDatabase()
{
    const QString typed = m_database->text().trimmed();
    if (typed == m_settings.DatabasePath || (m_databaseProbeOk && typed == m_pendingDatabasePath)) {
        return true;
    }
    // A URL typed in the field (or a path edited by hand) passes the same probe as a chosen file.
    m_pendingDatabasePath = typed;
    m_databaseProbeOk = m_dataModule.probeDatabase(typed);
    if (!m_databaseProbeOk) {
        MessageBoxes::show(this, m_dataModule.errorString(), MessageKind::Error);
    }
    return m_databaseProbeOk;
}

bool TForm_Config::applyLanguage()
{
    if (m_pendingLanguageCode == m_settings.LanguageCode) {
        return true;
    }
    // The language is written to the settings file first; if that fails, nothing in memory
    // changes.
    IniFile ini(m_settings.transferIniPath());
    if (!ini.writeString(SettingsKeys::kLanguageSection, SettingsKeys::kValue, m_pendingLanguageCode)) {
        MessageBoxes::showStandardError(this, Messages::unableToWrite(ini));
        return false;
    }
    m_settings.LanguageCode = m_pendingLanguageCode;
    Catalogue &catalogue = Catalogue::current();
    catalogue.load(m_settings.LanguageCode);
    m_settings.HelpDir = helpDirFor(m_settings.ProgramDir, m_settings.LanguageCode);

    // This dialog is added when the workbench does not list it, so its own captions are translated
    // as well.
    QList<QWidget *> windows = m_workbench.windows();
    if (!windows.contains(this)) {
        windows.append(this);
    }
    ApplyLanguage(windows, catalogue);
    {
        // The rebuilt list has no selection; the window may stay open when the database step fails.
        const QSignalBlocker blocker(m_languages);
        m_languages->setCurrentIndex(int(languageCodes().indexOf(m_settings.LanguageCode)));
    }
    // Refilling the list passed through its first item and took it as a choice.
    m_pendingLanguageCode = m_settings.LanguageCode;
    updateAccessibleNames();
    Q_EMIT languageApplied(catalogue);
    return true;
}

// Does nothing unless a probed path differs from the saved one. When switchDatabase fails, whether
// the saved path changed shows which step failed.
bool TForm_Config::applyDatabase()
{
    if (!m_databaseProbeOk || m_pendingDatabasePath == m_settings.DatabasePath) {
        return true;
    }
    const QString previous = m_settings.DatabasePath;
    if (m_dataModule.switchDatabase(m_pendingDatabasePath, m_settings)) {
        m_databaseProbeOk = false;
        Q_EMIT databaseSwitched();
        return true;
    }
    if (m_settings.DatabasePath == previous) {
        // The settings file refused the new path; the open database was not touched.
        MessageBoxes::showStandardError(this, m_dataModule.errorString());
        return false;
    }
    // The new path was stored but the file could not be opened after all: go
    // back to the database the machine lists were read from.
    const QString error = m_dataModule.errorString();
    // The result of switching back is not checked; the field then shows whatever path the settings
    // hold.
    m_dataModule.switchDatabase(previous, m_settings);
    MessageBoxes::showStandardError(this, error);
    m_databaseProbeOk = false;
    m_database->setText(m_settings.DatabasePath);
    return false;
}

// The screen-reader names come from the label captions, so they follow a language change.
void TForm_Config::updateAccessibleNames()
{
    m_database->setAccessibleName(accessibleCaption(m_databaseLabel->text()));
    m_languages->setAccessibleName(accessibleCaption(m_languageLabel->text()));
}
