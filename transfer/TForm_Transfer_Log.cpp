/*
 * Shows the transfer register in a modal window. prepare() reloads the machine choice from the
 * data module, then Button1Click() asks the store for the rows filter() selects and fills the
 * tree, keeping at most kShownRows of them. Button2Click() passes the same filter to the store's
 * CSV export and writes through a QSaveFile, so the target file changes only on commit. Listing
 * and export both first refuse a reversed date range through datesInOrder(). m_exportDir remembers
 * the last export folder for as long as the window exists.
 */
#include "transfer/TForm_Transfer_Log.h"

#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/MachineRow.h"
#include "machines/TDataModule1.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"
#include "widgets/UserDialogs.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel *namedLabel(const char *name, const QString &text, QWidget *parent)
{
    // Only the object name is converted from Latin-1; the label text is passed on as it is.
    return NamedControls::namedLabel(QString::fromLatin1(name), text, parent);
}

// A date editor with a popup calendar, shown as year-month-day and named so it can be found by
// object name.
QDateEdit *namedDate(const char *name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

QString directionText(TransferDirection direction)
{
    // Only Send gets the send text; every other direction value is shown as receive.
    return direction == TransferDirection::Send ? T(u"Msg.TransferLog.Send") : T(u"Msg.TransferLog.Receive");
}

QString resultText(TransferResult result)
{
    // Each TransferResult value has its catalogue text; the empty string after the switch is
    // reached only by a value outside the enumeration.
    switch (result) {
    case TransferResult::Done:
        return T(u"Msg.TransferLog.Done");
    case TransferResult::Cancelled:
        return T(u"Msg.TransferLog.Cancelled");
    case TransferResult::Failed:
        return T(u"Msg.TransferLog.Failed");
    }
    return QString();
}

/// The columns of the list, in order, as the design names them.
const QStringList &designHeadings()
{
    // A function-local static, built on the first call. Its order fixes the column indexes used in
    // Button1Click: 6 file, 7 bytes, 8 hash, 10 message.
    static const QStringList headings
        = {QStringLiteral("Data e Hora"), QStringLiteral("Estação"), QStringLiteral("Usuário"),
           QStringLiteral("Máquina"),     QStringLiteral("Tipo"),    QStringLiteral("Sentido"),
           QStringLiteral("Arquivo"),     QStringLiteral("Bytes"),   QStringLiteral("SHA-256"),
           QStringLiteral("Resultado"),   QStringLiteral("Mensagem")};
    return headings;
}

} // namespace

