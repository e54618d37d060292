/*
 * Routes the program's message boxes through UserDialogs::instance(). Boxes are titled with the
 * box title, or the application title for standard errors.
 */
#include "widgets/MessageBoxes.h"

#include "base/Messages.h"

namespace MessageBoxes {

UserDialogs::Answer show(QWidget *parent, const QString &text, MessageKind unprefixed)
{
    // A recognised prefix in the text wins over the caller's kind. ask passes Question, so an
    // unprefixed question still gets Yes and No.
    const MessageKind kind = messageKindOf(text).value_or(unprefixed);
    return UserDialogs::instance().message(parent, kind, Messages::kBoxTitle.toString(), text);
}

bool ask(QWidget *parent, const QString &text)
{
    return show(parent, text, MessageKind::Question) == UserDialogs::Answer::Yes;
}

UserDialogs::Answer askForEach(QWidget *parent, const QString &text)
{
    return UserDialogs::instance().questionForEach(parent, Messages::kBoxTitle.toString(), text);
}

void showStandardError(QWidget *parent, const QString &text)
{
    UserDialogs::instance().message(parent, MessageKind::Error, Messages::kApplicationTitle.toString(), text);
}

} // namespace MessageBoxes

void FUNC_Mensagem(QWidget *parent, int flag, const QString &functionName)
{
    // Any flag other than 1 shows nothing.
    if (flag == 1) {
        MessageBoxes::show(parent, Messages::noOpenFile(functionName), MessageKind::Attention);
    }
}
