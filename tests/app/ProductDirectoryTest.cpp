/*
 * Drives the product directory window against a temporary program directory, with every message
 * box answered and recorded by ScriptedDialogs. The main window, the file browser installed into
 * it and the window under test are built once in initTestCase and shared by all tests. Each test
 * therefore sets m_programsDir before calling registerProduct. registerProduct copies that path
 * into the current machine, prepares the window, types the customer, product and revision texts
 * and clicks the register button. The test then checks the recorded messages, the focused field,
 * the dialog result and what now exists on disk. The main window must report its start-up finished
 * before any test runs.
 */
#include "app/FileBrowser.h"
#include "app/ProgramWindows.h"
#include "app/TForm_DIR.h"
#include "app/TForm_Main.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;

/// The product directory window: its checks in order, the directory it
/// makes below the program directory, and its failures.
class ProductDirectoryTest : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file that selects English and the English help page the help button
    // opens; it outlives every window built on it.
    QTemporaryDir m_programDir;
    // Owns the main window; it is reset only after m_window, which was built with a reference to
    // that main window.
    std::unique_ptr<ProgramWindows> m_windows;
    // Not owned here: FileBrowser::install attaches it to the main window, and a successful
    // registration moves it to the new folder.
    FileBrowser *m_browser = nullptr;
    // Shared by all tests, so field texts and the dialog result carry over from one test to the
    // next unless reset.
    std::unique_ptr<TForm_DIR> m_window;
    // Expected paths are built by plain concatenation, so a test that wants a real folder adds the
    // trailing slash itself: cnc path + "/" + "ACME_123_B".
    QString m_programsDir;

    // Edit2, Edit3 and Edit4 are the customer, product and revision fields; Edit1 shows the
    // program directory and is read-only.
    QLineEdit *edit(const char *name) const { return m_window->findChild<QLineEdit *>(QString::fromLatin1(name)); }

    /// Opens the window's fields, types the three texts and presses "Cadastrar".
    void registerProduct(const QString &customer, const QString &product, const QString &revision)
    {
        // The window reads the current machine's program directory as it opens.
        m_windows->main->currentMachine().ProgramsDir = m_programsDir;
        // prepare clears the fields, as the opening test shows with a left-over customer text, so
        // the texts must be typed in after it.
        m_window->prepare();
        edit("Edit2")->setText(customer);
        edit("Edit3")->setText(product);
        edit("Edit4")->setText(revision);
        // Resetting to Rejected keeps an Accepted result from an earlier test from passing for a
        // successful registration.
        m_window->setResult(QDialog::Rejected);
        // The result is read as soon as click returns, so the checks, the messages and any folder
        // creation all run within the click.
        m_window->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    }

    // Lists the program directory without . and .., to prove that only the expected folder was
    // made.
    QStringList entries() const { return QDir(m_programsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private Q_SLOTS:
    // The settings file selects English, which sets the message texts and the help folder the
    // window uses.
    void initTestCase()
    {
        TestFiles::write(m_programDir.filePath(QStringLiteral("VORNTransfer.ini")), "[LANGUAGE]\nVALUE=EN\n");
        QDir(m_programDir.path()).mkpath(QStringLiteral("Help/EN"));
        TestFiles::write(m_programDir.filePath(QStringLiteral("Help/EN/func03.3.html")), "<html></html>");
        m_windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {m_programDir.path(), 0ms});
        // The browser must exist before the window, which takes it by reference.
        m_browser = FileBrowser::install(*m_windows->main);
        m_window = std::make_unique<TForm_DIR>(*m_windows->main, *m_browser);
        m_windows->main->show();
        // Waits up to five seconds for the main window to finish starting; every test depends on
        // it.
        QVERIFY(QTest::qWaitFor([&] { return m_windows->main->startupCompleted(); }, 5000));
    }

    void cleanupTestCase()
    {
        // The window goes first because it holds a reference to the main window owned by
        // m_windows.
        m_window.reset();
        m_windows.reset();
    }

    void fieldsAreCheckedInOrder_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Rows follow the check order customer, product, revision: the first failing field gives
        // the message and takes the focus. A field counts as blank when it is empty after
        // trimming, so spaces and a tab fail too.
        QTest::newRow("all empty") << QString() << QString() << QString()
                                   << QStringLiteral("ERROR: Please fill the \"Customer or Company\" field.")
                                   << QStringLiteral("Edit2");
        QTest::newRow("customer blank") << QStringLiteral("   ") << QStringLiteral("1") << QStringLiteral("A")
                                        << QStringLiteral("ERROR: Please fill the \"Customer or Company\" field.")
                                        << QStringLiteral("Edit2");
        QTest::newRow("product blank") << QStringLiteral("ACME") << QStringLiteral(" \t") << QString()
                                       << QStringLiteral("ERROR: Please fill the \"Product Number\" field.")
                                       << QStringLiteral("Edit3");
        QTest::newRow("revision blank") << QStringLiteral("ACME") << QStringLiteral("123") << QStringLiteral(" ")
                                        << QStringLiteral("ERROR: Please fill the \"Product Review\" field.")
                                        << QStringLiteral("Edit4");
        // Each text names one folder: a "/" would nest folders or leave the program directory.
        const QString slashInCustomer
            = QStringLiteral("ERROR: The \"Customer or Company\" field must not contain \"/\".");
        const QString slashInProduct = QStringLiteral("ERROR: The \"Product Number\" field must not contain \"/\".");
        // One slash check covers nesting and leaving the directory, so "../ACME" fails on its
        // slash alone.
        QTest::newRow("nested customer") << QStringLiteral("ACME/Line 2") << QStringLiteral("7") << QStringLiteral("C")
                                         << slashInCustomer << QStringLiteral("Edit2");
        QTest::newRow("customer leaving the program directory")
            << QStringLiteral("../ACME") << QStringLiteral("1") << QStringLiteral("A") << slashInCustomer
            << QStringLiteral("Edit2");
        // The slash check runs before any file system call, so an over-long second level still
        // yields the slash message and not a creation failure.
        QTest::newRow("customer nested, second level too long")
            << u"ACME/" + QString(300, u'X') << QStringLiteral("1") << QStringLiteral("A") << slashInCustomer
            << QStringLiteral("Edit2");
        QTest::newRow("product number with a slash")
            << QStringLiteral("ACME") << QStringLiteral("12/7") << QStringLiteral("C") << slashInProduct
            << QStringLiteral("Edit3");
        // Product and revision both hold a slash; the product message wins because product is
        // checked first.
        QTest::newRow("product number before revision")
            << QStringLiteral("ACME") << QStringLiteral("7/") << QStringLiteral("B/") << slashInProduct
            << QStringLiteral("Edit3");
        QTest::newRow("revision with a slash")
            << QStringLiteral("ACME") << QStringLiteral("7") << QStringLiteral("/")
            << QStringLiteral("ERROR: The \"Product Review\" field must not contain \"/\".") << QStringLiteral("Edit4");
    }

    void fieldsAreCheckedInOrder()
    {
        QFETCH(QString, customer);
        QFETCH(QString, product);
        QFETCH(QString, revision);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ScriptedDialogs dialogs;
        QTemporaryDir cnc;
        // The fields come first, even before a missing program directory.
        m_programsDir = cnc.filePath(QStringLiteral("missing/"));
        registerProduct(customer, product, revision);
        QCOMPARE(dialogs.shownTexts(), QStringList {message});
        QCOMPARE(m_window->focusWidget()->objectName(), focus);
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        // Nothing at all was created inside the temporary directory.
        QVERIFY(QDir(cnc.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void createsTheTrimmedDirectoryAndMovesTheBrowser()
    {
        ScriptedDialogs dialogs;
        QTemporaryDir cnc;
        m_programsDir = cnc.path() + u'/';
        // Each text is trimmed and the three are joined with underscores: "  ACME ", " 123 " and "
        // B  " become ACME_123_B.
        registerProduct(QStringLiteral("  ACME "), QStringLiteral(" 123 "), QStringLiteral(" B  "));
        const QString directory = m_programsDir + u"ACME_123_B";
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Product Directory \"" + directory + u"\"Successfully created."});
        QVERIFY(QFileInfo(directory).isDir());
        // On success the browser is moved into the new folder and the window is accepted.
        QCOMPARE(m_browser->currentFolder(), directory);
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QCOMPARE(entries(), QStringList {QStringLiteral("ACME_123_B")});
    }

    void aMachineWithoutAProgramDirectoryIsRefused()
    {
        // A machine stored with an empty program directory is current with "/".
        ScriptedDialogs dialogs;
        // The process id makes the name unique to this run, so a folder already at the root cannot
        // hide the result.
        const QString customer = u"vorn-test-" + QString::number(QCoreApplication::applicationPid());
        const QString atRoot = u'/' + customer + u"_123_B";
        QVERIFY(!QFileInfo::exists(atRoot));
        // Should the window create it after all, the test takes it away again.
        const auto cleanUp = qScopeGuard([&] { QDir().rmdir(atRoot); });
        // " /" shows that the value is trimmed before it is compared with "/".
        for (const QString &programsDir : {QStringLiteral("/"), QStringLiteral(" /")}) {
            m_programsDir = programsDir;
            registerProduct(customer, QStringLiteral("123"), QStringLiteral("B"));
            QCOMPARE(dialogs.shownTexts().last(),
                     QStringLiteral("ERROR: The \"Program Directory\" field is empty: the current machine has no "
                                    "program directory. Set one in the machine register first."));
            QCOMPARE(m_window->result(), int(QDialog::Rejected));
            QVERIFY(!QFileInfo::exists(atRoot));
        }
        // One refusal per attempt, two in all, and no other message.
        QCOMPARE(dialogs.shown().size(), 2);
    }

    void anExistingDirectoryIsReported()
    {
        ScriptedDialogs dialogs;
        QTemporaryDir cnc;
        m_programsDir = cnc.path() + u'/';
        // The folder already exists under exactly the name the three texts produce.
        QDir(cnc.path()).mkdir(QStringLiteral("ACME_123_B"));
        registerProduct(QStringLiteral("ACME"), QStringLiteral("123"), QStringLiteral("B"));
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ERROR: Directory Product \"" + m_programsDir + u"ACME_123_B\" already exists."});
        // After this refusal the focus returns to the customer field.
        QCOMPARE(m_window->focusWidget()->objectName(), QStringLiteral("Edit2"));
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
    }

    void aMissingProgramDirectoryIsReported()
    {
        ScriptedDialogs dialogs;
        // An empty value and a missing path both give the does-not-exist message, quoting the
        // value exactly as it was set.
        for (const QString &programsDir : {QString(), QStringLiteral("/no/such/cnc/")}) {
            m_programsDir = programsDir;
            registerProduct(QStringLiteral("ACME"), QStringLiteral("123"), QStringLiteral("B"));
            QCOMPARE(dialogs.shownTexts().last(),
                     QString(u"ERROR: Program Directory \"" + programsDir + u"\" does not exist."));
        }
        // Neither the missing program directory nor a product folder relative to the working
        // directory was made.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/no/such/cnc")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("ACME_123_B")));
    }

    void aDirectoryThatCannotBeMadeIsReportedAndNothingIsLeft_data()
    {
        QTest::addColumn<QString>("customer");
        // A 300-character single component is longer than common file system name limits allow, so
        // making the folder fails.
        QTest::newRow("name too long") << QString(300, u'X');
    }

    void aDirectoryThatCannotBeMadeIsReportedAndNothingIsLeft()
    {
        QFETCH(QString, customer);
        ScriptedDialogs dialogs;
        QTemporaryDir root;
        QDir(root.path()).mkdir(QStringLiteral("cnc"));
        m_programsDir = root.filePath(QStringLiteral("cnc/"));
        registerProduct(customer, QStringLiteral("1"), QStringLiteral("A"));
        // Only the prefix is fixed; the system's reason follows the colon and varies, so the test
        // only demands that some text follows it.
        const QString prefix
            = u"ERROR: Unable to create the Product Directory \"" + m_programsDir + customer + u"_1_A\": ";
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY2(dialogs.shownTexts()[0].startsWith(prefix), qPrintable(dialogs.shownTexts()[0]));
        QVERIFY(dialogs.shownTexts()[0].size() > prefix.size());
        // Only the empty program directory remains in root: a failed creation leaves nothing
        // behind.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("cnc")});
        QVERIFY(entries().isEmpty());
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
    }

    // open() is checked only after it returns, so it must run an event loop until the window
    // closes; the zero-delay timer does its work inside that loop.
    void openingShowsTheProgramDirectoryAndEmptyFields()
    {
        ScriptedDialogs dialogs;
        // This path does not exist; the window only displays it here and creates nothing.
        m_programsDir = QStringLiteral("/cnc/lathe/");
        m_windows->main->currentMachine().ProgramsDir = m_programsDir;
        edit("Edit2")->setText(QStringLiteral("left over"));
        QStringList opened;
        // Replaces the page opener so nothing is really opened; paths are recorded relative to the
        // program directory and the opener is restored after open returns.
        HelpPages::setOpener([&](const QString &path) {
            opened << QDir(m_programDir.path()).relativeFilePath(path);
            return true;
        });
        QStringList seen;
        QTimer::singleShot(0, this, [&] {
            seen << m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->caption() << edit("Edit1")->text()
                 << edit("Edit2")->text() << QString::number(edit("Edit1")->isReadOnly());
            m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->helpButton()->click();
            // BitBtn3 closes the window with Rejected and shows no message.
            m_window->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
        });
        m_window->open();
        HelpPages::setOpener({});
        QCOMPARE(seen,
                 (QStringList {QStringLiteral("VORN Transfer - Vs.2.3.0 - Create Program Directory"),
                               QStringLiteral("/cnc/lathe/"), QString(), QStringLiteral("1")}));
        QCOMPARE(opened, QStringList {QStringLiteral("Help/EN/func03.3.html")});
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QVERIFY(dialogs.shown().isEmpty());
    }
};

QTEST_MAIN(ProductDirectoryTest)
#include "ProductDirectoryTest.moc"
