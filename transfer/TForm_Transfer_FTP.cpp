/*
 * Runs a modal window that sends a program file to an FTP server, or receives one from it into the
 * local program directory. prepare fills the fields, connects through FUNC_Conectar_FTP and places
 * the window. The session's signals fill the remote listing and drive the progress bar and the
 * status line. Each session step runs through runSession, which starts the step and waits in a
 * local event loop for the session's finished signal, so the button handlers read as straight-line
 * code while the window keeps handling events. m_transferring and m_cancelFlag tie Cancel, closing
 * and endTransfer together.
 */
#include "transfer/TForm_Transfer_FTP.h"

#include "base/ProgramSettings.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "transfer/TransferLog.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/WaitCursor.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// The resolution of the progress bar: it runs from 0 to 1000, so one step is a tenth of a percent.
constexpr int kProgressSteps = 1000;

} // namespace

// FixedDialog gets the object name, the ribbon caption and a first help page; prepare later picks
// the help page by direction.
TForm_Transfer_FTP::TForm_Transfer_FTP(Workbench &workbench)
    : FixedDialog(workbench, QStringLiteral("Form_Transfer_FTP"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Transferir Programa"), QStringLiteral("func03.4.2.html"))
{
    setWindowTitle(QStringLiteral("VORN - Transfer"));

    auto *data = new QGroupBox(QStringLiteral(" Dados da Transferência "), this);
    data->setObjectName(QStringLiteral("GroupBox1"));
    m_number = NamedControls::namedEdit(QStringLiteral("Edit1"), 380, true, data);
    m_description = NamedControls::namedEdit(QStringLiteral("Edit2"), 380, true, data);
    m_host = NamedControls::namedEdit(QStringLiteral("Edit3"), 380, true, data);
    m_user = NamedControls::namedEdit(QStringLiteral("Edit4"), 380, true, data);
    m_directory = NamedControls::namedEdit(QStringLiteral("Edit5"), 380, true, data);
    m_origin = NamedControls::namedEdit(QStringLiteral("Edit6"), 380, true, data);
    m_destination = NamedControls::namedEdit(QStringLiteral("Edit7"), 380, false, data);
    // Index 4 is the label of the fifth row, the directory row, which prepare retitles for each
    // direction.
    m_directoryLabel = NamedControls::addFieldRows(data,
                                                   {
                                                       {QStringLiteral("Número Máquina :"), m_number},
                                                       {QStringLiteral("Descrição Máquina :"), m_description},
                                                       {QStringLiteral("Host ou IP :"), m_host},
                                                       {QStringLiteral("Usuário :"), m_user},
                                                       {QStringLiteral("Diretório Máquina :"), m_directory},
                                                       {QStringLiteral("Arquivo CNC de Origem :"), m_origin},
                                                       {QStringLiteral("Nome do Arquivo de Destino :"), m_destination},
                                                   })
                           .at(4);

    auto *listing = new QGroupBox(QStringLiteral(" Lista de programas Diretório Máquina "), this);
    listing->setObjectName(QStringLiteral("GroupBox2"));
    m_list = new QTreeWidget(listing);
    m_list->setObjectName(QStringLiteral("ListView1"));
    setAccessibleKey(m_list, u"Msg.Access.Files");
    m_list->setColumnCount(4);
    m_list->setHeaderLabels(
        {QStringLiteral(" ^ "), QStringLiteral("Arquivo"), QStringLiteral("Tamanho"), QStringLiteral("Data")});
    // The size header is right-aligned to match the right-aligned sizes that onListed gives each
    // row.
    m_list->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // No in-place editing: names are only picked, through Select or a double click.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The last section does not stretch, so the fixed widths below (icon, name, size, date) hold.
    m_list->header()->setStretchLastSection(false);
    const std::array<int, 4> widths = {30, 300, 100, 180};
    for (int column = 0; column < 4; ++column) {
        m_list->setColumnWidth(column, widths[std::size_t(column)]);
    }
    m_list->setMinimumWidth(620);
    // A double click acts as Select, which does nothing while sending or during a transfer.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { BitBtn4Click(); });
    auto *listingLayout = new QVBoxLayout(listing);
    listingLayout->addWidget(m_list);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("0%"), this);
    m_percent->setObjectName(QStringLiteral("Label8"));
    m_percent->setMinimumWidth(40);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_percent);

    m_select = NamedControls::namedButton(QStringLiteral("BitBtn4"), QStringLiteral("&Selecionar Arquivo"), this);
    m_send = NamedControls::namedButton(QStringLiteral("BitBtn1"), QStringLiteral("&Transferir Arquivo CNC"), this);
    m_receive = NamedControls::namedButton(QStringLiteral("BitBtn2"), QStringLiteral("&Receber Arquivo CNC"), this);
    m_cancel = NamedControls::namedButton(QStringLiteral("BitBtn3"), QStringLiteral("&Cancelar"), this);
    connect(m_select, &QPushButton::clicked, this, &TForm_Transfer_FTP::BitBtn4Click);
    connect(m_send, &QPushButton::clicked, this, &TForm_Transfer_FTP::BitBtn1Click);
    connect(m_receive, &QPushButton::clicked, this, &TForm_Transfer_FTP::BitBtn2Click);
    connect(m_cancel, &QPushButton::clicked, this, &TForm_Transfer_FTP::BitBtn3Click);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_select);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_receive);
    buttons->addWidget(m_cancel);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setSizeGripEnabled(false);

    auto *column = new QVBoxLayout(this);
    column->addWidget(ribbon());
    column->addWidget(data);
    column->addWidget(listing, 1);
    column->addLayout(progressRow);
    column->addLayout(buttons);
    column->addWidget(m_status);

    // Start, progress and end move the bar. listingStarted empties the list and the size map
    // before a new listing arrives. The connecting note shows only during a transfer, so the
    // connect made in prepare does not write it.
    connect(&m_session, &FtpSession::transferStarted, this, &TForm_Transfer_FTP::onTransferStarted);
    connect(&m_session, &FtpSession::transferProgress, this, &TForm_Transfer_FTP::onTransferProgress);
    connect(&m_session, &FtpSession::transferEnded, this, &TForm_Transfer_FTP::onTransferEnded);
    connect(&m_session, &FtpSession::listingStarted, this, [this] {
        m_list->clear();
        m_remoteSizes.clear();
    });
    connect(&m_session, &FtpSession::listed, this, &TForm_Transfer_FTP::onListed);
    connect(&m_session, &FtpSession::connecting, this, [this](const QString &host) {
        if (m_transferring) {
            setStatus(T(u"Msg.Ftp.StatusConnectingPrefix") + host + T(u"Msg.Ftp.StatusConnectingSuffix"));
        }
    });
}

