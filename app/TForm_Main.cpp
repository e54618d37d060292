/*
 * Builds and drives the main window: a three-page ribbon, one pane per page (file browser, machine
 * list, program editor) and a status bar. The constructor loads the settings and builds the shared
 * G-code scanner from their colours. It then builds the ribbon, the actions and the panes, wires
 * the document operations and places the backplot beside the documents. Ribbon buttons start
 * disabled and are enabled only where a handler is connected. The first show queues FormShow,
 * which loads the language, runs the screen window and the optional startupSteps callbacks in
 * order, docks the message log and emits startupFinished. Other windows are reached through
 * ProgramWindows, whose machine and browser windows may be null.
 */
#include "app/TForm_Main.h"

#include "app/FileBrowser.h"
#include "app/ProgramWindows.h"
#include "app/TForm_MSG.h"
#include "app/TForm_Screen.h"
#include "backplot/gui/BackplotPane.h"
#include "base/Clock.h"
#include "base/LogEntry.h"
#include "editor/EditorDocuments.h"
#include "editor/GCodeLexer.h"
#include "editor/ProgramEditor.h"
#include "editor/TSynSampleSyn.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/MachineRegister.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedControls.h"
#include "widgets/Ribbon.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

using NamedControls::namedLabel;

namespace {

/// A themed icon; the symbolic variant when the theme has only that one. A
/// resource path (":/…") names one of the program's own icons.
QIcon themeIcon(const QString &name)
{
    // Resource paths are tested first, because a theme lookup cannot resolve them.
    // ":/app/icons/backplot.svg" loads directly; "folder-new" comes from the theme or, failing
    // that, as "folder-new-symbolic".
    if (name.startsWith(u':')) {
        return QIcon(name);
    }
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return QIcon::fromTheme(name + u"-symbolic");
}

struct ButtonSpec
{
    // The button's object name; ribbonButton finds the button by it when a handler is wired.
    QStringView name;
    // A theme icon name or a resource path, resolved by themeIcon.
    QStringView icon;
    QStringView accessibleKey = {}; ///< a name of its own where group and hint do not say what it does
};

struct GroupSpec
{
    QStringView name;
    // The page's position in kRibbon is its index: it selects the pane in m_panes and the help
    // file in kHelpPages.
    QStringView caption; ///< Portuguese design caption
    std::initializer_list<ButtonSpec> buttons;
};

struct PageSpec
{
    QStringView name;
    QStringView caption;
    std::initializer_list<GroupSpec> groups;
};

// The ribbon as designed: pages, their groups in order, and each group's buttons.
const std::array<PageSpec, 3> kRibbon = {{
    {u"RibbonPage1",
     u"Produtos e Peças Cadastrados",
     {
         {u"RibbonGroup1", u"Selecionar Máquina", {{u"SpeedButton1", u"system-search"}}},
         {u"RibbonGroup2", u"Abrir Arquivo CNC", {{u"SpeedButton2", u"document-open"}}},
         {u"RibbonGroup3", u"Criar Diretório", {{u"SpeedButton3", u"folder-new"}}},
         {u"RibbonGroup4",
          u"Transferir Programa",
          {{u"SpeedButton4", u"document-send", u"Msg.Access.TransferSelectedFile"}}},
         {u"RibbonGroup19", u"Receber Programa", {{u"SpeedButton19", u"document-save"}}},
         {u"RibbonGroup27",
          u"Registro de Transferências",
          {{u"SpeedButton35", u":/app/icons/transfer-log.svg", u"Msg.Access.TransferLog"}}},
         {u"RibbonGroup10",
          u"Visualização",
          {{u"SpeedButton9", u"view-grid", u"Msg.Access.LargeIcons"},
           {u"SpeedButton10", u"view-app-grid", u"Msg.Access.SmallIcons"},
           {u"SpeedButton12", u"view-list", u"Msg.Access.List"},
           {u"SpeedButton11", u"view-list-bullet", u"Msg.Access.Details"},
           {u"SpeedButton20", u"folder-new", u"Msg.Access.NewFolder"},
           {u"SpeedButton21", u"edit-delete", u"Msg.Access.Delete"},
           {u"SpeedButton22", u"edit-copy", u"Msg.Access.Copy"},
           {u"SpeedButton23", u"edit-paste", u"Msg.Access.Paste"}}},
         {u"RibbonGroup25", u"Configurações", {{u"SpeedButton32", u"preferences-system"}}},
     }},
    {u"RibbonPage2",
     u"Máquinas",
     {
         {u"RibbonGroup5", u"Cadastrar", {{u"SpeedButton5", u"list-add", u"Msg.Access.RegisterMachine"}}},
         {u"RibbonGroup6", u"Editar", {{u"SpeedButton6", u"document-edit", u"Msg.Access.EditMachine"}}},
         {u"RibbonGroup7", u"Exibir", {{u"SpeedButton7", u"document-properties", u"Msg.Access.ViewMachine"}}},
         {u"RibbonGroup8", u"Excluir", {{u"SpeedButton8", u"list-remove", u"Msg.Access.DeleteMachine"}}},
         {u"RibbonGroup9", u"Filtrar Máquinas Cadastradas", {}},
     }},
    {u"RibbonPage3",
     u"Editar Programa CNC",
     {
         {u"RibbonGroup11",
          u"Arquivo",
          {{u"SpeedButton15", u"document-open"},
           {u"SpeedButton24", u"document-new"},
           {u"SpeedButton14", u"window-close"},
           {u"SpeedButton13", u"document-save"},
           {u"SpeedButton16", u"document-save-as"},
           {u"SpeedButton33", u"media-floppy"}}},
         {u"RibbonGroup22",
          u"Localizar",
          {{u"SpeedButton27", u"edit-find", u"Msg.Main.FuncFind"},
           {u"SpeedButton28", u"go-down", u"Msg.Main.FuncFindNext"},
           {u"SpeedButton29", u"go-up", u"Msg.Main.FuncFindPrevious"}}},
         {u"RibbonGroup23", u"Substituir", {{u"SpeedButton30", u"edit-find-replace", u"Msg.Main.FuncReplace"}}},
         {u"RibbonGroup12", u"Espaços", {{u"BT01", u"format-text-plaintext"}}},
         {u"RibbonGroup13", u"Nº. Blocos", {{u"BT02", u":/app/icons/renumber-blocks.svg"}}},
         {u"RibbonGroup14", u"Converter IJ", {{u"BT06", u"object-flip-vertical"}}},
         {u"RibbonGroup15", u"Translação XYZ", {{u"BT07", u":/app/icons/translate-xyz.svg"}}},
         {u"RibbonGroup16", u"Espelhar XY", {{u"BT08", u"object-flip-horizontal"}}},
         {u"RibbonGroup17", u"Fonte", {{u"SpeedButton17", u"font-select"}}},
         {u"RibbonGroup18", u"Cor Código G", {{u"SpeedButton18", u"color-select"}}},
         {u"RibbonGroup20", u"Mensagens", {{u"SpeedButton25", u"mail-unread"}}},
         {u"RibbonGroup26",
          u"Trajetória",
          {{u"SpeedButton34", u":/app/icons/backplot.svg", u"Msg.Access.ToggleBackplot"}}},
         {u"RibbonGroup24",
          u"Transferir Programa",
          {{u"SpeedButton31", u"document-send", u"Msg.Access.TransferOpenProgram"}}},
     }},
}};

// The help page of each ribbon page's pane.
const std::array<QStringView, 3> kHelpPages = {u"func03.html", u"func04.html", u"func05.html"};

/// What the machine summary shows while no machine is current.
constexpr QStringView kNoMachineValue = u"--------------------";

} // namespace

