#pragma once

#include "machines/MachineForm.h"
#include "machines/TDataModule1.h"
#include "transfer/FtpClient.h"
#include "transfer/SerialLine.h"
#include "widgets/FixedDialog.h"

#include <QDateTime>

#include <array>

class DncProfilePage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class Ribbon;
class Workbench;
struct ProgramSettings;

/// The machine register window: registers a new machine, changes a registered
/// one or shows one read-only, with a test of the communication on each
/// parameter page. The main window prepares it for one of the three modes and
/// shows it modally; a successful save emits machineSaved() and closes it.
class TForm_Maquinas : public FixedDialog
{
    Q_OBJECT

public:
    enum class Mode { Register, Edit, View };

    /// \a settings gives the help directory and the settings file that maps
    /// port names to devices; both are read when used.
    TForm_Maquinas(Workbench &workbench, TDataModule1 &dataModule);
    ~TForm_Maquinas() override;

    /// Clears the window, sets its caption, buttons and locks for \a mode and,
    /// for Edit and View, fills it from machine \a machineId. Returns false when
    /// the machine cannot be read (the database's text is shown in the standard
    /// error box) or is no longer registered (another workstation may have
    /// deleted it); the window must then not be shown.
    bool prepare(Mode mode, qint64 machineId = 0);

    /// prepare(), then shows the window modally in normal state, centred.
    /// True when the machine was saved.
    bool showModal(Mode mode, qint64 machineId = 0);

    /// Empties the texts, hides the parameter pages, puts every list on its
    /// blank entry, resets the flow indicators, unticks CR/LF, removes the picture.
    void FUNC_Limpar_Form_Maquinas();
    /// Makes the machine's fields (the DNC page's too) read-only and its lists unchangeable.
    void FUNC_Bloquear_Campos_Maquinas();
    /// Makes the machine's fields editable again.
    void FUNC_Liberar_Campos_Maquinas();
    /// Fills the fields from machine \a id, its parameter row and its DNC
    /// line profile, then shows the page of its type and its picture. False
    /// on a database failure (the fields are then left as they were).
    bool FUNC_Listar_BD_Maquinas(qint64 id);

    /// The machine being edited or viewed; after a registration, the new one.
    qint64 editedMachineId() const { return m_editedMachineId; }
    Mode mode() const { return m_mode; }

    /// The values of the controls.
    MachineForm form() const;
    /// The "DNC" page: the line profile of a serial machine.
    DncProfilePage *dncPage() const { return m_dncPage; }

    /// "&Register": validates, appends the machine and its parameters (and the
    /// DNC line profile of a serial machine, in the same transaction), reports
    /// and closes. A failed check or database error keeps the window open and
    /// writes nothing.
    void BitBtn1Click();
    /// "Ch&ange": validates and saves over the edited machine (with its DNC
    /// line profile when it is serial, all or nothing), reports and closes.
    /// A machine deleted meanwhile is reported and nothing is written; one
    /// changed on another workstation since it was read is replaced only when
    /// the user answers the question with Yes.
    void BitBtn2Click();
    /// Program directory and machine directory pickers.
    void BitBtn4Click();
    void BitBtn5Click();
    /// The FTP, serial and directory communication tests; nothing is saved.
    void Button1Click();
    void Button2Click();
    void Button3Click();

    /// The port the serial test opens, kept between tests: a CUSTOM flow uses
    /// the flow it has, which starts as XON/XOFF in both directions.
    const SerialLine &testPort() const { return m_testPort; }

Q_SIGNALS:
    /// A machine was registered or changed; emitted before the window closes.
    void machineSaved();

private:
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox8Change();
    void showParameterPage(QWidget *page);
    void focusField(MachineField field);
    QWidget *fieldWidget(MachineField field) const;
    /// False, after saying why, when machine \a id cannot be read or is gone.
    bool stillRegistered(qint64 id);
    /// Shows a failed check's message and focuses its field; true when the
    /// form may be saved. A serial machine's line profile is checked last.
    bool validated();
    /// The write of the DNC line profile that goes with saving \a values:
    /// none for a machine that is not serial.
    TDataModule1::AlongsideRows dncProfileWrite(const MachineForm &values) const;
    void saved(const QString &message);
    /// The folder picker: the chosen folder, ending in "/", goes into \a field.
    void pickFolder(const QLabel *caption, QLineEdit *field);
    /// Runs one communication test with its button disabled and the wait cursor.
    template<typename Test> void runTest(QPushButton *button, Test test);

    TDataModule1 &m_dataModule;
    Mode m_mode = Mode::Register;
    qint64 m_editedMachineId = 0;
    QDateTime m_readChange; ///< DATA_ALTERACAO of the edited machine when it was read
    SerialLine m_testPort;
    FtpClient m_testFtp;

    QLineEdit *m_number; // Edit1
    QLineEdit *m_description; // Edit2
    QLineEdit *m_machineDir; // Edit3
    QLineEdit *m_ftpHost; // Edit4
    QLineEdit *m_ftpPort; // Edit5
    QLineEdit *m_ftpUser; // Edit6
    QLineEdit *m_ftpPassword; // Edit7
    QLineEdit *m_ftpDirectory; // Edit8
    QLineEdit *m_programsDir; // Edit9
    QComboBox *m_transferType; // ComboBox1
    QComboBox *m_picture; // ComboBox2
    QComboBox *m_comPort; // ComboBox3
    QComboBox *m_speed; // ComboBox4
    QComboBox *m_dataBits; // ComboBox5
    QComboBox *m_parity; // ComboBox6
    QComboBox *m_stopBits; // ComboBox7
    QComboBox *m_flow; // ComboBox8
    QCheckBox *m_crLf; // CheckBox1
    QLabel *m_image; // Image1
    QLabel *m_programsDirLabel;
    QLabel *m_machineDirLabel;
    std::array<QLabel *, 8> m_flowIndicators; // Label27 … Label34
    QTabWidget *m_pages;
    QWidget *m_directoryPage; // TabSheet1
    QWidget *m_ftpPage; // TabSheet2
    QWidget *m_serialPage; // TabSheet3
    QTabWidget *m_serialTabs; // PageControl2, on the serial page
    QWidget *m_portPage; // TabSheet5: the port's parameters
    DncProfilePage *m_dncPage; // TabSheet4
    QPushButton *m_register; // BitBtn1
    QPushButton *m_change; // BitBtn2
    QPushButton *m_pickProgramsDir; // BitBtn4
    QPushButton *m_pickMachineDir; // BitBtn5
    QPushButton *m_testFtpButton; // Button1
    QPushButton *m_testSerialButton; // Button2
    QPushButton *m_testDirectoryButton; // Button3
};
