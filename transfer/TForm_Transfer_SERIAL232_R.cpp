/*
 * Receives a program from the machine's serial line in one of two modes. In a single reception,
 * BitBtn2Click opens the port and starts the SerialReceiver, which gathers the bytes, shows them
 * through onBytesArrived and ends in onCompleted or onFailed; BitBtn4Click then writes them to the
 * directory and destination fields and closes the window. In listen mode, a DncSession owns the
 * line, clears the text and destination for each incoming program, names each saved one, and
 * reports its end through onListenFinished. m_closeWhenStopped connects a Cancel given while
 * listening to that end, and every way of closing passes through done(), which stops both modes
 * and closes the port.
 */
#include "transfer/TForm_Transfer_SERIAL232_R.h"

#include "base/ProgramSettings.h"
#include "dnc/DncMachines.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "transfer/SerialLinePanel.h"
#include "transfer/TransferLog.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

// The line starts with no flow control, and the panel works on that same SerialLine object, so its
// settings and lamps show the port this window opens.
TForm_Transfer_SERIAL232_R::TForm_Transfer_SERIAL232_R(Workbench &workbench)
    : FixedDialog(workbench, QStringLiteral("Form_Transfer_SERIAL232_R"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Receber Programa"), QStringLiteral("func03.5.3.html"))
    , m_line(SerialFlow::None)
    , m_panel(new SerialLinePanel(m_line, this))
    , m_textFrame(new QGroupBox(QStringLiteral(" Arquivo CNC "), this))
    , m_text(new QPlainTextEdit(m_textFrame))
    , m_listen(new QCheckBox(QStringLiteral("&Escutar"), this))
    , m_receive(new QPushButton(QStringLiteral("&Receber Arquivo CNC"), this))
    , m_save(new QPushButton(QStringLiteral("&Salvar Arquivo CNC"), this))
    , m_cancel(new QPushButton(QStringLiteral("&Cancelar"), this))
    , m_statusBar(new QStatusBar(this))
    , m_status(new QLabel(this))
{

    m_directory
        = m_panel->addField(QStringLiteral("Label7"), QStringLiteral("Diretório Local :"), QStringLiteral("Edit7"));
    m_destination = m_panel->addField(QStringLiteral("Label13"), QStringLiteral("Nome do Arquivo Destino :"),
                                      QStringLiteral("Edit8"));
    m_destination->setReadOnly(false);
    // The label is found by its object name inside the panel so that prepareReceive can show it
    // together with its field.
    m_destinationLabel = m_panel->findChild<QLabel *>(QStringLiteral("Label13"));

    m_textFrame->setObjectName(QStringLiteral("GroupBox2"));
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setMinimumSize(520, 220);
    auto *frame = new QVBoxLayout(m_textFrame);
    frame->addWidget(m_text);

    m_receive->setObjectName(QStringLiteral("BitBtn2"));
    m_save->setObjectName(QStringLiteral("BitBtn4"));
    m_cancel->setObjectName(QStringLiteral("BitBtn3"));
    connect(m_receive, &QPushButton::clicked, this, &TForm_Transfer_SERIAL232_R::BitBtn2Click);
    connect(m_save, &QPushButton::clicked, this, &TForm_Transfer_SERIAL232_R::BitBtn4Click);
    connect(m_cancel, &QPushButton::clicked, this, &TForm_Transfer_SERIAL232_R::BitBtn3Click);
    m_listen->setObjectName(QStringLiteral("CheckBox1"));
    // Only clicked() is connected, which a user click emits but setChecked does not, so
    // showListening can set the box without starting or stopping a session.
    connect(m_listen, &QCheckBox::clicked, this, &TForm_Transfer_SERIAL232_R::setListening);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_listen);
    buttons->addStretch(1);
    buttons->addWidget(m_receive);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    m_status->setObjectName(QStringLiteral("StatusText"));
    m_statusBar->addWidget(m_status, 1);

    auto *column = new QVBoxLayout(this);
    column->addWidget(ribbon());
    column->addWidget(m_panel);
    column->addWidget(m_textFrame, 1);
    column->addLayout(buttons);
    column->addWidget(m_statusBar);

    // The single reception and the listen session both feed the same text view and status through
    // onBytesArrived.
    connect(&m_receiver, &SerialReceiver::bytesArrived, this, &TForm_Transfer_SERIAL232_R::onBytesArrived);
    connect(&m_receiver, &SerialReceiver::lineErrorsCounted, this, [this](const LineErrorCounts &counts) {
        setStatusText(T(u"Msg.Serial.StatusLineErrors") + counts.text());
    });
    connect(&m_receiver, &SerialReceiver::completed, this, &TForm_Transfer_SERIAL232_R::onCompleted);
    connect(&m_receiver, &SerialReceiver::failed, this, &TForm_Transfer_SERIAL232_R::onFailed);

    // Listen mode: each program the machine sends is shown while it arrives
    // and named in the destination field once it is saved.
    connect(&m_session, &DncSession::receiveStarted, this, [this] {
        m_text->clear();
        m_destination->clear();
    });
    connect(&m_session, &DncSession::bytesReceived, this, &TForm_Transfer_SERIAL232_R::onBytesArrived);
    connect(&m_session, &DncSession::programSaved, this,
            [this](const QString &path) { m_destination->setText(QFileInfo(path).fileName()); });
    connect(&m_session, &DncSession::event, this, &TForm_Transfer_SERIAL232_R::setStatusText);
    connect(&m_session, &DncSession::finished, this, &TForm_Transfer_SERIAL232_R::onListenFinished);
}

TForm_Transfer_SERIAL232_R::~TForm_Transfer_SERIAL232_R()
{
    // After this, no session signal reaches this window's slots, including any sent while the
    // session and line are stopped and destroyed after this body.
    disconnect(&m_session, nullptr, this, nullptr);
    m_receiver.stop();
    m_line.close();
}

bool TForm_Transfer_SERIAL232_R::prepareReceive(const CurrentMachine &machine)
{
    // The window is reused for each show, so any earlier reception, port and session are ended and
    // a leftover Cancel-while-listening flag is cleared, so that a late session end cannot close
    // the new showing.
    m_receiver.stop();
    m_receiver.clear();
    m_line.close();
    m_session.stop();
    m_closeWhenStopped = false;
    showListening(false);
    ribbon()->setCaption(T(u"Form_Transfer_SERIAL232_R.Ribbon1"));
    m_text->clear();
    m_textFrame->setVisible(true);
    m_machine = machine;
    m_lineSettings.apply(machine);
    // The device opened for the port name comes from the transfer settings file, not from the port
    // name as it stands.
    m_line.configure(
        m_lineSettings.port,
        SerialPortSettings::devicePath(m_lineSettings.port.portName, m_workbench.settings().transferIniPath()));
    m_panel->showSettings(m_lineSettings);
    m_directory->setText(machine.ProgramsDir);
    m_destination->clear();
    m_destination->setVisible(true);
    m_destinationLabel->setVisible(true);
    m_receive->setVisible(true);
    m_save->setVisible(true);
    setButtonsEnabled(true);
    setStatusText(QString());
    // Until a save calls accept(), the result the caller sees is Rejected.
    setResult(QDialog::Rejected);
    placeForShowing();
    return true;
}

// Each new reception starts empty: received data and the text view are cleared without asking.
// Receive and Save stay disabled until onCompleted or onFailed enables them again.
void TForm_Transfer_SERIAL232_R::BitBtn2Click()
{
    m_receiver.stop();
    m_receiver.clear();
    m_line.close();
    m_text->clear();
    setButtonsEnabled(false);
    // The port reports a failed open as a port error too; the reception listens
    // only once the port is open, so that failure is not taken for a line failure.
    if (!m_line.open()) {
        // Only Cancel remains.
        MessageBoxes::showStandardError(this, m_line.errorString());
        return;
    }
    // The receiver is attached only after a successful open.
    m_receiver.start(m_line.port());
    m_panel->refreshLamps();
    setStatusText(T(u"Msg.SerialRx.Waiting"));
}

bool TForm_Transfer_SERIAL232_R::BitBtn4Click()
{
    const QByteArray &data = m_receiver.data();
    if (data.isEmpty()) {
        MessageBoxes::show(this, T(u"Msg.SerialRx.NoData"));
        return false;
    }
    if (m_destination->text().trimmed().isEmpty()) {
        MessageBoxes::show(this, T(u"Msg.SerialRx.FillDestination"));
        m_destination->setFocus();
        return false;
    }
    // The directory text and the name are joined with no separator added. For example, "C:/progs/"
    // and "O1000" give "C:/progs/O1000", so the directory text must end in a separator.
    const QString path = m_directory->text() + m_destination->text();
    if (QFileInfo::exists(path)
        && !MessageBoxes::ask(this, T(u"Msg.File.ReplacePrefix") + path + T(u"Msg.File.ReplaceSuffix"))) {
        m_destination->setFocus();
        return false;
    }
    QString error;
    // A failed write is logged with the number of bytes that were meant to be saved. A successful
    // one is logged with the line-error text only when there were line errors.
    if (!SerialReceiver::save(path, data, &error)) {
        TransferLog::writeFor(m_machine, TransferDirection::Receive, path, TransferResult::Failed, error, data.size());
        MessageBoxes::showStandardError(this, error);
        return false;
    }
    TransferLog::writeFor(m_machine, TransferDirection::Receive, path, TransferResult::Done,
                          m_receiver.lineErrors().any() ? m_receiver.lineErrors().text() : QString());
    // This is the number of bytes now on disk. The port is still open, so the receiver's buffer
    // can grow beyond it.
    const qsizetype saved = data.size();
    MessageBoxes::show(this, T(u"Msg.SerialRx.SavedPrefix") + path + T(u"Msg.SerialRx.SavedSuffix"));
    // Runs before the receiver is stopped and the port closed, so that bytes arriving during the
    // save are still collected.
    saveLateBytes(path, saved);
    m_receiver.stop();
    m_line.close();
    accept();
    return true;
}

// Each pass collects what is waiting and takes the bytes past saved. For example, with 1200 saved
// and a buffer now of 1250, 50 late bytes are offered. Declining returns and leaves them unsaved.
// Appending writes to the last file, and otherwise a new name is asked for. An empty name or a
// failed write repeats the pass. A success moves saved and path forward, so a later pass appends
// to the file written last.
void TForm_Transfer_SERIAL232_R::saveLateBytes(QString path, qsizetype saved)
{
    // The port stays open until here: what the machine still sent while the
    // file was being saved is kept, and the operator decides what becomes of it.
    for (;;) {
        m_receiver.collectWaiting();
        const QByteArray late = m_receiver.data().mid(saved);
        if (late.isEmpty()) {
            return;
        }
        if (!MessageBoxes::ask(this,
                               T(u"Msg.SerialRx.LatePrefix") + QString::number(late.size())
                                   + T(u"Msg.SerialRx.LateMiddle") + path + T(u"Msg.SerialRx.LateSuffix"))) {
            return;
        }
        const bool append
            = MessageBoxes::ask(this, T(u"Msg.SerialRx.AppendPrefix") + path + T(u"Msg.SerialRx.AppendSuffix"));
        const QString target = append ? path
                                      : UserDialogs::instance().saveFileName(this, T(u"Msg.SerialRx.LateCaption"),
                                                                             m_directory->text(), QString());
        if (target.isEmpty()) {
            continue; // no name given: ask again, the bytes are still here
        }
        QString error;
        const bool ok
            = append ? SerialReceiver::append(target, late, &error) : SerialReceiver::save(target, late, &error);
        if (!ok) {
            MessageBoxes::showStandardError(this, error);
            continue;
        }
        saved += late.size();
        path = target;
        MessageBoxes::show(this, T(u"Msg.SerialRx.SavedPrefix") + path + T(u"Msg.SerialRx.SavedSuffix"));
    }
}

void TForm_Transfer_SERIAL232_R::setListening(bool on)
{
    // When the session is already in the asked-for state, only the box is set to match.
    if (on == isListening()) {
        showListening(on);
        return;
    }
    if (on) {
        startListening();
    } else {
        m_session.stop(); // saves what is on its way in; the box follows when the line is let go
        // The box stays disabled until onListenFinished enables it again through showListening.
        m_listen->setEnabled(false);
    }
}

void TForm_Transfer_SERIAL232_R::startListening()
{
    // The box stays unchecked until the session has really started, so every early return below
    // leaves it off.
    showListening(false);
    if (!m_receiver.data().isEmpty()) {
        // A single reception not saved yet: it is not dropped unasked.
        if (!MessageBoxes::ask(this, T(u"Msg.SerialRx.ListenDiscardQuestion"))) {
            return;
        }
        TransferLog::writeFor(m_machine, TransferDirection::Receive, QString(), TransferResult::Cancelled,
                              T(u"Msg.Log.ReceivedDiscarded"), m_receiver.data().size());
    }
    DncProfile profile;
    QString error;
    // A loader that fails ends the attempt. With no loader, the profile keeps its
    // default-constructed value.
    if (m_profileLoader && !m_profileLoader(m_machine, profile, &error)) {
        MessageBoxes::showStandardError(this, error);
        return;
    }
    m_receiver.stop();
    m_receiver.clear();
    m_line.close();
    m_text->clear();
    m_destination->clear();
    // The line setup is built from the machine, its profile and the transfer settings file, and
    // the session opens the port itself.
    const DncLineSetup setup = DncMachines::setupFor(m_machine, profile, m_workbench.settings().transferIniPath());
    if (!m_session.startListen(setup)) {
        MessageBoxes::showStandardError(this, m_session.errorString());
        return;
    }
    showListening(true);
    setButtonsEnabled(false);
    // While listening, the session writes each saved program's name into this field, so it is
    // read-only until onListenFinished.
    m_destination->setReadOnly(true);
    setStatusText(QString()); // the session tells when the line is open and listening
}

void TForm_Transfer_SERIAL232_R::onListenFinished(bool ok, const QString &message)
{
    showListening(false);
    setButtonsEnabled(true);
    m_destination->setReadOnly(false);
    setStatusText(message);
    if (!ok) {
        MessageBoxes::showStandardError(this, message);
    }
    // QDialog::reject is called directly, because this class's reject() would go back into
    // BitBtn3Click.
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        QDialog::reject();
    }
}

