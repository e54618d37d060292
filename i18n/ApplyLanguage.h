#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class Catalogue;
class QWidget;

/// Writes the catalogue's caption texts into the windows, found by object name.
///
/// A key "W.C" goes to control C of window W ("W.Caption" is W's title bar);
/// "W.C.ColumnN" is heading N of list view C; "W.C.ItemN" item N of combo box C,
/// whose list is rebuilt (missing items empty) and left without a selection;
/// "W.C.Hint" button C's tool tip. Any other third part names a mode text that
/// the window sets itself when it opens in that mode, and is left alone here.
/// Icon-only (speed) buttons receive only their tool tip.
///
/// Then every control given a name key with setAccessibleKey() is named
/// anew, and each window receives a QEvent::LanguageChange so that it can
/// name the controls that take their names from its captions.
void ApplyLanguage(const QList<QWidget *> &windows, const Catalogue &catalogue);

/// Names \a control for screen readers with the text of catalogue key \a key,
/// now and whenever the language is applied again.
void setAccessibleKey(QWidget *control, QStringView key);

/// The key setAccessibleKey() gave \a control, or an empty text.
QString accessibleKey(const QWidget *control);

/// A caption as a name for screen readers: without its accelerator mark, the
/// blanks around it and the colon that leads to its field.
QString accessibleCaption(QString caption);
