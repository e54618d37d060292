/*
 * Builds the message log widget: a title row with its own close button, above a one-column tree of
 * entries. addEntry adds one collapsed top-level item per entry, with each detail line as a child.
 * dockInto reparents the widget into a host panel. changeEvent keeps the title label and the
 * tree's accessible name equal to the window title. The close button only emits closeRequested;
 * hiding is left to whoever receives it.
 */
#include "app/TForm_MSG.h"

#include "i18n/ApplyLanguage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_MSG::TForm_MSG(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("Form_MSG"));
    setWindowTitle(QStringLiteral("VORN - Transfer - Mensagens"));

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    setAccessibleKey(close, u"Msg.Access.Close");
    // Nothing is hidden here; the receiver of closeRequested decides what closes, such as the host
    // panel.
    connect(close, &QToolButton::clicked, this, &TForm_MSG::closeRequested);

    m_title->setText(windowTitle());
    m_title->setObjectName(QStringLiteral("TitleBar"));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 0, 0);
    bar->addWidget(m_title, 1);
    bar->addWidget(close);

    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setAccessibleName(windowTitle());
    m_tree->setUniformRowHeights(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(bar);
    column->addWidget(m_tree, 1);
}

void TForm_MSG::addEntry(const LogEntry &entry)
{
    // Passing the tree as parent appends the item at the end, so entries stay in arrival order.
    auto *top = new QTreeWidgetItem(m_tree, QStringList {entry.text});
    for (const QString &line : entry.details) {
        new QTreeWidgetItem(top, QStringList {line});
    }
    top->setExpanded(false);
}

void TForm_MSG::dockInto(QWidget *panel, bool visible)
{
    // The widget is reparented and added to the layout only when the panel changes, so repeated
    // calls never add it to the layout twice.
    if (parentWidget() != panel) {
        setParent(panel);
        if (panel->layout()) {
            panel->layout()->addWidget(this);
        }
    }
    setVisible(visible);
}

void TForm_MSG::changeEvent(QEvent *event)
{
    // A retitled window, for example after a new language is applied, updates the visible title
    // and the name read by screen readers together.
    if (event->type() == QEvent::WindowTitleChange) {
        m_title->setText(windowTitle());
        m_tree->setAccessibleName(windowTitle());
    }
    QWidget::changeEvent(event);
}
