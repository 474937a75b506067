#include "text/text_attributes.h"

#include "text/document_format.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kMinSize = 1;
constexpr int kMaxSize = 1638;
constexpr int kMaxFaceName = 31;
// Indents beyond 22 inches either way are clamped: Qt lays them out, but no
// page or screen shows them.
constexpr int kMaxIndent = 1584;

// The format of the character before a document position (at a paragraph's
// start, of its first character), as a text cursor there reports it. Read
// from the paragraph's fragments, from the nearer end: a cursor moved there
// would measure its place on the line, which in a long paragraph means
// laying out all of it.
QTextCharFormat charFormatAt(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid())
        return QTextCharFormat();
    const int at = position == block.position() && block.length() > 1 ? position : position - 1;
    if (at < block.position())
        return block.charFormat();
    // Positions summed from the block's ends: a fragment's own position is
    // looked up in the document's tree.
    if (at - block.position() < block.length() / 2) {
        int start = block.position();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            start += fragment.length();
            if (at < start)
                return fragment.charFormat();
        }
    } else {
        int end = block.position() + block.length() - 1;
        for (QTextBlock::iterator it = block.end(); it != block.begin();) {
            --it;
            const QTextFragment fragment = it.fragment();
            end -= fragment.length();
            if (at >= end)
                return fragment.charFormat();
        }
    }
    return block.charFormat();
}

// The format of the first selected character, or, with nothing selected, of
// the text at the caret: not the format set for typing there (Bold clicked
// with nothing selected), which only DefaultAttributes reads.
QTextCharFormat charFormatOf(const QTextEdit *editor, TextAttributes::Target target)
{
    QTextCursor caret = editor->textCursor();
    if (target == TextAttributes::Target::Default)
        return editor->currentCharFormat();
    if (caret.hasSelection())
        return charFormatAt(editor->document(), caret.selectionStart() + 1);
    // The caret's own cursor, without the format set for typing there.
    caret.clearSelection();
    return caret.charFormat();
}

// The format's font with what it leaves open taken from the document.
QFont fontOf(const QTextEdit *editor, const QTextCharFormat &format)
{
    return format.font().resolve(editor->document()->defaultFont());
}

// A font's size in whole points: whole twips first, then whole points toward
// zero, so 10.5 reads 10.
int wholePointsOf(const QFont &font)
{
    const double points = font.pointSizeF() > 0 ? font.pointSizeF()
                                                : docformat::pixelsToPoints(font.pixelSize());
    const long twips = std::lround(points * 20);
    return static_cast<int>(twips / 20);
}

int styleOf(const QFont &font)
{
    int style = 0;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    return style;
}

} // namespace

// --- Character attributes -------------------------------------------------

QTextCharFormat TextAttributes::format() const
{
    return charFormatOf(m_editor, m_target);
}

void TextAttributes::merge(const QTextCharFormat &change)
{
    if (m_target == Target::Selection && m_editor->textCursor().hasSelection()) {
        QTextCursor selection = m_editor->textCursor();
        selection.mergeCharFormat(change);
    } else {
        m_editor->mergeCurrentCharFormat(change);
    }
}

int TextAttributes::style() const
{
    return styleOf(fontOf(m_editor, format()));
}

void TextAttributes::setStyle(int style)
{
    QTextCharFormat change;
    change.setFontWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
    change.setFontItalic(style & fsItalic);
    change.setFontUnderline(style & fsUnderline);
    change.setFontStrikeOut(style & fsStrikeOut);
    merge(change);
}

int TextAttributes::size() const
{
    return wholePointsOf(fontOf(m_editor, format()));
}

void TextAttributes::setSize(int points)
{
    QTextCharFormat change;
    change.setFontPointSize(std::clamp(points, kMinSize, kMaxSize));
    merge(change);
}

QString TextAttributes::faceName() const
{
    return fontOf(m_editor, format()).family().left(kMaxFaceName);
}

void TextAttributes::setFaceName(const QString &name)
{
    if (name.isEmpty())
        return;
    const QString face = name.left(kMaxFaceName);
    QTextCharFormat change;
    change.setFontFamilies({face});
    change.setProperty(QTextFormat::FontFamily, face);
    merge(change);
}

QColor TextAttributes::color() const
{
    const QTextCharFormat f = format();
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        return f.foreground().color();
    return m_editor->palette().color(QPalette::Text);
}

void TextAttributes::setColor(const QColor &color)
{
    QTextCharFormat change;
    change.setForeground(color);
    merge(change);
}

int TextAttributes::pitch() const
{
    return format().fontFixedPitch() ? fpFixed : fpDefault;
}

void TextAttributes::setPitch(int pitch)
{
    QTextCharFormat change;
    change.setFontFixedPitch(pitch == fpFixed);
    merge(change);
}

QFont TextAttributes::font() const
{
    QFont font = fontOf(m_editor, format());
    font.setFixedPitch(pitch() == fpFixed);
    return font;
}

