/*
 * Extends the find dialog with a replacement text field in row 1 of the shared text grid. That
 * field keeps its history the same way the search field does.
 */
#include "editor/dlgReplaceText.h"

#include "i18n/ApplyLanguage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

TTextReplaceDialog::TTextReplaceDialog(const QString &helpDir, QWidget *parent)
    : TTextSearchDialog(Kind::Replace, helpDir, parent)
{
    auto *label = new QLabel(caption(u"Label2"), this);
    label->setObjectName(QStringLiteral("Label2"));
    m_replaceText = makeTextBox(QStringLiteral("cbReplaceText"));
    label->setBuddy(m_replaceText);
    m_replaceText->setAccessibleName(accessibleCaption(label->text()));
    m_textRows->addWidget(label, 1, 0);
    m_textRows->addWidget(m_replaceText, 1, 1);
}

QString TTextReplaceDialog::replaceText() const
{
    return m_replaceText->currentText();
}

void TTextReplaceDialog::setReplaceText(const QString &text)
{
    m_replaceText->setEditText(text);
}

QStringList TTextReplaceDialog::replaceTextHistory() const
{
    return entries(m_replaceText);
}

void TTextReplaceDialog::setReplaceTextHistory(const QStringList &history)
{
    // clear() also empties the edit text, so the typed text is saved first and restored after the
    // list is refilled.
    const QString typed = m_replaceText->currentText();
    m_replaceText->clear();
    m_replaceText->addItems(history);
    m_replaceText->setEditText(typed);
}

void TTextReplaceDialog::updateHistories()
{
    // The replacement text is remembered before the base class remembers the search text.
    rememberTypedText(m_replaceText);
    TTextSearchDialog::updateHistories();
}
