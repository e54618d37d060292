/*
 * Qt Test cases checking that ApplyLanguage writes catalogue texts into widgets, which it finds
 * through window and child object names. One case builds the real program windows in a temporary
 * directory and compares design captions before and after applying English. It then loads Spanish
 * and checks the widgets against catalogue lookups. Another case builds two windows from object
 * names alone and checks that a second apply gives the same snapshot of texts and resets combo
 * selections. The last case loads an unknown code and checks that listed texts become empty. Each
 * case loads its catalogue before calling ApplyLanguage, so the widgets receive the language
 * loaded most recently.
 */
#include "i18n/ApplyLanguage.h"

#include "app/ProgramWindows.h"
#include "app/TForm_MSG.h"
#include "app/TForm_Main.h"
#include "i18n/Catalogue.h"
#include "widgets/Ribbon.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace std::chrono_literals;

namespace {

/// A window shaped like the settings and register windows, built only from
/// object names, to show that a new window gets its texts without new code.
std::unique_ptr<QWidget> windowNamed(const QString &name)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(name);
    // Reparenting each child makes the window its Qt owner, so the unique_ptr deletes all children
    // together with the window.
    auto add = [&](QWidget *w, const char *objectName) {
        w->setParent(window.get());
        w->setObjectName(QString::fromLatin1(objectName));
    };
    add(new QComboBox, "ComboBox1");
    add(new QComboBox, "ComboBox2");
    add(new QGroupBox, "GroupBox1");
    add(new QLabel, "Label1");
    add(new QPushButton, "BitBtn1");
    auto *tabs = new QTabWidget;
    add(tabs, "PageControl1");
    // The sheet gets an object name so its tab text can be found in the catalogue; "design" is the
    // text a successful apply must replace.
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    tabs->addTab(sheet, QStringLiteral("design"));
    return window;
}

} // namespace

class ApplyLanguageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowFollowsTheLanguage()
    {
        QTemporaryDir dir;
        // The temporary directory gives the windows a settings location that is removed when the
        // test ends.
        ProgramWindows windows({dir.path(), 0ms});
        TForm_Main &main = *windows.main;
        // Design captions until a language is applied.
        QCOMPARE(main.ribbon()->page(0)->caption(), QStringLiteral("Produtos e Peças Cadastrados"));

        Catalogue catalogue;
        catalogue.load(QStringLiteral("EN"));
        // windows.all() passes every program window, so the message window receives its title in
        // this same call.
        ApplyLanguage(windows.all(), catalogue);
        QCOMPARE(main.windowTitle(), QStringLiteral("VORN - Transfer"));
        QCOMPARE(main.ribbon()->caption(), QStringLiteral("VORN Transfer - Vs.2.3.0"));
        // The leading and trailing blanks belong to the catalogue text and must survive the apply
        // unchanged.
        QCOMPARE(main.ribbon()->page(2)->caption(), QStringLiteral(" Edit CNC Program "));
        // Ribbon groups are found by object name and carry their text in a "caption" property, not
        // in a widget text.
        QCOMPARE(main.findChild<QObject *>(QStringLiteral("RibbonGroup9"))->property("caption").toString(),
                 QStringLiteral("Filter Database Machines"));
        QCOMPARE(main.findChild<QLabel *>(QStringLiteral("Label6"))->text(), QStringLiteral("Machine Name :"));
        QCOMPARE(main.findChild<QPushButton *>(QStringLiteral("Button3"))->text(), QStringLiteral("Clean up"));
        QCOMPARE(main.action(QStringLiteral("actSearchNext"))->text(), QStringLiteral("Find &Next"));
        auto *files = main.findChild<QTreeView *>(QStringLiteral("ShellListView1"));
        // Header labels of the file list's model are listed texts too; column 3 is checked here.
        QCOMPARE(files->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Modified Date"));
        // Speed buttons receive their hint only, never a caption.
        QToolButton *save = main.ribbonButton(QStringLiteral("SpeedButton13"));
        QCOMPARE(save->toolTip(), QStringLiteral("Save File"));
        QVERIFY(save->text().isEmpty());
        QCOMPARE(windows.messages->windowTitle(), catalogue.text(u"Form_MSG.Caption"));

        // Loading a second language into the same catalogue and applying again must overwrite the
        // English texts, including the tooltip already set on the button.
        catalogue.load(QStringLiteral("ES"));
        ApplyLanguage(windows.all(), catalogue);
        QCOMPARE(main.findChild<QLabel *>(QStringLiteral("Label6"))->text(), catalogue.text(u"Form_Main.Label6"));
        QCOMPARE(save->toolTip(), catalogue.text(u"Form_Main.SpeedButton13.Hint"));
        // The tooltip is also copied into the accessible name, so both follow the language.
        QCOMPARE(save->accessibleName(), save->toolTip());
    }

    void applyingTwiceGivesTheSameTextsAndEmptyComboSelections()
    {
        // Catalogue keys join the window name, the child name and an optional suffix, as in
        // Form_Config.ComboBox1.Item1, so identical child names in two windows still get their own
        // texts.
        auto config = windowNamed(QStringLiteral("Form_Config"));
        auto machines = windowNamed(QStringLiteral("Form_Maquinas"));
        const QList<QWidget *> windows = {config.get(), machines.get()};
        Catalogue catalogue;
        catalogue.load(QStringLiteral("PT-BR"));

        // Collects titles, all combo items, each combo's current index, label texts and the first
        // tab text in child order, so two snapshots are equal only if the second apply changed
        // nothing visible.
        auto snapshot = [&] {
            QStringList texts;
            for (QWidget *w : windows) {
                texts << w->windowTitle();
                for (auto *combo : w->findChildren<QComboBox *>()) {
                    for (int i = 0; i < combo->count(); ++i) {
                        texts << combo->itemText(i);
                    }
                    texts << QString::number(combo->currentIndex());
                }
                for (auto *label : w->findChildren<QLabel *>()) {
                    texts << label->text();
                }
                texts << w->findChild<QTabWidget *>()->tabText(0);
            }
            return texts;
        };
        ApplyLanguage(windows, catalogue);
        auto *languages = config->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        // The unknown-language case also finds three items, so this count does not depend on the
        // loaded texts.
        QCOMPARE(languages->count(), 3);
        QCOMPARE(languages->itemText(1), catalogue.text(u"Form_Config.ComboBox1.Item1"));
        // The picture list and the transfer type list start with an empty item.
        auto *pictures = machines->findChild<QComboBox *>(QStringLiteral("ComboBox2"));
        // Item numbers in keys follow combo indexes: index 7 shows Item7, while index 0 stays
        // empty.
        QCOMPARE(pictures->count(), 8);
        QVERIFY(pictures->itemText(0).isEmpty());
        QCOMPARE(pictures->itemText(7), catalogue.text(u"Form_Maquinas.ComboBox2.Item7"));
        QCOMPARE(machines->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->count(), 5);
        QCOMPARE(machines->findChild<QTabWidget *>()->tabText(0), catalogue.text(u"Form_Maquinas.TabSheet1"));

        const QStringList first = snapshot();
        // A selection made before the second apply shows that refilling the items drops it: the
        // index goes back to -1 instead of staying at 2.
        languages->setCurrentIndex(2);
        ApplyLanguage(windows, catalogue);
        QCOMPARE(snapshot(), first);
        QCOMPARE(languages->currentIndex(), -1);
        // Mode texts are left to the code that opens the window in that mode.
        QVERIFY(machines->findChild<QTabWidget *>()->tabText(0) != catalogue.text(u"Form_Maquinas.TabSheet1.Network"));
    }

    void unknownLanguageEmptiesEveryListedText()
    {
        QTemporaryDir dir;
        ProgramWindows windows({dir.path(), 0ms});
        auto config = windowNamed(QStringLiteral("Form_Config"));
        Catalogue catalogue;
        // FR is not a known code, so the load leaves every text empty, and ApplyLanguage writes
        // those empty strings instead of keeping the design texts.
        catalogue.load(QStringLiteral("FR"));
        QList<QWidget *> all = windows.all();
        all << config.get();
        ApplyLanguage(all, catalogue);
        QVERIFY(windows.main->windowTitle().isEmpty());
        QVERIFY(windows.main->ribbon()->page(0)->caption().isEmpty());
        QVERIFY(windows.main->findChild<QLabel *>(QStringLiteral("Label3"))->text().isEmpty());
        auto *languages = config->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        // The combo still gets its three items even though each item text is empty.
        QCOMPARE(languages->count(), 3);
        QVERIFY(languages->itemText(0).isEmpty());
    }
};

QTEST_MAIN(ApplyLanguageTest)
#include "ApplyLanguageTest.moc"
