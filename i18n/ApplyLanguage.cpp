/*
 * Writes catalogue texts into open windows by matching each dotted key against window and child
 * object names, then refreshes screen-reader names and notifies each window. Keys are routed to
 * titles, control texts, tool tips, column headings or combo items; combo items are gathered first
 * so each combo is rebuilt only once. Name keys live in a dynamic property that setAccessibleKey
 * writes and accessibleKey reads back.
 */
#include "i18n/ApplyLanguage.h"

#include "i18n/Catalogue.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

namespace {

/// The dynamic property holding a control's name key.
constexpr char kAccessibleKeyProperty[] = "vornAccessibleKey";

/// Texts that the code opening a window sets, never the language pass.
const QSet<QString> &excludedKeys()
{
    // ApplyLanguage skips keys in this set even when their window and control exist.
    static const QSet<QString> keys = {QStringLiteral("Form_Transfer_SERIAL232_R.Ribbon1")};
    return keys;
}

/// The number at the end of "ItemN" / "ColumnN", or -1.
int trailingIndex(QStringView part, QStringView kind)
{
    // At least one character must follow the kind: "Column3" gives 3, while "Column", "Columnx" or
    // a part with another prefix give -1. "Column-2" parses to -2, which callers also reject with
    // their >= 0 test.
    if (!part.startsWith(kind) || part.size() == kind.size()) {
        return -1;
    }
    bool ok = false;
    const int n = part.mid(kind.size()).toInt(&ok);
    return ok ? n : -1;
}

void setHeading(QObject *control, int column, const QString &text)
{
    // A tree widget keeps its headings in its own header item; other item views take the heading
    // through their model, and a view without a model is left unchanged.
    if (auto *tree = qobject_cast<QTreeWidget *>(control)) {
        tree->headerItem()->setText(column, text);
    } else if (auto *view = qobject_cast<QAbstractItemView *>(control); view && view->model()) {
        view->model()->setHeaderData(column, Qt::Horizontal, text);
    }
}

void setControlText(QObject *control, const QString &text)
{
    // Own "caption" properties first: the ribbon, its pages and its groups.
    if (control->metaObject()->indexOfProperty("caption") >= 0) {
        control->setProperty("caption", text);
    } else if (auto *action = qobject_cast<QAction *>(control)) {
        action->setText(text);
    } else if (auto *speed = qobject_cast<QToolButton *>(control)) {
        speed->setToolTip(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(text);
    } else if (auto *widget = qobject_cast<QWidget *>(control)) {
        // A tab sheet: its caption is its tab's text.
        for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                if (const int index = tabs->indexOf(widget); index >= 0) {
                    tabs->setTabText(index, text);
                }
                break;
            }
        }
    }
}

void rebuildCombo(QComboBox *combo, const QMap<int, QString> &items)
{
    // The highest index sets the length, and gaps become empty entries: items 0 and 2 give three
    // entries, the middle one empty.
    const int count = items.isEmpty() ? 0 : items.lastKey() + 1;
    combo->clear();
    for (int i = 0; i < count; ++i) {
        combo->addItem(items.value(i));
    }
    combo->setCurrentIndex(-1);
}

} // namespace

void ApplyLanguage(const QList<QWidget *> &windows, const Catalogue &catalogue)
{
    QHash<QString, QWidget *> byName;
    for (QWidget *window : windows) {
        if (window) {
            byName.insert(window->objectName(), window);
        }
    }

    QHash<QComboBox *, QMap<int, QString>> combos;
    for (const QString &key : catalogue.keys()) {
        const QStringList parts = key.split(u'.');
        QWidget *window = byName.value(parts.first());
        // A key without a dot, or one naming a window that was not passed in, is ignored.
        if (!window || parts.size() < 2 || excludedKeys().contains(key)) {
            continue;
        }
        const QString text = catalogue.text(key);
        if (parts.size() == 2 && parts[1] == u"Caption") {
            window->setWindowTitle(text);
            continue;
        }
        QObject *control = window->findChild<QObject *>(parts[1]);
        if (!control) {
            continue;
        }
        if (parts.size() == 2) {
            setControlText(control, text);
        } else if (parts[2] == u"Hint") {
            if (auto *widget = qobject_cast<QWidget *>(control)) {
                widget->setToolTip(text);
            }
        } else if (const int column = trailingIndex(parts[2], u"Column"); column >= 0) {
            setHeading(control, column, text);
        } else if (const int item = trailingIndex(parts[2], u"Item"); item >= 0) {
            if (auto *combo = qobject_cast<QComboBox *>(control)) {
                combos[combo].insert(item, text);
            }
        }
    }
    // Combos are rebuilt only here, after every key is read, because each rebuild clears the list
    // and would drop items gathered from earlier keys.
    for (auto it = combos.cbegin(); it != combos.cend(); ++it) {
        rebuildCombo(it.key(), it.value());
    }

    for (QWidget *window : windows) {
        if (!window) {
            continue;
        }
        // Accessible names are set after the caption texts, and the LanguageChange event follows,
        // so a window handling it reads the new captions.
        for (QWidget *control : window->findChildren<QWidget *>()) {
            if (const QString key = accessibleKey(control); !key.isEmpty()) {
                control->setAccessibleName(catalogue.text(key));
            }
        }
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

void setAccessibleKey(QWidget *control, QStringView key)
{
    control->setProperty(kAccessibleKeyProperty, key.toString());
    control->setAccessibleName(T(key));
}

QString accessibleKey(const QWidget *control)
{
    return control->property(kAccessibleKeyProperty).toString();
}

QString accessibleCaption(QString caption)
{
    // Example: "&Name :" loses its mark, is trimmed to "Name :", loses the colon to become "Name
    // ", and the final trim gives "Name".
    caption.remove(u'&');
    caption = caption.trimmed();
    if (caption.endsWith(u':')) {
        caption.chop(1);
    }
    return caption.trimmed();
}
