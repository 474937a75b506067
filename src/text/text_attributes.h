#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QTextBlockFormat;
class QTextCharFormat;
class QTextEdit;

// Character and paragraph attributes of the editor, each property a read or a
// write of the underlying Qt formats; nothing is cached.
namespace velmora {

/// Style bits of a character format.
enum FontStyle : int {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

/// Pitch of a typeface.
enum FontPitch : int {
    fpDefault = 0,
    fpVariable = 1,
    fpFixed = 2,
};

/// Character attributes: those of the selection (of the text at the caret
/// when nothing is selected), or those that typing at the caret will use.
class TextAttributes
{
public:
    enum class Target { Selection, Default };
    TextAttributes(QTextEdit *editor, Target target) : m_editor(editor), m_target(target) {}

    int style() const;             ///< FontStyle bits.
    void setStyle(int style);      ///< Writes all four bits.
    int size() const;              ///< Whole points, truncated.
    void setSize(int points);      ///< Clamped to 1..1638.
    QString faceName() const;      ///< At most 31 characters.
    void setFaceName(const QString &name); ///< Cut to 31; empty leaves the face.
    QColor color() const;
    void setColor(const QColor &color);
    int pitch() const;             ///< FontPitch: fixed, else default.
    void setPitch(int pitch);

    /// The attributes as a font (face, style, size, pitch).
    QFont font() const;
    /// Takes Color, FaceName, Style and Size from a font, in this order.
    void assign(const QFont &font, const QColor &color);

private:
    QTextCharFormat format() const;
    void merge(const QTextCharFormat &change);

    QTextEdit *m_editor;
    Target m_target;
};

/// Paragraph attributes of the paragraphs holding the selection. Indents in
/// whole points: FirstIndent from the left margin, LeftIndent of the following
/// lines relative to FirstIndent, RightIndent from the right margin.
class ParaAttributes
{
public:
    explicit ParaAttributes(QTextEdit *editor) : m_editor(editor) {}

    int alignment() const;         ///< 0 left, 1 right, 2 center; other values as stored.
    void setAlignment(int alignment);
    int numbering() const;         ///< 0 none, 1 bullet.
    void setNumbering(int numbering); ///< 0 sets LeftIndent 0 first; 1 raises it to 10.
    int firstIndent() const;
    void setFirstIndent(int points);
    int leftIndent() const;
    void setLeftIndent(int points);
    int rightIndent() const;
    void setRightIndent(int points);

private:
    QTextBlockFormat format() const;
    void mergeSelected(const QTextBlockFormat &change);

    QTextEdit *m_editor;
};

} // namespace velmora