TForm_Transfer_FTP::~TForm_Transfer_FTP() = default;

bool TForm_Transfer_FTP::prepareSend(const CurrentMachine &machine, const QString &file)
{
    return prepare(machine, file, false);
}

bool TForm_Transfer_FTP::prepareReceive(const CurrentMachine &machine)
{
    return prepare(machine, QString(), true);
}

// Resets the window for one direction and connects. When the connection fails, it shows the
// connection error, returns false and does not place the window. The wait cursor lasts through the
// blocking connect.
bool TForm_Transfer_FTP::prepare(const CurrentMachine &machine, const QString &file, bool receive)
{
    WaitCursor waitCursor;
    m_machine = machine;
    // The normalised directory is used in the directory field when sending, in origins chosen from
    // the list, and in the sent message.
    m_ftpDirectory = FtpNormaliseDirectory(machine.FtpDirectory);
    m_receiveMode = receive;
    // A cancel left over from an earlier run must not close this one.
    m_cancelFlag = false;
    setHelpPage(receive ? QStringLiteral("func03.5.2.html") : QStringLiteral("func03.4.2.html"));
    setStatus(QString());
    // The range is set again, so a bar left by an earlier transfer starts from zero.
    m_progress->setRange(0, kProgressSteps);
    m_progress->setValue(0);
    m_percent->setText(QStringLiteral("0%"));

    m_number->setText(machine.Number);
    m_description->setText(machine.Description);
    m_host->setText(machine.FtpHost);
    m_user->setText(machine.FtpUser);
    // Send shows only when sending; Receive and Select show only when receiving. All are enabled
    // here because a failed transfer leaves its buttons disabled.
    m_send->setVisible(!receive);
    m_send->setEnabled(true);
    m_receive->setVisible(receive);
    m_receive->setEnabled(true);
    m_select->setVisible(receive);
    m_select->setEnabled(true);
    m_cancel->setEnabled(true);
    // When receiving, the directory field shows the local program directory. When sending, it
    // shows the server directory, and the destination starts as the origin's file name.
    if (receive) {
        m_directoryLabel->setText(T(u"Form_Transfer_FTP.Label5.Receive"));
        m_directory->setText(machine.ProgramsDir);
        m_origin->clear();
        m_destination->clear();
        ribbon()->setCaption(T(u"Form_Transfer_FTP.Ribbon1.Receive"));
    } else {
        m_directoryLabel->setText(T(u"Form_Transfer_FTP.Label5"));
        m_directory->setText(m_ftpDirectory);
        m_origin->setText(file);
        m_destination->setText(QFileInfo(file).fileName());
        ribbon()->setCaption(T(u"Form_Transfer_FTP.Ribbon1"));
    }
    // The list, the size map and the earlier choice are cleared before connecting, so nothing from
    // an earlier machine can be picked.
    m_chosenOrigin.clear();
    m_chosenRemote.clear();
    m_list->clear();
    m_remoteSizes.clear();

    const bool connected
        = FUNC_Conectar_FTP(machine.FtpUser, machine.FtpPassword, machine.FtpHost, m_ftpDirectory, machine.FtpPort);
    // Every message comes with the normal cursor.
    waitCursor.restore();
    if (!connected) {
        showConnectFailure();
        return false;
    }
    // The window is placed for showing only after a connect that worked.
    placeForShowing();
    return true;
}

