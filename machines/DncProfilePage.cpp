/*
 * Builds the DNC settings page as two group boxes, one for sending and one for receiving, and
 * moves a DncProfile into and out of its controls. Every control and caption gets an object name
 * so the language pass can find it and rewrite its text. setProfile and profile() read and write
 * the same fields, with choose() and position() covering an unset or out-of-range list index.
 * problemField() reuses the profile's own problem() check to point at one offending control. The
 * constructor ends by showing a default profile, so the page never starts empty.
 */
#include "machines/DncProfilePage.h"

#include "widgets/NamedControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

QLabel *namedLabel(const char *name, const QString &text, QWidget *parent)
{
    return NamedControls::namedLabel(QString::fromLatin1(name), text, parent);
}

QLineEdit *namedEdit(const char *name, QWidget *parent)
{
    return NamedControls::namedEdit(QString::fromLatin1(name), 160, false, parent);
}

QSpinBox *namedSpin(const char *name, int minimum, int maximum, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // setValue on a QSpinBox clamps to this range, so a stored value outside it is shown as the
    // nearest bound.
    spin->setRange(minimum, maximum);
    return spin;
}

QComboBox *namedCombo(const char *name, const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    // The long choices are read in the open list; the closed one need not widen the window.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(22);
    // The tool tip follows the chosen entry, so a choice cut off in the narrow closed box can
    // still be read in full.
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, &QWidget::setToolTip);
    return combo;
}

/// A list's position; the first entry (the default) while the language pass has left none chosen.
int position(const QComboBox *combo)
{
    return qMax(0, combo->currentIndex());
}

void choose(QComboBox *combo, int index)
{
    // An index below 0, or at or past the entry count, falls back to entry 0: with five entries, 7
    // selects entry 0.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

/// Lays out captioned fields in a column; each caption names its field for screen readers.
void addRows(QGroupBox *box, const QList<std::pair<QLabel *, QWidget *>> &rows, QWidget *trailer = nullptr)
{
    auto *grid = new QGridLayout(box);
    int row = 0;
    for (const auto &[label, field] : rows) {
        if (label) {
            // The buddy lets the label's accelerator mark move focus to its field.
            label->setBuddy(field);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1);
        } else {
            // A row without a label gives its field both columns; the check box carries its own
            // text.
            grid->addWidget(field, row, 0, 1, 2);
        }
        ++row;
    }
    if (trailer) {
        grid->addWidget(trailer, row++, 0, 1, 2);
    }
    // The stretch sits on the row after the last one, so the rows stay at the top of the box when
    // it grows taller.
    grid->setRowStretch(row, 1);
}

} // namespace

