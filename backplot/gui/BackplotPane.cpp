/*
 * Builds the backplot pane: a row of projection buttons and a fit button, a banner, the drawing
 * and a status line, then ties them to the active editor. An edit marks the toolpath stale and
 * restarts a single-shot timer. A load or a tool run reads at once. ToolpathBuilder then sends
 * partial toolpaths and a finished one, each passed through showToolpath(). Every toolpath shown
 * raises m_content, which tags each PictureWorker request, so a picture of an older toolpath is
 * dropped. m_documents caches each editor's toolpath, index and view across tab switches, and
 * caretMoved() drives the highlight, the current tool and the status line.
 */
#include "backplot/gui/BackplotPane.h"

#include "backplot/BackplotMessages.h"
#include "backplot/gui/BackplotCanvas.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "widgets/Workbench.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// One projection button: its object name, and the catalogue key used for its text, tooltip and
// accessible name.
struct ViewButton
{
    PlotProjection projection;
    QStringView name;
    QStringView key;
};

// The order here is the buttons' order from left to right, and an index here is also the index
// into m_viewButtons, which holds four.
const std::array<ViewButton, 4> kViews = {{
    {PlotProjection::Top, u"ButtonPlotTop", u"Msg.Backplot.ViewTop"},
    {PlotProjection::Front, u"ButtonPlotFront", u"Msg.Backplot.ViewFront"},
    {PlotProjection::Side, u"ButtonPlotSide", u"Msg.Backplot.ViewSide"},
    {PlotProjection::Iso, u"ButtonPlotIso", u"Msg.Backplot.ViewIso"},
}};

/// The pause after the last keystroke before the program is read again.
constexpr std::chrono::milliseconds kEditPause {400};

/// True when \a a and \a b put every point on the same pixel.
bool sameView(const PlotView &a, const PlotView &b)
{
    // Exact comparisons: any change of zoom, pan or size, however small, makes two views differ,
    // so clicked() stops trusting the pixel map of a picture drawn for another view.
    const PlotView::Matrix m = a.matrix();
    const PlotView::Matrix n = b.matrix();
    return a.size() == b.size() && m.xx == n.xx && m.xy == n.xy && m.xz == n.xz && m.x0 == n.x0 && m.yx == n.yx
        && m.yy == n.yy && m.yz == n.yz && m.y0 == n.y0;
}

/// The text of an editor line without its line break.
QString lineWithoutBreak(const ProgramEditor *editor, int line)
{
    QString text = editor->text(line);
    // Repeated so that a CRLF ending goes entirely: "G1 X1\r\n" becomes "G1 X1".
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) {
        text.chop(1);
    }
    return text;
}

} // namespace

BackplotPane::BackplotPane(Workbench &workbench, QWidget *parent)
    : QWidget(parent)
    , m_workbench(workbench)
{
    setObjectName(QStringLiteral("PaneBackplot"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (size_t i = 0; i < kViews.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(kViews[i].name.toString());
        button->setCheckable(true);
        button->setAutoRaise(true);
        setAccessibleKey(button, kViews[i].key);
        const PlotProjection projection = kViews[i].projection;
        // The projection is captured by value so that each button keeps its own one after the loop
        // moves on.
        connect(button, &QToolButton::clicked, this, [this, projection] { setProjection(projection); });
        buttons->addWidget(button);
        m_viewButtons[i] = button;
    }
    m_fitButton = new QToolButton(this);
    m_fitButton->setObjectName(QStringLiteral("ButtonPlotFit"));
    m_fitButton->setAutoRaise(true);
    setAccessibleKey(m_fitButton, u"Msg.Backplot.ZoomToFit");
    buttons->addWidget(m_fitButton);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The banner stands out: a picture that stops early must not pass for the whole program.
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("LabelPlotBanner"));
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(QStringLiteral("QLabel { background: #fff3b0; color: #5a3c00; border: 1px solid #d9a400; "
                                           "padding: 2px 4px; font-weight: bold; }"));
    m_banner->setVisible(false);
    column->addWidget(m_banner);

    m_canvas = new BackplotCanvas(this);
    m_canvas->setObjectName(QStringLiteral("BackplotCanvas"));
    setAccessibleKey(m_canvas, u"Msg.Access.BackplotDrawing");
    column->addWidget(m_canvas, 1);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("LabelPlotState"));
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setFont(QFont(QStringLiteral("Monospace")));
    setAccessibleKey(m_state, u"Msg.Access.BackplotState");
    column->addWidget(m_state);

    connect(m_fitButton, &QToolButton::clicked, m_canvas, &BackplotCanvas::zoomToFit);
    // Each zoom, pan, resize or fit of the drawing asks for a new base picture of the same
    // toolpath.
    connect(m_canvas, &BackplotCanvas::viewChanged, this, &BackplotPane::requestPicture);
    connect(m_canvas, &BackplotCanvas::clicked, this, &BackplotPane::clicked);
    connect(&m_pictures, &PictureWorker::pictureReady, this, &BackplotPane::pictureReady);

    // QTimer::start() restarts a running timer, so each keystroke pushes the reading back by the
    // whole pause.
    m_editTimer.setSingleShot(true);
    m_editTimer.setInterval(kEditPause);
    connect(&m_editTimer, &QTimer::timeout, this, &BackplotPane::rebuildNow);

    connect(&m_builder, &ToolpathBuilder::progressed, this,
            [this](quint64, const Toolpath &path, qsizetype done, qsizetype total) {
                // Bytes read so far and in all, for the banner's percentage.
                m_readDone = done;
                m_readTotal = total;
                showToolpath(path);
            });
    connect(&m_builder, &ToolpathBuilder::finished, this,
            [this](quint64, const Toolpath &path, std::shared_ptr<const PathIndex> index) {
                m_stale = false;
                m_index = std::move(index);
                // m_editor is a QPointer and is null once the editor has been destroyed.
                if (m_editor) {
                    Document &document = m_documents[m_editor.data()];
                    document.path = path;
                    document.index = m_index;
                    document.stale = false;
                }
                showToolpath(path);
                Q_EMIT toolpathFinished();
            });

    connect(&m_workbench.documents(), &EditorDocuments::activeDocumentChanged, this,
            [this] { follow(m_workbench.documents().activeEditor()); });
    // Button and banner texts are set before the first document is followed.
    retranslate();
    follow(m_workbench.documents().activeEditor());
}