// Checks the port text with FtpClient::parsePort before opening anything. A port it rejects drops
// any open connection and records an error naming the trimmed port text. Otherwise it opens the
// session with the trimmed host and with the user and password as given, ignoring user input while
// it waits. On failure it keeps the session's error text for showConnectFailure.
bool TForm_Transfer_FTP::FUNC_Conectar_FTP(const QString &user, const QString &password, const QString &host,
                                           const QString &directory, const QString &port)
{
    m_connectError.clear();
    const std::optional<quint16> number = FtpClient::parsePort(port);
    if (!number) {
        m_session.client().disconnectFromHost();
        m_connectError = T(u"Msg.Ftp.InvalidPortPrefix") + port.trimmed() + T(u"Msg.Ftp.InvalidPortSuffix");
        return false;
    }
    FtpOptions options;
    options.host = host.trimmed();
    options.port = *number;
    options.user = user;
    options.password = password;
    const FtpSession::Outcome outcome = runSession([&] { m_session.open(options, directory); }, false);
    if (outcome.result != FtpSession::Outcome::Result::Done) {
        m_connectError = outcome.error;
        return false;
    }
    return true;
}

// Lists another directory through the session and waits as the connect does. The list is emptied
// first and refilled by onListed; on failure the error is kept in m_connectError.
bool TForm_Transfer_FTP::ChangeDir(const QString &directory)
{
    m_list->clear();
    m_remoteSizes.clear();
    const FtpSession::Outcome outcome = runSession([&] { m_session.list(directory); }, false);
    if (outcome.result != FtpSession::Outcome::Result::Done) {
        m_connectError = outcome.error;
        return false;
    }
    return true;
}

// Rebuilds the list from a listing and keeps files only. Each row stores the server's raw name
// bytes beside the shown name. m_remoteSizes maps the directory bytes plus the raw name to the
// size; for example, "/prog/" and "O100" give the key "/prog/O100". This matches the path
// BitBtn4Click builds when the listed directory equals m_ftpDirectory.
void TForm_Transfer_FTP::onListed(const QString &directory, const QList<FtpListEntry> &entries)
{
    m_list->clear();
    m_remoteSizes.clear();
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QLocale locale = QLocale::system();
    for (const FtpListEntry &entry : entries) {
        if (!entry.isFile) {
            continue;
        }
        auto *item = new QTreeWidgetItem(m_list);
        item->setIcon(0, fileIcon);
        item->setText(1, entry.name);
        // The name goes back to the server as it was listed, whatever its encoding.
        item->setData(1, Qt::UserRole, entry.rawName);
        item->setText(2, FtpSizeText(entry.size));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(3, FtpDateText(entry.modified, locale));
        m_remoteSizes.insert(directory.toUtf8() + entry.rawName, entry.size);
    }
}

