/*
 * Gives each fixed-size window a ribbon whose help button opens the window's current help page. It
 * also places the window on the main window's screen and refreshes accessible names. Subclasses
 * supply updateAccessibleNames. The base calls it on every show and after QDialog has handled a
 * language change.
 */
#include "widgets/FixedDialog.h"

#include "base/ProgramSettings.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QEvent>

FixedDialog::FixedDialog(Workbench &workbench, const QString &objectName, const QString &designCaption,
                         const QString &helpPage)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_workbench(workbench)
    , m_ribbon(new Ribbon(QStringLiteral("Ribbon1"), this))
    , m_helpPage(helpPage)
{
    setObjectName(objectName);
    setWindowTitle(objectName);
    m_ribbon->setCaption(designCaption);
    // m_helpPage and the help folder are read when the button is clicked, so a later setHelpPage
    // takes effect on the next click.
    connect(m_ribbon, &Ribbon::helpRequested, this,
            [this] { HelpPages::open(m_workbench.settings().HelpDir, m_helpPage); });
}

void FixedDialog::placeForShowing()
{
    setWindowState(Qt::WindowNoState);
    WindowPlacement::centreOnScreen(this, m_workbench.mainWindow());
}

void FixedDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        updateAccessibleNames();
    }
    // Every change event goes to returnFromMaximised, with re-centring as its callback.
    WindowPlacement::returnFromMaximised(this, event,
                                         [this] { WindowPlacement::centreOnScreen(this, m_workbench.mainWindow()); });
}

void FixedDialog::showEvent(QShowEvent *event)
{
    // The captions may have changed language since the last showing.
    updateAccessibleNames();
    QDialog::showEvent(event);
}
