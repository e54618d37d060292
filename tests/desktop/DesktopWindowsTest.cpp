/*
 * Checks, on a live X11 display, what only a window system shows: the title the window manager
 * reads through xprop, the buttons and close behaviour of the program's message boxes, that every
 * ribbon icon draws pixels, and that each interactive control has its own spoken name in every
 * supported language. Modal boxes are inspected by queuing a callback with whenModalShown before
 * the blocking call. That callback runs inside the box's own event loop and must close the box, or
 * the call never returns. startProgram writes the language into a settings file in a temporary
 * directory and waits for the main window's start-up before checks run.
 */
#include "app/ApplicationSetup.h"
#include "app/ProgramWindows.h"
#include "app/TForm_Config.h"
#include "app/TForm_Main.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "editor/Scintilla.h"
#include "editor/SearchReplace.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "support/TestFiles.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"
#include "widgets/UserDialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace std::chrono_literals;

namespace {

/// The title the window system holds for \a window, as a window manager
/// reads it to draw the title bar.
QString titleBar(const QWidget *window)
{
    // Runs xprop on the native window id and asks only for _NET_WM_NAME, so the result is what the
    // window manager sees rather than Qt's windowTitle.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_NAME")});
    // Waits ten seconds at most. A missing or hung xprop yields a marker text that fails any title
    // comparison instead of blocking the test.
    if (!xprop.waitForFinished(10000)) {
        return QStringLiteral("<xprop did not answer>");
    }
    // _NET_WM_NAME(UTF8_STRING) = "the title"
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // The value lies between the first quote and the closing quote at the end. For output X = "a
    // \"b\"" the slice is a \"b\", and the replace below turns it into a "b".
    const qsizetype open = out.indexOf(u'"');
    // Without a quoted value, such as an unset property or an error text, the raw output is
    // returned so the failing comparison shows it.
    if (open < 0 || !out.endsWith(u'"')) {
        return out;
    }
    return out.mid(open + 1, out.size() - open - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

/// Runs \a inspect on the modal window that the next modal call opens, once
/// the window system shows it.
void whenModalShown(const std::function<void(QWidget *)> &inspect)
{
    // A zero timer runs once the event loop spins, which is inside the modal call's own loop.
    // Callers must therefore call this before the blocking call.
    QTimer::singleShot(0, [inspect] {
        QWidget *modal = nullptr;
        // Polls for up to ten seconds, because the modal loop may handle this timer before the box
        // becomes the active modal widget.
        if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 10000)) {
            qWarning("no modal window appeared");
            return;
        }
        // Only warns here: inspect still runs, so it can close the box and release the blocking
        // call.
        if (!QTest::qWaitForWindowExposed(modal, 10000)) {
            qWarning("the modal window was never shown");
        }
        inspect(modal);
    });
}

/// A control a user can reach and act on: what a screen reader announces by name.
bool isInteractive(const QWidget *control)
{
    if (control->objectName().startsWith(u"qt_")) {
        return false; // parts of Qt's own controls (a spin box's line edit, scroll bars)
    }
    // Only widgets explicitly hidden are skipped. A widget that is not visible merely because its
    // window is hidden is still checked.
    if (control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->testAttribute(Qt::WA_WState_Hidden)) {
        return false; // an alternative view that is not presented, a button kept hidden
    }
    const auto acts = [](const QWidget *w) {
        return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
            || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
            || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QsciScintilla *>(w);
    };
    // Labels, frames and plain containers are never checked; only buttons, text fields, combo and
    // spin boxes, item views and the editor are.
    if (!acts(control)) {
        return false;
    }
    // A part of another control (a list's header, a combo box's field and list) is that control.
    for (const QWidget *above = control->parentWidget(); above && !above->isWindow(); above = above->parentWidget()) {
        // The walk stops at the window boundary, so a control in a dialog is not judged by widgets
        // of the dialog's parent window.
        if (acts(above)) {
            return false;
        }
    }
    return true;
}

/// What a screen reader reads as the name of \a control.
QString spokenName(QWidget *control)
{
    // Reads the name through Qt's accessibility layer, which is what a screen reader gets; the
    // result is empty when the widget has no accessible interface.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
    return access ? access->text(QAccessible::Name) : QString();
}

} // namespace

