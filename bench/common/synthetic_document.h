#pragma once

#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace velmora::bench {

/// Fills doc with about `characters` characters in paragraphs of 300: 8-bit
/// glyph codes (0xA0 and up, the same characters in every codec), a space
/// every five, bold switched every 40 characters. One edit block with undo
/// off, as a loaded document is built.
inline void fillSyntheticDocument(QTextDocument *doc, int characters)
{
    doc->setUndoRedoEnabled(false);
    QString chunk;
    for (int i = 0; i < 40; ++i)
        chunk += i % 5 == 4 ? QChar(u' ') : QChar(char16_t(160 + (i * 7) % 90));
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int written = 0;
    int inParagraph = 0;
    bool isBold = false;
    while (written < characters) {
        if (inParagraph >= 300) {
            cursor.insertBlock();
            inParagraph = 0;
            ++written;
            continue;
        }
        const QString piece = chunk.left(std::min<int>(chunk.size(), characters - written));
        cursor.insertText(piece, isBold ? bold : plain);
        isBold = !isBold;
        written += piece.size();
        inParagraph += piece.size();
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
}

} // namespace velmora::bench
