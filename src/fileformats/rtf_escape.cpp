#include "fileformats/rtf_escape.h"

#include "text/codec.h"

#include <cstdint>
#include <cstdio>

namespace velmora::rtf {

void appendEscaped(QByteArray &rtf, QStringView text, bool &needSpace)
{
    static const char hex[] = "0123456789ABCDEF";
    // Escapes go through a small buffer: appending byte by byte to the
    // QByteArray costs more than the escaping itself.
    char buffer[1024];
    int n = 0;
    for (const QChar c : text) {
        if (n > static_cast<int>(sizeof buffer) - 16) {
            rtf.append(buffer, n);
            n = 0;
        }
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            if (u == '\\' || u == '{' || u == '}')
                buffer[n++] = '\\';
            else if (needSpace)
                buffer[n++] = ' ';
            buffer[n++] = static_cast<char>(u);
            needSpace = false;
            continue;
        }
        if (u == '\t' || u == QChar::LineSeparator) {
            const char *name = u == '\t' ? "\\tab" : "\\line";
            while (*name)
                buffer[n++] = *name++;
            needSpace = true;
            continue;
        }
        if (u == QChar::ObjectReplacementCharacter)
            continue; // an image or other object: not text
        needSpace = false;
        const int b = codec::byteOf(u);
        if (b < 0) {
            // Signed 16 bits, as readers expect; '?' for readers without Unicode.
            n += std::snprintf(buffer + n, 16, "\\u%d?", static_cast<int>(static_cast<int16_t>(u)));
            continue;
        }
        if (u == b && (b & 0xE0) == 0x80) {
            // The five bytes Windows-1252 leaves undefined: other readers turn
            // \'81 into a private-use character, so say which one is meant.
            n += std::snprintf(buffer + n, 16, "\\u%d", b);
        }
        buffer[n++] = '\\';
        buffer[n++] = '\'';
        buffer[n++] = hex[b >> 4];
        buffer[n++] = hex[b & 15];
    }
    rtf.append(buffer, n);
}

} // namespace velmora::rtf
