#pragma once

#include "editor/TextSearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

/// Finds occurrences of a search in a document's UTF-8 bytes as the editor
/// holds them, without a copy of the whole text: only the stretch a run
/// passes over is decoded, a piece at a time. A find next near the caret
/// therefore costs in proportion to the distance it covers, not to the
/// document's length, and a run over the whole document costs one pass.
///
/// A plain search text is looked for piece by piece. A regular expression
/// may match across lines and look around its match, so it is given the
/// whole stretch it may match in at once: forwards from the start of the
/// line of the starting position to the end of the scope, backwards the
/// scope up to the starting position.
class BufferSearch
{
public:
    /// Half-open range of byte positions; start is -1 when nothing was found.
    struct ByteRange
    {
        qint64 start = -1;
        qint64 end = -1;

        bool found() const { return start >= 0; }
        friend bool operator==(const ByteRange &, const ByteRange &) = default;
    };

    /// The rest of a run replaced in one edit: the document's bytes in
    /// \a range become \a bytes.
    struct Edit
    {
        ByteRange range;
        QByteArray bytes;
        int count = 0; ///< occurrences replaced
        ByteRange last; ///< where the run's last replacement lies after the edit
    };

    /// Searches \a document (valid UTF-8) with \a search; both must outlive this object.
    BufferSearch(QByteArrayView document, const TextSearch &search);

    /// The first occurrence that starts at \a from or later and ends at \a end or earlier.
    ByteRange findForward(qint64 from, qint64 end) const;
    /// The last occurrence that starts at \a start or later and ends at \a to or earlier.
    ByteRange findBackward(qint64 start, qint64 to) const;

    /// How many occurrences a run finds: forwards from \a from to \a end, or
    /// backwards from \a from down to \a start.
    int count(qint64 start, qint64 end, qint64 from, bool backwards) const;

    /// The bytes that replace \a match, found in a run that searches up to
    /// \a scopeEnd, for \a replacement (a regular expression's \0 to \9
    /// filled in).
    QByteArray replacementFor(const ByteRange &match, qint64 scopeEnd, const QString &replacement) const;

    /// Replaces \a first, the occurrence a run found last, and every further
    /// occurrence of that run (forwards up to \a end, backwards down to
    /// \a start; \a end is then where the run started) as one edit: an
    /// editor pays for each change in proportion to its position, so many
    /// small changes to a long document would be slow.
    Edit replaceRest(const ByteRange &first, qint64 start, qint64 end, bool backwards,
                     const QString &replacement) const;

    /// The number of bytes a piece of a plain search covers; tests make it small.
    void setPieceSize(qint64 bytes) { m_pieceSize = bytes; }

private:
    /// The document's bytes [first, last) decoded, with one character of
    /// context on either side when the document has one there, and a byte
    /// position kept in step with a text position as a walk moves on.
    struct Window
    {
        QString text;
        qint64 firstByte = 0; ///< the byte where text starts (the context included)
        qsizetype from = 0; ///< index of the byte first
        qsizetype to = 0; ///< index of the byte last
        mutable qsizetype cursorIndex = 0;
        mutable qint64 cursorByte = 0;

        qint64 byteAt(qsizetype index) const;
        ByteRange bytesOf(const TextMatch &match) const;
    };

    /// An occurrence found, with the window it was found in.
    using Visit = std::function<bool(const ByteRange &range, const Window &window, const TextMatch &match)>;

    Window decode(qint64 first, qint64 last) const;
    /// Calls \a visit for each occurrence of a forward run over [from, end)
    /// in order, until it returns false.
    void walkForward(qint64 from, qint64 end, const Visit &visit) const;
    /// The same for a backward run over [start, to), last occurrence first.
    void walkBackward(qint64 start, qint64 to, const Visit &visit) const;

    qint64 previousCharacter(qint64 position) const;
    qint64 nextCharacter(qint64 position) const;
    qint64 characterStart(qint64 position) const;
    qint64 lineStart(qint64 position) const;
    /// How many bytes an occurrence may cover at the most.
    qint64 longestMatch() const;
    bool searchable() const;

    /// Byte runs equal to the pattern's bytes, ignoring ASCII case when
    /// m_foldAscii, are exactly the occurrences of a plain search whose
    /// pattern allows it: one that minds case, or an ASCII one with no letter
    /// that a character outside ASCII folds to.
    bool byBytes() const { return !m_bytes.isEmpty(); }
    class TwoBytes;
    TwoBytes firstBytes(bool backwards) const;
    bool bytesMatchAt(qint64 at) const;
    qint64 bytesForward(TwoBytes &starts, qint64 from, qint64 end) const;
    qint64 bytesBackward(TwoBytes &starts, qint64 start, qint64 to) const;
    bool isWholeWordAt(qint64 start, qint64 end) const;
    void walkBytesForward(qint64 from, qint64 end, const Visit &visit) const;
    void walkBytesBackward(qint64 start, qint64 to, const Visit &visit) const;

    QByteArrayView m_document;
    const TextSearch &m_search;
    qint64 m_pieceSize = 256 * 1024;
    QByteArray m_bytes; ///< the pattern's bytes, lower case when m_foldAscii; empty when not byBytes()
    bool m_foldAscii = false;
};
