#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <map>

// The 8-bit text of RTF is in a code page: a font's \cpg, else the one its
// \fcharset stands for, else the document's. Our codec stands for 1252 (and
// for symbol fonts, whose bytes are glyph codes); Qt decodes the others.
namespace velmora::rtf::codepages {

/// The code page our 8-bit codec stands for.
inline constexpr int kCodecPage = 1252;

/// The code page Windows uses for a font's \fcharset, or 0 when it is unknown.
int fromCharset(int charset);

/// Whether text in this code page is decoded by Qt rather than our codec.
bool decodedByQt(int codePage);

/// Decoders for the code pages met so far, each made once.
class Decoders
{
public:
    /// The text of bytes in the code page; through our codec where Qt lacks it.
    QString decode(int codePage, QByteArrayView bytes);

private:
    std::map<int, QStringDecoder> m_decoders;
};

} // namespace velmora::rtf::codepages