TForm_Main::TForm_Main(const QString &programDir, ProgramWindows &windows)
    : m_windows(windows)
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("VORN - Transfer"));

    // Loading the settings is the window's creation step; the shared scanner
    // takes the colours just read.
    m_settings = loadProgramSettings(programDir);
    // The scanner must exist before wireDocuments, whose editor setup passes Highlighter to every
    // new lexer.
    Highlighter = std::make_shared<TSynSampleSyn>(m_settings.GCodeColours);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    buildRibbon();
    // The actions are created before wireDocuments, so the action there finds the existing
    // actFileOpen instead of adding a second one with the same shortcut.
    buildActions();
    column->addWidget(m_ribbon);
    buildFileBrowserPane();
    buildMachineListPane();
    buildEditorPane();
    // Each pane gets the same stretch; only one is visible at a time, chosen by FUNC_ViewRibbon.
    for (QWidget *pane : m_panes) {
        column->addWidget(pane, 1);
    }

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusText"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_status, 1);

    connect(m_ribbon, &Ribbon::currentChanged, this, &TForm_Main::FUNC_ViewRibbon);
    connect(m_ribbon, &Ribbon::helpRequested, this, &TForm_Main::Ribbon1HelpButtonClick);
    QToolButton *messagesButton = ribbonButton(QStringLiteral("SpeedButton25"));
    // Buttons leave buildRibbon disabled, so each wired button is enabled where its handler is
    // connected.
    messagesButton->setEnabled(true);
    connect(messagesButton, &QToolButton::clicked, this, &TForm_Main::SpeedButton25Click);
    wireDocuments();
    // The backplot follows the documents, so it comes after them.
    m_backplot = new BackplotPane(*this, m_documentSplitter);
    m_documentSplitter->addWidget(m_backplot);
    m_documentSplitter->setStretchFactor(0, 3);
    m_documentSplitter->setStretchFactor(1, 2);
    m_documentSplitter->setSizes({700, 450});
    QToolButton *backplotButton = ribbonButton(QStringLiteral("SpeedButton34"));
    backplotButton->setEnabled(true);
    connect(backplotButton, &QToolButton::clicked, this, &TForm_Main::SpeedButton34Click);
    // At creation only the file browser pane is shown; later switches come through the ribbon's
    // currentChanged.
    FUNC_ViewRibbon(0);
    resize(1200, 800);
}

