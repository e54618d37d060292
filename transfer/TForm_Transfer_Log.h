#pragma once

#include "transfer/TransferLogStore.h"
#include "widgets/FixedDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTreeWidget;
class TDataModule1;
class Workbench;

/// The transfer log window: the rows of every send and receive, newest
/// first, times in local time, narrowed to one machine and a range of days,
/// and written out as CSV.
class TForm_Transfer_Log : public FixedDialog
{
    Q_OBJECT

public:
    /// The list shows at most this many rows, the newest; the CSV file has all.
    static constexpr int kShownRows = 5000;

    TForm_Transfer_Log(Workbench &workbench, TDataModule1 &dataModule, TransferLogStore &store);

    /// The "Transfer Log" button: prepare() and show modally.
    void open() override;

    /// Everything open() does before the modal show: caption, the machine
    /// list read again (the chosen machine kept when it is still there) and
    /// the rows listed. False, after the standard error box, when the
    /// register cannot be read.
    bool prepare();

    /// "&Refresh": lists the rows the filters select. False, after the
    /// standard error box, when they cannot be read.
    bool Button1Click();
    /// "&Export CSV...": asks for a file and writes the rows the filters
    /// select into it, all or nothing; a failure names the file and the reason.
    void Button2Click();

    /// The rows the filters select: the chosen machine (or all), the days
    /// from the first to the last date inclusive in local time when the date
    /// box is ticked, newest first.
    TransferLogFilter filter() const;

    QTreeWidget *list() const { return m_list; }

private:
    /// False, after saying why, when the date range runs backwards.
    bool datesInOrder();
    void CheckBox1Click();

    TDataModule1 &m_dataModule;
    TransferLogStore &m_store;
    QString m_exportDir; ///< where the last CSV file went

    QComboBox *m_machine; // ComboBox1
    QCheckBox *m_byDate; // CheckBox1
    QDateEdit *m_from; // DateEdit1
    QDateEdit *m_to; // DateEdit2
    QTreeWidget *m_list; // ListView1
    QLabel *m_count; // Label4
};