void TForm_Transfer_SERIAL232_R::showListening(bool on)
{
    m_listen->setChecked(on);
    m_listen->setEnabled(true);
}

void TForm_Transfer_SERIAL232_R::BitBtn3Click()
{
    // In listen mode, stopping only asks the session to end, and onListenFinished closes the
    // window once it has.
    if (isListening()) {
        // Every program that came is saved already; the window closes once the line is let go.
        m_closeWhenStopped = true;
        m_session.stop();
        return;
    }
    if (m_receiver.data().isEmpty()) {
        QDialog::reject();
        return;
    }
    // On a successful save, BitBtn4Click accepts. If the operator refuses or the save fails, the
    // window stays open with the data kept.
    if (MessageBoxes::ask(this, T(u"Msg.SerialRx.SaveQuestion"))) {
        BitBtn4Click();
    } else {
        TransferLog::writeFor(m_machine, TransferDirection::Receive, QString(), TransferResult::Cancelled,
                              T(u"Msg.Log.ReceivedDiscarded"), m_receiver.data().size());
        QDialog::reject();
    }
}

void TForm_Transfer_SERIAL232_R::reject()
{
    // Closing the window any other way offers to save too: received data is never dropped unasked.
    BitBtn3Click();
}

// Accept, reject and the listen-mode close all end up here, so the session, receiver and port are
// always stopped before the dialog closes.
void TForm_Transfer_SERIAL232_R::done(int result)
{
    m_session.stop();
    m_receiver.stop();
    m_line.close();
    QDialog::done(result);
}