void TForm_Main::wireDocuments()
{
    // The tab widget and CurrentFileName are passed to the document manager, so both this window
    // and the manager work on the same tabs.
    m_editorDocuments = new EditorDocuments(m_documents, CurrentFileName, this);
    // Highlighter is read each time an editor is set up, so editors opened after
    // applyHighlighterColours get the new scanner.
    m_editorDocuments->setEditorSetup([this](ProgramEditor *editor) {
        editor->setLexer(new GCodeLexer(Highlighter, editor->font(), editor));
        editor->applyFont(m_settings.EditorFontName, m_settings.EditorFontSize);
    });
    EditorDocuments *docs = m_editorDocuments;

    // Each file operation is a ribbon button and a window-wide shortcut.
    struct Operation
    {
        QStringView button;
        QStringView action;
        QKeySequence keys;
        std::function<void()> run;
    };
    // Each entry binds one callable to both a ribbon button and a keyboard action, so the two stay
    // identical.
    const std::array<Operation, 6> operations = {{
        {u"SpeedButton15", u"actFileOpen", QKeySequence::Open,
         [docs] {
             docs->openFromDialog();
         }},
        {u"SpeedButton24", u"actFileNew", QKeySequence::New,
         [docs] {
             docs->newDocument();
         }},
        {u"SpeedButton14", u"actFileClose", QKeySequence::Close,
         [docs] {
             docs->closeActive();
         }},
        {u"SpeedButton13", u"actFileSave", QKeySequence::Save,
         [docs] {
             docs->FUNC_Salvar_Arquivo();
         }},
        {u"SpeedButton16", u"actFileSaveAs", QKeySequence::SaveAs,
         [docs] {
             docs->FUNC_Salvar_Arquivo_Como();
         }},
        {u"SpeedButton33", u"actFileSaveAll", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
         [docs] {
             docs->FUNC_Salvar_Arquivo_ALL();
         }},
    }};
    for (const Operation &op : operations) {
        QToolButton *button = ribbonButton(op.button.toString());
        button->setEnabled(true);
        // With this window as context, the connection ends when the window is destroyed.
        connect(button, &QToolButton::clicked, this, op.run);
        QAction *act = action(op.action.toString());
        // Only actFileOpen already exists, disabled and unconnected, from buildActions; it keeps
        // its caption and window shortcut context. The other five are created here with just a
        // name and a shortcut.
        if (!act) {
            act = new QAction(this);
            act->setObjectName(op.action.toString());
            act->setShortcut(op.keys);
            addAction(act);
        }
        act->setEnabled(true);
        connect(act, &QAction::triggered, this, op.run);
    }
}

