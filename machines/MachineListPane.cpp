/*
 * Puts the filtered machine list into the main window and connects the ribbon's filter fields and
 * buttons to searching, clearing, registering, editing, viewing and deleting. install() swaps the
 * pane in for a placeholder and wires everything up. FUNC_Pesquisar fills the list and records in
 * m_open whether it succeeded. The button handlers go through selectedMachine, which relies on
 * that flag and on the list's current row. Register, edit and view only emit request signals;
 * delete runs here and then searches again with empty filters.
 */
#include "machines/MachineListPane.h"

#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/MachineMessages.h"
#include "machines/MachinePanelList.h"
#include "machines/MachineRegister.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

MachineListPane::MachineListPane(QWidget &mainWindow, MachineRegister &machines)
    : m_mainWindow(mainWindow)
    , m_machines(machines)
    , m_list(new MachinePanelList(QStringLiteral("Form_Main"), 5, true, this))
    , m_nameFilter(mainWindow.findChild<QLineEdit *>(QStringLiteral("Edit3")))
    , m_numberFilter(mainWindow.findChild<QLineEdit *>(QStringLiteral("Edit4")))
{
    setObjectName(QStringLiteral("MachineListPane"));
    m_list->setObjectName(QStringLiteral("DBCtrlGrid1"));
    setAccessibleKey(m_list, u"Msg.Access.Machines");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
}

MachineListPane *MachineListPane::install(QWidget &mainWindow, MachineRegister &machines)
{
    auto *pane = mainWindow.findChild<QWidget *>(QStringLiteral("PaneMachines"));
    auto *machineList = new MachineListPane(mainWindow, machines);
    if (QWidget *placeholder = pane->findChild<QWidget *>(QStringLiteral("DBCtrlGrid1"))) {
        // replaceWidget returns the layout item that held the placeholder; that item is deleted
        // first, then the placeholder.
        delete pane->layout()->replaceWidget(placeholder, machineList);
        delete placeholder;
    } else {
        pane->layout()->addWidget(machineList);
    }
    machineList->setParent(pane);

    const auto wire = [&mainWindow, machineList](const QString &name, void (MachineListPane::*handler)()) {
        QAbstractButton *button = mainWindow.findChild<QAbstractButton *>(name);
        // Each button is enabled as it is connected; every name wired here must exist in the main
        // window.
        button->setEnabled(true);
        connect(button, &QAbstractButton::clicked, machineList, handler);
    };
    wire(QStringLiteral("Button2"), &MachineListPane::FUNC_Pesquisar);
    wire(QStringLiteral("Button3"), &MachineListPane::Button3Click);
    wire(QStringLiteral("SpeedButton5"), &MachineListPane::SpeedButton5Click);
    wire(QStringLiteral("SpeedButton6"), &MachineListPane::SpeedButton6Click);
    wire(QStringLiteral("SpeedButton7"), &MachineListPane::SpeedButton7Click);
    wire(QStringLiteral("SpeedButton8"), &MachineListPane::SpeedButton8Click);
    for (QLineEdit *filter : {machineList->m_nameFilter, machineList->m_numberFilter}) {
        filter->setEnabled(true);
        connect(filter, &QLineEdit::returnPressed, machineList, &MachineListPane::FUNC_Pesquisar);
    }
    machines.setMachineList(machineList);
    return machineList;
}

void MachineListPane::FUNC_Pesquisar()
{
    QList<MachineRow> rows;
    m_open = m_machines.DataModule1.selectMachines(m_nameFilter->text(), m_numberFilter->text(), rows);
    // On failure the list is emptied and m_open stays false, so the buttons act on nothing until a
    // search succeeds.
    if (!m_open) {
        m_list->setMachines({});
        MessageBoxes::showStandardError(&m_mainWindow, m_machines.DataModule1.errorString());
        return;
    }
    m_list->setMachines(rows);
}

void MachineListPane::Button3Click()
{
    m_nameFilter->clear();
    m_numberFilter->clear();
    FUNC_Pesquisar();
}

void MachineListPane::SpeedButton5Click()
{
    Q_EMIT registerMachineRequested();
}

qint64 MachineListPane::selectedMachine(QStringView noSelectionMessage)
{
    if (!m_open) {
        return 0;
    }
    // Row numbers start at 1; a number below 1 means no machine is selected.
    if (m_list->currentRowNumber() < 1) {
        MessageBoxes::show(&m_mainWindow, T(noSelectionMessage));
        return 0;
    }
    const qint64 id = m_list->currentMachine().Id;
    // The id is kept as text on the register as well as returned to the caller.
    m_machines.EditedMachineId = QString::number(id);
    return id;
}

void MachineListPane::SpeedButton6Click()
{
    if (const qint64 id = selectedMachine(u"Msg.Main.SelectMachineToEdit")) {
        Q_EMIT editMachineRequested(id);
    }
}

void MachineListPane::SpeedButton7Click()
{
    if (const qint64 id = selectedMachine(u"Msg.Main.SelectMachineToView")) {
        Q_EMIT viewMachineRequested(id);
    }
}

void MachineListPane::SpeedButton8Click()
{
    const qint64 id = selectedMachine(u"Msg.Main.SelectMachineToDelete");
    if (!id) {
        return;
    }
    const MachineRow machine = m_list->currentMachine();
    if (!MessageBoxes::ask(&m_mainWindow, MachineMessages::deleteQuestion(machine.Number, machine.Description))) {
        return;
    }
    if (!m_machines.DataModule1.deleteMachine(id)) {
        // Any failure other than the machine already being gone is shown and leaves the list as it
        // was.
        if (m_machines.DataModule1.error().kind() != RegisterError::Kind::MachineGone) {
            MessageBoxes::showStandardError(&m_mainWindow, m_machines.DataModule1.errorString());
            return;
        }
        // Deleted on another workstation meanwhile: said so, and the list no longer shows it.
        MessageBoxes::show(&m_mainWindow, m_machines.DataModule1.errorString());
    }
    // Runs after a delete, or after finding the machine already gone: it clears both filters and
    // lists every machine again.
    Button3Click();
}
