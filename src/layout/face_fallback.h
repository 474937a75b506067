#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <vector>

class QTextBlock;
class QTextDocument;

namespace velmora {

/// Which face the runs of a document are drawn in when their own face is not
/// installed. Qt works out a fallback face for every face it is asked for and
/// keeps a font engine for each, and the cost of each new one grows with the
/// number it keeps: a document naming thousands of faces that are not
/// installed would take minutes to show. So only the first kExactFallbacks
/// such faces of a document (in the order its formats came in) are left to
/// Qt's fallback, which knows, for example, that Arial is best shown in
/// Liberation Sans; every further one is drawn in the document's default
/// face. The document keeps each run's own face: only what is drawn and
/// measured changes, never what is read, shown in the font box or saved.
class FaceFallback
{
public:
    static constexpr int kExactFallbacks = 64;

    explicit FaceFallback(const QTextDocument *document);

    /// Whether text in the char format of this index (of the document's
    /// format collection) is drawn in the document's default face instead of
    /// its own.
    bool substitutes(int formatIndex);

    /// The runs of the block drawn in the default face, as ranges of the
    /// block's text (adjacent runs in one range), each with the format that
    /// puts that face over the run's own.
    QList<QTextLayout::FormatRange> ranges(const QTextBlock &block);

    /// The same ranges for a block after an edit, worked out from those it
    /// had before (`before`) rather than from all its fragments: `removed`
    /// characters at block offset `offset` were replaced by `added`
    /// characters in the formats `formats` (ranges from `offset`, in order).
    QList<QTextLayout::FormatRange> rangesAfterEdit(const QList<QTextLayout::FormatRange> &before, int offset,
                                                    int removed, int added,
                                                    const QList<QTextLayout::FormatRange> &formats);

    /// Gives the block's layout those ranges as additional formats, beside
    /// any other additional formats it has (an input method's). Returns true
    /// when they changed: Qt then takes the block as changed (see
    /// QTextLayout::setFormats).
    bool apply(const QTextBlock &block);
    /// Takes the ranges apply() gave the block's layout off it again, leaving
    /// any others. Returns true when there were some.
    bool remove(const QTextBlock &block);

private:
    bool substitutes(int formatIndex, int defaultFace) const;
    bool substitutesFormat(const QTextFormat &format, int defaultFace) const;
    /// Whether text in the face of this number is drawn in the default face.
    bool substitutesFace(int face, int defaultFace) const;
    /// Adds a range to the end of `ranges`, joined to the last one it meets.
    void append(QList<QTextLayout::FormatRange> &ranges, int start, int length);
    /// A hash of a face's name over its case-folded code points, so that
    /// names told apart regardless of case (as compare() tells them) hash alike.
    static quint32 hashOf(const QString &face);
    /// The number of a face among those seen; -1 for none.
    int faceNumber(const QString &face) const;
    /// Takes a face, named by the format of this index, as the next number.
    void addFace(quint32 hash, int formatIndex);
    /// Looks at the formats that came into the document's collection since
    /// the last look.
    void scanFormats();
    /// The format laid over a substituted run: the default face, and nothing
    /// else of the run's format changed.
    const QTextCharFormat &overrideFormat();

    const QTextDocument *m_document;
    int m_scanned = 0;                  // formats of the collection looked at
    std::vector<int> m_faceOf;          // per format index: its face's number (-1 for none)
    // Per face number: the hash of its name, and a format that names it (the
    // name is read from there, not kept: a document may name tens of
    // thousands of faces); and a table from hashes to face numbers (-1:
    // none), open addressing, at most half full.
    std::vector<quint32> m_faceHashes;
    std::vector<int> m_faceFormats;
    std::vector<int> m_faceSlots;
    std::vector<bool> m_substituted;    // per face number: whether it is drawn in the default face
    int m_missingFaces = 0;             // faces not installed, seen so far
    bool m_anySubstituted = false;
    QTextCharFormat m_override;
    QString m_overrideFace;             // the default face m_override is for
};

} // namespace velmora