DncProfilePage::DncProfilePage(QWidget *parent)
    : QWidget(parent)
{
    // ApplyLanguage finds controls only by object name, so renaming a control here or below stops
    // it from receiving its catalogue text.
    setObjectName(QStringLiteral("TabSheet4"));

    // What goes to the machine and how.
    auto *send = new QGroupBox(QStringLiteral(" Envio "), this);
    send->setObjectName(QStringLiteral("GroupBox2"));
    m_leaderNuls = namedSpin("SpinEdit1", 0, 100000, send);
    m_textBefore = namedEdit("Edit10", send);
    m_textAfter = namedEdit("Edit11", send);
    m_endOfBlock = namedCombo("ComboBox9",
                              {QStringLiteral("CR antes de um LF isolado (como o envio serial)"),
                               QStringLiteral("Como no arquivo"), QStringLiteral("CR LF"), QStringLiteral("LF"),
                               QStringLiteral("CR")},
                              send);
    m_lineDelay = namedSpin("SpinEdit2", 0, 600000, send);
    // At least one byte must be allowed after XOFF; the range refuses 0.
    m_bytesAfterXoff = namedSpin("SpinEdit3", 1, 65536, send);
    m_dripFeed = new QCheckBox(QStringLiteral("&Gotejamento (envio ao ritmo da máquina)"), send);
    m_dripFeed->setObjectName(QStringLiteral("CheckBox2"));
    m_characterSet = namedCombo(
        "ComboBox10",
        {QStringLiteral("Nenhum"), QStringLiteral("ISO 840"), QStringLiteral("ISO 840 + letras minúsculas")}, send);
    m_maxLineLength = namedSpin("SpinEdit4", 0, 1000000, send);
    m_restartText = namedEdit("Edit14", send);
    // Shown under the rows as the trailer, spanning both columns.
    auto *escapes = namedLabel(
        "Label49", QStringLiteral("Textos: \\0 NUL, \\r CR, \\n LF, \\t TAB, \\\\ barra, \\xHH qualquer byte"), send);
    addRows(send,
            {{namedLabel("Label35", QStringLiteral("NULs Iniciais :"), send), m_leaderNuls},
             {namedLabel("Label36", QStringLiteral("Texto Antes do Programa :"), send), m_textBefore},
             {namedLabel("Label37", QStringLiteral("Texto Depois do Programa :"), send), m_textAfter},
             {namedLabel("Label38", QStringLiteral("Fim de Bloco :"), send), m_endOfBlock},
             {namedLabel("Label39", QStringLiteral("Atraso Após Cada Linha (ms) :"), send), m_lineDelay},
             {namedLabel("Label40", QStringLiteral("Bytes Permitidos Após XOFF :"), send), m_bytesAfterXoff},
             {nullptr, m_dripFeed},
             {namedLabel("Label41", QStringLiteral("Conjunto de Caracteres :"), send), m_characterSet},
             {namedLabel("Label42", QStringLiteral("Comprimento Máximo de Linha (0 = sem limite) :"), send),
              m_maxLineLength},
             {namedLabel("Label43", QStringLiteral("Texto de Reinício :"), send), m_restartText}},
            escapes);

    // How the line listens to the machine.
    auto *receive = new QGroupBox(QStringLiteral(" Recepção "), this);
    receive->setObjectName(QStringLiteral("GroupBox3"));
    m_silence = new QDoubleSpinBox(receive);
    m_silence->setObjectName(QStringLiteral("SpinEdit5"));
    // Milliseconds exactly: a stored profile comes back unchanged when saved again.
    m_silence->setDecimals(3);
    // Between 0.1 s and one day, moving in half-second steps from the arrows.
    m_silence->setRange(0.1, 86400.0);
    m_silence->setSingleStep(0.5);
    m_endPattern = namedEdit("Edit12", receive);
    m_requestPattern = namedEdit("Edit13", receive);
    m_receiveNaming = namedCombo("ComboBox11",
                                 {QStringLiteral("Número do programa, senão o primeiro comentário, senão data e hora"),
                                  QStringLiteral("Primeiro comentário, senão o número do programa, senão data e hora"),
                                  QStringLiteral("Data e hora")},
                                 receive);
    m_extension = namedEdit("Edit15", receive);
    addRows(receive,
            {{namedLabel("Label44", QStringLiteral("Silêncio que Encerra a Recepção (s) :"), receive), m_silence},
             {namedLabel("Label45", QStringLiteral("Padrão de Fim :"), receive), m_endPattern},
             {namedLabel("Label46", QStringLiteral("Padrão de Pedido Remoto :"), receive), m_requestPattern},
             {namedLabel("Label47", QStringLiteral("Nome dos Programas Recebidos :"), receive), m_receiveNaming},
             {namedLabel("Label48", QStringLiteral("Extensão :"), receive), m_extension}});

    // Equal stretch factors give both groups the same share of the width.
    auto *row = new QHBoxLayout(this);
    row->addWidget(send, 1);
    row->addWidget(receive, 1);

    // Gives every control a value and each combo a chosen entry, so profile() called before any
    // setProfile() still returns a complete profile.
    setProfile(DncProfile {});
}

void DncProfilePage::setProfile(const DncProfile &profile)
{
    m_leaderNuls->setValue(profile.leaderNuls);
    m_textBefore->setText(profile.textBefore);
    m_textAfter->setText(profile.textAfter);
    // Enum values are stored as combo positions, so each list's entry order must match its enum's
    // order.
    choose(m_endOfBlock, int(profile.endOfBlock));
    m_lineDelay->setValue(profile.lineDelayMs);
    m_bytesAfterXoff->setValue(profile.bytesAfterXoff);
    m_dripFeed->setChecked(profile.dripFeed);
    choose(m_characterSet, int(profile.characterSet));
    m_maxLineLength->setValue(profile.maxLineLength);
    m_restartText->setText(profile.restartText);
    // The profile stores milliseconds while the field shows seconds: 1500 ms is shown as 1.5.
    m_silence->setValue(profile.receiveSilenceMs / 1000.0);
    m_endPattern->setText(profile.receiveEndPattern);
    m_requestPattern->setText(profile.requestPattern);
    choose(m_receiveNaming, int(profile.receiveNaming));
    m_extension->setText(profile.extension);
}