void TForm_Main::applyHighlighterColours()
{
    // A new scanner is built rather than changing the old one. Every lexer already open is pointed
    // at it, and editors made later get it through the setup lambda.
    Highlighter = std::make_shared<TSynSampleSyn>(m_settings.GCodeColours);
    m_editorDocuments->forEachEditor([this](ProgramEditor *editor) {
        // Editors whose lexer is not a GCodeLexer are left alone.
        if (auto *lexer = qobject_cast<GCodeLexer *>(editor->lexer())) {
            lexer->setScanner(Highlighter);
        }
    });
}

void TForm_Main::applyEditorFont()
{
    // The font is read from the settings, so those must be updated before this is called.
    m_editorDocuments->forEachEditor(
        [this](ProgramEditor *editor) { editor->applyFont(m_settings.EditorFontName, m_settings.EditorFontSize); });
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    const QStringList modified = m_editorDocuments->modifiedCaptions();
    QString list;
    for (const QString &caption : modified) {
        // Captions are joined one per line, for example "a.nc\nb.nc\n", and appended below the
        // question.
        list += caption + u'\n';
    }
    // A list that is empty after trimming means there is nothing to save, so the window closes
    // without asking.
    if (list.trimmed().isEmpty()) {
        event->accept();
        return;
    }
    const UserDialogs::Answer answer
        = MessageBoxes::show(this, T(u"Msg.Main.CloseSystemQuestion") + u'\n' + list, MessageKind::Question);
    // Three outcomes: Escaped keeps the program open, Yes saves everything first, and any other
    // answer closes and drops the changes.
    if (answer == UserDialogs::Answer::Escaped) {
        event->ignore(); // Esc or the close box keeps the program open with every change
        return;
    }
    if (answer == UserDialogs::Answer::Yes) {
        m_editorDocuments->FUNC_Salvar_Arquivo_ALL();
        // The list is read again after saving, so any document still modified keeps the program
        // open.
        if (!m_editorDocuments->modifiedCaptions().isEmpty()) {
            event->ignore(); // a save was cancelled or failed: nothing is lost
            return;
        }
    }
    event->accept();
}

