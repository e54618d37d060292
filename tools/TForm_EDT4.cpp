/*
 * Builds the XYZ translation window: three axis check boxes, each beside an offset field, and a
 * "+" box, laid out in a grid. Ticking a box enables its field, and unticking it clears and
 * disables the field. Key presses on the fields pass through eventFilter, which limits typed
 * characters to those acceptsTyped allows. Before a run, prepareRun fills blank fields. job()
 * copies the options into the task it hands to TranslateTool::run, so edits made after job()
 * returns do not reach that task.
 */
#include "tools/TForm_EDT4.h"

#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>

TForm_EDT4::TForm_EDT4(Workbench &workbench)
    : ToolWindow(workbench,
                 {QStringLiteral("Form_EDT4"), QStringLiteral("Form_EDT4"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Translação XYZ"), QStringLiteral(" Dados para Conversão "),
                  QStringLiteral("GroupBox3"), u"Form_EDT4.Ribbon1", u"Msg.Main.FuncTranslate",
                  QStringLiteral("func05.7.html")})
    , m_axes {addCheckBox(QStringLiteral("CheckBox1"), QStringLiteral("Incrementar o valor do eixo X :")),
              addCheckBox(QStringLiteral("CheckBox2"), QStringLiteral("Incrementar o valor do eixo Y :")),
              addCheckBox(QStringLiteral("CheckBox3"), QStringLiteral("Incrementar o valor do eixo Z :"))}
    , m_offsets {new QLineEdit(optionsGroup()), new QLineEdit(optionsGroup()), new QLineEdit(optionsGroup())}
    , m_plus(addCheckBox(QStringLiteral("CheckBox4"),
                         QStringLiteral("Acrescentar o caractere \"+\" nas coordenadas positivas")))
{
    // Row i holds box m_axes[i] and field m_offsets[i]; options() reads them back by the same
    // index, so 0 is X, 1 is Y and 2 is Z.
    auto *grid = new QGridLayout(optionsGroup());
    for (int axis = 0; axis < 3; ++axis) {
        QLineEdit *offset = m_offsets[axis];
        offset->setObjectName(QStringLiteral("Edit%1").arg(axis + 1));
        // Each field starts disabled; axisClicked enables it only while its box is ticked.
        offset->setEnabled(false);
        offset->installEventFilter(this);
        // The lambda captures axis by value, so each box reports its own index rather than the
        // loop's last one.
        connect(m_axes[axis], &QCheckBox::toggled, this, [this, axis](bool checked) { axisClicked(axis, checked); });
        grid->addWidget(m_axes[axis], axis, 0);
        grid->addWidget(offset, axis, 1);
    }
    // Row 3, spanning both columns under the three axis rows.
    grid->addWidget(m_plus, 3, 0, 1, 2);
}

TranslateOptions TForm_EDT4::options() const
{
    TranslateOptions options;
    options.x = m_axes[0]->isChecked();
    // Offsets are passed as the text typed, without any parsing here; the regional separator below
    // goes along with them.
    options.xOffset = m_offsets[0]->text();
    options.y = m_axes[1]->isChecked();
    options.yOffset = m_offsets[1]->text();
    options.z = m_axes[2]->isChecked();
    options.zOffset = m_offsets[2]->text();
    options.plus = m_plus->isChecked();
    options.regionalSeparator = regionalSeparator();
    return options;
}

bool TForm_EDT4::acceptsTyped(const QString &text, QChar separator)
{
    // Every character must pass, so an empty text, as keys such as the arrows send, is accepted.
    // Example: with separator ',' the text "3,5" passes and "3.5" does not, and a backspace passes
    // as Other_Control.
    for (const QChar c : text) {
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == separator
            || c.category() == QChar::Other_Control;
        if (!allowed) {
            return false;
        }
    }
    return true;
}

void TForm_EDT4::axisClicked(int axis, bool checked)
{
    QLineEdit *offset = m_offsets[axis];
    // Clearing on untick means a later prepareRun finds this field blank.
    if (!checked) {
        offset->clear();
    }
    offset->setEnabled(checked);
}

void TForm_EDT4::prepareRun()
{
    for (QLineEdit *offset : m_offsets) {
        // Text of blanks only counts as blank, and the fields of unticked axes are visited too.
        if (offset->text().trimmed().isEmpty()) {
            offset->setText(TranslateTool::offsetText(offset->text()));
        }
    }
}

ToolJob TForm_EDT4::job() const
{
    const TranslateOptions chosen = options();
    // chosen is captured by value, so the task keeps the options as they stood when job() was
    // called.
    return {[chosen](const ToolLines &lines, const ToolRange &range, const ToolControl &control) {
                return TranslateTool::run(chosen, lines, range, control);
            },
            true};
}

QString TForm_EDT4::description() const
{
    return TranslateTool::description();
}

void TForm_EDT4::updateAccessibleNames()
{
    ToolWindow::updateAccessibleNames();
    for (int axis = 0; axis < 3; ++axis) {
        // The check box takes its caption; the field beside it holds the value.
        m_offsets[axis]->setAccessibleName(
            Catalogue::current().format(u"Msg.Access.ValueOf", accessibleCaption(m_axes[axis]->text())));
    }
}

bool TForm_EDT4::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shortcuts (paste among them) pass; typed characters are filtered.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Returning true swallows the key. Example: with separator '.', Shift+A sends "A" and is
        // dropped, while any key held with Ctrl passes as a shortcut.
        if (!shortcut && !acceptsTyped(key->text(), regionalSeparator())) {
            return true;
        }
    }
    return ToolWindow::eventFilter(watched, event);
}
