/*
 * Gives each tool window the shared progress window and makes the ribbon button named beside it
 * open that window on a click.
 */
#include "tools/ToolButtons.h"

#include "tools/TForm_EDT1.h"
#include "tools/TForm_EDT2.h"
#include "tools/TForm_EDT3.h"
#include "tools/TForm_EDT4.h"
#include "tools/TForm_EDT5.h"
#include "widgets/Ribbon.h"

#include <QToolButton>

void connectToolButtons(const Ribbon &ribbon, TForm_EDT_Progress &progress, TForm_EDT1 &spaces, TForm_EDT2 &renumber,
                        TForm_EDT3 &arcCentres, TForm_EDT4 &translate, TForm_EDT5 &mirror)
{
    const std::pair<const char16_t *, ToolWindow *> tools[] = {
        {u"BT01", &spaces}, {u"BT02", &renumber}, {u"BT06", &arcCentres}, {u"BT07", &translate}, {u"BT08", &mirror},
    };
    for (const auto &[name, window] : tools) {
        window->setProgressWindow(&progress);
        // findChild searches all descendants by object name; a button that is not found is left
        // alone, while its window still gets the progress window.
        if (auto *button = ribbon.findChild<QToolButton *>(QString::fromUtf16(name))) {
            button->setEnabled(true);
            QObject::connect(button, &QToolButton::clicked, window, [window] { window->open(); });
        }
    }
}
