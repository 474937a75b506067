#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Splits RTF data into its tokens. It knows nothing of what the tokens mean,
// except for \bin, whose binary data is the text of its token, so that no byte
// of it is ever mistaken for RTF.
namespace velmora::rtf {

struct Token
{
    enum Kind {
        End,         ///< no more data
        GroupStart,  ///< {
        GroupEnd,    ///< }
        ControlWord, ///< \name with an optional parameter
        ControlSymbol, ///< \ followed by one non-letter; symbol holds it
        HexBytes,    ///< one or more \'xx in a row; text holds the bytes
        Text,        ///< a run of plain bytes (text holds it; line breaks dropped)
    };

    Kind kind = End;
    QByteArrayView name; ///< control word name
    bool hasParameter = false;
    int parameter = 0;
    char symbol = 0;
    QByteArrayView text; ///< Text and HexBytes: the bytes; \bin: its data
};

class Tokenizer
{
public:
    /// Largest magnitude of a numeric parameter; larger values are clamped.
    static constexpr int kMaxParameter = 1'000'000'000;

    explicit Tokenizer(QByteArrayView data) : m_data(data) {}

    Token next();
    qsizetype position() const { return m_pos; }

    /// Reads the hex digits (and the white space between them) that come
    /// next as bytes, appended to out, and stops at anything else. nibble
    /// carries a byte's first digit from one call to the next (-1: none).
    /// Stops early, returning false, once out would grow beyond limit.
    bool hexData(QByteArray &out, int &nibble, qsizetype limit);

private:
    Token controlWord();
    Token hexBytes();

    QByteArrayView m_data;
    QByteArray m_hexBytes; // the bytes of the last HexBytes token
    qsizetype m_pos = 0;
};

} // namespace velmora::rtf
