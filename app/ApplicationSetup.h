#pragma once

#include <QStringList>

class TForm_Main;

/// What the program sets on its application object before any window is
/// made: its name, its icon, the desktop entry it belongs to and the icon
/// theme of the ribbon.
void setUpApplication();

/// Opens \a paths, the program files the desktop's "Open With" names on the
/// command line, in editor tabs once start-up has finished, and shows the
/// editor page when one of them was loaded. Start-up that stopped at an
/// unreadable register opens none.
void openFilesWhenStarted(TForm_Main &main, const QStringList &paths);
