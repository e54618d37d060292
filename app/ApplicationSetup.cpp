#include "app/ApplicationSetup.h"

#include <QApplication>
#include <QIcon>

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("VORN - Transfer"));
    // No display name: on X11 and Wayland it would be appended to every title
    // bar, and the windows and message boxes carry exact titles of their own.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor") {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}
