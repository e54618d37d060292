/*
 * Builds and runs the dialog that registers, edits or views one machine record. The layout has the
 * machine's data fields, an image preview and three parameter tabs: directory, FTP, and serial
 * with a DNC profile sub-tab. The transfer type list decides which one of these tabs is visible;
 * when the type is blank, none is. prepare sets the mode, clears and locks or unlocks the fields,
 * and for edit and view loads the stored record; showModal calls prepare and then exec. The save
 * buttons validate a MachineForm snapshot taken from the widgets and write it through
 * TDataModule1, passing the DNC profile write alongside. The test buttons run communication tests
 * on the same unsaved snapshot, and focusField turns a reported MachineField into a focused
 * widget, switching tabs first.
 */
#include "machines/TForm_Maquinas.h"

#include "base/ProgramSettings.h"
#include "dnc/DncProfileStore.h"
#include "i18n/Catalogue.h"
#include "machines/CommunicationTests.h"
#include "machines/DncProfilePage.h"
#include "machines/MachineMessages.h"
#include "machines/SerialCodes.h"
#include "machines/TDataModule1.h"
#include "machines/TForm_Imagens.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/UserDialogs.h"
#include "widgets/WaitCursor.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *namedLabel(const char *name, const QString &text, QWidget *parent)
{
    return NamedControls::namedLabel(QString::fromLatin1(name), text, parent);
}

// Every edit in the form is made here, so all of them get the same width and flag arguments to
// NamedControls::namedEdit.
QLineEdit *namedEdit(const char *name, QWidget *parent)
{
    return NamedControls::namedEdit(QString::fromLatin1(name), 240, false, parent);
}

// The combo is built here rather than through NamedControls. Items are added in the given order,
// so each item's index is the position that position() reads and choose() restores.
QComboBox *namedCombo(const char *name, const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    combo->setMinimumWidth(160);
    return combo;
}

QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    return NamedControls::namedButton(QString::fromLatin1(name), text, parent);
}

/// A list's position, the blank first entry for no selection.
int position(const QComboBox *combo)
{
    // currentIndex is -1 when the list is empty or nothing is selected, and qMax turns that into
    // 0. Such a list is therefore stored the same way as one on its blank entry.
    return qMax(0, combo->currentIndex());
}

/// Puts a list on \a index, or on its blank entry when it has no such entry.
void choose(QComboBox *combo, int index)
{
    // A stored index outside the list falls back to the blank entry, not to an unselected list.
    // For example, 9 on a five-item list, or -1, both select item 0.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

/// A caption without its colon, for the folder picker and screen readers.
QString plainCaption(const QLabel *label)
{
    // Every colon and ampersand is removed, not only a trailing one, and dropping the ampersand
    // removes the mnemonic marker. For example, "Diretório Máquina :" becomes "Diretório Máquina".
    return label->text().remove(u':').remove(u'&').trimmed();
}

} // namespace