void TForm_Main::buildRibbon()
{
    m_ribbon = new Ribbon(QStringLiteral("Ribbon1"), this);
    m_ribbon->setCaption(QStringLiteral("VORN Transfer - Vs.2.3.0"));
    // Pages, groups and buttons are added in table order, which fixes the page indexes used by
    // m_panes and kHelpPages.
    for (const PageSpec &pageSpec : kRibbon) {
        RibbonPage *page = m_ribbon->addPage(pageSpec.name.toString(), pageSpec.caption.toString());
        for (const GroupSpec &groupSpec : pageSpec.groups) {
            RibbonGroup *group = page->addGroup(groupSpec.name.toString(), groupSpec.caption.toString());
            for (const ButtonSpec &button : groupSpec.buttons) {
                // Each button stays disabled until its function is wired up.
                QToolButton *made = group->addButton(button.name.toString(), themeIcon(button.icon.toString()));
                made->setEnabled(false);
                // Buttons without a key are named by their group caption and hint.
                if (!button.accessibleKey.isEmpty()) {
                    setAccessibleKey(made, button.accessibleKey);
                }
            }
        }
    }

    // The machine filter lives in its ribbon group.
    RibbonGroup *filter = m_ribbon->findChild<RibbonGroup *>(QStringLiteral("RibbonGroup9"));
    auto *fields = new QWidget;
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *nameEdit = new QLineEdit(fields);
    nameEdit->setObjectName(QStringLiteral("Edit3"));
    auto *numberEdit = new QLineEdit(fields);
    numberEdit->setObjectName(QStringLiteral("Edit4"));
    QLabel *nameLabel = namedLabel(QStringLiteral("Label6"), QStringLiteral("Nome Máquina :"), fields);
    QLabel *numberLabel = namedLabel(QStringLiteral("Label5"), QStringLiteral("Número Máquina :"), fields);
    nameLabel->setBuddy(nameEdit);
    numberLabel->setBuddy(numberEdit);
    auto *search = new QPushButton(QStringLiteral("Pesquisar"), fields);
    search->setObjectName(QStringLiteral("Button2"));
    auto *clear = new QPushButton(QStringLiteral("Limpar"), fields);
    clear->setObjectName(QStringLiteral("Button3"));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(nameEdit, 0, 1);
    grid->addWidget(clear, 0, 2);
    grid->addWidget(numberLabel, 1, 0);
    grid->addWidget(numberEdit, 1, 1);
    grid->addWidget(search, 1, 2);
    filter->addWidget(fields);
    // The filter controls have no handlers connected here and stay disabled.
    for (QWidget *w : std::initializer_list<QWidget *> {nameEdit, numberEdit, search, clear}) {
        w->setEnabled(false);
    }
    // Called once the filter fields exist, because their names come from their captions.
    updateAccessibleNames();
}

void TForm_Main::updateAccessibleNames()
{
    // The filter fields are named by their captions, in whatever language they are in.
    const std::array<std::pair<QStringView, QStringView>, 2> fields = {{{u"Edit3", u"Label6"}, {u"Edit4", u"Label5"}}};
    for (const auto &[field, label] : fields) {
        // findChild searches all descendants, so the fields inside the ribbon are found. A missing
        // field or label is simply skipped.
        auto *edit = findChild<QLineEdit *>(field.toString());
        auto *caption = findChild<QLabel *>(label.toString());
        if (edit && caption) {
            edit->setAccessibleName(accessibleCaption(caption->text()));
        }
    }
}

void TForm_Main::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The labels have just been retranslated, so the accessible names built from them are
        // rebuilt too.
        updateAccessibleNames();
        // m_backplot is null until the end of the constructor, and a language change may arrive
        // before then.
        if (m_backplot) {
            m_backplot->retranslate();
        }
    }
    QMainWindow::changeEvent(event);
}

void TForm_Main::buildActions()
{
    // Only actFileOpen gets a handler, in wireDocuments; the search actions stay disabled here.
    const std::array<std::pair<QStringView, QKeySequence>, 5> actions = {{
        {u"actFileOpen", QKeySequence::Open},
        {u"actSearch", QKeySequence::Find},
        {u"actSearchNext", QKeySequence::FindNext},
        {u"actSearchPrev", QKeySequence::FindPrevious},
        {u"actSearchReplace", QKeySequence(Qt::CTRL | Qt::Key_H)},
    }};
    const std::array<QStringView, 5> captions
        = {u"&Abrir ...", u"&Localizar...", u"Localizar &Próximo", u"Localizar A&nterior", u"&Substituir ..."};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto *act = new QAction(captions[i].toString(), this);
        act->setObjectName(actions[i].first.toString());
        act->setShortcut(actions[i].second);
        // WindowShortcut makes each shortcut fire whenever any widget in this window has focus.
        act->setShortcutContext(Qt::WindowShortcut);
        act->setEnabled(false);
        addAction(act);
    }
}

