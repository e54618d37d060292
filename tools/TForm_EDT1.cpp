/*
 * Window of the spaces tool, with one radio button to remove blanks and one to add them. options()
 * reads which button is checked, and job() packs a copy of those options into a closure that runs
 * SpacesTool::run(). The job's flag is false when no button is checked.
 */
#include "tools/TForm_EDT1.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TForm_EDT1::TForm_EDT1(Workbench &workbench)
    : ToolWindow(workbench,
                 {QStringLiteral("Form_EDT1"), QStringLiteral("Form_EDT1"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Espaços"), QStringLiteral(" Dados para Operação "),
                  QStringLiteral("GroupBox3"), u"Form_EDT1.Ribbon1", u"Msg.Main.FuncSpaces",
                  QStringLiteral("func05.4.html")})
    , m_remove(new QRadioButton(QStringLiteral("Remover Espaços"), optionsGroup()))
    , m_add(new QRadioButton(QStringLiteral("Adicionar Espaço"), optionsGroup()))
{
    m_remove->setObjectName(QStringLiteral("RadioButton1"));
    m_add->setObjectName(QStringLiteral("RadioButton2"));
    auto *column = new QVBoxLayout(optionsGroup());
    column->addWidget(m_remove);
    column->addWidget(m_add);
}

SpacesOptions TForm_EDT1::options() const
{
    SpacesOptions options;
    // With neither button checked, the choice stays None, and SpacesTool::plan() then sets no
    // transform.
    if (m_remove->isChecked()) {
        options.choice = SpacesChoice::Remove;
    } else if (m_add->isChecked()) {
        options.choice = SpacesChoice::Add;
    }
    return options;
}

ToolJob TForm_EDT1::job() const
{
    const SpacesOptions chosen = options();
    // The options are captured by value, so changing the buttons after job() does not alter that
    // job.
    return {[chosen](const ToolLines &lines, const ToolRange &range, const ToolControl &control) {
                return SpacesTool::run(chosen, lines, range, control);
            },
            chosen.choice != SpacesChoice::None};
}

QString TForm_EDT1::description() const
{
    return SpacesTool::description();
}
