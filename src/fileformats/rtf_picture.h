#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QTextImageFormat>

#include <array>
#include <optional>

class QTextDocument;

// Pictures in RTF: a \pict group holds the picture's kind, its sizes and its
// bytes (hex digits or \bin data). A picture is kept as it came, so that it is
// written back byte for byte, and shown when Qt can decode it.
namespace velmora::rtf {

/// The largest picture kept: bytes beyond this make the picture be dropped.
inline constexpr qsizetype kMaxPictureBytes = 64 * 1024 * 1024;

/// What a \pict group says about its picture.
class PictureHeader
{
public:
    /// The numeric control words of a picture, in the order they are written.
    static constexpr std::array<const char *, 15> kNumbers = {
        "picw", "pich", "picwgoal", "pichgoal", "picscalex", "picscaley",
        "piccropl", "piccropr", "piccropt", "piccropb",
        "picbmp", "picbpp", "wbmbitspixel", "wbmplanes", "wbmwidthbytes",
    };
    /// The words that name a picture's kind.
    static constexpr std::array<const char *, 8> kKinds = {
        "pngblip", "jpegblip", "emfblip", "wmetafile", "dibitmap", "wbitmap", "macpict", "pmmetafile",
    };

    /// Takes a picture control word; false when it is none.
    bool set(QByteArrayView name, std::optional<int> parameter);

    /// The control words as written back.
    QByteArray words() const;
    /// The size shown, in pixels; image is the decoded picture (or null).
    QSizeF displaySize(const QImage &image) const;
    /// The picture decoded, or a null image when Qt cannot draw its kind, it
    /// does not decode, or it is too large to decode.
    QImage decode(const QByteArray &bytes) const;

private:
    int value(int index, int otherwise) const { return m_numbers[index].value_or(otherwise); }

    int m_kind = -1;
    std::optional<int> m_kindParameter;
    std::array<std::optional<int>, kNumbers.size()> m_numbers;
};

/// The format of a picture read from a file, with its image resource added to
/// document when it decodes.
QTextImageFormat pictureFormat(const PictureHeader &header, const QByteArray &bytes, QTextDocument &document);

/// Appends the picture of an image format as a \pict group: the bytes it came
/// with, or a PNG of its image resource. Appends nothing when it has neither.
void appendPicture(QByteArray &rtf, const QTextImageFormat &format, const QTextDocument &document);

} // namespace velmora::rtf