BackplotPane::~BackplotPane()
{
    m_builder.cancel();
}

ProgramEditor *BackplotPane::editor() const
{
    return m_editor;
}

bool BackplotPane::isUpToDate() const
{
    // A toolpath counts as up to date only with an editor, no edit since the last read and no read
    // running.
    return m_editor && !m_stale && !isReading();
}

void BackplotPane::setEditPause(std::chrono::milliseconds pause)
{
    m_editTimer.setInterval(pause);
}

BackplotOptions BackplotPane::options() const
{
    BackplotOptions options;
    options.lathe = BackplotOptions::isLathePicture(m_workbench.currentMachine().PictureCode);
    return options;
}

void BackplotPane::follow(ProgramEditor *editor)
{
    // Following the editor already followed would cancel its read and throw its picture away.
    if (editor == m_editor) {
        return;
    }
    if (m_editor) {
        // The view of the document left behind is kept for when it comes back.
        Document &left = m_documents[m_editor.data()];
        left.view = m_canvas->view();
        left.autoFit = m_canvas->fitsAutomatically();
        left.hasView = true;
        // Drops every connection from the old editor to this pane, including its destroyed()
        // handler, which is added again if that editor comes back.
        disconnect(m_editor, nullptr, this, nullptr);
    }
    // The state of the old document is reset. Raising m_content makes any picture still being
    // drawn for it be dropped in pictureReady().
    m_builder.cancel();
    m_editTimer.stop();
    m_editor = editor;
    m_path = Toolpath();
    m_index.reset();
    m_pixelMoves.reset();
    m_readDone = m_readTotal = 0;
    m_caretLine = 0;
    m_currentTool = -1;
    ++m_content;
    m_canvas->clearPicture();
    m_canvas->setHighlightedLine(0);
    m_canvas->setToolpath(m_path);
    if (!editor) {
        m_stale = true;
        m_state->clear();
        updateBanner();
        return;
    }

    connect(editor, &QsciScintilla::textChanged, this, &BackplotPane::textEdited);
    // A replaced text is read at once, without waiting for the typing pause.
    connect(editor, &ProgramEditor::textReplaced, this, [this] {
        m_stale = true;
        m_documents[m_editor.data()].stale = true;
        rebuildNow();
    });
    connect(editor, &QsciScintilla::cursorPositionChanged, this, [this](int line, int) { caretMoved(line); });
    // Checked before m_documents[editor] inserts the entry below, so the cleanup on destruction is
    // connected only the first time an editor is seen.
    if (!m_documents.contains(editor)) {
        connect(editor, &QObject::destroyed, this, [this, editor] { m_documents.remove(editor); });
    }

    Document &document = m_documents[editor];
    const bool lathe = options().lathe;
    // A saved view is reused only when it was made in the same lathe mode. Otherwise a lathe opens
    // in the front view and a mill from the top, fitted automatically.
    if (document.hasView && document.view.isLathe() == lathe) {
        m_canvas->setView(document.view);
        m_canvas->setFitsAutomatically(document.autoFit);
    } else {
        m_canvas->setView(PlotView(lathe ? PlotProjection::Front : PlotProjection::Top, lathe));
        m_canvas->setFitsAutomatically(true);
    }
    updateViewButtons();
    m_lathe = lathe;
    // The cached toolpath is reused only if the text is unchanged and it was read in the lathe
    // mode of the current machine.
    m_stale = document.stale || document.path.isLathe() != lathe;
    if (!m_stale) {
        m_index = document.index;
        showToolpath(document.path);
    } else {
        rebuildNow();
    }
    // The caret is applied after the toolpath, so that the highlight and the status line refer to
    // it.
    int line = 0;
    int index = 0;
    editor->getCursorPosition(&line, &index);
    caretMoved(line);
    updateBanner();
}

