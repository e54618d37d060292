/*
 * Provides the replaceable dialog service. instance() returns an installed UserDialogs if one is
 * set, else a static PlatformDialogs. PlatformDialogs wraps QMessageBox and the Qt file, colour
 * and font dialogs. Messages show plain text with an icon per kind. A Yes/No question tells Yes,
 * No and a dismissal apart, and a per-item question maps its four buttons onto Answer. Cancelled
 * colour and font dialogs give empty optionals.
 */
#include "widgets/UserDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
UserDialogs *&installed()
{
    // The installed pointer is not owned; whoever installs it must clear it with
    // setInstance(nullptr) before the object is destroyed.
    static UserDialogs *dialogs = nullptr;
    return dialogs;
}
} // namespace

UserDialogs &UserDialogs::instance()
{
    // Built on the first call to instance(), even when an installed instance is returned.
    static PlatformDialogs platform;
    return installed() ? *installed() : platform;
}

void UserDialogs::setInstance(UserDialogs *dialogs)
{
    installed() = dialogs;
}

UserDialogs::Answer PlatformDialogs::message(QWidget *parent, MessageKind kind, const QString &title,
                                             const QString &text)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    // File names and texts from files are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageKind::Attention:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    // Kinds other than Question get a single OK button and always answer Ok.
    if (kind == MessageKind::Question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Esc and the close box would otherwise press No, which for a save
        // question throws the changes away. A hidden button of its own takes
        // them, so the caller can tell a dismissal from a No.
        QPushButton *dismiss = box.addButton(QMessageBox::Cancel);
        // Hidden, the button is still the escape button, so Esc and the close box press it.
        dismiss->hide();
        box.setEscapeButton(dismiss);
        box.exec();
        if (box.clickedButton() == box.button(QMessageBox::Yes)) {
            return Answer::Yes;
        }
        // Any other button, which can only be the hidden Cancel, counts as Escaped.
        return box.clickedButton() == box.button(QMessageBox::No) ? Answer::No : Answer::Escaped;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

UserDialogs::Answer PlatformDialogs::questionForEach(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the close box answer Cancel here.
    box.setEscapeButton(QMessageBox::Cancel);
    // exec() returns the pressed standard button; any value not listed also becomes Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::YesToAll:
        return Answer::YesToAll;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString PlatformDialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    // An empty string means the user cancelled.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString PlatformDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    // The program asks its own replace question, so the dialog must not ask too.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString PlatformDialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QColor> PlatformDialogs::colour(QWidget *parent, const QColor &initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // The dialog returns an invalid colour when cancelled.
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

std::optional<QFont> PlatformDialogs::font(QWidget *parent, const QFont &initial)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    // getFont returns a font either way, so ok is what tells a cancel apart.
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
}
