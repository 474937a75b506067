#include "fileformats/tokenizer.h"

#include <array>

namespace velmora::rtf {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control words longer than this are cut; RTF's own limit is 32.
constexpr qsizetype kMaxNameLength = 32;

} // namespace

Token Tokenizer::next()
{
    const qsizetype size = m_data.size();
    // Line breaks carry no meaning in RTF text, and it never holds NUL.
    while (m_pos < size && (m_data[m_pos] == '\r' || m_data[m_pos] == '\n' || m_data[m_pos] == '\0'))
        ++m_pos;
    if (m_pos >= size)
        return {};

    Token token;
    const char c = m_data[m_pos];
    if (c == '{') {
        ++m_pos;
        token.kind = Token::GroupStart;
        return token;
    }
    if (c == '}') {
        ++m_pos;
        token.kind = Token::GroupEnd;
        return token;
    }
    if (c == '\\')
        return controlWord();

    const qsizetype start = m_pos;
    while (m_pos < size) {
        const char t = m_data[m_pos];
        if (t == '{' || t == '}' || t == '\\' || t == '\r' || t == '\n' || t == '\0')
            break;
        ++m_pos;
    }
    token.kind = Token::Text;
    token.text = m_data.sliced(start, m_pos - start);
    return token;
}

bool Tokenizer::hexData(QByteArray &out, int &nibble, qsizetype limit)
{
    static const auto values = [] {
        std::array<signed char, 256> table;
        table.fill(-2); // not hex, not white space: the data ends
        for (const char c : {' ', '\t', '\r', '\n'})
            table[static_cast<unsigned char>(c)] = -1;
        for (int i = 0; i < 10; ++i)
            table['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i)
            table['a' + i] = table['A' + i] = static_cast<signed char>(10 + i);
        return table;
    }();
    const qsizetype size = m_data.size();
    const qsizetype start = out.size();
    const qsizetype room = std::min<qsizetype>((size - m_pos) / 2 + 1, limit - start);
    if (room <= 0)
        return false;
    out.resize(start + room);
    char *write = out.data() + start;
    char *const end = write + room;
    qsizetype pos = m_pos;
    for (; pos < size && write < end; ++pos) {
        const int value = values[static_cast<unsigned char>(m_data[pos])];
        if (value == -1)
            continue;
        if (value == -2)
            break;
        if (nibble < 0) {
            nibble = value;
        } else {
            *write++ = static_cast<char>(nibble << 4 | value);
            nibble = -1;
        }
    }
    m_pos = pos;
    out.truncate(write - out.constData());
    return write < end || pos >= size;
}

// \'xx escapes in a row, decoded together: 8-bit text is mostly written so.
// A broken escape (fewer than two hex digits) is dropped whole.
Token Tokenizer::hexBytes()
{
    const qsizetype size = m_data.size();
    // At most one byte for every four characters of data.
    m_hexBytes.resize((size - m_pos) / 4 + 1);
    char *out = m_hexBytes.data();
    while (m_pos + 1 < size && m_data[m_pos] == '\\' && m_data[m_pos + 1] == '\'') {
        m_pos += 2;
        int value = 0;
        int digits = 0;
        for (; digits < 2 && m_pos < size && hexValue(m_data[m_pos]) >= 0; ++digits, ++m_pos)
            value = value * 16 + hexValue(m_data[m_pos]);
        if (digits == 2)
            *out++ = static_cast<char>(value);
    }
    m_hexBytes.truncate(out - m_hexBytes.data());
    Token token;
    token.kind = Token::HexBytes;
    token.text = m_hexBytes;
    return token;
}

Token Tokenizer::controlWord()
{
    const qsizetype size = m_data.size();
    Token token;
    ++m_pos; // the backslash
    if (m_pos >= size) {
        token.kind = Token::Text; // a lone backslash at the end
        return token;
    }

    const char c = m_data[m_pos];
    if (!isLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            m_pos -= 2; // back to the backslash
            return hexBytes();
        }
        // A backslash before a line break is a paragraph mark.
        token.kind = Token::ControlSymbol;
        token.symbol = (c == '\r' || c == '\n') ? '\n' : c;
        if (c == '\r' && m_pos < size && m_data[m_pos] == '\n')
            ++m_pos;
        return token;
    }

    const qsizetype start = m_pos;
    while (m_pos < size && isLetter(m_data[m_pos]))
        ++m_pos;
    token.kind = Token::ControlWord;
    token.name = m_data.sliced(start, std::min(m_pos - start, kMaxNameLength));

    bool negative = false;
    if (m_pos < size && m_data[m_pos] == '-' && m_pos + 1 < size && isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < size && isDigit(m_data[m_pos])) {
        long long value = 0;
        while (m_pos < size && isDigit(m_data[m_pos])) {
            if (value <= kMaxParameter)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        value = std::min<long long>(value, kMaxParameter);
        token.hasParameter = true;
        token.parameter = static_cast<int>(negative ? -value : value);
    }
    // One space after a control word belongs to it.
    if (m_pos < size && m_data[m_pos] == ' ')
        ++m_pos;

    // \binN: N bytes of binary data follow; they are the word's text, so no
    // byte of them is read as RTF. A missing or negative length means none.
    if (token.name == "bin" && token.hasParameter && token.parameter > 0) {
        const qsizetype length = std::min<qsizetype>(token.parameter, size - m_pos);
        token.text = m_data.sliced(m_pos, length);
        m_pos += length;
    }
    return token;
}

} // namespace velmora::rtf
