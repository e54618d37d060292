/*
 * Builds and runs a modal window that copies one program file between the machine directory and
 * the local program directory, in either direction. The constructor lays out the fields, a list
 * over a QFileSystemModel wrapped by FileListModel, and the buttons. showTransfer calls
 * prepareSend or prepareReceive, which both go through prepareCommon and showDirectory, and then
 * centres the window and runs it with exec. The list always shows the machine directory, while the
 * directory field holds the copy's target directory. A button click checks the origin and
 * destination fields, then copyAndClose copies, logs, and ends exec with the copy's result.
 */
#include "transfer/TForm_Transfer_DIR.h"

#include "base/ProgramSettings.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferPaths.h"
#include "widgets/FileListModel.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/ShellCopyDialog.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

namespace {

/// Design captions, replaced by the language's texts when the window is shown.
constexpr std::array<QStringView, FileListModel::kColumns> kDesignColumns
    = {u"Nome", u"Tamanho", u"Tipo", u"Modificado em"};

} // namespace

// A parentless dialog with only a title bar and the close and maximise buttons. Several of the
// texts set here are design texts that prepareSend, prepareReceive and showEvent replace with the
// catalogue's texts.
TForm_Transfer_DIR::TForm_Transfer_DIR(Workbench &workbench)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMaximizeButtonHint)
    , m_workbench(workbench)
    , m_ribbon(new Ribbon(QStringLiteral("Ribbon1"), this))
    , m_files(new QFileSystemModel(this))
    , m_model(new FileListModel(this))
{
    setObjectName(QStringLiteral("Form_Transfer_DIR"));
    setWindowTitle(QStringLiteral("VORN - Transfer"));
    m_ribbon->setCaption(QStringLiteral("VORN Transfer - Vs.2.3.0 - Transferir Programa"));
    // The help page is chosen when help is asked for, from DirReceiveMode at that moment, so one
    // connection serves both directions.
    connect(m_ribbon, &Ribbon::helpRequested, this, [this] {
        HelpPages::open(m_workbench.settings().HelpDir,
                        DirReceiveMode ? QStringLiteral("func03.5.1.html") : QStringLiteral("func03.4.1.html"));
    });

    auto *data = new QGroupBox(QStringLiteral(" Dados da Transferência "), this);
    data->setObjectName(QStringLiteral("GroupBox1"));
    m_number = NamedControls::namedEdit(QStringLiteral("Edit1"), 360, true, data);
    m_description = NamedControls::namedEdit(QStringLiteral("Edit2"), 360, true, data);
    m_directory = NamedControls::namedEdit(QStringLiteral("Edit3"), 360, true, data);
    m_origin = NamedControls::namedEdit(QStringLiteral("Edit4"), 360, true, data);
    m_destination = NamedControls::namedEdit(QStringLiteral("Edit5"), 360, false, data);
    // addFieldRows returns the row labels in order. The third one (index 2) belongs to the
    // directory field and is kept so each direction can retitle it.
    m_directoryLabel = NamedControls::addFieldRows(data,
                                                   {
                                                       {QStringLiteral("Número Máquina :"), m_number},
                                                       {QStringLiteral("Descrição Máquina :"), m_description},
                                                       {QStringLiteral("Diretório Máquina :"), m_directory},
                                                       {QStringLiteral("Arquivo CNC de Origem :"), m_origin},
                                                       {QStringLiteral("Nome do Arquivo de Destino :"), m_destination},
                                                   })
                           .at(2);

    auto *listFrame = new QGroupBox(QStringLiteral(" Lista de programas Diretório Máquina "), this);
    listFrame->setObjectName(QStringLiteral("GroupBox2"));
    // Directories, hidden entries and system entries are listed too; the "." and ".." entries are
    // not.
    m_files->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Not read-only, so names can be edited in the list through the edit triggers set below (the
    // edit key, or a click on the selected row).
    m_files->setReadOnly(false);
    m_model->setSourceModel(m_files);
    // The columns get the design captions first; setColumnCaptions swaps in the language's texts
    // each time the window is shown.
    for (int i = 0; i < FileListModel::kColumns; ++i) {
        m_model->setHeaderData(i, Qt::Horizontal, kDesignColumns[std::size_t(i)].toString());
    }
    // path and newName are captured by value, so the deferred message still has them after this
    // callback has returned.
    m_model->renameFailed = [this](const QString &path, const QString &newName) {
        // Reported once the in-place editor has closed.
        QTimer::singleShot(0, this, [this, path, newName] {
            MessageBoxes::show(this,
                               T(u"Msg.Main.RenameFailedPrefix") + path + T(u"Msg.Main.RenameFailedMiddle") + newName
                                   + T(u"Msg.Main.RenameFailedSuffix"));
        });
    };
    m_list = new QTreeView(listFrame);
    m_list->setObjectName(QStringLiteral("ShellListView1"));
    setAccessibleKey(m_list, u"Msg.Access.Files");
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setSortingEnabled(true);
    // The list starts sorted by name in ascending order; the header lets the user sort by another
    // column.
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->header()->resizeSection(0, 260);
    m_list->setMinimumSize(560, 220);
    // A double click goes straight to chooseEntry, which does nothing while sending.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &TForm_Transfer_DIR::chooseEntry);
    auto *listLayout = new QVBoxLayout(listFrame);
    listLayout->addWidget(m_list);

    m_send = NamedControls::namedButton(QStringLiteral("BitBtn1"), QStringLiteral("&Transferir Arquivo CNC"), this);
    m_receive = NamedControls::namedButton(QStringLiteral("BitBtn2"), QStringLiteral("&Receber Arquivo CNC"), this);
    m_cancel = NamedControls::namedButton(QStringLiteral("BitBtn3"), QStringLiteral("&Cancelar"), this);
    m_select = NamedControls::namedButton(QStringLiteral("BitBtn4"), QStringLiteral("&Selecionar Arquivo"), this);
    connect(m_send, &QPushButton::clicked, this, &TForm_Transfer_DIR::BitBtn1Click);
    connect(m_receive, &QPushButton::clicked, this, &TForm_Transfer_DIR::BitBtn2Click);
    // Cancel only rejects, so exec returns Rejected without anything having been copied.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_select, &QPushButton::clicked, this, &TForm_Transfer_DIR::BitBtn4Click);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_select);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_receive);
    buttons->addWidget(m_cancel);

    auto *column = new QVBoxLayout(this);
    column->addWidget(m_ribbon);
    column->addWidget(data);
    column->addWidget(listFrame, 1);
    column->addLayout(buttons);
}

// Delegates to transferTargetPath, so this window builds its target exactly as that shared helper
// does.
QString TForm_Transfer_DIR::targetPath(const QString &directory, const QString &name)
{
    return transferTargetPath(directory, name);
}

// Resets what both directions share: the machine kept for the log row, a normal (not maximised)
// window state, the machine fields, no list selection, all four buttons enabled and Cancel
// visible. The direction-specific prepare then hides the buttons it does not use.
void TForm_Transfer_DIR::prepareCommon(const CurrentMachine &machine)
{
    m_machine = machine;
    setWindowState(Qt::WindowNoState);
    m_number->setText(machine.Number);
    m_description->setText(machine.Description);
    m_list->clearSelection();
    for (QPushButton *button : {m_send, m_receive, m_cancel, m_select}) {
        button->setEnabled(true);
    }
    m_cancel->setVisible(true);
}

bool TForm_Transfer_DIR::prepareSend(const CurrentMachine &machine, const QString &file)
{
    prepareCommon(machine);
    m_directoryLabel->setText(T(u"Form_Transfer_DIR.Label3"));
    m_send->setVisible(true);
    // Enter triggers the direction's own button.
    m_send->setDefault(true);
    m_receive->setVisible(false);
    m_select->setVisible(false);
    // DirReceiveMode decides the help page, whether chooseEntry does anything, and the message
    // texts and log direction in copyAndClose.
    DirReceiveMode = false;
    // Sending targets the machine directory. The destination name starts as the origin's file
    // name; for example, /home/p/O1234.nc gives O1234.nc.
    m_directory->setText(machine.MachineDir);
    m_origin->setText(file);
    m_destination->setText(QFileInfo(file).fileName());
    m_ribbon->setCaption(T(u"Form_Transfer_DIR.Ribbon1"));
    return showDirectory(machine.MachineDir);
}

bool TForm_Transfer_DIR::prepareReceive(const CurrentMachine &machine)
{
    prepareCommon(machine);
    m_directoryLabel->setText(T(u"Form_Transfer_DIR.Label3.Receive"));
    m_send->setVisible(false);
    m_receive->setVisible(true);
    m_receive->setDefault(true);
    m_select->setVisible(true);
    DirReceiveMode = true;
    // Receiving targets the program directory, while the list still shows the machine directory,
    // which is where the origin is picked.
    m_directory->setText(machine.ProgramsDir);
    // Origin and destination stay empty until an entry is chosen in the list.
    m_origin->clear();
    m_destination->clear();
    m_ribbon->setCaption(T(u"Form_Transfer_DIR.Ribbon1.Receive"));
    return showDirectory(machine.MachineDir);
}

// An empty path, or one that is not an existing directory, disables Send, shows the error with the
// path and returns false, so showTransfer does not open the window. Otherwise the file model is
// rooted at the absolute path and the list shows that directory.
bool TForm_Transfer_DIR::showDirectory(const QString &machineDir)
{
    if (machineDir.isEmpty() || !QFileInfo(machineDir).isDir()) {
        m_send->setEnabled(false);
        MessageBoxes::show(
            this, T(u"Msg.Main.MachineDirMissingPrefix") + machineDir + T(u"Msg.Main.MachineDirMissingSuffix"));
        return false;
    }
    const QString root = QFileInfo(machineDir).absoluteFilePath();
    m_files->setRootPath(root);
    // The view shows m_model, so its root index has to be mapped through that proxy; an index from
    // m_files does not belong to the view's model.
    m_list->setRootIndex(m_model->mapFromSource(m_files->index(root)));
    m_send->setEnabled(true);
    return true;
}

// Returns false without showing the window when preparation fails; otherwise returns true after
// the modal run, whatever that run's result.
bool TForm_Transfer_DIR::showTransfer(const CurrentMachine &machine, const QString &file, bool receive)
{
    if (!(receive ? prepareReceive(machine) : prepareSend(machine, file))) {
        return false;
    }
    // Centred before exec, so the window opens in the middle of its screen.
    centre();
    exec();
    return true;
}

// Only the destination name is checked here, because the origin comes from the caller of
// prepareSend. Send and Cancel stay disabled while the copy runs.
void TForm_Transfer_DIR::BitBtn1Click()
{
    if (m_destination->text().trimmed().isEmpty()) {
        MessageBoxes::show(this, T(u"Msg.Dir.FillDestinationSend"));
        m_destination->setFocus();
        return;
    }
    copyAndClose({m_send, m_cancel});
}

// There are three cases. With both origin and destination filled in, it copies. With an origin but
// no destination, it asks for a name. With no origin, it asks for a choice in the list and moves
// the focus there.
void TForm_Transfer_DIR::BitBtn2Click()
{
    const bool hasOrigin = !m_origin->text().trimmed().isEmpty();
    if (hasOrigin && !m_destination->text().trimmed().isEmpty()) {
        // Select is disabled as well, so the origin cannot change during the copy.
        copyAndClose({m_receive, m_cancel, m_select});
    } else if (hasOrigin) {
        MessageBoxes::show(this, T(u"Msg.Dir.FillDestinationReceive"));
        m_destination->setFocus();
    } else {
        MessageBoxes::show(this, T(u"Msg.Dir.SelectFile"));
        m_list->setFocus();
    }
}

// Disables the given buttons and copies the origin to the target built from the directory and
// destination fields. It writes a log row whatever the result, announces only a successful copy,
// enables the buttons again, and ends exec with Accepted or Rejected according to the copy.
void TForm_Transfer_DIR::copyAndClose(const std::initializer_list<QPushButton *> &buttons)
{
    for (QPushButton *button : buttons) {
        button->setEnabled(false);
    }
    const QString target = targetPath(m_directory->text(), m_destination->text());
    // The copy reports its own failure (or a refused replace); only a copy
    // that is wholly in place is announced.
    ShellCopy::Outcome outcome;
    const bool copied = ShellCopyDialog::copyTo(this, m_origin->text(), target, &outcome);
    // The log row is also written for copies that failed or were refused, using the outcome that
    // was passed to the copy.
    TransferLog::writeCopy(m_machine, DirReceiveMode ? TransferDirection::Receive : TransferDirection::Send,
                           m_origin->text(), outcome);
    if (copied) {
        MessageBoxes::show(this,
                           DirReceiveMode ? T(u"Msg.Dir.ReceivedPrefix") + target + T(u"Msg.Dir.ReceivedSuffix")
                                          : T(u"Msg.Dir.SentPrefix") + target + T(u"Msg.Dir.SentSuffix"));
    }
    for (QPushButton *button : buttons) {
        button->setEnabled(true);
    }
    done(copied ? QDialog::Accepted : QDialog::Rejected);
}

// Passes the current index; chooseEntry accepts it only if its row is also selected.
void TForm_Transfer_DIR::BitBtn4Click()
{
    chooseEntry(m_list->selectionModel()->currentIndex());
}

// Does nothing while sending, for an invalid index, or when the index's row is not selected (a
// current row without a selection). Otherwise the origin becomes the entry's absolute path and the
// destination its file name, with the index mapped through the proxy to reach m_files.
void TForm_Transfer_DIR::chooseEntry(const QModelIndex &index)
{
    if (!DirReceiveMode || !index.isValid() || !m_list->selectionModel()->isRowSelected(index.row(), index.parent())) {
        return;
    }
    const QFileInfo entry = m_files->fileInfo(m_model->mapToSource(index));
    m_origin->setText(entry.absoluteFilePath());
    m_destination->setText(entry.fileName());
}

// The caption keys run Column0, Column1 and so on, one for each column of the model.
void TForm_Transfer_DIR::setColumnCaptions()
{
    for (int i = 0; i < FileListModel::kColumns; ++i) {
        m_model->setHeaderData(i, Qt::Horizontal,
                               T(QStringLiteral("Form_Transfer_DIR.ShellListView1.Column%1").arg(i)));
    }
}

// Uses the window's own screen, or the primary screen when it has none yet; with no screen at all,
// the window stays where it is. The frame, title bar included, is centred in the screen's
// available area.
void TForm_Transfer_DIR::centre()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TForm_Transfer_DIR::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The callback given to WindowPlacement::returnFromMaximised centres the window again.
    WindowPlacement::returnFromMaximised(this, event, [this] { centre(); });
}

void TForm_Transfer_DIR::showEvent(QShowEvent *event)
{
    // The captions are set on every show, so a language chosen since the last show takes effect.
    // The focus goes to the destination after the base class has shown the window.
    setColumnCaptions();
    QDialog::showEvent(event);
    m_destination->setFocus();
}
