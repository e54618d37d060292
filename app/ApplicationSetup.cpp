#include "app/ApplicationSetup.h"

#include "app/TForm_Main.h"
#include "editor/EditorDocuments.h"
#include "widgets/Ribbon.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("VORN - Transfer"));
    // No display name: on X11 and Wayland it would be appended to every title
    // bar, and the windows and message boxes carry exact titles of their own.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/vorn-transfer.svg")));
    // Lets a Wayland desktop find the installed entry, and with it the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vorn-transfer"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor") {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}

void openFilesWhenStarted(TForm_Main &main, const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        files << QFileInfo(path).absoluteFilePath(); // relative to where the program was started
    }
    if (files.isEmpty()) {
        return;
    }
    QObject::connect(
        &main, &TForm_Main::startupFinished, &main,
        [&main, files] {
            bool loaded = false;
            for (const QString &file : files) {
                loaded = main.documents().openFile(file) || loaded;
            }
            if (loaded) {
                main.ribbon()->setCurrentIndex(2);
                main.FUNC_ViewRibbon(2);
            }
        },
        Qt::SingleShotConnection);
}
