/*
 * Builds the machine chooser: a group box holding a machine panel list above a row with the
 * Selecionar and Cancelar buttons. open() runs prepare(), which reads every machine again from the
 * MachineRegister, hands its chooser rows to the list and places the window, and only shows the
 * window modally when that read succeeded. The Selecionar button and a double click on the list
 * both lead to BitBtn1Click, which passes the list's current row number to the register and
 * accepts the dialog; Cancelar rejects it.
 */
#include "machines/TForm_Selecionar_Maquina.h"

#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/MachinePanelList.h"
#include "machines/MachineRegister.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TForm_Selecionar_Maquina::TForm_Selecionar_Maquina(Workbench &workbench, MachineRegister &machines)
    : FixedDialog(workbench, QStringLiteral("Form_Selecionar_Maquina"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Selecionar Máquina"), QStringLiteral("func03.1.html"))
    , m_machines(machines)
    , m_list(nullptr)
{

    auto *group = new QGroupBox(QStringLiteral(" Selecionar Máquina "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    m_list = new MachinePanelList(QStringLiteral("Form_Selecionar_Maquina"), 4, false, group);
    m_list->setObjectName(QStringLiteral("DBCtrlGrid1"));
    setAccessibleKey(m_list, u"Msg.Access.Machines");
    // Height 4 * 120 = 480 gives the list room for the four panels it is built to show.
    m_list->setMinimumSize(640, 4 * 120);
    // A double click takes the same path as the Selecionar button, including the message when no
    // row is current.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &TForm_Selecionar_Maquina::BitBtn1Click);
    auto *groupColumn = new QVBoxLayout(group);
    groupColumn->addWidget(m_list);

    auto *select = new QPushButton(QStringLiteral("&Selecionar"), this);
    select->setObjectName(QStringLiteral("BitBtn1"));
    select->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cance&lar"), this);
    cancel->setObjectName(QStringLiteral("BitBtn5"));
    connect(select, &QPushButton::clicked, this, &TForm_Selecionar_Maquina::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(select);
    buttons->addWidget(cancel);

    auto *column = new QVBoxLayout(this);
    column->addWidget(ribbon());
    column->addWidget(group, 1);
    column->addLayout(buttons);
    // Sizes the dialog to the layout once, after every widget has been added.
    adjustSize();
}

void TForm_Selecionar_Maquina::open()
{
    if (prepare()) {
        exec();
    }
}

bool TForm_Selecionar_Maquina::prepare()
{
    ribbon()->setCaption(T(u"Form_Selecionar_Maquina.Ribbon1"));
    const bool read = m_machines.FUNC_Listar_ALL_Maquinas();
    // The rows are handed to the list even when the read failed, so the list shows whatever
    // chooserRows() holds at that moment.
    m_list->setMachines(m_machines.chooserRows());
    m_list->setFocus();
    placeForShowing();
    return read;
}

void TForm_Selecionar_Maquina::BitBtn1Click()
{
    const int row = m_list->currentRowNumber();
    // Row numbers start at 1; zero or less means no row is current, so the register is not touched
    // and the dialog stays open.
    if (row <= 0) {
        MessageBoxes::show(this, T(u"Msg.Chooser.SelectMachine"));
        return;
    }
    // The register is updated before accept(), so the choice is in place when exec() returns to
    // open().
    m_machines.FUNC_Selecionar_Maquina(row);
    accept();
}