// Text is inserted at the end of the document rather than appended as a new paragraph, so a line
// split across two chunks stays whole. The count is shown as the signal gives it.
void TForm_Transfer_SERIAL232_R::onBytesArrived(qsizetype count, const QString &text)
{
    QTextCursor end(m_text->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
    setStatusText(T(u"Msg.SerialRx.ReceivedData") + QString::number(count));
    m_text->setFocus();
}

// Nothing is saved automatically: the buttons are enabled again and the operator saves or cancels.
void TForm_Transfer_SERIAL232_R::onCompleted()
{
    setButtonsEnabled(true);
    const LineErrorCounts &errors = m_receiver.lineErrors();
    if (!errors.any()) {
        setStatusText(T(u"Msg.SerialRx.Done"));
        return;
    }
    // Still offered for saving: the operator may check it, or it may be all there is.
    setStatusText(T(u"Msg.SerialRx.DoneWithErrors") + errors.text());
    MessageBoxes::show(this, T(u"Msg.SerialRx.ErrorsPrefix") + errors.text() + T(u"Msg.SerialRx.ErrorsSuffix"));
}

// After the port is closed, BitBtn3Click either closes the window at once when nothing arrived or
// asks whether to save what did.
void TForm_Transfer_SERIAL232_R::onFailed(const QString &reason)
{
    m_line.close();
    setButtonsEnabled(true);
    setStatusText(reason);
    MessageBoxes::show(this, T(u"Msg.SerialRx.Failure"), MessageKind::Error);
    // What arrived before the failure is kept: the operator may still save it.
    BitBtn3Click();
}

// Only Receive and Save are switched, so Cancel and the Listen box are never disabled here.
void TForm_Transfer_SERIAL232_R::setButtonsEnabled(bool enabled)
{
    m_receive->setEnabled(enabled);
    m_save->setEnabled(enabled);
}

QString TForm_Transfer_SERIAL232_R::statusText() const
{
    return m_status->text();
}

void TForm_Transfer_SERIAL232_R::setStatusText(const QString &text)
{
    m_status->setText(text);
}
