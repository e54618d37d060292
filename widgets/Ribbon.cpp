/*
 * Builds a small ribbon in three layers. Ribbon holds a caption strip with a help button, a tab
 * bar and a stack of pages. Each RibbonPage lines up RibbonGroups ahead of a trailing stretch, and
 * each group shows a row of controls over its caption. The tabs and the stack stay in step because
 * addPage adds one of each in the same order and tab changes drive the stack. Groups keep their
 * tool buttons' accessible names current through an event filter on tool-tip changes.
 */
#include "widgets/Ribbon.h"

#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

RibbonGroup::RibbonGroup(const QString &objectName, const QString &caption, QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(caption, this))
    , m_row(new QHBoxLayout)
{
    setObjectName(objectName);
    setFrameShape(QFrame::StyledPanel);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setObjectName(objectName + u"_caption");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 2);
    column->setSpacing(2);
    m_row->setSpacing(2);
    // Stretch factor 1 gives the button row the spare height, keeping the caption at the bottom.
    column->addLayout(m_row, 1);
    column->addWidget(m_caption);
    setAccessibleName(caption);
}

QString RibbonGroup::caption() const
{
    return m_caption->text();
}

void RibbonGroup::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    setAccessibleName(caption);
    // Buttons without a key or tool tip are named after the group caption, so they must be renamed
    // too.
    updateAccessibleNames();
}

QToolButton *RibbonGroup::addButton(const QString &objectName, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(true);
    m_row->addWidget(button);
    // The filter lets a later setToolTip on the button refresh its accessible name.
    button->installEventFilter(this);
    updateAccessibleNames();
    return button;
}

bool RibbonGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTipChange) {
        updateAccessibleNames();
    }
    return QFrame::eventFilter(watched, event);
}

void RibbonGroup::addWidget(QWidget *widget)
{
    // Controls added here get no filter; only direct QToolButton children are renamed by
    // updateAccessibleNames.
    widget->setParent(this);
    m_row->addWidget(widget);
}

void RibbonGroup::updateAccessibleNames()
{
    // An icon-only button is announced by a name of its own, by its tool tip,
    // or else by its group.
    for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        // A key comes first. A button with a key K and tool tip "Open" is named T(K). Without a
        // key it is named "Open", and with neither it takes the group caption.
        if (const QString key = accessibleKey(button); !key.isEmpty()) {
            button->setAccessibleName(T(key));
        } else {
            button->setAccessibleName(button->toolTip().isEmpty() ? caption() : button->toolTip());
        }
    }
}

RibbonPage::RibbonPage(const QString &objectName, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_groups(new QHBoxLayout(this))
{
    setObjectName(objectName);
    m_groups->setContentsMargins(2, 2, 2, 2);
    // The stretch stays last, so groups pack to the left.
    m_groups->addStretch(1);
}

void RibbonPage::setCaption(const QString &caption)
{
    m_caption = caption;
    setAccessibleName(caption);
    // Ribbon listens for this to set the page's tab text.
    Q_EMIT captionChanged(caption);
}

RibbonGroup *RibbonPage::addGroup(const QString &objectName, const QString &caption)
{
    auto *group = new RibbonGroup(objectName, caption, this);
    // count() - 1 is the stretch's index: with two groups count is 3, and the new group goes to
    // index 2, ahead of the stretch.
    m_groups->insertWidget(m_groups->count() - 1, group);
    return group;
}

Ribbon::Ribbon(const QString &objectName, QWidget *parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_help(new QToolButton(this))
    , m_tabs(new QTabBar(this))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(objectName);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setObjectName(objectName + u"_caption");
    m_help->setObjectName(objectName + u"_help");
    // The theme's help icon is used where there is one, otherwise the style's.
    m_help->setIcon(
        QIcon::fromTheme(QStringLiteral("help-browser"), style()->standardIcon(QStyle::SP_DialogHelpButton)));
    m_help->setAutoRaise(true);
    m_help->setToolTip(QStringLiteral("F1"));
    setAccessibleKey(m_help, u"Msg.Access.Help");
    // The standard help key sequence clicks the button, so it also emits helpRequested.
    m_help->setShortcut(QKeySequence::HelpContents);
    m_tabs->setObjectName(objectName + u"_tabs");
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);

    auto *strip = new QHBoxLayout;
    strip->addWidget(m_caption, 1);
    strip->addWidget(m_help);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(strip);
    column->addWidget(m_tabs);
    column->addWidget(m_pages);
    // A fixed vertical policy keeps the ribbon at its hinted height when the window grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The tab bar holds the current index; the stack follows it and the index is re-emitted.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        Q_EMIT currentChanged(index);
    });
    connect(m_help, &QToolButton::clicked, this, &Ribbon::helpRequested);
}

QString Ribbon::caption() const
{
    return m_caption->text();
}

void Ribbon::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    setAccessibleName(caption);
}

RibbonPage *Ribbon::addPage(const QString &objectName, const QString &caption)
{
    auto *page = new RibbonPage(objectName, caption, m_pages);
    const int index = m_tabs->addTab(caption);
    m_pages->addWidget(page);
    // The index is captured when the page is added; this holds while pages are only appended.
    connect(page, &RibbonPage::captionChanged, this,
            [this, index](const QString &text) { m_tabs->setTabText(index, text); });
    return page;
}

RibbonPage *Ribbon::page(int index) const
{
    // An out-of-range index gives a null widget and so a null page.
    return qobject_cast<RibbonPage *>(m_pages->widget(index));
}

int Ribbon::count() const
{
    return m_pages->count();
}

int Ribbon::currentIndex() const
{
    // The tab bar reports -1 while there are no pages.
    return m_tabs->currentIndex();
}

void Ribbon::setCurrentIndex(int index)
{
    m_tabs->setCurrentIndex(index);
}
