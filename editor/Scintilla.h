#pragma once

// QScintilla's headers declare their signals and slots with Qt's lower-case
// keywords, which this project turns off (QT_NO_KEYWORDS): they are included
// here, and only here, with the keywords standing for the macros.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>
#undef slots
#undef signals
