/*
 * Answers UserDialogs calls from two queues, one for question answers and one for file, folder,
 * colour and font results, while recording every message; construction installs it as the instance
 * and destruction removes it.
 */
#include "ScriptedDialogs.h"

#include <QGuiApplication>

ScriptedDialogs::ScriptedDialogs()
{
    UserDialogs::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    UserDialogs::setInstance(nullptr);
}

QStringList ScriptedDialogs::shownTexts() const
{
    QStringList texts;
    for (const Shown &s : m_shown) {
        texts.append(s.text);
    }
    return texts;
}

UserDialogs::Answer ScriptedDialogs::message(QWidget *, MessageKind kind, const QString &title, const QString &text)
{
    // The wait cursor is recorded as set when the application has any override cursor at the
    // moment the message appears.
    m_shown.append({kind, title, text, QGuiApplication::overrideCursor() != nullptr});
    if (m_whileShown) {
        m_whileShown(m_shown.last());
    }
    if (kind != MessageKind::Question) {
        return Answer::Ok;
    }
    // With an empty script the answer is No; the return then narrows YesToAll to Yes and Cancel to
    // No.
    const Answer answer = m_answers.isEmpty() ? Answer::No : m_answers.dequeue();
    // A plain question knows only Yes and No.
    return answer == Answer::YesToAll ? Answer::Yes : answer == Answer::Cancel ? Answer::No : answer;
}

UserDialogs::Answer ScriptedDialogs::questionForEach(QWidget *, const QString &title, const QString &text)
{
    m_shown.append({MessageKind::Question, title, text, QGuiApplication::overrideCursor() != nullptr, true});
    // Unlike message, the four answers come back unchanged.
    return m_answers.isEmpty() ? Answer::No : m_answers.dequeue();
}

QString ScriptedDialogs::nextChoice()
{
    return m_choices.isEmpty() ? QString() : m_choices.dequeue();
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return nextChoice();
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return nextChoice();
}

QString ScriptedDialogs::existingDirectory(QWidget *, const QString &, const QString &)
{
    return nextChoice();
}

std::optional<QColor> ScriptedDialogs::colour(QWidget *, const QColor &)
{
    const QString choice = nextChoice();
    // An empty choice means cancelled; anything else is parsed as a colour string such as #ff0000.
    return choice.isEmpty() ? std::nullopt : std::optional<QColor>(QColor::fromString(choice));
}

std::optional<QFont> ScriptedDialogs::font(QWidget *, const QFont &)
{
    const QString choice = nextChoice();
    if (choice.isEmpty()) {
        return std::nullopt;
    }
    QFont font;
    font.fromString(choice);
    return font;
}