void TextAttributes::assign(const QFont &font, const QColor &color)
{
    setColor(color);
    setFaceName(font.family());
    setStyle(styleOf(font));
    setSize(wholePointsOf(font));
}

// --- Paragraph attributes -------------------------------------------------

namespace {

// The first and last block holding the selection (or the caret).
struct BlockRange
{
    QTextBlock first;
    QTextBlock last;
};

BlockRange selectedBlocks(const QTextEdit *editor)
{
    const QTextCursor caret = editor->textCursor();
    const QTextDocument *doc = editor->document();
    return {doc->findBlock(caret.selectionStart()), doc->findBlock(caret.selectionEnd())};
}

// Runs change on each selected block's format, as one edit.
template <class F>
void changeEachBlock(QTextEdit *editor, F change)
{
    const BlockRange range = selectedBlocks(editor);
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    for (QTextBlock b = range.first; b.isValid(); b = b.next()) {
        QTextBlockFormat format = b.blockFormat();
        change(format);
        cursor.setPosition(b.position());
        cursor.setBlockFormat(format);
        if (b == range.last)
            break;
    }
    cursor.endEditBlock();
}

int clampIndent(int points)
{
    return std::clamp(points, -kMaxIndent, kMaxIndent);
}

bool isBulletList(const QTextList *list)
{
    return list && list->format().style() == QTextListFormat::ListDisc;
}

} // namespace

QTextBlockFormat ParaAttributes::format() const
{
    return selectedBlocks(m_editor).first.blockFormat();
}

void ParaAttributes::mergeSelected(const QTextBlockFormat &change)
{
    QTextCursor selection = m_editor->textCursor();
    selection.mergeBlockFormat(change);
}

int ParaAttributes::alignment() const
{
    const Qt::Alignment a = format().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignJustify)
        return 3;
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & (Qt::AlignRight | Qt::AlignTrailing))
        return 1;
    return 0;
}

void ParaAttributes::setAlignment(int alignment)
{
    Qt::Alignment a;
    switch (alignment) {
    case 0: a = Qt::AlignLeft; break;
    case 1: a = Qt::AlignRight; break;
    case 2: a = Qt::AlignHCenter; break;
    case 3: a = Qt::AlignJustify; break;
    default: return;
    }
    QTextBlockFormat change;
    change.setAlignment(a);
    mergeSelected(change);
}

int ParaAttributes::numbering() const
{
    // A numbered paragraph is no bullet paragraph: the Bullets button makes
    // it one.
    return isBulletList(selectedBlocks(m_editor).first.textList()) ? 1 : 0;
}

void ParaAttributes::setNumbering(int numbering)
{
    if (numbering != 0 && numbering != 1)
        return;
    QTextCursor edit = m_editor->textCursor();
    edit.beginEditBlock();
    const BlockRange range = selectedBlocks(m_editor);
    if (numbering == 0) {
        setLeftIndent(0);
        for (QTextBlock b = range.first; b.isValid(); b = b.next()) {
            if (QTextList *list = b.textList())
                list->remove(b);
            if (b == range.last)
                break;
        }
    } else {
        if (leftIndent() < 10)
            setLeftIndent(10);
        // Bullet paragraphs next to the selection share its list.
        QTextList *list = range.first.previous().textList();
        if (!isBulletList(list))
            list = range.last.next().textList();
        if (!isBulletList(list))
            list = nullptr;
        QTextCursor selection = m_editor->textCursor();
        if (!list)
            list = selection.createList(docformat::bulletListFormat());
        for (QTextBlock b = range.first; b.isValid(); b = b.next()) {
            if (b.textList() != list)
                list->add(b);
            if (b == range.last)
                break;
        }
    }
    edit.endEditBlock();
}

int ParaAttributes::firstIndent() const
{
    const QTextBlockFormat f = format();
    return docformat::pixelsToWholePoints(f.leftMargin() + f.textIndent());
}

void ParaAttributes::setFirstIndent(int points)
{
    const double first = docformat::pointsToPixels(clampIndent(points));
    changeEachBlock(m_editor, [first](QTextBlockFormat &f) {
        f.setLeftMargin(first - f.textIndent());
    });
}

int ParaAttributes::leftIndent() const
{
    return docformat::pixelsToWholePoints(-format().textIndent());
}

void ParaAttributes::setLeftIndent(int points)
{
    const double left = docformat::pointsToPixels(clampIndent(points));
    changeEachBlock(m_editor, [left](QTextBlockFormat &f) {
        const double first = f.leftMargin() + f.textIndent();
        f.setLeftMargin(first + left);
        f.setTextIndent(-left);
    });
}

int ParaAttributes::rightIndent() const
{
    return docformat::pixelsToWholePoints(format().rightMargin());
}

void ParaAttributes::setRightIndent(int points)
{
    QTextBlockFormat change;
    change.setRightMargin(docformat::pointsToPixels(clampIndent(points)));
    mergeSelected(change);
}

} // namespace velmora