void TForm_Main::buildFileBrowserPane()
{
    auto *pane = new QSplitter(Qt::Horizontal, this);
    pane->setObjectName(QStringLiteral("PaneFileBrowser"));
    // Index 0 is the first ribbon page's pane.
    m_panes[0] = pane;

    // Left column: the current machine's summary above the folder tree.
    auto *left = new QWidget(pane);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(4, 4, 4, 4);
    auto *summary = new QFrame(left);
    summary->setObjectName(QStringLiteral("PanelMachineSummary"));
    summary->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(summary);
    QLabel *heading = namedLabel(QStringLiteral("Panel4"), QStringLiteral("Máquina"), summary);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(heading, 0, 0, 1, 3);
    auto *picture = namedLabel(QStringLiteral("ImageMachine"), QString(), summary);
    picture->setFixedSize(154, 154);
    picture->setFrameShape(QFrame::Box);
    picture->setStyleSheet(QStringLiteral("QLabel { border: 2px solid grey; }"));
    picture->setScaledContents(true);
    // The picture spans the four label and value rows beside it.
    grid->addWidget(picture, 1, 0, 4, 1);
    const std::array<std::pair<QStringView, QStringView>, 4> rows = {{
        {u"Label3", u"Número"},
        {u"Label1", u"Máquina"},
        {u"Label7", u"Diretório"},
        {u"Label10", u"Tipo"},
    }};
    const std::array<QStringView, 4> values
        = {u"ValueNumber", u"ValueDescription", u"ValueProgramsDir", u"ValueTransferType"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(namedLabel(rows[i].first.toString(), rows[i].second.toString(), summary), i + 1, 1);
        // Values start as the no-machine dashes; showMachineSummary later finds them by these
        // object names.
        QLabel *value = namedLabel(values[i].toString(), kNoMachineValue.toString(), summary);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, i + 1, 2);
    }
    grid->setColumnStretch(2, 1);
    leftColumn->addWidget(summary);
    auto *folders = new QTreeView(left);
    folders->setObjectName(QStringLiteral("ShellTreeView1"));
    setAccessibleKey(folders, u"Msg.Access.Folders");
    leftColumn->addWidget(folders, 1);

    // Right column: the folder path above the file list.
    auto *right = new QWidget(pane);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(4, 4, 4, 4);
    auto *path = new QLineEdit(right);
    path->setObjectName(QStringLiteral("ShellComboBox1"));
    setAccessibleKey(path, u"Msg.Access.Path");
    rightColumn->addWidget(path);
    auto *files = new QTreeView(right);
    files->setObjectName(QStringLiteral("ShellListView1"));
    setAccessibleKey(files, u"Msg.Access.Files");
    // The model only supplies the four column headings; it holds no rows.
    auto *columns = new QStandardItemModel(0, 4, files);
    const std::array<QStringView, 4> headings = {u"Nome", u"Tamanho", u"Tipo", u"Data de Modificação"};
    for (int i = 0; i < 4; ++i) {
        columns->setHeaderData(i, Qt::Horizontal, headings[i].toString());
    }
    files->setModel(columns);
    files->setRootIsDecorated(false);
    rightColumn->addWidget(files, 1);

    pane->addWidget(left);
    pane->addWidget(right);
    // The file list column takes all extra width as the window grows.
    pane->setStretchFactor(1, 1);
}

void TForm_Main::buildMachineListPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("PaneMachines"));
    auto *column = new QVBoxLayout(pane);
    auto *list = new QTreeView(pane);
    list->setObjectName(QStringLiteral("DBCtrlGrid1"));
    setAccessibleKey(list, u"Msg.Access.Machines");
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    column->addWidget(list, 1);
    // Index 1 is the machine page's pane.
    m_panes[1] = pane;
}

