#pragma once

#include "backplot/BackplotInterpreter.h"
#include "backplot/HitTest.h"
#include "backplot/PictureWorker.h"
#include "backplot/ToolpathBuilder.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

class BackplotCanvas;
class ProgramEditor;
class QLabel;
class QToolButton;
class Workbench;

/// The backplot pane beside the editor: the toolpath of the active document
/// drawn from above, the front, the side or isometric, the moves of the
/// caret's line highlighted, and under it the position and modal codes at the
/// caret.
///
/// The toolpath follows the active tab. It is read again on a worker at once
/// after a load or a tool run and after a short pause in typing; a large
/// program's picture grows while it is read. A run that a newer one replaced
/// shows nothing, so the picture never belongs to another text than the one
/// being read last. While the pane is hidden nothing is read; showing it reads
/// the active document if its text changed meanwhile.
///
/// A click on the drawing moves the caret to the line of the move under the
/// pointer. A program the interpreter cannot follow to its end shows a
/// banner naming the first line it could not follow; the moves after it are
/// drawn in the uncertain colour. X words are read as diameters when the
/// current machine is a lathe or a turning centre, whose programs open in the
/// front view (Z to the right, X up).
class BackplotPane : public QWidget
{
    Q_OBJECT

public:
    explicit BackplotPane(Workbench &workbench, QWidget *parent = nullptr);
    ~BackplotPane() override;

    /// The pause after the last edit before the toolpath is read again (400 ms).
    void setEditPause(std::chrono::milliseconds pause);

    /// The editor whose program is drawn (the active one), or none.
    ProgramEditor *editor() const;
    /// The toolpath drawn: complete once finished() was sent, the lines read so far before.
    const Toolpath &toolpath() const { return m_path; }
    /// True while the toolpath of the active document is being read.
    bool isReading() const { return m_builder.currentRun() != 0; }
    /// True once the toolpath of the active document's current text is complete.
    bool isUpToDate() const;

    BackplotCanvas *canvas() const { return m_canvas; }
    ToolpathBuilder &builder() { return m_builder; }

    /// Shows the program from \a projection, fitted to the pane.
    void setProjection(PlotProjection projection);
    PlotProjection projection() const;

    /// The banner's text: empty for a complete toolpath.
    QString bannerText() const;
    /// The status line: position, modal codes, F, S and T after the caret's line.
    QString stateText() const;

    /// Puts the texts in the catalogue's current language.
    void retranslate();

    /// Another machine became current: a program is read again when the new one turns X
    /// words into diameters and the old one did not, or the other way round.
    void currentMachineChanged();

Q_SIGNALS:
    /// The toolpath of the active document was read to its end.
    void toolpathFinished();
    /// A new base picture arrived and was handed to the drawing.
    void pictureShown();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// What the pane remembers about a document: its toolpath while its text is unchanged, and its view.
    struct Document
    {
        Toolpath path;
        std::shared_ptr<const PathIndex> index;
        bool stale = true;
        bool hasView = false;
        PlotView view;
        bool autoFit = true;
    };

    void follow(ProgramEditor *editor);
    void textEdited();
    void rebuildNow();
    void showToolpath(const Toolpath &path);
    void requestPicture();
    void pictureReady(const QImage &image, const PictureRequest &request, std::shared_ptr<const PixelMoves> moves);
    void caretMoved(int line);
    void clicked(QPointF devicePixel);
    void updateBanner();
    void updateViewButtons();
    BackplotOptions options() const;
    /// The tool in the spindle on \a line (counted from 1), -1 before any.
    int toolOnLine(quint32 line) const;

    Workbench &m_workbench;
    BackplotCanvas *m_canvas;
    QLabel *m_banner;
    QLabel *m_state;
    QToolButton *m_viewButtons[4] {};
    QToolButton *m_fitButton;
    QTimer m_editTimer;
    ToolpathBuilder m_builder;
    PictureWorker m_pictures;

    QPointer<ProgramEditor> m_editor;
    QHash<ProgramEditor *, Document> m_documents;
    Toolpath m_path; ///< what is drawn: the finished toolpath or the lines read so far
    std::shared_ptr<const PathIndex> m_index;
    std::shared_ptr<const PixelMoves> m_pixelMoves; ///< of the picture shown, drawn with m_pixelView
    PlotView m_pixelView;
    bool m_stale = true; ///< the editor's text changed since m_path was read
    bool m_lathe = false; ///< how m_path was read
    quint64 m_content = 0; ///< counts what was drawn; a picture of an older one is dropped
    qsizetype m_readDone = 0;
    qsizetype m_readTotal = 0;
    int m_currentTool = -1;
    quint32 m_caretLine = 0;
};
