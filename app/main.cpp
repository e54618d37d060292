#include "app/ApplicationSetup.h"
#include "app/ProgramWindows.h"
#include "app/TForm_Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    ProgramWindows windows({QApplication::applicationDirPath(), std::chrono::milliseconds(5000), true});
    windows.main->show();
    return QApplication::exec();
}