// Looks for an exact match in the name column. A listed name yields its raw server bytes and any
// other name its UTF-8 bytes, so a send that replaces a listed file uses the server's own
// spelling.
QByteArray TForm_Transfer_FTP::remoteNameOf(const QString &name) const
{
    const QList<QTreeWidgetItem *> found = m_list->findItems(name, Qt::MatchExactly, 1);
    return found.isEmpty() ? name.toUtf8() : found.first()->data(1, Qt::UserRole).toByteArray();
}

// A direction-specific text, followed on a new line by the kept error when there is one.
void TForm_Transfer_FTP::showConnectFailure()
{
    const QString message = m_receiveMode ? T(u"Msg.Ftp.ConnectFailedReceive") : T(u"Msg.Ftp.ConnectFailedSend");
    MessageBoxes::show(this, m_connectError.isEmpty() ? message : message + u'\n' + m_connectError, MessageKind::Error);
}

// Connects to finished before starting the step; the handler stores the outcome and quits the
// loop, and the call returns that outcome. With userInput false, mouse and key events wait until
// the loop ends; transfers pass true, so Cancel can be pressed. The connection is dropped before
// returning, so no later finished signal reaches a lambda that refers to this call's locals.
FtpSession::Outcome TForm_Transfer_FTP::runSession(const std::function<void()> &start, bool userInput)
{
    FtpSession::Outcome result;
    QEventLoop loop;
    const QMetaObject::Connection done
        = connect(&m_session, &FtpSession::finished, &loop, [&](const FtpSession::Outcome &outcome) {
              result = outcome;
              loop.quit();
          });
    start();
    loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    disconnect(done);
    return result;
}

// Turns a session outcome into the window's next step. Done and Cancelled show a status and a
// message, enable the buttons and accept. ConnectFailed enables the buttons and shows the
// connection error. Failed shows the failure text with the error and leaves the buttons disabled.
void TForm_Transfer_FTP::endTransfer(const FtpSession::Outcome &outcome, std::initializer_list<QPushButton *> buttons,
                                     const QString &failure, const QString &status, const QString &message)
{
    // Cleared first, so from here on Cancel and closing act on the window instead of on the
    // session.
    m_transferring = false;
    const auto enableButtons = [&buttons] {
        for (QPushButton *button : buttons) {
            button->setEnabled(true);
        }
    };
    switch (outcome.result) {
    case FtpSession::Outcome::Result::Done:
    case FtpSession::Outcome::Result::Cancelled:
        if (outcome.result == FtpSession::Outcome::Result::Cancelled) {
            const QString text = T(u"Msg.Transfer.Cancelled");
            setStatus(text);
            // With a note when the incomplete file could not be removed.
            MessageBoxes::show(this, outcome.error.isEmpty() ? text : text + u'\n' + outcome.error);
        } else {
            setStatus(status);
            MessageBoxes::show(this, message);
        }
        // The status shows only while the message is open.
        setStatus(QString());
        enableButtons();
        accept();
        return;
    case FtpSession::Outcome::Result::ConnectFailed:
        setStatus(QString());
        // Copied into m_connectError because showConnectFailure reads the error from there.
        m_connectError = outcome.error;
        enableButtons();
        showConnectFailure();
        break;
    case FtpSession::Outcome::Result::Failed:
        // The buttons stay disabled; only Cancel remains.
        MessageBoxes::show(this, failure + u'\n' + outcome.error, MessageKind::Error);
        break;
    }
    // A Cancel pressed meanwhile closes the window all the same.
    if (m_cancelFlag) {
        setStatus(QString());
        done(QDialog::Rejected);
    }
}