void BackplotPane::textEdited()
{
    m_stale = true;
    if (m_editor) {
        m_documents[m_editor.data()].stale = true;
    }
    // A hidden pane only marks the document stale; showEvent() reads it when the pane appears.
    if (isVisible()) {
        m_editTimer.start();
    }
}

void BackplotPane::rebuildNow()
{
    m_editTimer.stop();
    // m_stale stays set, so showEvent() reads later.
    if (!m_editor || !isVisible()) {
        return; // read when the pane is shown
    }
    const BackplotOptions how = options();
    // The machine's lathe mode changed since the last read, so the old view's projection and scale
    // no longer fit the coordinates.
    if (how.lathe != m_lathe) {
        m_lathe = how.lathe;
        m_canvas->setView(PlotView(m_lathe ? PlotProjection::Front : PlotProjection::Top, m_lathe));
        m_canvas->setFitsAutomatically(true);
        updateViewButtons();
    }
    const QByteArray text = m_editor->textBytes();
    m_readDone = 0;
    // The percentage counts bytes of the text, not lines.
    m_readTotal = text.size();
    m_builder.start(text, how);
    updateBanner();
}

void BackplotPane::showToolpath(const Toolpath &path)
{
    m_path = path;
    ++m_content;
    // The pixel map belongs to the previous toolpath, so clicked() uses hit testing until a
    // picture of this one arrives.
    m_pixelMoves.reset();
    m_canvas->setToolpath(path);
    // Set before the picture request, so that the caretMoved() call below finds the same tool and
    // does not request a second picture.
    m_currentTool = toolOnLine(m_caretLine);
    requestPicture();
    updateBanner();
    if (m_editor) {
        int line = 0;
        int index = 0;
        m_editor->getCursorPosition(&line, &index);
        caretMoved(line);
    }
}

void BackplotPane::requestPicture()
{
    // With fewer than two vertices there is no move to draw.
    if (m_path.vertices().size() < 2) {
        m_canvas->clearPicture();
        return;
    }
    const QSizeF size = m_canvas->view().size();
    // A drawing of zero size has no picture to ask for.
    if (size.width() < 1 || size.height() < 1) {
        return;
    }
    PictureRequest request;
    request.path = m_path;
    request.view = m_canvas->view();
    request.options.currentTool = m_currentTool;
    request.palette = m_canvas->palette();
    request.tag = m_content;
    m_pictures.request(std::move(request));
}

void BackplotPane::pictureReady(const QImage &image, const PictureRequest &request,
                                std::shared_ptr<const PixelMoves> moves)
{
    // Example: a picture requested with tag 5 arrives after a partial toolpath raised m_content to
    // 6, so it is ignored. A zoom does not raise m_content, so a picture of the same toolpath
    // drawn for an older view is still shown.
    if (request.tag != m_content) {
        return; // drawn for a toolpath that is no longer shown
    }
    m_pixelMoves = std::move(moves);
    m_pixelView = request.view;
    m_canvas->setPicture(image, request.view);
    Q_EMIT pictureShown();
}

int BackplotPane::toolOnLine(quint32 line) const
{
    const std::vector<ToolChange> &changes = m_path.toolChanges();
    const auto after = std::upper_bound(changes.begin(), changes.end(), line,
                                        [](quint32 l, const ToolChange &change) { return l < change.line; });
    return after == changes.begin() ? -1 : std::prev(after)->tool;
}