void TForm_Main::buildEditorPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("PaneEditor"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    m_editorSplitter = new QSplitter(Qt::Vertical, pane);
    m_editorSplitter->setObjectName(QStringLiteral("Splitter1"));
    // The documents with the backplot beside them, the message log under both.
    m_documentSplitter = new QSplitter(Qt::Horizontal, m_editorSplitter);
    m_documentSplitter->setObjectName(QStringLiteral("Splitter2"));
    // Neither the tabs nor the backplot can be dragged down to nothing.
    m_documentSplitter->setChildrenCollapsible(false);
    m_documents = new QTabWidget(m_documentSplitter);
    m_documents->setObjectName(QStringLiteral("PageControl1"));
    setAccessibleKey(m_documents, u"Msg.Access.Documents");
    m_messagePanel = new QWidget(m_editorSplitter);
    m_messagePanel->setObjectName(QStringLiteral("PanelMessages"));
    auto *panelLayout = new QVBoxLayout(m_messagePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // The log panel stays hidden until FormShow docks the log or the Messages button toggles it.
    m_messagePanel->setVisible(false);
    m_documentSplitter->addWidget(m_documents);
    m_editorSplitter->addWidget(m_documentSplitter);
    m_editorSplitter->addWidget(m_messagePanel);
    m_editorSplitter->setStretchFactor(0, 1);
    // The documents start at 600 pixels high and the log at 150.
    m_editorSplitter->setSizes({600, 150});
    column->addWidget(m_editorSplitter);
    // Index 2 is the editor page's pane.
    m_panes[2] = pane;
}

QToolButton *TForm_Main::ribbonButton(const QString &objectName) const
{
    // The search is limited to the ribbon and returns null for an unknown name; the callers here
    // pass names from kRibbon.
    return m_ribbon->findChild<QToolButton *>(objectName);
}

QAction *TForm_Main::action(const QString &objectName) const
{
    // Only direct children are searched, where addAction has placed this window's actions.
    return findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

void TForm_Main::FUNC_ViewRibbon(int page)
{
    // Indexes outside 0 to 2 are ignored; for example, -1 leaves every pane as it was.
    if (page < 0 || page > 2) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        m_panes[i]->setVisible(i == page);
    }
}

void TForm_Main::Ribbon1HelpButtonClick()
{
    for (int i = 0; i < 3; ++i) {
        // isVisibleTo checks the pane's own flag relative to this window, as set by
        // FUNC_ViewRibbon, so the pane is found even while the window itself is hidden.
        if (m_panes[i]->isVisibleTo(this)) {
            HelpPages::open(m_settings.HelpDir, kHelpPages[i].toString());
            return;
        }
    }
}

void TForm_Main::FUNC_Historico(const QString &title, const QString &line1, const QString &line2, const QString &line3,
                                const QString &line4)
{
    // The entry is stamped with the current file name and time, and the four lines are passed as
    // its details.
    m_windows.messages->addEntry(makeLogEntry(CurrentFileName, Clock::now(), title, {line1, line2, line3, line4}));
}

CurrentMachine &TForm_Main::currentMachine()
{
    // The fallback member gives callers a reference even when no machine window exists.
    return m_windows.machines ? m_windows.machines->CurrentMachine : m_noMachine;
}

QString TForm_Main::selectedFile() const
{
    // Empty when there is no browser window.
    return m_windows.browser ? m_windows.browser->selectedPath() : QString();
}

QList<QWidget *> TForm_Main::windows() const
{
    return m_windows.all();
}

void TForm_Main::setMessageWindow(TForm_MSG *messages)
{
    // The log and its host panel are hidden together, so the splitter gives the freed space back
    // to the documents.
    connect(messages, &TForm_MSG::closeRequested, this, [this, messages] {
        messages->hide();
        m_messagePanel->setVisible(false);
    });
}

void TForm_Main::SpeedButton25Click()
{
    TForm_MSG *messages = m_windows.messages.get();
    // This is a toggle: a hidden panel is shown. dockInto first makes sure the log sits inside the
    // panel.
    const bool show = m_messagePanel->isHidden();
    messages->dockInto(m_messagePanel, show);
    m_messagePanel->setVisible(show);
}

void TForm_Main::SpeedButton34Click()
{
    // Toggles the backplot; when it is hidden, the document tabs take the whole splitter.
    m_backplot->setVisible(m_backplot->isHidden());
}

void TForm_Main::showMachineSummary(const QPixmap &picture, const QString &number, const QString &description,
                                    const QString &programsDir, const QString &transferType)
{
    // The picture and value labels are found by the object names given in buildFileBrowserPane. A
    // null pixmap clears the picture instead of showing an empty image.
    auto *image = m_panes[0]->findChild<QLabel *>(QStringLiteral("ImageMachine"));
    if (picture.isNull()) {
        image->clear();
    } else {
        image->setPixmap(picture);
    }
    const std::array<std::pair<QStringView, QString>, 4> values = {{
        {u"ValueNumber", number},
        {u"ValueDescription", description},
        {u"ValueProgramsDir", programsDir},
        {u"ValueTransferType", transferType},
    }};
    for (const auto &[name, text] : values) {
        m_panes[0]->findChild<QLabel *>(name.toString())->setText(text);
    }
}

void TForm_Main::showMachineSummary(const MachineSummary &summary)
{
    // Without a current machine, every value shows the dashes and the picture is cleared.
    if (!summary.current) {
        clearMachineSummary();
        return;
    }
    showMachineSummary(summary.picture, summary.number, summary.description, summary.programsDir, summary.transferType);
}

void TForm_Main::clearMachineSummary()
{
    const QString none = kNoMachineValue.toString();
    showMachineSummary(QPixmap(), none, none, none, none);
}

QString TForm_Main::statusText() const
{
    return m_status->text();
}

void TForm_Main::setStatusText(const QString &text)
{
    m_status->setText(text);
}

void TForm_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events come again after minimising or restoring, so the flag lets start-up run only
    // once.
    if (!m_shown) {
        m_shown = true;
        // Run the start-up sequence once the window is on screen.
        QMetaObject::invokeMethod(this, &TForm_Main::FormShow, Qt::QueuedConnection);
    }
}