// Does nothing while receiving, during a transfer, or while Send is disabled after a failed send.
// The remote name comes from remoteNameOf. A log row is written for every outcome before
// endTransfer decides what happens next.
void TForm_Transfer_FTP::BitBtn1Click()
{
    if (m_receiveMode || m_transferring || !m_send->isEnabled()) {
        return;
    }
    const QString name = m_destination->text();
    if (name.trimmed().isEmpty()) {
        MessageBoxes::show(this, T(u"Msg.Ftp.FillDestinationSend"));
        m_destination->setFocus();
        return;
    }
    const QString source = m_origin->text();
    const QByteArray remoteName = remoteNameOf(name);
    m_cancelFlag = false;
    m_transferring = true;
    m_send->setEnabled(false);
    // userInput is true, so Cancel stays usable during the upload.
    const FtpSession::Outcome outcome = runSession([&] { m_session.send(source, remoteName); }, true);
    TransferLog::writeFor(m_machine, TransferDirection::Send, source, outcome.logResult(), outcome.error);
    // Only Send is enabled again. The sent message joins the source, the server directory and the
    // destination name.
    endTransfer(outcome, {m_send}, T(u"Msg.Ftp.SendFailed"),
                T(u"Msg.Ftp.StatusSentPrefix") + source + T(u"Msg.Ftp.StatusSentSuffix"),
                T(u"Msg.Ftp.SentPrefix") + source + T(u"Msg.Ftp.SentMiddle") + m_ftpDirectory + name
                    + T(u"Msg.Ftp.SentSuffix"));
}

// Uses the same guards as sending, for the receive direction. An empty origin asks for a choice in
// the list, and an empty destination asks for a name. An existing local target is replaced only
// when the user agrees.
void TForm_Transfer_FTP::BitBtn2Click()
{
    if (!m_receiveMode || m_transferring || !m_receive->isEnabled()) {
        return;
    }
    const QString remotePath = m_origin->text();
    const QString name = m_destination->text();
    if (remotePath.trimmed().isEmpty() || name.trimmed().isEmpty()) {
        if (!remotePath.trimmed().isEmpty()) {
            MessageBoxes::show(this, T(u"Msg.Ftp.FillDestinationReceive"));
            m_destination->setFocus();
        } else {
            MessageBoxes::show(this, T(u"Msg.Ftp.SelectFile"));
            m_list->setFocus();
        }
        return;
    }
    m_cancelFlag = false;
    const QString localDirectory = m_directory->text();
    // No separator is added here: directory C:/progs/ and name O100 give C:/progs/O100.
    const QString target = localDirectory + name;
    if (QFileInfo::exists(target)
        && !MessageBoxes::ask(this, T(u"Msg.Ftp.ReplacePrefix") + target + T(u"Msg.Ftp.ReplaceSuffix"))) {
        m_destination->setFocus();
        return;
    }
    // The file chosen in the listing is asked for in the server's own bytes.
    const QByteArray remote
        = !m_chosenOrigin.isEmpty() && remotePath == m_chosenOrigin ? m_chosenRemote : remotePath.toUtf8();
    // The listed size, or -1 when the remote path is not a key in the size map.
    const qint64 expectedSize = m_remoteSizes.value(remote, -1);
    m_transferring = true;
    m_receive->setEnabled(false);
    m_select->setEnabled(false);
    const FtpSession::Outcome outcome = runSession([&] { m_session.receive(remote, target, expectedSize); }, true);
    // A received file is logged under its local target; any other outcome is logged under the
    // remote path.
    TransferLog::writeFor(m_machine, TransferDirection::Receive,
                          outcome.logResult() == TransferResult::Done ? target : remotePath, outcome.logResult(),
                          outcome.error);
    endTransfer(outcome, {m_receive, m_select}, T(u"Msg.Ftp.ReceiveFailed"),
                T(u"Msg.Ftp.StatusReceivedPrefix") + remotePath + T(u"Msg.Ftp.StatusReceivedSuffix"),
                T(u"Msg.Ftp.ReceivedPrefix") + remotePath + T(u"Msg.Ftp.ReceivedMiddle") + target
                    + T(u"Msg.Ftp.ReceivedSuffix"));
}

