/*
 * Parses in one left-to-right pass: leading spaces are skipped, then a dollar sign selects the
 * hexadecimal branch and anything else the signed decimal one. Both accumulate in 64 bits, so a
 * value too large for 32 is caught before it can wrap.
 */
#include "format/integer_text.h"

namespace velmora {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<qint32> textToInteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;

    // A sign is looked for only past this branch, so "-$10" fails at its dollar sign.
    if (i < n && text[i] == u'$') {
        ++i;
        if (i == n)
            return std::nullopt;
        quint64 value = 0;
        for (; i < n; ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + quint64(digit);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // All 32 bits are the value's; the top bit makes it negative.
        return static_cast<qint32>(static_cast<quint32>(value));
    }

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // Lets 2147483648 through, one more than INT32_MAX, because "-2147483648" needs it;
        // without the minus, the check after the loop rejects it.
        if (value > qint64(1) << 31) // stop before the digits run away
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(value);
}

} // namespace velmora