// The date range starts as the thirty days before today up to today. The date edits take their
// enabled state from a direct call to CheckBox1Click, made before the toggled signal is connected.
TForm_Transfer_Log::TForm_Transfer_Log(Workbench &workbench, TDataModule1 &dataModule, TransferLogStore &store)
    : FixedDialog(workbench, QStringLiteral("Form_Transfer_Log"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Registro de Transferências"),
                  QStringLiteral("func03.7.html"))
    , m_dataModule(dataModule)
    , m_store(store)
    , m_exportDir(QDir::homePath())
{
    // The filters.
    auto *filters = new QGroupBox(QStringLiteral(" Filtros "), this);
    filters->setObjectName(QStringLiteral("GroupBox1"));
    m_machine = new QComboBox(filters);
    m_machine->setObjectName(QStringLiteral("ComboBox1"));
    m_machine->setMinimumWidth(260);
    m_byDate = new QCheckBox(QStringLiteral("&Período"), filters);
    m_byDate->setObjectName(QStringLiteral("CheckBox1"));
    m_from = namedDate("DateEdit1", filters);
    m_to = namedDate("DateEdit2", filters);
    QLabel *machineLabel = namedLabel("Label1", QStringLiteral("Máquina :"), filters);
    QLabel *fromLabel = namedLabel("Label2", QStringLiteral("De :"), filters);
    QLabel *toLabel = namedLabel("Label3", QStringLiteral("Até :"), filters);
    // Buddies let each label's mnemonic move the focus to its control.
    machineLabel->setBuddy(m_machine);
    fromLabel->setBuddy(m_from);
    toLabel->setBuddy(m_to);
    auto *refresh = NamedControls::namedButton(QStringLiteral("Button1"), QStringLiteral("&Atualizar"), filters);
    auto *filterRow = new QHBoxLayout(filters);
    filterRow->addWidget(machineLabel);
    filterRow->addWidget(m_machine);
    filterRow->addSpacing(16);
    filterRow->addWidget(m_byDate);
    filterRow->addWidget(fromLabel);
    filterRow->addWidget(m_from);
    filterRow->addWidget(toLabel);
    filterRow->addWidget(m_to);
    filterRow->addStretch(1);
    filterRow->addWidget(refresh);

    // The rows.
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    setAccessibleKey(m_list, u"Msg.Access.TransferLogRows");
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels(designHeadings());
    m_list->setMinimumSize(960, 420);
    // Button1Click sets this text to the row count or to the notice that the list is cut short.
    m_count = namedLabel("Label4", QString(), this);

    // The window's buttons.
    auto *exportCsv = NamedControls::namedButton(QStringLiteral("Button2"), QStringLiteral("&Exportar CSV..."), this);
    auto *close = NamedControls::namedButton(QStringLiteral("BitBtn3"), QStringLiteral("&Fechar"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    buttons->addWidget(exportCsv);
    buttons->addWidget(close);

    auto *column = new QVBoxLayout(this);
    column->addWidget(ribbon());
    column->addWidget(filters);
    column->addWidget(m_list, 1);
    column->addLayout(buttons);

    const QDate today = QDate::currentDate();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    // Called by hand because the toggled connection below does not exist yet; the box starts
    // unticked, so both date edits start disabled.
    CheckBox1Click();

    connect(m_byDate, &QCheckBox::toggled, this, &TForm_Transfer_Log::CheckBox1Click);
    connect(refresh, &QPushButton::clicked, this, &TForm_Transfer_Log::Button1Click);
    connect(exportCsv, &QPushButton::clicked, this, &TForm_Transfer_Log::Button2Click);
    // Fechar goes through reject, so the window ends as a rejected dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_Transfer_Log::open()
{
    // When prepare fails it has already shown the error, and the window is not shown.
    if (prepare()) {
        placeForShowing();
        exec();
    }
}

bool TForm_Transfer_Log::prepare()
{
    ribbon()->setCaption(T(u"Form_Transfer_Log.Ribbon1"));
    QList<MachineRow> machines;
    {
        // Scoped so the wait cursor ends before the choice is rebuilt; restore() comes before the
        // error box so the box is not shown under a busy cursor.
        WaitCursor wait;
        if (!m_dataModule.selectAllMachines(machines)) {
            wait.restore();
            MessageBoxes::showStandardError(this, m_dataModule.errorString());
            return false;
        }
    }
    // The chosen machine's Id is read before clear() drops the items; the "all machines" item
    // carries no data and gives an invalid variant.
    const QVariant chosen = m_machine->currentData();
    m_machine->clear();
    m_machine->addItem(T(u"Msg.TransferLog.AllMachines"));
    for (const MachineRow &row : machines) {
        m_machine->addItem(row.Number + QStringLiteral(" - ") + row.Description, row.Id);
    }
    // For example, Id 7 now at index 3 gives 3; a machine no longer listed gives -1, which qMax
    // turns into 0, the "all machines" item.
    const int again = chosen.isValid() ? m_machine->findData(chosen) : -1;
    m_machine->setCurrentIndex(qMax(0, again));
    // The listing's result becomes prepare's result, so a register that cannot be read keeps the
    // window from opening.
    return Button1Click();
}

TransferLogFilter TForm_Transfer_Log::filter() const
{
    TransferLogFilter filter;
    // Only machine items carry an Id; the first item leaves machineId unset, which selects every
    // machine.
    if (const QVariant id = m_machine->currentData(); id.isValid()) {
        filter.machineId = id.toLongLong();
    }
    if (m_byDate->isChecked()) {
        // Whole local days: from the first one's midnight to the midnight after the last.
        filter.fromUtc = m_from->date().startOfDay().toUTC();
        filter.toUtc = m_to->date().addDays(1).startOfDay().toUTC();
    }
    filter.newestFirst = true;
    return filter;
}

bool TForm_Transfer_Log::datesInOrder()
{
    // An unticked box passes, and so do equal dates, which select that one whole day.
    if (!m_byDate->isChecked() || m_from->date() <= m_to->date()) {
        return true;
    }
    MessageBoxes::show(this, T(u"Msg.TransferLog.DatesReversed"));
    // The focus goes to From so that the range can be corrected there.
    m_from->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TForm_Transfer_Log::Button1Click()
{
    if (!datesInOrder()) {
        return false;
    }
    TransferLogFilter shown = filter();
    // One row more than shown tells whether the list is cut short.
    shown.limit = kShownRows + 1;
    QList<TransferRecord> rows;
    // The wait cursor lasts through the read and the building of the items, until the method
    // returns.
    WaitCursor wait;
    if (!m_store.select(shown, rows)) {
        wait.restore();
        MessageBoxes::showStandardError(this, m_store.errorString());
        return false;
    }
    // With kShownRows 5000 the limit is 5001: getting 5001 rows shows that more exist, so the
    // extra row is dropped and the cut notice is used. Exactly 5000 rows do not count as cut.
    const bool cut = rows.size() > kShownRows;
    if (cut) {
        rows.resize(kShownRows);
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const TransferRecord &row : rows) {
        // The values must follow designHeadings' order; the time is stored in UTC and shown in
        // local time.
        auto *item = new QTreeWidgetItem(
            QStringList {row.timeUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), row.workstation,
                         row.user, row.machineNumber, row.transferType, directionText(row.direction), row.file,
                         QString::number(row.bytes), row.sha256, resultText(row.result), row.message});
        // Bytes (column 7) is right-aligned. The tooltips give the full file, hash and message
        // when their columns are narrow.
        item->setTextAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(6, row.file);
        item->setToolTip(8, row.sha256);
        item->setToolTip(10, row.message);
        items << item;
    }
    // All items are built first, then added in one call after the old rows are cleared.
    m_list->clear();
    m_list->addTopLevelItems(items);
    // Every column but the last, the message, is fitted to its contents.
    for (int column = 0; column < m_list->columnCount() - 1; ++column) {
        m_list->resizeColumnToContents(column);
    }
    // The start of a hash tells programs apart; the whole one is in its tip and in the CSV file.
    m_list->setColumnWidth(8, m_list->fontMetrics().horizontalAdvance(QStringLiteral("0123456789abcdef0123")));
    if (cut) {
        // The cut notice names the cap, since the real total is not known from a limited read.
        m_count->setText(T(u"Msg.TransferLog.CutPrefix") + QString::number(kShownRows)
                         + T(u"Msg.TransferLog.CutSuffix"));
    } else {
        m_count->setText(QString::number(rows.size()) + T(u"Msg.TransferLog.RowsSuffix"));
    }
    return true;
}

void TForm_Transfer_Log::Button2Click()
{
    // The export uses filter() without a limit, so the file gets every matching row, unlike the
    // list.
    if (!datesInOrder()) {
        return;
    }
    // The suggested name carries today's date as yyyyMMdd and sits in the last export folder,
    // which is the home folder at first.
    const QString suggested
        = QDir(m_exportDir)
              .filePath(QStringLiteral("transfer-log-%1.csv").arg(QDate::currentDate().toString(u"yyyyMMdd")));
    const QString path = UserDialogs::instance().saveFileName(this, T(u"Msg.TransferLog.ExportCaption"), suggested,
                                                              T(u"Msg.TransferLog.CsvFilter"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    // Remembered even when the export then fails.
    m_exportDir = QFileInfo(path).absolutePath();
    // Builds the failure box: prefix, path in native form, middle text, then the reason.
    const auto failed = [this, &path](const QString &reason) {
        MessageBoxes::show(this,
                           T(u"Msg.TransferLog.ExportFailedPrefix") + QDir::toNativeSeparators(path)
                               + T(u"Msg.TransferLog.ExportFailedMiddle") + reason);
    };
    // Written beside the target and put in its place only when complete: an
    // existing file is never left half-replaced.
    QSaveFile file(path);
    WaitCursor wait;
    if (!file.open(QIODevice::WriteOnly)) {
        wait.restore();
        failed(file.errorString());
        return;
    }
    if (!m_store.exportCsv(filter(), file)) {
        // The partly written temporary file is dropped, and any existing target stays untouched.
        file.cancelWriting();
        wait.restore();
        failed(m_store.errorString());
        return;
    }
    // Only commit puts the new file in the target's place; if it fails, the old file stays as it
    // was.
    if (!file.commit()) {
        wait.restore();
        failed(file.errorString());
        return;
    }
    wait.restore();
    MessageBoxes::show(this,
                       T(u"Msg.TransferLog.ExportedPrefix") + QDir::toNativeSeparators(path)
                           + T(u"Msg.TransferLog.ExportedSuffix"));
}

// The edits keep their dates while disabled, and filter() ignores them then.
void TForm_Transfer_Log::CheckBox1Click()
{
    m_from->setEnabled(m_byDate->isChecked());
    m_to->setEnabled(m_byDate->isChecked());
}
