#pragma once

#include <QTextListFormat>

#include <cmath>

// How the editor's documents hold what the program works with, shared by the
// editor's attributes, the RTF reader and writer and the document layout:
// - character formats: font families {face}, point size, weight (bold),
//   italic, underline, strike-out, foreground colour, fixed pitch;
// - paragraph indents, whole points converted to pixels: leftMargin =
//   FirstIndent + LeftIndent, textIndent = -LeftIndent, rightMargin =
//   RightIndent; so the first line starts at FirstIndent and the others at
//   FirstIndent + LeftIndent;
// - bullets: the paragraph belongs to a QTextList of style ListDisc, indent 0
//   (adjacent bullet paragraphs share a list; the RTF reader starts another
//   after DocumentBuilder::kMaxListParagraphs of them);
// - alignment: Qt::AlignLeft, AlignRight, AlignHCenter, AlignJustify.
namespace velmora::docformat {

/// Screen pixels at 96 dots per inch per typographic point.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

constexpr double pointsToPixels(double points) { return points * kPixelsPerPoint; }
constexpr double pixelsToPoints(double pixels) { return pixels / kPixelsPerPoint; }

/// Twips (1/20 point, the unit of RTF) per pixel.
constexpr double kTwipsPerPixel = 15.0;

/// A length in pixels as whole points: rounded to whole twips first (so a value
/// stored from whole points reads back exactly), then truncated toward zero.
inline int pixelsToWholePoints(double pixels)
{
    const long twips = std::lround(pixels * kTwipsPerPixel);
    return static_cast<int>(twips / 20);
}

/// The list format of bullet paragraphs.
inline QTextListFormat bulletListFormat()
{
    QTextListFormat format;
    format.setStyle(QTextListFormat::ListDisc);
    format.setIndent(0);
    return format;
}

} // namespace velmora::docformat
