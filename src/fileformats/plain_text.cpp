/*
 * Turns bytes into text in two steps: the bytes themselves decide the encoding, then the line ends
 * are unified in the decoded string.
 */
#include "fileformats/plain_text.h"

#include "text/codec.h"

#include <QStringDecoder>

namespace velmora::rtf {

namespace {

bool isAscii(QByteArrayView data)
{
    for (char c : data) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QString decodeBytes(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // After a BOM there is no fallback: invalid sequences become U+FFFD.
        return utf8.decode(data.sliced(3));
    }
    if (!isAscii(data)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(data);
        // One invalid sequence sends all the bytes to the codec.
        if (!utf8.hasError())
            return text;
    }
    return codec::decode(data.toByteArray());
}

} // namespace

QString decodePlainText(QByteArrayView data)
{
    QString text = decodeBytes(data);
    // CR LF and lone CR become LF, in place.
    qsizetype out = 0;
    const qsizetype size = text.size();
    QChar *chars = text.data();
    // out never passes i, so only characters already read are overwritten: a CR LF b shrinks from
    // 4 to 3, while CR CR stays two line ends.
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i] == u'\r') {
            chars[out++] = u'\n';
            if (i + 1 < size && chars[i + 1] == u'\n')
                ++i;
        } else {
            chars[out++] = chars[i];
        }
    }
    text.truncate(out);
    return text;
}

} // namespace velmora::rtf