void TForm_Main::FormShow()
{
    // The platform shows no critical-error boxes for absent media, so there is
    // nothing to switch off before the folder tree starts probing drives.
    Catalogue::current().load(m_settings.LanguageCode);
    // The language is loaded and applied to every window before the first modal window appears.
    ApplyLanguage(m_windows.all(), Catalogue::current());
    if (startupSteps.reportCreationFailures) {
        startupSteps.reportCreationFailures();
    }

    // exec() blocks until the screen window closes; only then is the main window maximised.
    m_windows.screen->exec();
    showMaximized();

    // When the machine list cannot be read, the log is not docked and m_startupCompleted stays
    // false. startupFinished is never emitted.
    if (startupSteps.listAllMachines && !startupSteps.listAllMachines()) {
        return; // the database could not be read: the rest of start-up is not run
    }
    if (startupSteps.searchMachines) {
        startupSteps.searchMachines();
    }

    m_windows.messages->dockInto(m_messagePanel, true);
    m_messagePanel->setVisible(true);

    // setCurrentIndex emits nothing if page 0 is already current, so the pane is switched
    // explicitly.
    m_ribbon->setCurrentIndex(0);
    FUNC_ViewRibbon(0);

    if (startupSteps.selectFirstMachine) {
        startupSteps.selectFirstMachine();
    }
    if (startupSteps.refreshFileListCaptions) {
        startupSteps.refreshFileListCaptions();
    }
    update();
    // The flag is set before the signal, so its handlers already see start-up as complete.
    m_startupCompleted = true;
    Q_EMIT startupFinished();
}