/// What only a real window system shows: title bars as the window manager
/// gets them, the message boxes' own keys and close box, and the names a
/// screen reader reads. Runs on the xcb platform under Xvfb.
class DesktopWindowsTest : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file each started program reads. It is shared by all test functions, so
    // each startProgram overwrites the previous language.
    QTemporaryDir m_dir;

    std::unique_ptr<ProgramWindows> startProgram(const QByteArray &language)
    {
        // The language is read from the LANGUAGE section of this file, so it must be written
        // before the windows are created.
        TestFiles::write(m_dir.filePath(QStringLiteral("VORNTransfer.ini")), "[LANGUAGE]\nVALUE=" + language + "\n");
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {m_dir.path(), 0ms, true});
        windows->main->show();
        // A start-up timeout only warns, letting the later checks report what is missing.
        if (!QTest::qWaitFor([&] { return windows->main->startupCompleted(); }, 10000)) {
            qWarning("start-up did not complete");
        }
        return windows;
    }

    /// Every interactive control of \a window has a name, and no two share one.
    static void checkNames(QWidget *window, QStringList &problems)
    {
        // Maps each spoken name to the object name of its first holder, so a duplicate report
        // names both controls.
        QHash<QString, QString> seen;
        for (QWidget *control : window->findChildren<QWidget *>()) {
            if (!isInteractive(control) || control->window() != window) {
                continue; // a combo box's drop-down list is a window of its own
            }
            // Builds a location such as Form_Main.Edit3(QLineEdit) that identifies the control in
            // the report.
            const QString where = window->objectName() + u'.' + control->objectName() + u'('
                + QString::fromLatin1(control->metaObject()->className()) + u')';
            const QString name = spokenName(control).trimmed();
            // Names are trimmed first, so a name made only of spaces counts as no name.
            if (name.isEmpty()) {
                problems << where + u" has no name";
            } else if (seen.contains(name)) {
                problems << where + u" and " + seen[name] + u" are both called \"" + name + u'"';
            } else {
                seen.insert(name, control->objectName());
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole class on any other platform, since xprop and window-manager titles exist
        // only under X11.
        if (QGuiApplication::platformName() != u"xcb") {
            QSKIP("needs a real window system: run through tests/support/with-xvfb.sh");
        }
        setUpApplication();
        QVERIFY(m_dir.isValid());
    }

    void windowsCarryTheProgramsIconAndDesktopEntry()
    {
        // The icon the desktop entry names, drawn from the program itself.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("vorn-transfer"));
        // The icon is rendered at 64 pixels. A point at half the width and an eighth of the height
        // must not be transparent, so a blank icon fails.
        const QImage icon = QApplication::windowIcon().pixmap(64).toImage();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.pixelColor(icon.width() / 2, icon.height() / 8).alpha() > 0); // the spindle head
        auto windows = startProgram("EN");
        QVERIFY(QTest::qWaitForWindowExposed(windows->main.get()));
        // Equal cache keys mean the main window shows the application's own icon object, not just
        // a similar picture.
        QCOMPARE(windows->main->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    }

    void titleBarsAreExactlyTheProgramsTitles()
    {
        // Loaded directly because these message boxes are shown without starting the program.
        Catalogue::current().load(QStringLiteral("EN"));
        QString questionTitle;
        whenModalShown([&](QWidget *box) {
            questionTitle = titleBar(box);
            // Clicking Yes ends the modal loop and makes ask return true, which is checked next.
            static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
        });
        QVERIFY(MessageBoxes::ask(nullptr, QStringLiteral("QUESTION: Title ?")));
        // The question box and the standard error box must carry different fixed titles.
        QCOMPARE(questionTitle, QStringLiteral("VORN Transfer - Vs.2.3.0"));

        QString errorTitle;
        whenModalShown([&](QWidget *box) {
            errorTitle = titleBar(box);
            static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
        MessageBoxes::showStandardError(nullptr, QStringLiteral("disk full"));
        QCOMPARE(errorTitle, QStringLiteral("VORN - Transfer"));

        auto windows = startProgram("EN");
        QVERIFY(QTest::qWaitForWindowExposed(windows->main.get()));
        // Retries because the window manager may set the property after the window is exposed.
        QTRY_COMPARE(titleBar(windows->main.get()), windows->main->windowTitle());
        // The title must come from the catalogue entry of the current language, not from a fixed
        // text.
        QCOMPARE(windows->main->windowTitle(), T(u"Form_Main.Caption"));
    }

    void escapeAndTheCloseBoxAnswerNeitherYesNorNo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        // Each row pairs a way of ending the box with the expected answer. Escape and the close
        // box must both give Escaped, which is distinct from No.
        QTest::newRow("Yes") << QStringLiteral("yes") << int(UserDialogs::Answer::Yes);
        QTest::newRow("No") << QStringLiteral("no") << int(UserDialogs::Answer::No);
        QTest::newRow("Esc") << QStringLiteral("escape") << int(UserDialogs::Answer::Escaped);
        QTest::newRow("close box") << QStringLiteral("close") << int(UserDialogs::Answer::Escaped);
    }

    void escapeAndTheCloseBoxAnswerNeitherYesNorNo()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QStringList buttons;
        // Collects the visible button captions with mnemonic ampersands removed, so the test can
        // require exactly Yes and No.
        whenModalShown([&](QWidget *modal) {
            auto *box = static_cast<QMessageBox *>(modal);
            for (QAbstractButton *button : box->buttons()) {
                if (button->isVisible()) {
                    buttons << button->text().remove(u'&');
                }
            }
            if (how == u"yes") {
                box->button(QMessageBox::Yes)->click();
            } else if (how == u"no") {
                box->button(QMessageBox::No)->click();
            } else if (how == u"escape") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->close(); // what the window manager's close box asks for
            }
        });
        // Uses PlatformDialogs directly to read its three-valued answer.
        PlatformDialogs dialogs;
        const UserDialogs::Answer given
            = dialogs.message(nullptr, MessageKind::Question, QStringLiteral("VORN Transfer - Vs.2.3.0"),
                              QStringLiteral("QUESTION: Save ?"));
        QCOMPARE(int(given), answer);
        QCOMPARE(buttons, (QStringList {QStringLiteral("Yes"), QStringLiteral("No")}));
    }

    void messageTextsAreShownAsTheyAre()
    {
        // A file may be called anything, markup included.
        const QString text = QStringLiteral("ERROR: File \"<b>bold</b> & <i>x</i>.nc\" not found.");
        bool found = false;
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        whenModalShown([&](QWidget *box) {
            // Finds the label by Qt's internal object name. If that name differs, found stays
            // false and the test fails rather than passing silently.
            if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                found = true;
                format = label->textFormat();
                shown = label->text();
            }
            static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
        MessageBoxes::show(nullptr, text);
        QVERIFY(found);
        // Plain text format keeps the markup in a file name from being rendered, and the shown
        // text must equal the input unchanged.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
    }

    void everyRibbonButtonShowsAnIcon()
    {
        auto windows = startProgram("EN");
        QStringList missing;
        for (RibbonGroup *group : windows->main->ribbon()->findChildren<RibbonGroup *>()) {
            // Checks only the direct children of each group, so tool buttons nested deeper inside
            // a group are skipped.
            for (QToolButton *button : group->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
                const QImage picture = button->icon().pixmap(32, 32).toImage();
                bool drawn = false;
                // An icon counts as drawn when any pixel of its 32x32 rendering has nonzero alpha;
                // both loops stop at the first one.
                for (int y = 0; y < picture.height() && !drawn; ++y) {
                    for (int x = 0; x < picture.width() && !drawn; ++x) {
                        drawn = qAlpha(picture.pixel(x, y)) > 0;
                    }
                }
                if (!drawn) {
                    missing << button->objectName();
                }
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    }

    void everyControlIsNamedForWhatItDoesInTheCurrentLanguage_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("English") << QByteArray("EN");
        QTest::newRow("Spanish") << QByteArray("ES");
        QTest::newRow("Portuguese") << QByteArray("PT-BR");
    }

    void everyControlIsNamedForWhatItDoesInTheCurrentLanguage()
    {
        QFETCH(QByteArray, language);
        // Each language row starts a fresh program, writing its language into the shared settings
        // file.
        auto windows = startProgram(language);
        QVERIFY(windows->main->startupCompleted());
        QStringList problems;
        for (QWidget *window : windows->all()) {
            checkNames(window, problems);
        }
        // The find and replace dialogs are made for each use.
        windows->main->documents().newDocument();
        // The runner replaces showing the dialog: it checks the names and returns Rejected, so no
        // dialog blocks or acts.
        windows->search->setDialogRunner([&](QDialog &dialog) {
            checkNames(&dialog, problems);
            return int(QDialog::Rejected);
        });
        windows->search->OpenSearchDialog(false);
        windows->search->OpenSearchDialog(true);
        // Prints every problem before the single check, so one run lists them all.
        for (const QString &problem : std::as_const(problems)) {
            qWarning("%s", qPrintable(problem));
        }
        QVERIFY2(problems.isEmpty(), "controls without a name of their own (listed above)");

        // The filter fields follow the language of their captions.
        auto *name = windows->main->findChild<QLineEdit *>(QStringLiteral("Edit3"));
        auto *number = windows->main->findChild<QLineEdit *>(QStringLiteral("Edit4"));
        // The expected names are the label captions with the colon removed and the ends trimmed,
        // so a caption like "Name:" gives "Name".
        QCOMPARE(spokenName(name), T(u"Form_Main.Label6").remove(u':').trimmed());
        QCOMPARE(spokenName(number), T(u"Form_Main.Label5").remove(u':').trimmed());
        // Leaves the new document unmodified before the windows are destroyed.
        windows->main->documents().activeEditor()->setModified(false);
    }
};

// Generates main with a QApplication, which the widgets and the xcb platform need.
QTEST_MAIN(DesktopWindowsTest)
#include "DesktopWindowsTest.moc"
