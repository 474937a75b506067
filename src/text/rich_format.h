#pragma once

// Formats of the editor's documents beyond those of document_format.h.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTextFormat>
#include <QTextImageFormat>

class QTextBlock;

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
/// The label of a numbered paragraph ("3.", "(c)", "IV."), counted from its
/// list's kListStart; for a bullet paragraph, Qt's.
QString listLabel(const QTextBlock &block);

/// The colour of hidden text's underline.
inline constexpr QRgb kHiddenMarkColor = 0xFF909090;

} // namespace velmora::richformat
