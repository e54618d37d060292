#include "app/ApplicationSetup.h"
#include "app/ProgramWindows.h"
#include "app/TForm_Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    // applicationDirPath() follows the link in bin/ to the program directory.
    ProgramWindows windows({QApplication::applicationDirPath(), std::chrono::milliseconds(5000), true});
    openFilesWhenStarted(*windows.main, QApplication::arguments().mid(1));
    windows.main->show();
    return QApplication::exec();
}
