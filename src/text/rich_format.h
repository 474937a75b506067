#pragma once

// Formats of the editor's documents beyond those of document_format.h.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTextFormat>
#include <QTextImageFormat>

class QTextBlock;
class QTextListFormat;

// How the editor's documents hold a picture: one object replacement character
// with a QTextImageFormat whose name is the document's image resource (the
// decoded picture, when it decodes) and whose width and height are its size
// in pixels. The picture as it came from the file stays in the format too, so
// it is written back byte for byte, in formats Qt cannot draw as well:
// - kPictureData: the picture's bytes (a PNG or JPEG file, a metafile, ...);
// - kPictureWords: the RTF control words that describe them (the kind, such
//   as \pngblip or \wmetafile8, and the sizes), as they are written back.
// A picture without them (pasted from another program) is written as a PNG
// of its image resource.
namespace velmora::picture {

inline constexpr int kPictureData = QTextFormat::UserProperty + 0x100;
inline constexpr int kPictureWords = QTextFormat::UserProperty + 0x101;

inline QByteArray data(const QTextFormat &format) { return format.property(kPictureData).toByteArray(); }
inline QByteArray words(const QTextFormat &format) { return format.property(kPictureWords).toByteArray(); }

} // namespace velmora::picture

// Character properties of text from other programs that Qt's formats hold
// only approximately; kept so that they are written back as they came:
// - kUnderlineWord: the RTF underline word (such as "uldb") when Qt's nearest
//   style stands for it; it counts only while the style is that one;
// - kRaise: \upN or \dnN, half-points raised (negative: lowered), shown as
//   super- or subscript;
// - kHidden: hidden text (\v). It stays in the document, shown with a grey
//   dotted underline; kHiddenMark says that the underline is that mark.
namespace velmora::richformat {

inline constexpr int kUnderlineWord = QTextFormat::UserProperty + 0x110;
inline constexpr int kRaise = QTextFormat::UserProperty + 0x111;
inline constexpr int kHidden = QTextFormat::UserProperty + 0x112;
inline constexpr int kHiddenMark = QTextFormat::UserProperty + 0x113;
/// The face's name once more, as a plain string. Qt 6.4 does not hash a
/// format's font families, so formats that differ only in their face all
/// look alike to the document's format collection, which then compares a new
/// one with each of them in turn: a document of many faces would load in
/// quadratic time. Nothing reads it; it only tells the formats apart.
inline constexpr int kFaceKey = QTextFormat::UserProperty + 0x180;
/// A numbered list's first number (QTextListFormat of Qt 6.4 has none; its
/// lists count from 1).
inline constexpr int kListStart = QTextFormat::UserProperty + 0x120;
/// On a numbered list: it counts on from the list before it instead of from
/// its kListStart. Qt marks every paragraph of a list changed when one joins
/// it, so a long run of numbered paragraphs is held in several short lists
/// that count on from each other and number exactly as one long list would.
/// The list before is that of the nearest paragraph before the list's first
/// one that is numbered the same way (style, texts around the number, first
/// number); paragraphs between, outside any list or in other lists, leave the
/// count alone, as they do inside one list. Without such a paragraph the list
/// counts from its own kListStart, the first number of them all.
inline constexpr int kListContinues = QTextFormat::UserProperty + 0x121;

/// A list's kListStart, 1 without one.
int listStart(const QTextListFormat &format);
/// The texts before and after a list's numbers; without texts of its own, a
/// full stop after the number, as Qt shows it.
QString numberPrefix(const QTextListFormat &format);
QString numberSuffix(const QTextListFormat &format);
/// Whether paragraphs of the two lists are numbered the same way: the same
/// style, the same texts around the number and the same kListStart.
bool sameNumbering(const QTextListFormat &a, const QTextListFormat &b);
/// The number of a numbered paragraph: its list's first number (its
/// kListStart, or where the list before ends when it continues that one) and
/// one for each paragraph before it in its list. The numbers are worked out
/// once per revision of the document, so asking for each paragraph's takes
/// linear time overall. Not to be asked in the middle of an edit block that
/// changes lists: Qt counts a whole edit block as one revision.
int listNumber(const QTextBlock &block);
/// Whether a numbered paragraph's number is the next one after the paragraph
/// before it: both in one list, or it is the first of a list that continues
/// the other's, whose last that one is.
bool countsOnFromPrevious(const QTextBlock &block);
/// The label of a numbered paragraph ("3.", "(c)", "IV."), its listNumber in
/// its list's style; for a bullet paragraph, Qt's.
QString listLabel(const QTextBlock &block);

/// The colour of hidden text's underline.
inline constexpr QRgb kHiddenMarkColor = 0xFF909090;

} // namespace velmora::richformat
