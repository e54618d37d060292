/*
 * Tests the G-code colour window and the editor font window against a fake workbench whose
 * settings file lives in a temporary directory. Each test starts from kEditorIni, which init
 * writes afresh, and from a newly built workbench; cleanup drops the workbench and the help opener
 * so nothing carries over to the next test. ScriptedDialogs answers the user dialogs: the tests
 * queue colours, file names and answers on it before clicking, then inspect the messages it
 * recorded. The checks cover the stored file byte for byte, the in-memory settings, the applied
 * hooks and the editors each window reaches.
 */
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "editor/EditorDocuments.h"
#include "editor/FontChoices.h"
#include "editor/ProgramEditor.h"
#include "editor/TForm_EDT_COR.h"
#include "editor/TForm_Font.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

/// Passes every dialog on to a script and records the colour each colour dialog starts from.
class ColourRecorder final : public UserDialogs
{
public:
    // Installing itself as the global dialog instance routes every dialog the windows open through
    // this object first. The script must outlive it, which it does when it is declared before the
    // recorder.
    explicit ColourRecorder(ScriptedDialogs &script)
        : m_script(script)
    {
        UserDialogs::setInstance(this);
    }
    // Hands the global instance back to the script, so dialogs opened after the recorder is gone
    // still reach the scripted answers instead of a destroyed object.
    ~ColourRecorder() override { UserDialogs::setInstance(&m_script); }

    // Initial colour of each colour dialog, in the order the dialogs were opened. Three swatch
    // clicks give three entries, and a click whose dialog was cancelled counts too.
    QList<QColor> initials;

    Answer message(QWidget *parent, MessageKind kind, const QString &title, const QString &text) override
    {
        return m_script.message(parent, kind, title, text);
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return m_script.openFileName(parent, caption, dir, filter);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return m_script.saveFileName(parent, caption, dir, filter);
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return m_script.existingDirectory(parent, caption, dir);
    }
    // Records the initial colour before forwarding, so a dialog that the script then cancels is
    // still counted.
    std::optional<QColor> colour(QWidget *parent, const QColor &initial) override
    {
        initials.append(initial);
        return m_script.colour(parent, initial);
    }
    std::optional<QFont> font(QWidget *parent, const QFont &initial) override { return m_script.font(parent, initial); }

private:
    // Referenced, not owned; the caller keeps the script alive.
    ScriptedDialogs &m_script;
};

/// The editor settings every test starts from: a comment, a section nobody
/// reads, and colours for A (red) and K (navy).
const QByteArray kEditorIni = "; workstation 7\r\n"
                              "[CODA]\r\nValor=255\r\n\r\n"
                              "[OTHER]\r\nX=1\r\n\r\n"
                              "[CODK]\r\nValor=8388608\r\n\r\n"
                              "[FONTE]\r\nTIPO=Nowhere Mono\r\nTAMANHO=0\r\n";

} // namespace

/// The G-code colour window and the editor font window.
class ColourFontWindowsTest : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file named by iniPath and any directories the tests create.
    QTemporaryDir m_dir;
    // Rebuilt in init and destroyed in cleanup, so each test reads its settings from the freshly
    // written file.
    std::unique_ptr<FakeWorkbench> m_workbench;

    FakeWorkbench &main() { return *m_workbench; }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("VORNEditCNC.ini")); }

    // qFatal ends the whole run on a missing or misspelled control, rather than letting a null
    // pointer be dereferenced later in the test.
    template<class T> static T *child(QWidget *window, const QString &name)
    {
        T *found = window->findChild<T *>(name);
        if (!found) {
            qFatal("no control %s", qPrintable(name));
        }
        return found;
    }
    // Rows are numbered from 1 (Edit1 to Edit22), while settings and rowColour index from 0, so
    // row 8 pairs with GCodeColours[7]. The box shows a colour name such as clRed, or a $-prefixed
    // hex value such as $000080FF for a chosen #FF8000.
    static QString rowName(TForm_EDT_COR &window, int n)
    {
        return child<QLineEdit>(&window, u"Edit" + QString::number(n))->text();
    }
    // QAbstractButton::click emits clicked just as a user press would, so the window's slot runs
    // before click returns.
    static void click(QWidget *window, const QString &name) { child<QAbstractButton>(window, name)->click(); }