// During a transfer, Cancel sets the flag and asks the session to stop, and the window stays open;
// otherwise it rejects at once. Both reject and closeEvent come here.
void TForm_Transfer_FTP::BitBtn3Click()
{
    if (m_transferring) {
        // The transfer's handler closes the window once the session has stopped.
        m_cancelFlag = true;
        m_session.cancel();
        return;
    }
    // QDialog::reject is called directly because this class's own reject calls back into
    // BitBtn3Click.
    QDialog::reject();
}

// Takes the first selected row. The origin field shows the server directory plus the shown name,
// and m_chosenRemote keeps the same path in the server's raw bytes. BitBtn2Click uses those bytes
// only while the origin text is still exactly m_chosenOrigin.
void TForm_Transfer_FTP::BitBtn4Click()
{
    if (!m_receiveMode || m_transferring) {
        return;
    }
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const QString name = selected.first()->text(1);
    m_chosenOrigin = m_ftpDirectory + name;
    m_chosenRemote = m_ftpDirectory.toUtf8() + selected.first()->data(1, Qt::UserRole).toByteArray();
    m_origin->setText(m_chosenOrigin);
    m_destination->setText(name);
}

QString TForm_Transfer_FTP::statusText() const
{
    return m_status->currentMessage();
}

void TForm_Transfer_FTP::setStatus(const QString &text)
{
    // An empty text clears the message instead of showing an empty one.
    if (text.isEmpty()) {
        m_status->clearMessage();
    } else {
        m_status->showMessage(text);
    }
}

// A new transfer starts the bar at zero. A total of zero or less sets the maximum to 0, which
// showPosition shows as 0%.
void TForm_Transfer_FTP::onTransferStarted(qint64 total, FtpClient::Direction)
{
    // Without a size the bar cannot tell a share: a maximum from an earlier file would lie.
    m_progressMax = total > 0 ? total : 0;
    showPosition(0);
}

// A positive total replaces the maximum, so a size learned during the transfer still gives a bar.
// The status shows the byte count in the direction's wording.
void TForm_Transfer_FTP::onTransferProgress(qint64 done, qint64 total, FtpClient::Direction direction)
{
    if (total > 0) {
        m_progressMax = total;
    }
    showPosition(done);
    setStatus(
        (direction == FtpClient::Direction::Receiving ? T(u"Msg.Ftp.ProgressReceived") : T(u"Msg.Ftp.ProgressSent"))
        + QString::number(done) + u" Bytes");
}

void TForm_Transfer_FTP::onTransferEnded()
{
    // The bar and the percent go back to zero when the session reports the end.
    showPosition(0);
}

// Without a known maximum it shows zero. Otherwise it clamps the position to 0..max, scales it to
// 0..1000 for the bar, and rounds the percent to the nearest whole number. For example, 2500 of
// 6000 bytes gives bar value 416 and (250000 + 3000) / 6000 = 42%.
void TForm_Transfer_FTP::showPosition(qint64 position)
{
    if (m_progressMax <= 0) {
        m_progress->setValue(0);
        m_percent->setText(QStringLiteral("0%"));
        return;
    }
    const qint64 clamped = qBound<qint64>(0, position, m_progressMax);
    m_progress->setValue(int(clamped * kProgressSteps / m_progressMax));
    m_percent->setText(QString::number((clamped * 100 + m_progressMax / 2) / m_progressMax) + u'%');
}

// Escape and other reject paths go through Cancel, so they cannot close the window during a
// transfer.
void TForm_Transfer_FTP::reject()
{
    BitBtn3Click();
}

void TForm_Transfer_FTP::showEvent(QShowEvent *event)
{
    // The percent label starts at 0% on each show, matching the bar that prepare reset.
    m_percent->setText(QStringLiteral("0%"));
    FixedDialog::showEvent(event);
}

void TForm_Transfer_FTP::closeEvent(QCloseEvent *event)
{
    if (m_transferring) {
        // Closing during a transfer cancels it; the window closes when it has stopped.
        event->ignore();
        BitBtn3Click();
        return;
    }
    // Outside a transfer, the close goes ahead as in QDialog.
    QDialog::closeEvent(event);
}