DncProfile DncProfilePage::profile() const
{
    DncProfile profile;
    profile.leaderNuls = m_leaderNuls->value();
    profile.textBefore = m_textBefore->text();
    profile.textAfter = m_textAfter->text();
    profile.endOfBlock = DncEndOfBlock(position(m_endOfBlock));
    profile.lineDelayMs = m_lineDelay->value();
    profile.bytesAfterXoff = m_bytesAfterXoff->value();
    profile.dripFeed = m_dripFeed->isChecked();
    profile.characterSet = DncCharacterSet(position(m_characterSet));
    profile.maxLineLength = m_maxLineLength->value();
    profile.restartText = m_restartText->text();
    // With three decimals the multiplication restores whole milliseconds: 1.5 s gives 1500 ms, and
    // a typed 0.1234 is held as 0.123 and gives 123.
    profile.receiveSilenceMs = qRound(m_silence->value() * 1000.0);
    profile.receiveEndPattern = m_endPattern->text();
    profile.requestPattern = m_requestPattern->text();
    profile.receiveNaming = DncReceiveNaming(position(m_receiveNaming));
    profile.extension = m_extension->text();
    return profile;
}

void DncProfilePage::setLocked(bool locked)
{
    // Line edits and spin boxes become read-only and their text stays selectable; combos and the
    // check box have no read-only mode, so they are disabled instead.
    for (QLineEdit *edit : {m_textBefore, m_textAfter, m_restartText, m_endPattern, m_requestPattern, m_extension}) {
        edit->setReadOnly(locked);
    }
    for (QAbstractSpinBox *spin : std::initializer_list<QAbstractSpinBox *> {
             m_leaderNuls, m_lineDelay, m_bytesAfterXoff, m_maxLineLength, m_silence}) {
        spin->setReadOnly(locked);
    }
    for (QWidget *list : std::initializer_list<QWidget *> {m_endOfBlock, m_characterSet, m_receiveNaming, m_dripFeed}) {
        list->setEnabled(!locked);
    }
}

QWidget *DncProfilePage::problemField(const DncProfile &profile) const
{
    // Each setting alone on a default profile, in the order problem() checks
    // them: the first one refused is the one its message names.
    using Copy = std::function<void(DncProfile &)>;
    // Only these eleven settings are tested, so the combos and the check box are never returned.
    // Each lambda copies one setting from profile, which is captured by reference and used only
    // during this call.
    const std::pair<Copy, QWidget *> settings[] = {
        {[&](DncProfile &p) { p.leaderNuls = profile.leaderNuls; }, m_leaderNuls},
        {[&](DncProfile &p) { p.lineDelayMs = profile.lineDelayMs; }, m_lineDelay},
        {[&](DncProfile &p) { p.bytesAfterXoff = profile.bytesAfterXoff; }, m_bytesAfterXoff},
        {[&](DncProfile &p) { p.maxLineLength = profile.maxLineLength; }, m_maxLineLength},
        {[&](DncProfile &p) { p.receiveSilenceMs = profile.receiveSilenceMs; }, m_silence},
        {[&](DncProfile &p) { p.textBefore = profile.textBefore; }, m_textBefore},
        {[&](DncProfile &p) { p.textAfter = profile.textAfter; }, m_textAfter},
        {[&](DncProfile &p) { p.restartText = profile.restartText; }, m_restartText},
        {[&](DncProfile &p) { p.receiveEndPattern = profile.receiveEndPattern; }, m_endPattern},
        {[&](DncProfile &p) { p.requestPattern = profile.requestPattern; }, m_requestPattern},
        {[&](DncProfile &p) { p.extension = profile.extension; }, m_extension},
    };
    for (const auto &[copy, field] : settings) {
        // A fresh default profile for each setting keeps the other settings from affecting that
        // setting's test.
        DncProfile alone;
        copy(alone);
        if (alone.problem()) {
            return field;
        }
    }
    return nullptr;
}