private Q_SLOTS:
    // The settings file is rewritten before the workbench is built, so the workbench loads the
    // colours and font from kEditorIni. The English catalogue is loaded because the tests compare
    // English texts.
    void init()
    {
        QVERIFY(m_dir.isValid());
        TestFiles::write(iniPath(), kEditorIni);
        m_workbench = std::make_unique<FakeWorkbench>(m_dir.path());
        Catalogue::current().load(QStringLiteral("EN"));
    }

    // Clearing the opener matters because helpButtonsOpenTheirPages installs a lambda that
    // captures one of its own local lists.
    void cleanup()
    {
        m_workbench.reset();
        HelpPages::setOpener({});
    }

    void windowsTakeTheirTextsFromTheCatalogue()
    {
        TForm_EDT_COR colours(main());
        TForm_Font font(main());
        // Every caption key of the two windows names one of their controls.
        for (const QString &key : Catalogue::current().keys()) {
            // A key is split on dots: the first part names the window, and the second names a
            // control, or is Caption for the window title.
            const QStringList parts = key.split(u'.');
            QWidget *window = parts[0] == u"Form_EDT_COR" ? static_cast<QWidget *>(&colours)
                : parts[0] == u"Form_Font"                ? static_cast<QWidget *>(&font)
                                                          : nullptr;
            // Keys belonging to other windows give a null window and are skipped.
            if (window && parts[1] != u"Caption") {
                QVERIFY2(window->findChild<QObject *>(parts[1]), qPrintable(key));
            }
        }
        // Design texts are Portuguese; the language pass replaces them.
        QCOMPARE(child<QLabel>(&colours, QStringLiteral("Label3"))->text(), QStringLiteral("Função () :"));
        // Before this call Label3 still holds its design text; afterwards the catalogue entries
        // have replaced the texts of both windows.
        ApplyLanguage({&colours, &font}, Catalogue::current());
        QCOMPARE(colours.windowTitle(), QStringLiteral("Form_EDT_COR"));
        QCOMPARE(child<QLabel>(&colours, QStringLiteral("Label16"))->text(), QStringLiteral("Y Function  :"));
        QCOMPARE(child<QGroupBox>(&colours, QStringLiteral("GroupBox1"))->title(),
                 QStringLiteral("Color Standards for the G Code"));
        QCOMPARE(child<QPushButton>(&font, QStringLiteral("BitBtn1"))->text(), QStringLiteral("&Apply"));
        QCOMPARE(child<QLabel>(&font, QStringLiteral("Panel1"))->text(), QStringLiteral("N10X2Y3Z4"));

        // Opening sets the strip's caption; a row's box is announced by its row, its button by what it does.
        colours.prepare();
        // The ribbon captions and accessible names are checked only after prepare, which is where
        // they are filled in.
        font.prepare();
        QCOMPARE(child<Ribbon>(&colours, QStringLiteral("Ribbon1"))->caption(),
                 QStringLiteral("VORN Transfer - Vs.2.3.0 - G Code Color"));
        QCOMPARE(child<Ribbon>(&font, QStringLiteral("Ribbon1"))->caption(),
                 QStringLiteral("VORN Transfer - Vs.2.3.0 - Font"));
        QCOMPARE(child<QLineEdit>(&colours, QStringLiteral("Edit20"))->accessibleName(), QStringLiteral("() Function"));
        QCOMPARE(child<QToolButton>(&colours, QStringLiteral("SpeedButton20"))->accessibleName(),
                 QStringLiteral("Choose the colour: () Function"));
        QCOMPARE(child<QComboBox>(&font, QStringLiteral("ComboBox1"))->accessibleName(), QStringLiteral("Font Name"));
        // Every focusable control must carry an accessible name, and a failure reports its object
        // name. The sweep skips Qt's own qt_-prefixed internals, buttons and the ribbon's tab bar.
        for (QWidget *window : {static_cast<QWidget *>(&colours), static_cast<QWidget *>(&font)}) {
            for (QWidget *control : window->findChildren<QWidget *>()) {
                if (control->focusPolicy() != Qt::NoFocus && !control->objectName().startsWith(u"qt_")
                    && qobject_cast<QAbstractButton *>(control) == nullptr
                    && control->objectName() != u"Ribbon1_tabs") {
                    QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
                }
            }
        }
    }

    void applyWritesEveryColourAndKeepsTheRestOfTheFile()
    {
        ScriptedDialogs dialogs;
        TForm_EDT_COR window(main());
        int rebuilt = 0;
        // The hook runs inside Apply. Checking the stored colour from within it proves the
        // settings are updated before the hook fires.
        window.setColoursAppliedHook([&] {
            ++rebuilt;
            QCOMPARE(main().settings().GCodeColours[7], 0x000080FF); // settings first, then the hook
        });
        window.prepare();
        QCOMPARE(rowName(window, 1), QStringLiteral("clRed"));
        QCOMPARE(rowName(window, 8), QStringLiteral("clNavy"));
        QCOMPARE(rowName(window, 2), QStringLiteral("clBlack"));

        // The next colour dialog returns #FF8000. The window keeps it as 0x000080FF, with red in
        // the lowest byte, and row 8 shows $000080FF.
        dialogs.chooseNext(QStringLiteral("#FF8000"));
        click(&window, QStringLiteral("SpeedButton8"));
        QCOMPARE(rowName(window, 8), QStringLiteral("$000080FF"));
        QCOMPARE(window.rowColour(7), 0x000080FF);
        // 0x00800000 equals 8388608, the CODK value from kEditorIni, so until Apply the change
        // exists only in the window.
        QCOMPARE(main().settings().GCodeColours[7], 0x00800000); // not before Apply

        click(&window, QStringLiteral("BitBtn1"));
        // An empty list of shown messages means Apply raised no message, and in particular no
        // write error.
        QVERIFY(dialogs.shown().isEmpty());
        QVERIFY(window.coloursApplied());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(rebuilt, 1);

        const IniFile ini(iniPath());
        // Rows without a section in the file read as 0; only A (255) and the changed K row differ
        // from that.
        std::array<qint32, 22> expected {};
        expected[0] = 255;
        expected[7] = 0x000080FF;
        for (int row = 0; row < 22; ++row) {
            // Each row is written to its own section, so rows absent from kEditorIni are added as
            // well.
            QCOMPARE(ini.readString(SettingsKeys::kColourSections[row], SettingsKeys::kColourValue, QString()),
                     QString::number(expected[row]));
        }
        QCOMPARE(main().settings().GCodeColours, expected);
        const QByteArray written = TestFiles::read(iniPath());
        // 22 Valor= lines means the two from kEditorIni were rewritten in place and twenty new
        // sections were added, with none duplicated.
        QCOMPARE(written.count("Valor="), 22);
        // The leading comment, CODA and the unread OTHER section keep their original order and
        // text.
        QVERIFY(written.startsWith("; workstation 7\r\n[CODA]\r\nValor=255\r\n\r\n[OTHER]\r\nX=1\r\n\r\n"));
        QVERIFY(written.contains("[FONTE]\r\nTIPO=Nowhere Mono\r\nTAMANHO=0\r\n"));
        QVERIFY(!written.contains("\n\n")); // every line kept its CR LF
    }

    void cancelChangesNothingAndReopeningShowsTheStoredColours()
    {
        ScriptedDialogs dialogs;
        TForm_EDT_COR window(main());
        bool rebuilt = false;
        window.setColoursAppliedHook([&] { rebuilt = true; });
        const auto before = main().settings().GCodeColours;

        window.prepare();
        dialogs.chooseNext(QStringLiteral("#00FF00"));
        // SpeedButton1 is row 1's swatch; the chosen #00FF00 then shows as clLime.
        click(&window, QStringLiteral("SpeedButton1"));
        QCOMPARE(rowName(window, 1), QStringLiteral("clLime"));
        click(&window, QStringLiteral("BitBtn3"));

        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.coloursApplied());
        QVERIFY(!rebuilt);
        // The file is compared byte for byte with kEditorIni, so Cancel writes nothing at all.
        QCOMPARE(TestFiles::read(iniPath()), kEditorIni);
        QCOMPARE(main().settings().GCodeColours, before);
        // Reopening rereads the stored settings and drops the lime chosen before Cancel.
        window.prepare();
        QCOMPARE(rowName(window, 1), QStringLiteral("clRed"));
    }

    void colourDialogStartsFromTheLastColourChosen()
    {
        ScriptedDialogs script;
        ColourRecorder dialogs(script);
        TForm_EDT_COR window(main());
        window.prepare();

        script.chooseNext(QStringLiteral("#112233"));
        // Row 3 starts black, so the first dialog opens on black. Once #112233 has been chosen,
        // the next dialog opens on #112233 even though row 4 is black.
        click(&window, QStringLiteral("SpeedButton3"));
        script.chooseNext(QString()); // cancelled: nothing changes, not even the remembered colour
        click(&window, QStringLiteral("SpeedButton4"));
        click(&window, QStringLiteral("BitBtn3"));
        window.prepare();
        // The remembered colour survives Cancel and a second prepare: the third dialog, for row
        // 22, still opens on #112233.
        click(&window, QStringLiteral("SpeedButton22"));

        QCOMPARE(dialogs.initials,
                 (QList<QColor> {QColor(Qt::black), QColor(0x11, 0x22, 0x33), QColor(0x11, 0x22, 0x33)}));
        // The cancelled dialog left row 4 as it was.
        QCOMPARE(rowName(window, 4), QStringLiteral("clBlack"));
    }

    void failedWriteShowsTheErrorAndKeepsTheWindowOpen()
    {
        ScriptedDialogs dialogs;
        // ProgramDir points at a directory that is never created, so both windows fail to write
        // VORNEditCNC.ini there.
        main().settings().ProgramDir = m_dir.filePath(QStringLiteral("missing")) + u'/';
        const QString target = main().settings().ProgramDir + u"VORNEditCNC.ini";
        const auto colours = main().settings().GCodeColours;
        const QString fontName = main().settings().EditorFontName;

        TForm_EDT_COR colourWindow(main());
        bool rebuilt = false;
        colourWindow.setColoursAppliedHook([&] { rebuilt = true; });
        colourWindow.prepare();
        // Showing the windows makes isVisible meaningful: both must still be visible after their
        // failed Apply.
        colourWindow.show();
        dialogs.chooseNext(QStringLiteral("#0000FF"));
        click(&colourWindow, QStringLiteral("SpeedButton5"));
        click(&colourWindow, QStringLiteral("BitBtn1"));

        TForm_Font fontWindow(main());
        fontWindow.prepare();
        fontWindow.show();
        click(&fontWindow, QStringLiteral("BitBtn1"));

        // The file name, then the system's reason on a line of its own.
        QCOMPARE(dialogs.shownTexts().size(), 2);
        for (const QString &shown : dialogs.shownTexts()) {
            // Each message is "Unable to write to", then the full target path, a newline and the
            // reason, with no trailing newline.
            QVERIFY2(shown.startsWith(u"Unable to write to " + target + u'\n') && !shown.endsWith(u'\n'),
                     qPrintable(shown));
        }
        QCOMPARE(dialogs.shown().first().kind, MessageKind::Error);
        QVERIFY(colourWindow.isVisible());
        QVERIFY(fontWindow.isVisible());
        QVERIFY(!colourWindow.coloursApplied());
        QVERIFY(!fontWindow.fontApplied());
        QVERIFY(!rebuilt);
        // The unsaved choice stays in the row, so the user can retry Apply.
        QCOMPARE(rowName(colourWindow, 5), QStringLiteral("clBlue")); // still there to retry
        QCOMPARE(main().settings().GCodeColours, colours);
        QCOMPARE(main().settings().EditorFontName, fontName);
        // The failed write does not create the missing directory.
        QVERIFY(!QDir(main().settings().ProgramDir).exists());
    }

    void fontListHasEachFamilyOnceAndTheSizeFieldSettlesOnEight()
    {
        TForm_Font window(main());
        auto *list = child<QComboBox>(&window, QStringLiteral("ComboBox1"));
        auto *size = child<QSpinBox>(&window, QStringLiteral("SpinEdit1"));
        QVERIFY(!list->isEditable());
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            items << list->itemText(i);
        }
        // familyList yields each family once and sorted. Getting the list back unchanged shows the
        // combo box already holds exactly that form.
        QCOMPARE(FontChoices::familyList(items), items); // each family once, sorted
        QCOMPARE(size->minimum(), 8);
        QCOMPARE(size->maximum(), 1000);

        // A stored name that is not installed selects nothing; a stored 0 shows 8.
        window.prepare();
        // Nowhere Mono from kEditorIni is not installed, so no item is selected. Its TAMANHO of 0
        // is raised to the minimum, 8.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(size->value(), 8);

        auto *preview = child<QLabel>(&window, QStringLiteral("Panel1"));
        size->setValue(40);
        QCOMPARE(preview->font().pointSize(), 40);
        // Clearing the spin box's line edit leaves an empty field, and the preview ignores it.
        size->findChild<QLineEdit *>()->clear();
        QCOMPARE(preview->font().pointSize(), 40); // a blank field leaves the preview alone
        // Sending FocusOut directly runs the same handling as tabbing away: the blank text becomes
        // 8, the value becomes 8, and the preview follows.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(size, &leave);
        QCOMPARE(size->text(), QStringLiteral("8"));
        QCOMPARE(size->value(), 8);
        QCOMPARE(preview->font().pointSize(), 8);

        // Runs only where fonts are installed. The last family is stored in upper case with a size
        // of 5000, to show that names match regardless of case and that sizes are clamped to the
        // maximum of 1000.
        if (list->count() > 0) {
            const QString family = list->itemText(list->count() - 1);
            main().settings().EditorFontName = family.toUpper();
            main().settings().EditorFontSize = 5000;
            window.prepare();
            QCOMPARE(list->currentText(), family);
            QCOMPARE(size->value(), 1000);
        }
    }

    void fontApplyWritesTheFileAndReachesEveryOpenEditor()
    {
        ScriptedDialogs dialogs;
        // Two documents let the test check that Apply reaches more than the active editor.
        main().documents().newDocument();
        main().documents().newDocument();
        QCOMPARE(main().documents().count(), 2);

        TForm_Font window(main());
        auto *list = child<QComboBox>(&window, QStringLiteral("ComboBox1"));
        if (list->count() == 0) {
            QSKIP("no fonts installed");
        }
        window.prepare();
        const QString family = list->itemText(0);
        list->setCurrentIndex(0);
        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
        // emits it itself to update the preview.
        Q_EMIT list->activated(0);
        QCOMPARE(child<QLabel>(&window, QStringLiteral("Panel1"))->font().family(), family);
        child<QSpinBox>(&window, QStringLiteral("SpinEdit1"))->setValue(14);
        click(&window, QStringLiteral("BitBtn1"));

        QVERIFY(dialogs.shown().isEmpty());
        QVERIFY(window.fontApplied());
        const IniFile ini(iniPath());
        QCOMPARE(ini.readString(SettingsKeys::kFontSection, SettingsKeys::kFontName, QString()), family);
        QCOMPARE(ini.readString(SettingsKeys::kFontSection, SettingsKeys::kFontSize, QString()), QStringLiteral("14"));
        // Writing the font leaves the unrelated OTHER section in place.
        QVERIFY(TestFiles::read(iniPath()).contains("[OTHER]\r\nX=1\r\n"));
        QCOMPARE(main().settings().EditorFontName, family);
        QCOMPARE(main().settings().EditorFontSize, 14);
        for (int i = 0; i < main().documents().count(); ++i) {
            ProgramEditor *editor = main().documents().editorAt(i);
            // What the editor paints with: the font of its text styles.
            QByteArray name(256, '\0');
            // SCI_STYLEGETFONT copies the font name of style 0 into the zero-filled buffer.
            // fromUtf8 on constData stops at the first NUL, which leaves just the name.
            editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, static_cast<void *>(name.data()));
            QCOMPARE(QString::fromUtf8(name.constData()), family);
            QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0UL), 14);
        }
    }

    void aSizeAppliedWithoutATypefaceShows()
    {
        // No typeface selected: the empty name is stored and the editor takes
        // its own fall-back font, at the new size.
        ScriptedDialogs dialogs;
        main().settings().EditorFontName = QStringLiteral("Nowhere Mono");
        main().documents().newDocument();
        ProgramEditor *editor = main().documents().activeEditor();
        // A freshly constructed editor supplies the fall-back font without any applied settings.
        const QFont fallback = ProgramEditor().font();

        TForm_Font window(main());
        window.prepare();
        QCOMPARE(child<QComboBox>(&window, QStringLiteral("ComboBox1"))->currentIndex(), -1);
        child<QSpinBox>(&window, QStringLiteral("SpinEdit1"))->setValue(23);
        click(&window, QStringLiteral("BitBtn1"));

        QVERIFY(dialogs.shown().isEmpty());
        // Applying with no selection stores an empty name instead of keeping Nowhere Mono.
        QCOMPARE(main().settings().EditorFontName, QString());
        QCOMPARE(main().settings().EditorFontSize, 23);
        QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0UL), 23);
        QByteArray name(256, '\0');
        editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, static_cast<void *>(name.data()));
        // The editor paints with the fall-back family at the applied size of 23.
        QCOMPARE(QString::fromUtf8(name.constData()), fallback.family());
    }

    void aFontNameTheSettingsFileCannotHoldIsRefused()
    {
        // Stored as "?", the name would read back as another font: nothing is
        // written, nothing changes in memory, and the message names the value.
        ScriptedDialogs dialogs;
        const QByteArray before = TestFiles::read(iniPath());
        const QString oldName = main().settings().EditorFontName;
        const int oldSize = main().settings().EditorFontSize;
        TForm_Font window(main());
        auto *list = child<QComboBox>(&window, QStringLiteral("ComboBox1"));
        // The name is added to the list directly, so the test needs no installed font by that
        // name.
        list->addItem(QStringLiteral("\u03A9 Mono"));
        window.prepare();
        window.show();
        list->setCurrentIndex(list->count() - 1);
        child<QSpinBox>(&window, QStringLiteral("SpinEdit1"))->setValue(12);
        click(&window, QStringLiteral("BitBtn1"));

        // The message is the usual write-error prefix with the path, then a line that quotes the
        // offending value.
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"Unable to write to " + iniPath()
                              + u"\nThe value \"\u03A9 Mono\" holds characters that the settings file cannot store."});
        QVERIFY(window.isVisible());
        QVERIFY(!window.fontApplied());
        // The file is unchanged byte for byte, so the refusal happens before anything is written.
        QCOMPARE(TestFiles::read(iniPath()), before);
        QCOMPARE(main().settings().EditorFontName, oldName);
        QCOMPARE(main().settings().EditorFontSize, oldSize);
    }

    void helpButtonsOpenTheirPages()
    {
        QStringList opened;
        // The opener records each requested path and reports success, so nothing is actually
        // opened; cleanup clears it.
        HelpPages::setOpener([&](const QString &path) {
            opened << path;
            return true;
        });
        main().settings().HelpDir = m_dir.filePath(QStringLiteral("Help/EN")) + u'/';
        QDir().mkpath(main().settings().HelpDir);
        // Both pages are written into HelpDir, so each requested path names an existing file.
        TestFiles::write(main().settings().HelpDir + u"func05.9.html", "<html></html>");
        TestFiles::write(main().settings().HelpDir + u"func05.10.html", "<html></html>");

        TForm_EDT_COR colours(main());
        TForm_Font font(main());
        // helpRequested is emitted directly. The colour window asks for func05.10.html and the
        // font window for func05.9.html, in that order.
        Q_EMIT child<Ribbon>(&colours, QStringLiteral("Ribbon1"))->helpRequested();
        Q_EMIT child<Ribbon>(&font, QStringLiteral("Ribbon1"))->helpRequested();
        QCOMPARE(opened,
                 (QStringList {main().settings().HelpDir + u"func05.10.html",
                               main().settings().HelpDir + u"func05.9.html"}));
    }
};

// QTEST_MAIN builds the application object the widgets need and runs each private slot as a test,
// with init and cleanup around it.
QTEST_MAIN(ColourFontWindowsTest)
#include "ColourFontWindowsTest.moc"
