#pragma once

#include "fileformats/rtf_defaults.h"

#include <QByteArrayView>
#include <QColor>
#include <QHash>
#include <QString>
#include <QTextCharFormat>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <map>
#include <memory>
#include <vector>

class QTextDocument;
class QTextList;

// What the RTF reader has gathered, put into a QTextDocument: runs of text of
// one format each, paragraphs, and the formats they use, each made once.
namespace velmora::rtf {

/// The character properties of a run, as RTF states them.
struct CharState
{
    int font = -1; // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    int color = 0; // 0: automatic
    int background = 0; // colour table index; 0: none
    int underline = 0; // 0: none, else 1 + its index in kUnderlineWords
    int vertical = 0; // 0: on the baseline, 1: raised, 2: lowered
    int raise = 0; // \up (positive) or \dn (negative), half-points; 0: \super or \sub
    int caps = 0; // 0: as written, 1: all capitals, 2: small capitals
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;

    bool operator==(const CharState &) const = default;
};

size_t qHash(const CharState &s, size_t seed = 0);

/// The list a paragraph belongs to: its marker or numbering.
struct ListLook
{
    int style = 0; // 0: no list, else a QTextListFormat::Style
    int start = 1; // the first item's number
    QString prefix; // text before the number
    QString suffix; // text after the number

    bool operator==(const ListLook &) const = default;
};

/// The properties of a paragraph, as RTF states them.
struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0;  // \li, twips
    int first = 0; // \fi, twips, relative to \li
    int right = 0; // \ri, twips
    ListLook list; // from \pn
    int listOverride = 0; // \ls: a list of the list table, 0: none
    int listLevel = 0;    // \ilvl
    bool inTable = false; // \intbl

    bool operator==(const ParaState &) const = default;
};

struct Font
{
    QString name;
    int charset = -1;
    int codePage = 0; // 0: from the charset, or the document's
    bool fixedPitch = false;
};

/// The document's font and colour tables, which the formats refer to.
struct DocumentTables
{
    std::map<int, Font> fonts;
    std::vector<QColor> colors; // index 0 is the automatic colour
    int defaultFont = 0;        // without \deff, font 0

    const Font *font(int number) const;
};

class DocumentBuilder
{
public:
    /// tables must outlive the builder; formats are made once they are read.
    explicit DocumentBuilder(const DocumentTables &tables);

    /// Text in the format chars, added to the paragraph being read.
    void append(QStringView text, const CharState &chars);
    /// 8-bit text through the codec, one character per byte.
    void appendCodecBytes(QByteArrayView bytes, const CharState &chars);
    /// A picture, one character of the text; image is its decoded picture,
    /// added to the document's resources (unless null).
    void appendPicture(const QTextImageFormat &picture, const CharState &chars);
    /// The document being built, for the resources of its pictures.
    QTextDocument &document() { return *m_document; }

    /// Whether the paragraph being read has text.
    bool paragraphOpen() const { return m_paragraphOpen; }
    /// Puts the paragraph read so far into the document; chars is the format
    /// of an empty paragraph, list the list it belongs to.
    void endParagraph(const ParaState &para, const CharState &chars, const ListLook &list);

    /// The document, once everything is in.
    std::unique_ptr<QTextDocument> take();

    /// The most paragraphs a list is given; see m_list.
    static constexpr int kMaxListParagraphs = 32;
    /// The most formats kept at hand while reading: a document of thousands
    /// of faces, each used once, would otherwise be held twice while it is
    /// read. A format made again is the same format to the document.
    static constexpr qsizetype kMaxCachedFormats = 4096;

private:
    QChar *extendRun(qsizetype length, const CharState &chars);
    bool canWait(const ParaState &para, const ListLook &list) const;
    void flushPending();
    void insertParagraph(const ParaState &para, const CharState &blockChars, const ListLook &list);
    QTextCharFormat charFormat(const CharState &chars);
    QTextBlockFormat blockFormat(const ParaState &para);

    const DocumentTables &m_tables;
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;

    // The paragraph's text in runs of one format each.
    struct Run
    {
        qsizetype length;
        CharState chars;
        int picture = -1; // a picture: its index in m_pictures
    };
    QString m_text;
    std::vector<Run> m_runs;
    std::vector<QTextImageFormat> m_pictures; // of the paragraph
    bool m_paragraphOpen = false;
    bool m_firstBlock = true;
    ParaState m_blockPara; // of the paragraph read last

    // Paragraphs like the one before them wait here, each a paragraph
    // separator and its text, while they share the format m_pendingChars, to
    // go in by one insertText: Qt's work for each call costs more than an
    // empty paragraph itself. Up to kMaxPending characters wait.
    static constexpr qsizetype kMaxPending = 1 << 16;
    QString m_pending;
    CharState m_pendingChars;

    // Formats: the last one, then those made so far, up to kMaxCachedFormats.
    // The same format object keeps the document from hashing it anew.
    QHash<CharState, QTextCharFormat> m_formats;
    CharState m_lastChars;
    QTextCharFormat m_lastFormat;
    bool m_haveLastFormat = false;
    ParaState m_lastPara;
    QTextBlockFormat m_lastBlockFormat;
    bool m_haveLastBlockFormat = false;

    // List paragraphs in a row that look the same share a list of up to
    // kMaxListParagraphs paragraphs, then the next ones start another: Qt
    // marks every paragraph of a list changed when one joins it, so one list
    // for a long run would load in quadratic time. A bullet looks the same in
    // any list; a numbered list after the first continues the one before
    // (richformat::kListContinues), so the numbers go on.
    QTextList *m_list = nullptr;
    int m_listParagraphs = 0;
    ListLook m_previousList;
};

} // namespace velmora::rtf
