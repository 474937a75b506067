#include "fileformats/code_pages.h"

#include "text/codec.h"

namespace velmora::rtf::codepages {

namespace {

/// Qt's name for a Windows code page, or nothing when our codec handles it.
const char *qtName(int codePage)
{
    switch (codePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 866: return "IBM866";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    default: return nullptr;
    }
}

} // namespace

int fromCharset(int charset)
{
    switch (charset) {
    case 0: return kCodecPage;   // ANSI
    case 2: return kCodecPage;   // symbol fonts: the bytes are glyph codes
    case 77: return 10000;       // Mac Roman
    case 128: return 932;        // Shift-JIS
    case 129: return 949;        // Korean
    case 130: return 1361;       // Johab
    case 134: return 936;        // GB2312
    case 136: return 950;        // Big5
    case 161: return 1253;       // Greek
    case 162: return 1254;       // Turkish
    case 163: return 1258;       // Vietnamese
    case 177: return 1255;       // Hebrew
    case 178: return 1256;       // Arabic
    case 186: return 1257;       // Baltic
    case 204: return 1251;       // Cyrillic
    case 222: return 874;        // Thai
    case 238: return 1250;       // Eastern European
    case 254: return 437;        // PC 437
    case 255: return 850;        // OEM
    default: return 0;
    }
}

bool decodedByQt(int codePage)
{
    return qtName(codePage) != nullptr;
}

QString Decoders::decode(int codePage, QByteArrayView bytes)
{
    if (const char *name = qtName(codePage)) {
        auto it = m_decoders.find(codePage);
        if (it == m_decoders.end())
            it = m_decoders.emplace(codePage, QStringDecoder(name, QStringDecoder::Flag::Stateless)).first;
        if (it->second.isValid())
            return it->second.decode(bytes);
    }
    return codec::decode(bytes); // 1252, symbol fonts, or a page Qt lacks
}

} // namespace velmora::rtf::codepages