void BackplotPane::caretMoved(int line)
{
    // Editor lines count from 0, toolpath lines from 1.
    m_caretLine = quint32(line + 1);
    m_canvas->setHighlightedLine(m_caretLine);
    const int tool = toolOnLine(m_caretLine);
    // The current tool is part of the picture request, so a new picture is drawn only when it
    // changes.
    if (tool != m_currentTool) {
        m_currentTool = tool;
        requestPicture();
    }
    if (!m_editor || m_path.lineCount() == 0) {
        m_state->clear();
        return;
    }
    BackplotOptions how;
    how.lathe = m_lathe;
    const ProgramEditor *editor = m_editor;
    const InterpreterState state = BackplotInterpreter::stateAfterLine(
        m_path, how, m_caretLine, [editor](quint32 l) { return lineWithoutBreak(editor, int(l) - 1); });
    m_state->setText(state.statusText(m_lathe));
}

void BackplotPane::clicked(QPointF devicePixel)
{
    if (!m_editor || m_path.vertices().size() < 2) {
        return;
    }
    // Six pixels of the screen: at a device pixel ratio of 2 the slack is 12 device pixels.
    const double slack = 6 * m_canvas->devicePixelRatioF();
    quint32 found = 0;
    if (m_pixelMoves && sameView(m_pixelView, m_canvas->view())) {
        // The picture on the screen knows which move each pixel shows: the one the user clicked.
        if (const std::optional<qsizetype> vertex = m_pixelMoves->nearest(devicePixel, slack)) {
            found = m_path.lineOfVertex(*vertex);
        }
    } else {
        // A zoom or pan whose picture is still being drawn: look through the moves.
        const std::optional<PathHit> hit = m_index ? hitTest(m_path, *m_index, m_canvas->view(), devicePixel, slack)
                                                   : hitTest(m_path, m_canvas->view(), devicePixel, slack);
        found = hit ? hit->line : 0;
    }
    if (found == 0) {
        return;
    }
    const int line = std::min(int(found) - 1, std::max(m_editor->lines() - 1, 0));
    m_editor->setCursorPosition(line, 0);
    m_editor->ensureLineVisible(line);
    caretMoved(line); // the editor reports the caret only when it next paints
}

void BackplotPane::setProjection(PlotProjection projection)
{
    m_canvas->setView(PlotView(projection, m_lathe));
    // Fitting also turns automatic fitting back on for the new projection.
    m_canvas->zoomToFit();
    updateViewButtons();
}

PlotProjection BackplotPane::projection() const
{
    return m_canvas->view().projection();
}

void BackplotPane::updateViewButtons()
{
    for (size_t i = 0; i < kViews.size(); ++i) {
        // Clicking a checkable button toggles it by itself; this makes only the current
        // projection's button checked.
        m_viewButtons[i]->setChecked(kViews[i].projection == projection());
    }
}

QString BackplotPane::bannerText() const
{
    QStringList parts;
    if (!m_path.isComplete()) {
        // Only the first warning that was not followed is appended to the message.
        QString text = BackplotMessages::incomplete(m_path.incompleteFromLine());
        for (const PathWarning &warning : m_path.warnings()) {
            if (!warning.followed) {
                text += u": " + BackplotMessages::text(warning);
                break;
            }
        }
        parts << text;
    }
    if (isReading()) {
        // Example: 250 of 1000 bytes gives 25 %. A zero total gives 0 rather than dividing by
        // zero.
        const int percent = m_readTotal > 0 ? int(100 * double(m_readDone) / double(m_readTotal)) : 0;
        parts << T(u"Msg.Backplot.Reading") + QString::number(percent) + u" %";
    }
    // Empty for a complete toolpath while nothing is read, which hides the banner.
    return parts.join(u'\n');
}

QString BackplotPane::stateText() const
{
    return m_state->text();
}

void BackplotPane::updateBanner()
{
    const QString text = bannerText();
    m_banner->setText(text);
    m_banner->setVisible(!text.isEmpty());
}

void BackplotPane::retranslate()
{
    for (size_t i = 0; i < kViews.size(); ++i) {
        m_viewButtons[i]->setText(T(kViews[i].key));
        m_viewButtons[i]->setToolTip(T(kViews[i].key));
    }
    m_fitButton->setText(T(u"Msg.Backplot.ZoomToFit"));
    m_fitButton->setToolTip(T(u"Msg.Backplot.ZoomToFit"));
    updateBanner();
}

void BackplotPane::currentMachineChanged()
{
    const bool lathe = options().lathe;
    // Every cached toolpath read in the other lathe mode becomes stale. Only the active document
    // is read at once, and only if its mode changed.
    for (Document &document : m_documents) {
        if (document.path.isLathe() != lathe) {
            document.stale = true;
        }
    }
    if (m_editor && lathe != m_lathe) {
        m_stale = true;
        rebuildNow();
    }
}

void BackplotPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A read already running is left alone rather than restarted.
    if (m_editor && m_stale && !isReading()) {
        rebuildNow();
    }
}

void BackplotPane::changeEvent(QEvent *event)
{
    // A language change sets every text again from the catalogue.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}