// The widget tree is built once. Later uses of the dialog go through prepare, which clears and
// reloads the same widgets. The test port starts with software flow control.
TForm_Maquinas::TForm_Maquinas(Workbench &workbench, TDataModule1 &dataModule)
    : FixedDialog(workbench, QStringLiteral("Form_Maquinas"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Cadastrar Máquinas"), QStringLiteral("func04.html"))
    , m_dataModule(dataModule)
    , m_testPort(SerialFlow::Software)
{

    // The machine itself.
    auto *data = new QGroupBox(QStringLiteral(" Dados "), this);
    data->setObjectName(QStringLiteral("GroupBox1"));
    m_number = namedEdit("Edit1", data);
    m_description = namedEdit("Edit2", data);
    // The picture list starts with one blank entry, so index n from 1 to kPictureCount is "Imagem
    // nn" and index 0 means no picture. For example, n = 3 gives "Imagem 03", and ComboBox2Change
    // relies on this numbering.
    m_picture = namedCombo("ComboBox2", {QString()}, data);
    for (int n = 1; n <= TForm_Imagens::kPictureCount; ++n) {
        m_picture->addItem(QStringLiteral("Imagem %1").arg(n, 2, 10, QLatin1Char('0')));
    }
    m_programsDir = namedEdit("Edit9", data);
    // This field is read-only, so the programs folder is set only through the "..." picker.
    // pickFolder always leaves a trailing slash on it.
    m_programsDir->setReadOnly(true);
    m_pickProgramsDir = namedButton("BitBtn4", QStringLiteral("..."), data);
    // Index 0 is blank, followed by local directory, mapped network directory, FTP and serial. The
    // index is stored as TransferTypeIndex and read by transferKindAt, so reordering these items
    // would change the meaning of stored machines.
    m_transferType = namedCombo("ComboBox1",
                                {QString(), QStringLiteral("Diretório Local"), QStringLiteral("Diretório Mapeado Rede"),
                                 QStringLiteral("FTP"), QStringLiteral("Serial RS232")},
                                data);
    m_programsDirLabel = namedLabel("Label18", QStringLiteral("Diretório de Programas :"), data);
    auto *dataGrid = new QGridLayout(data);
    const std::array<std::pair<QLabel *, QWidget *>, 5> dataRows = {{
        {namedLabel("Label3", QStringLiteral("Número Máquina :"), data), m_number},
        {namedLabel("Label5", QStringLiteral("Descrição Máquina :"), data), m_description},
        {namedLabel("Label2", QStringLiteral("Imagem :"), data), m_picture},
        {m_programsDirLabel, m_programsDir},
        {namedLabel("Label1", QStringLiteral("Tipo de Transferência :"), data), m_transferType},
    }};
    // Each row pairs a caption with its field. setBuddy makes the caption's mnemonic move focus to
    // the field; the caption goes in column 0 and the field in column 1.
    for (int row = 0; row < int(dataRows.size()); ++row) {
        const auto &[label, field] = dataRows[std::size_t(row)];
        label->setBuddy(field);
        dataGrid->addWidget(label, row, 0);
        dataGrid->addWidget(field, row, 1);
    }
    // Row 3 is the programs-folder row in dataRows, so the picker sits beside its edit. Inserting
    // a row above it would leave the button beside the wrong field.
    dataGrid->addWidget(m_pickProgramsDir, 3, 2);
    // Stretching the row after the last field keeps the rows packed at the top of the group.
    dataGrid->setRowStretch(int(dataRows.size()), 1);

    auto *panel = new QGroupBox(QStringLiteral("Imagem"), this);
    panel->setObjectName(QStringLiteral("Panel1"));
    m_image = new QLabel(panel);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setFixedSize(TForm_Imagens::kPictureSize, TForm_Imagens::kPictureSize);
    m_image->setFrameShape(QFrame::StyledPanel);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(m_image);

    // The parameter pages.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    // The page is created without a parent; addTab later gives it the tab widget as parent.
    m_directoryPage = new QWidget;
    m_directoryPage->setObjectName(QStringLiteral("TabSheet1"));
    m_machineDir = namedEdit("Edit3", m_directoryPage);
    m_machineDir->setReadOnly(true);
    m_pickMachineDir = namedButton("BitBtn5", QStringLiteral("..."), m_directoryPage);
    m_testDirectoryButton
        = namedButton("Button3", QStringLiteral("&Testar Comunicação com Diretório"), m_directoryPage);
    m_machineDirLabel = namedLabel("Label4", QStringLiteral("Diretório Máquina :"), m_directoryPage);
    m_machineDirLabel->setBuddy(m_machineDir);
    auto *directoryGrid = new QGridLayout(m_directoryPage);
    directoryGrid->addWidget(m_machineDirLabel, 0, 0);
    directoryGrid->addWidget(m_machineDir, 0, 1);
    directoryGrid->addWidget(m_pickMachineDir, 0, 2);
    directoryGrid->addWidget(m_testDirectoryButton, 1, 1, Qt::AlignLeft);
    directoryGrid->setRowStretch(2, 1);
    // This caption is replaced by ComboBox1Change, which names the page for either a local or a
    // network directory.
    m_pages->addTab(m_directoryPage, QStringLiteral("Parâmetros de Transferência por Diretório"));

    m_ftpPage = new QWidget;
    m_ftpPage->setObjectName(QStringLiteral("TabSheet2"));
    m_ftpHost = namedEdit("Edit4", m_ftpPage);
    m_ftpPort = namedEdit("Edit5", m_ftpPage);
    m_ftpUser = namedEdit("Edit6", m_ftpPage);
    m_ftpPassword = namedEdit("Edit7", m_ftpPage);
    m_ftpDirectory = namedEdit("Edit8", m_ftpPage);
    m_testFtpButton = namedButton("Button1", QStringLiteral("&Testar Comunicação FTP"), m_ftpPage);
    auto *ftpGrid = new QGridLayout(m_ftpPage);
    const std::array<std::pair<QLabel *, QLineEdit *>, 5> ftpRows = {{
        {namedLabel("Label6", QStringLiteral("Host ou IP :"), m_ftpPage), m_ftpHost},
        {namedLabel("Label7", QStringLiteral("Porta :"), m_ftpPage), m_ftpPort},
        {namedLabel("Label8", QStringLiteral("Usuário :"), m_ftpPage), m_ftpUser},
        {namedLabel("Label9", QStringLiteral("Senha :"), m_ftpPage), m_ftpPassword},
        {namedLabel("Label10", QStringLiteral("Diretório :"), m_ftpPage), m_ftpDirectory},
    }};
    for (int row = 0; row < int(ftpRows.size()); ++row) {
        const auto &[label, field] = ftpRows[std::size_t(row)];
        label->setBuddy(field);
        ftpGrid->addWidget(label, row, 0);
        ftpGrid->addWidget(field, row, 1);
    }
    // The FTP test button goes in row 5, below the five fields, and row 6 takes the stretch.
    ftpGrid->addWidget(m_testFtpButton, int(ftpRows.size()), 1, Qt::AlignLeft);
    ftpGrid->setRowStretch(int(ftpRows.size()) + 1, 1);
    m_pages->addTab(m_ftpPage, QStringLiteral("Parâmetros de Transferência FTP"));

    // The serial page holds the port's parameters and, beside them, the line
    // profile of the machine (the "DNC" tab).
    m_serialPage = new QWidget;
    m_serialPage->setObjectName(QStringLiteral("TabSheet3"));
    m_portPage = new QWidget;
    m_portPage->setObjectName(QStringLiteral("TabSheet5"));
    // The item lists come from SerialCodes. Each list's position is stored in the matching *Index
    // field of MachineForm.
    m_comPort = namedCombo("ComboBox3", SerialCodes::comPortItems(), m_portPage);
    m_speed = namedCombo("ComboBox4", SerialCodes::speedItems(), m_portPage);
    m_dataBits = namedCombo("ComboBox5", SerialCodes::dataBitsItems(), m_portPage);
    m_parity = namedCombo("ComboBox6", SerialCodes::parityItems(), m_portPage);
    m_stopBits = namedCombo("ComboBox7", SerialCodes::stopBitsItems(), m_portPage);
    m_flow = namedCombo("ComboBox8", SerialCodes::flowItems(), m_portPage);
    m_testSerialButton = namedButton("Button2", QStringLiteral("&Testar Comunicação Serial"), m_portPage);
    auto *serialGrid = new QGridLayout(m_portPage);
    const std::array<std::pair<QLabel *, QComboBox *>, 6> serialRows = {{
        {namedLabel("Label11", QStringLiteral("Porta COM :"), m_portPage), m_comPort},
        {namedLabel("Label12", QStringLiteral("Velocidade :"), m_portPage), m_speed},
        {namedLabel("Label14", QStringLiteral("Bits de Dados :"), m_portPage), m_dataBits},
        {namedLabel("Label13", QStringLiteral("Paridade :"), m_portPage), m_parity},
        {namedLabel("Label15", QStringLiteral("Bits de Parada :"), m_portPage), m_stopBits},
        {namedLabel("Label16", QStringLiteral("Fluxo de Controle :"), m_portPage), m_flow},
    }};
    for (int row = 0; row < int(serialRows.size()); ++row) {
        const auto &[label, field] = serialRows[std::size_t(row)];
        label->setBuddy(field);
        serialGrid->addWidget(label, row, 0);
        serialGrid->addWidget(field, row, 1);
    }
    // The CR/LF choice is stored but used by no transfer, so it stays out of sight.
    m_crLf = new QCheckBox(m_portPage);
    m_crLf->setObjectName(QStringLiteral("CheckBox1"));
    m_crLf->hide();
    // The caption is created and hidden at once, and no pointer to it is kept.
    namedLabel("Label17", QStringLiteral("Incluir CR / LF no Final da Mensagem"), m_portPage)->hide();

    // The eight indicator captions fill column 2, each with a value label in column 3 on the same
    // row. ComboBox8Change fills the values, and 27 + row names them Label27 to Label34. Rows 6
    // and 7 hold only indicators, because the port fields stop at row 5.
    const std::array<std::pair<const char *, const char *>, 8> indicatorCaptions = {{
        {"Label19", "Controle DTR :"},
        {"Label20", "Controle RTS :"},
        {"Label21", "Saída CTS :"},
        {"Label22", "Saída DSR :"},
        {"Label23", "Sensibilidade DSR :"},
        {"Label24", "Xon / Xoff :"},
        {"Label25", "Caractere Xon :"},
        {"Label26", "Caractere Xoff :"},
    }};
    for (std::size_t i = 0; i < indicatorCaptions.size(); ++i) {
        const int row = int(i);
        serialGrid->addWidget(
            namedLabel(indicatorCaptions[i].first, QString::fromUtf8(indicatorCaptions[i].second), m_portPage), row, 2);
        m_flowIndicators[i] = new QLabel(m_portPage);
        m_flowIndicators[i]->setObjectName(QStringLiteral("Label%1").arg(27 + row));
        serialGrid->addWidget(m_flowIndicators[i], row, 3);
    }
    // The serial test button goes in row 8, below the last indicator row rather than the last port
    // field.
    serialGrid->addWidget(m_testSerialButton, int(indicatorCaptions.size()), 1, Qt::AlignLeft);
    serialGrid->setColumnMinimumWidth(2, 140);
    serialGrid->setRowStretch(int(indicatorCaptions.size()) + 1, 1);

    m_dncPage = new DncProfilePage;
    m_serialTabs = new QTabWidget(m_serialPage);
    m_serialTabs->setObjectName(QStringLiteral("PageControl2"));
    // Two short tabs never need scrolling; no second pair of scroll buttons beside the outer tabs'.
    m_serialTabs->setUsesScrollButtons(false);
    m_serialTabs->addTab(m_portPage, QStringLiteral("Porta Serial"));
    m_serialTabs->addTab(m_dncPage, QStringLiteral("DNC"));
    auto *serialColumn = new QVBoxLayout(m_serialPage);
    // Zero margins let the inner tab widget fill the outer serial page.
    serialColumn->setContentsMargins(0, 0, 0, 0);
    serialColumn->addWidget(m_serialTabs);
    m_pages->addTab(m_serialPage, QStringLiteral("Parâmetros de Transferência Serial"));

    // The window's buttons.
    m_register = namedButton("BitBtn1", QStringLiteral("&Cadastrar"), this);
    m_change = namedButton("BitBtn2", QStringLiteral("&Alterar"), this);
    auto *cancel = namedButton("BitBtn3", QStringLiteral("Cance&lar"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_register);
    buttons->addWidget(m_change);
    buttons->addWidget(cancel);

    auto *top = new QHBoxLayout;
    top->addWidget(data, 1);
    top->addWidget(panel);
    auto *column = new QVBoxLayout(this);
    // SetFixedSize sizes the dialog to its layout's size hint and stops the user from resizing it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(ribbon());
    column->addLayout(top);
    column->addWidget(m_pages);
    column->addLayout(buttons);

    // The pickers only show "...", so they take their field's caption as their accessible name.
    // pickFolder uses the same text as the folder dialog's title.
    m_pickProgramsDir->setAccessibleName(plainCaption(m_programsDirLabel));
    m_pickMachineDir->setAccessibleName(plainCaption(m_machineDirLabel));

    // currentIndexChanged fires for changes made in code as well, but only when the index really
    // changes. That is why the clear and load code also calls these handlers directly.
    connect(m_transferType, &QComboBox::currentIndexChanged, this, &TForm_Maquinas::ComboBox1Change);
    connect(m_picture, &QComboBox::currentIndexChanged, this, &TForm_Maquinas::ComboBox2Change);
    connect(m_flow, &QComboBox::currentIndexChanged, this, &TForm_Maquinas::ComboBox8Change);
    connect(m_register, &QPushButton::clicked, this, &TForm_Maquinas::BitBtn1Click);
    connect(m_change, &QPushButton::clicked, this, &TForm_Maquinas::BitBtn2Click);
    // Cancel rejects the dialog at once, with no confirmation, so showModal returns false.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pickProgramsDir, &QPushButton::clicked, this, &TForm_Maquinas::BitBtn4Click);
    connect(m_pickMachineDir, &QPushButton::clicked, this, &TForm_Maquinas::BitBtn5Click);
    connect(m_testFtpButton, &QPushButton::clicked, this, &TForm_Maquinas::Button1Click);
    connect(m_testSerialButton, &QPushButton::clicked, this, &TForm_Maquinas::Button2Click);
    connect(m_testDirectoryButton, &QPushButton::clicked, this, &TForm_Maquinas::Button3Click);

    FUNC_Limpar_Form_Maquinas();
}

TForm_Maquinas::~TForm_Maquinas() = default;

// Returns false when an edited or viewed machine no longer exists or cannot be read; the reason
// has already been shown to the user. The order matters: buttons first, then clear, then lock or
// unlock, then load. Loading last means the fields are filled only after they are reset. Register
// mode ignores machineId and leaves m_editedMachineId for BitBtn1Click to set.
bool TForm_Maquinas::prepare(Mode mode, qint64 machineId)
{
    m_mode = mode;
    switch (mode) {
    case Mode::Register:
        ribbon()->setCaption(T(u"Form_Maquinas.Ribbon1"));
        break;
    case Mode::Edit:
        ribbon()->setCaption(T(u"Form_Maquinas.Ribbon1.Edit"));
        break;
    case Mode::View:
        ribbon()->setCaption(T(u"Form_Maquinas.Ribbon1.View"));
        break;
    }
    // In each mode at most one save button is enabled, and View enables neither. The click
    // handlers test the same isEnabled state again before saving.
    m_register->setEnabled(mode == Mode::Register);
    m_change->setEnabled(mode == Mode::Edit);
    m_pickProgramsDir->setEnabled(mode != Mode::View);
    FUNC_Limpar_Form_Maquinas();
    if (mode == Mode::View) {
        FUNC_Bloquear_Campos_Maquinas();
    } else {
        FUNC_Liberar_Campos_Maquinas();
    }
    // stillRegistered tells a deleted machine (the not-found message) apart from a failed query
    // (the standard error), and shows the message itself. Only a machine that still exists reaches
    // the full read.
    if (mode != Mode::Register) {
        m_editedMachineId = machineId;
        if (!stillRegistered(machineId)) {
            return false;
        }
        if (!FUNC_Listar_BD_Maquinas(machineId)) {
            MessageBoxes::showStandardError(this, m_dataModule.errorString());
            return false;
        }
    }
    m_number->setFocus();
    return true;
}

bool TForm_Maquinas::showModal(Mode mode, qint64 machineId)
{
    if (!prepare(mode, machineId)) {
        return false;
    }
    // showModal returns true only when the dialog is accepted, which only saved() does. Cancel,
    // closing the window or a failed prepare all give false.
    placeForShowing();
    return exec() == QDialog::Accepted;
}

// Resets the form to the state of a new machine: empty edits, no visible parameter tab, the port
// sub-tab current, a default DNC profile and every list on item 0.
void TForm_Maquinas::FUNC_Limpar_Form_Maquinas()
{
    for (QLineEdit *edit : {m_number, m_description, m_machineDir, m_ftpHost, m_ftpPort, m_ftpUser, m_ftpPassword,
                            m_ftpDirectory, m_programsDir}) {
        edit->clear();
    }
    // The tabs are hidden here as well as by ComboBox1Change. If the transfer type is already 0,
    // choose() changes nothing, no signal fires, and a tab shown earlier would otherwise stay
    // visible.
    for (QWidget *page : {m_directoryPage, m_ftpPage, m_serialPage}) {
        m_pages->setTabVisible(m_pages->indexOf(page), false);
    }
    m_serialTabs->setCurrentWidget(m_portPage);
    m_dncPage->setProfile(DncProfile {});
    for (QComboBox *combo : {m_transferType, m_picture, m_comPort, m_speed, m_dataBits, m_parity, m_stopBits, m_flow}) {
        choose(combo, 0);
    }
    // This direct call refreshes the indicators when the flow list was already on 0 and so emitted
    // no signal.
    ComboBox8Change();
    m_crLf->setChecked(false);
    // The image is cleared directly, because ComboBox2Change does not run when the picture list
    // was already blank.
    m_image->clear();
}

// Edits become read-only rather than disabled, so their text can still be selected and copied; the
// lists and the check box are disabled. The two folder edits are left out because they are always
// read-only.
void TForm_Maquinas::FUNC_Bloquear_Campos_Maquinas()
{
    for (QLineEdit *edit : {m_number, m_description, m_ftpHost, m_ftpPort, m_ftpUser, m_ftpPassword, m_ftpDirectory}) {
        edit->setReadOnly(true);
    }
    for (QWidget *list : std::initializer_list<QWidget *> {m_transferType, m_picture, m_comPort, m_speed, m_dataBits,
                                                           m_parity, m_stopBits, m_flow, m_crLf}) {
        list->setEnabled(false);
    }
    m_dncPage->setLocked(true);
}

// This undoes FUNC_Bloquear_Campos_Maquinas for the same widgets, so the two folder edits stay
// read-only here too.
void TForm_Maquinas::FUNC_Liberar_Campos_Maquinas()
{
    for (QLineEdit *edit : {m_number, m_description, m_ftpHost, m_ftpPort, m_ftpUser, m_ftpPassword, m_ftpDirectory}) {
        edit->setReadOnly(false);
    }
    for (QWidget *list : std::initializer_list<QWidget *> {m_transferType, m_picture, m_comPort, m_speed, m_dataBits,
                                                           m_parity, m_stopBits, m_flow, m_crLf}) {
        list->setEnabled(true);
    }
    m_dncPage->setLocked(false);
}

// Reads the machine row and its DNC profile. If either read fails, it returns false before any
// widget changes, so the form stays as FUNC_Limpar_Form_Maquinas left it.
bool TForm_Maquinas::FUNC_Listar_BD_Maquinas(qint64 id)
{
    MachineForm values;
    QDateTime readChange;
    DncProfile profile;
    if (!m_dataModule.readMachineForm(id, values, &readChange) || !DncProfileStore(m_dataModule).load(id, profile)) {
        return false;
    }
    // m_readChange keeps the change time seen at load. BitBtn2Click passes it to saveMachine to
    // detect changes saved by another workstation.
    m_readChange = readChange;
    m_dncPage->setProfile(profile);
    m_number->setText(values.Number);
    m_description->setText(values.Description);
    m_machineDir->setText(values.MachineDir);
    m_ftpHost->setText(values.FtpHost);
    m_ftpPort->setText(values.FtpPort);
    m_ftpUser->setText(values.FtpUser);
    m_ftpPassword->setText(values.FtpPassword);
    m_ftpDirectory->setText(values.FtpDirectory);
    // choose() sends stored indices outside a list's range to the blank entry.
    choose(m_comPort, values.ComPortIndex);
    choose(m_speed, values.SpeedIndex);
    choose(m_dataBits, values.DataBitsIndex);
    choose(m_parity, values.ParityIndex);
    choose(m_stopBits, values.StopBitsIndex);
    choose(m_flow, values.FlowIndex);
    // The handlers are called directly because choose() emits nothing when the stored index equals
    // the cleared one. For example, a stored flow of 0 leaves the list on 0, and the indicators
    // still need refreshing.
    ComboBox8Change();
    m_crLf->setChecked(values.CrLf);
    choose(m_transferType, values.TransferTypeIndex);
    choose(m_picture, values.PictureIndex);
    m_programsDir->setText(values.ProgramsDir);
    ComboBox1Change();
    ComboBox2Change();
    return true;
}

// Takes a snapshot of the widgets. Lists are read through position(), so an unselected list reads
// as 0. The DNC profile is not part of it; dncProfileWrite handles the profile separately.
// Validation, both saves and the tests all use this snapshot, so tests run on unsaved edits.
MachineForm TForm_Maquinas::form() const
{
    MachineForm values;
    values.Number = m_number->text();
    values.Description = m_description->text();
    values.PictureIndex = position(m_picture);
    values.ProgramsDir = m_programsDir->text();
    values.TransferTypeIndex = position(m_transferType);
    values.MachineDir = m_machineDir->text();
    values.FtpHost = m_ftpHost->text();
    values.FtpPort = m_ftpPort->text();
    values.FtpUser = m_ftpUser->text();
    values.FtpPassword = m_ftpPassword->text();
    values.FtpDirectory = m_ftpDirectory->text();
    values.ComPortIndex = position(m_comPort);
    values.SpeedIndex = position(m_speed);
    values.DataBitsIndex = position(m_dataBits);
    values.ParityIndex = position(m_parity);
    values.StopBitsIndex = position(m_stopBits);
    values.FlowIndex = position(m_flow);
    values.CrLf = m_crLf->isChecked();
    return values;
}

// Validates, then registers the machine under a wait cursor. restore() comes before any message
// box, so no box is shown with the busy cursor. On success saved() closes the dialog with
// Accepted.
void TForm_Maquinas::BitBtn1Click()
{
    if (!m_register->isEnabled() || !validated()) {
        return;
    }
    WaitCursor wait;
    const MachineForm values = form();
    qint64 newId = 0;
    // The DNC profile write goes in as a callable that takes a machine id, or as an empty value
    // when the type is not serial.
    const bool ok = m_dataModule.registerMachine(values, newId, dncProfileWrite(values));
    if (ok) {
        m_editedMachineId = newId;
    }
    wait.restore();
    if (!ok) {
        MessageBoxes::showStandardError(this, m_dataModule.errorString());
        return;
    }
    saved(MachineMessages::registered(values.Description));
}

// The machine must still exist before saving. values is taken once, so every retry saves the same
// data as the first attempt.
void TForm_Maquinas::BitBtn2Click()
{
    if (!m_change->isEnabled() || !validated() || !stillRegistered(m_editedMachineId)) {
        return;
    }
    const MachineForm values = form();
    for (;;) {
        WaitCursor wait;
        // saveMachine gets the change time seen at load, or the one accepted in the last prompt,
        // so it can fail when the stored row has changed since then.
        const bool ok = m_dataModule.saveMachine(m_editedMachineId, values, m_readChange, dncProfileWrite(values));
        wait.restore();
        if (ok) {
            break;
        }
        const RegisterError &error = m_dataModule.error();
        if (error.kind() != RegisterError::Kind::ChangedElsewhere) {
            MessageBoxes::showStandardError(this, error.text());
            return;
        }
        // Another workstation saved the machine since it was opened here: its
        // data goes only when the user says so; No keeps the window as it is.
        if (!MessageBoxes::ask(this, error.text())) {
            return;
        }
        // After a Yes, the next attempt uses the other workstation's change time and so overwrites
        // that change. If yet another save arrives in between, the loop asks again.
        m_readChange = error.changedAt();
    }
    saved(MachineMessages::edited(values.Description));
}

// The message is shown first, then machineSaved is emitted, and only then does accept() close the
// dialog.
void TForm_Maquinas::saved(const QString &message)
{
    MessageBoxes::show(this, message);
    Q_EMIT machineSaved();
    accept();
}

// Returns true only when the query succeeds and finds a row; both failure cases show their own
// message.
bool TForm_Maquinas::stillRegistered(qint64 id)
{
    std::optional<MachineRow> row;
    if (!m_dataModule.selectMachine(id, row)) {
        MessageBoxes::showStandardError(this, m_dataModule.errorString());
        return false;
    }
    if (!row) {
        MessageBoxes::show(this, T(u"Msg.Machine.NotFound"));
        return false;
    }
    return true;
}

// General field rules are checked first, and a failure focuses the offending field. The DNC
// profile is checked only for serial transfer, so a profile left on the hidden DNC tab does not
// block saving other types.
bool TForm_Maquinas::validated()
{
    const MachineForm values = form();
    if (const std::optional<MachineFormProblem> problem = validateMachineForm(values)) {
        MessageBoxes::show(this, MachineMessages::validationFailed(*problem));
        focusField(problem->field);
        return false;
    }
    if (values.transferKind() != TransferKind::Serial) {
        return true;
    }
    const DncProfile profile = m_dncPage->profile();
    const std::optional<QString> problem = profile.problem();
    if (!problem) {
        return true;
    }
    MessageBoxes::show(this, T(u"Msg.Machine.InfoPrefix") + *problem);
    // Both tab levels are switched to show the DNC page before focusing it, because a widget on a
    // tab that is not current cannot show focus.
    m_pages->setCurrentWidget(m_serialPage);
    m_serialTabs->setCurrentWidget(m_dncPage);
    if (QWidget *field = m_dncPage->problemField(profile)) {
        field->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

TDataModule1::AlongsideRows TForm_Maquinas::dncProfileWrite(const MachineForm &values) const
{
    // Other types keep whatever profile a machine had while it was serial,
    // as they keep the parameter rows of their former types.
    if (values.transferKind() != TransferKind::Serial) {
        return {};
    }
    // The lambda captures a copy of the profile taken now, so edits made after this call do not
    // change what is written. It also captures this to reach m_dataModule.
    return [this, profile = m_dncPage->profile()](qint64 id) {
        return DncProfileStore(m_dataModule).writeWithMachine(id, profile);
    };
}

void TForm_Maquinas::BitBtn4Click()
{
    pickFolder(m_programsDirLabel, m_programsDir);
}

void TForm_Maquinas::BitBtn5Click()
{
    pickFolder(m_machineDirLabel, m_machineDir);
}

// The caption is used as the dialog title and the current text as the starting folder. A result
// that is empty after trimming leaves the field unchanged. A slash is appended when missing:
// "C:/CNC" becomes "C:/CNC/", while "C:/CNC/" stays as it is.
void TForm_Maquinas::pickFolder(const QLabel *caption, QLineEdit *field)
{
    QString folder = UserDialogs::instance().existingDirectory(this, plainCaption(caption), field->text()).trimmed();
    if (folder.isEmpty()) {
        return;
    }
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    field->setText(folder);
}

void TForm_Maquinas::Button1Click()
{
    runTest(m_testFtpButton, [this] { return testFtpCommunication(form(), m_testFtp); });
}

void TForm_Maquinas::Button2Click()
{
    // The serial test uses the dialog's own m_testPort, created with software flow, and the
    // transfer ini path from the workbench settings.
    runTest(m_testSerialButton,
            [this] { return testSerialCommunication(form(), m_testPort, m_workbench.settings().transferIniPath()); });
}

void TForm_Maquinas::Button3Click()
{
    runTest(m_testDirectoryButton, [this] { return testDirectoryCommunication(form()); });
}

// Runs the test synchronously on the UI thread. The button is disabled and repaint() draws that
// state and the wait cursor before the test blocks event handling. The cursor is restored at the
// end of the inner scope. Focus moves to the reported field before any message appears, and an
// empty message shows nothing.
template<typename Test> void TForm_Maquinas::runTest(QPushButton *button, Test test)
{
    button->setEnabled(false);
    CommunicationTestResult result;
    {
        WaitCursor wait;
        repaint();
        result = test();
    }
    button->setEnabled(true);
    repaint();
    if (result.focus) {
        focusField(*result.focus);
    }
    if (!result.message.isEmpty()) {
        MessageBoxes::show(this, result.message);
    }
}

// Hides every parameter tab, then shows the one for the selected kind. Local and mapped network
// directories share the directory page with different captions. TransferKind::None leaves all
// three tabs hidden.
void TForm_Maquinas::ComboBox1Change()
{
    for (QWidget *page : {m_directoryPage, m_ftpPage, m_serialPage}) {
        m_pages->setTabVisible(m_pages->indexOf(page), false);
    }
    switch (transferKindAt(position(m_transferType))) {
    case TransferKind::LocalDirectory:
        m_pages->setTabText(m_pages->indexOf(m_directoryPage), T(u"Form_Maquinas.TabSheet1"));
        showParameterPage(m_directoryPage);
        break;
    case TransferKind::NetworkDirectory:
        m_pages->setTabText(m_pages->indexOf(m_directoryPage), T(u"Form_Maquinas.TabSheet1.Network"));
        showParameterPage(m_directoryPage);
        break;
    case TransferKind::Ftp:
        showParameterPage(m_ftpPage);
        break;
    case TransferKind::Serial:
        showParameterPage(m_serialPage);
        break;
    case TransferKind::None:
        break;
    }
}

// The tab is made visible before it is made current, since a hidden tab cannot be current.
void TForm_Maquinas::showParameterPage(QWidget *page)
{
    const int index = m_pages->indexOf(page);
    m_pages->setTabVisible(index, true);
    m_pages->setCurrentIndex(index);
}

// Position 0 clears the image, and 1 to kPictureCount loads that picture. For example, "Imagem 05"
// is index 5, which loads picture(5).
void TForm_Maquinas::ComboBox2Change()
{
    const int number = position(m_picture);
    if (number >= 1 && number <= TForm_Imagens::kPictureCount) {
        m_image->setPixmap(TForm_Imagens::picture(number));
    } else {
        m_image->clear();
    }
}

void TForm_Maquinas::ComboBox8Change()
{
    // flowIndicators gives eight texts for the flow position, one for each indicator row built in
    // the constructor. Changing the number of texts requires changing the indicator rows too.
    const std::array<QStringView, 8> texts = SerialCodes::flowIndicators(position(m_flow));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        m_flowIndicators[i]->setText(texts[i].toString());
    }
}

// Maps each MachineField to its widget. The nullptr after the switch covers values outside the
// listed cases, and focusField then does nothing.
QWidget *TForm_Maquinas::fieldWidget(MachineField field) const
{
    switch (field) {
    case MachineField::Number:
        return m_number;
    case MachineField::Description:
        return m_description;
    case MachineField::Picture:
        return m_picture;
    case MachineField::ProgramsDir:
        return m_programsDir;
    case MachineField::TransferType:
        return m_transferType;
    case MachineField::MachineDir:
        return m_machineDir;
    case MachineField::FtpHost:
        return m_ftpHost;
    case MachineField::FtpPort:
        return m_ftpPort;
    case MachineField::FtpUser:
        return m_ftpUser;
    case MachineField::FtpPassword:
        return m_ftpPassword;
    case MachineField::FtpDirectory:
        return m_ftpDirectory;
    case MachineField::ComPort:
        return m_comPort;
    case MachineField::Speed:
        return m_speed;
    case MachineField::DataBits:
        return m_dataBits;
    case MachineField::Parity:
        return m_parity;
    case MachineField::StopBits:
        return m_stopBits;
    case MachineField::FlowControl:
        return m_flow;
    }
    return nullptr;
}

void TForm_Maquinas::focusField(MachineField field)
{
    QWidget *widget = fieldWidget(field);
    if (!widget) {
        return;
    }
    // The outer tab changes only when the page holding the field is visible. A field on a hidden
    // page still gets setFocus, but no tab changes. Number and Picture lie outside every page, so
    // they only take focus.
    for (QWidget *page : {m_directoryPage, m_ftpPage, m_serialPage}) {
        if (page->isAncestorOf(widget) && m_pages->isTabVisible(m_pages->indexOf(page))) {
            m_pages->setCurrentWidget(page);
        }
    }
    // Port fields also need the "Porta Serial" sub-tab current, because the DNC sub-tab may be
    // showing. For example, Speed with serial selected makes both the serial page and the port
    // sub-tab current.
    if (m_portPage->isAncestorOf(widget)) {
        m_serialTabs->setCurrentWidget(m_portPage);
    }
    widget->setFocus(Qt::OtherFocusReason);
}
