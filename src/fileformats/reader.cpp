#include "fileformats/reader.h"

#include "text/codec.h"
#include "text/document_format.h"
#include "fileformats/tokenizer.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::rtf {

namespace {

// Groups nested deeper than this are skipped whole; real files stay below 20.
constexpr int kMaxDepth = 1000;
// Word's largest indent, 22 inches, in twips.
constexpr int kMaxIndentTwips = 31680;
// Half-points: 1 to 1638 points.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
constexpr int kDefaultHalfPoints = 24;
// Face names are cut to this many characters.
constexpr qsizetype kMaxFaceName = 255;
// The code page our 8-bit codec stands for.
constexpr int kCodecPage = 1252;

struct CharState
{
    int font = -1; // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    int color = 0; // 0: automatic
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    bool operator==(const CharState &) const = default;
};

size_t qHash(const CharState &s, size_t seed = 0)
{
    return qHashMulti(seed, s.font, s.halfPoints, s.color, s.bold, s.italic, s.underline, s.strike);
}

struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0;  // \li, twips
    int first = 0; // \fi, twips, relative to \li
    int right = 0; // \ri, twips
    bool bullet = false;

    bool operator==(const ParaState &) const = default;
};

enum class Destination {
    Body,       // text of the document
    FontTable,
    ColorTable,
    DropText,   // control words still count, text is dropped (\object)
};

struct GroupState
{
    CharState chars;
    ParaState para;
    Destination destination = Destination::Body;
    int unicodeSkip = 1; // \uc
    bool starred = false; // \* seen: an unknown destination is skipped
    bool firstWord = true; // no control word yet in this group
};

struct Font
{
    QString name;
    int charset = -1;
    int codePage = 0; // 0: from the charset, or the document's
    bool fixedPitch = false;
};

enum class Action {
    // character
    Plain, Bold, Italic, Underline, UnderlineNone, Strike, FontSize, FontNumber, Color,
    // paragraph
    Pard, Align, FirstIndent, LeftIndent, RightIndent, ListNumber,
    // breaks and characters
    Paragraph, Cell, Row, Character, FootnoteMark, Unicode, UnicodeSkip,
    // document
    CodePage, AnsiCodePage, DefaultFont, Charset, FontCodePage, Pitch, Red, Green, Blue,
    // destinations
    FontTable, ColorTable, SkipDestination, Bullet, FieldResult, Object,
};

struct Entry
{
    Action action;
    int value = 0; // the parameter when the word has none, or the character
};

const std::unordered_map<std::string_view, Entry> &controlWords()
{
    static const std::unordered_map<std::string_view, Entry> table = {
        {"plain", {Action::Plain}},
        {"b", {Action::Bold, 1}},
        {"i", {Action::Italic, 1}},
        {"ul", {Action::Underline, 1}},
        {"uld", {Action::Underline, 1}},
        {"uldash", {Action::Underline, 1}},
        {"uldashd", {Action::Underline, 1}},
        {"uldashdd", {Action::Underline, 1}},
        {"uldb", {Action::Underline, 1}},
        {"ulhwave", {Action::Underline, 1}},
        {"ulth", {Action::Underline, 1}},
        {"ulw", {Action::Underline, 1}},
        {"ulwave", {Action::Underline, 1}},
        {"ulnone", {Action::UnderlineNone}},
        {"strike", {Action::Strike, 1}},
        {"striked", {Action::Strike, 1}},
        {"fs", {Action::FontSize, kDefaultHalfPoints}},
        {"f", {Action::FontNumber, 0}},
        {"cf", {Action::Color, 0}},

        {"pard", {Action::Pard}},
        {"ql", {Action::Align, int(Qt::AlignLeft)}},
        {"qc", {Action::Align, int(Qt::AlignHCenter)}},
        {"qr", {Action::Align, int(Qt::AlignRight)}},
        {"qj", {Action::Align, int(Qt::AlignJustify)}},
        {"fi", {Action::FirstIndent, 0}},
        {"li", {Action::LeftIndent, 0}},
        {"lin", {Action::LeftIndent, 0}},
        {"ri", {Action::RightIndent, 0}},
        {"rin", {Action::RightIndent, 0}},
        {"ls", {Action::ListNumber, 0}},

        {"par", {Action::Paragraph}},
        {"sect", {Action::Row}},
        {"page", {Action::Row}},
        {"cell", {Action::Cell}},
        {"nestcell", {Action::Cell}},
        {"row", {Action::Row}},
        {"nestrow", {Action::Row}},
        {"line", {Action::Character, 0x2028}},
        {"tab", {Action::Character, '\t'}},
        {"emdash", {Action::Character, 0x2014}},
        {"endash", {Action::Character, 0x2013}},
        {"emspace", {Action::Character, 0x2003}},
        {"enspace", {Action::Character, 0x2002}},
        {"qmspace", {Action::Character, 0x2005}},
        {"bullet", {Action::Character, 0x2022}},
        {"lquote", {Action::Character, 0x2018}},
        {"rquote", {Action::Character, 0x2019}},
        {"ldblquote", {Action::Character, 0x201C}},
        {"rdblquote", {Action::Character, 0x201D}},
        {"zwj", {Action::Character, 0x200D}},
        {"zwnj", {Action::Character, 0x200C}},
        {"u", {Action::Unicode}},
        {"uc", {Action::UnicodeSkip, 1}},

        {"ansi", {Action::CodePage, 1252}},
        {"mac", {Action::CodePage, 10000}},
        {"pc", {Action::CodePage, 437}},
        {"pca", {Action::CodePage, 850}},
        {"ansicpg", {Action::AnsiCodePage, 1252}},
        {"deff", {Action::DefaultFont, 0}},
        {"fcharset", {Action::Charset, 0}},
        {"cpg", {Action::FontCodePage, 0}},
        {"fprq", {Action::Pitch, 0}},
        {"red", {Action::Red, 0}},
        {"green", {Action::Green, 0}},
        {"blue", {Action::Blue, 0}},

        {"fonttbl", {Action::FontTable}},
        {"colortbl", {Action::ColorTable}},
        {"pn", {Action::Bullet}},
        {"fldrslt", {Action::FieldResult}},
        {"result", {Action::FieldResult}},
        {"object", {Action::Object}},
        // Destinations whose text is not part of the document. Nothing in
        // them (field instructions, pictures, objects, links) is ever used.
        {"stylesheet", {Action::SkipDestination}},
        {"info", {Action::SkipDestination}},
        {"pict", {Action::SkipDestination}},
        {"fldinst", {Action::SkipDestination}},
        {"objdata", {Action::SkipDestination}},
        {"objclass", {Action::SkipDestination}},
        {"objname", {Action::SkipDestination}},
        {"header", {Action::SkipDestination}},
        {"headerl", {Action::SkipDestination}},
        {"headerr", {Action::SkipDestination}},
        {"headerf", {Action::SkipDestination}},
        {"footer", {Action::SkipDestination}},
        {"footerl", {Action::SkipDestination}},
        {"footerr", {Action::SkipDestination}},
        {"footerf", {Action::SkipDestination}},
        {"footnote", {Action::SkipDestination}},
        {"annotation", {Action::SkipDestination}},
        {"atnid", {Action::SkipDestination}},
        {"atnauthor", {Action::SkipDestination}},
        {"pntext", {Action::SkipDestination}},
        {"pntxta", {Action::SkipDestination}},
        {"pntxtb", {Action::SkipDestination}},
        {"listtext", {Action::SkipDestination}},
        {"listtable", {Action::SkipDestination}},
        {"listoverridetable", {Action::SkipDestination}},
        {"revtbl", {Action::SkipDestination}},
        {"rsidtbl", {Action::SkipDestination}},
        {"xe", {Action::SkipDestination}},
        {"tc", {Action::SkipDestination}},
        {"txe", {Action::SkipDestination}},
        {"rxe", {Action::SkipDestination}},
        {"nonshppict", {Action::SkipDestination}},
        {"shprslt", {Action::SkipDestination}},
        {"ftnsep", {Action::SkipDestination}},
        {"ftnsepc", {Action::SkipDestination}},
        {"aftnsep", {Action::SkipDestination}},
        {"aftnsepc", {Action::SkipDestination}},
        {"ftncn", {Action::SkipDestination}},
        {"aftncn", {Action::SkipDestination}},
        {"template", {Action::SkipDestination}},
        {"filetbl", {Action::SkipDestination}},
        {"bkmkstart", {Action::SkipDestination}},
        {"bkmkend", {Action::SkipDestination}},
        {"generator", {Action::SkipDestination}},
        {"nonesttables", {Action::SkipDestination}},
        {"chftn", {Action::FootnoteMark}},
    };
    return table;
}

/// The code page Windows uses for a font's \fcharset, or 0 when it is unknown.
int charsetCodePage(int charset)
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

/// Qt's name for a Windows code page, or nothing when our codec handles it.
const char *codePageName(int codePage)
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

class Reader
{
public:
    explicit Reader(QByteArrayView data);
    std::unique_ptr<QTextDocument> read();

private:
    void groupStart();
    void groupEnd();
    void controlWord(const Token &token);
    void controlSymbol(char symbol);
    void bodyWord(const Entry &entry, const Token &token);
    void fontTableWord(const Entry &entry, const Token &token);
    void colorTableWord(const Entry &entry, const Token &token);
    void text(QByteArrayView bytes);
    void fontTableText(QByteArrayView bytes);
    QString decodeFontName();
    void colorTableText(QByteArrayView bytes);

    void skipGroup();
    GroupState &state() { return m_stack.back(); }
    int codePage();
    void flushBytes();
    void appendCodecText(QByteArrayView bytes);
    void appendText(QStringView text);
    void appendChar(char16_t c) { appendText(QStringView(&c, 1)); }
    QChar *extendRun(qsizetype length);
    void endParagraph();
    void finish();
    QTextCharFormat charFormat(const CharState &chars);
    QTextBlockFormat blockFormat(const ParaState &para);
    const Font *font(int number) const;

    Tokenizer m_tokenizer;
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;

    std::vector<GroupState> m_stack;
    int m_skipDepth = 0; // > 0: inside a skipped group, this many levels deep
    int m_unicodeSkipLeft = 0; // fallback characters after \u still to skip

    // Document tables.
    std::map<int, Font> m_fonts;
    int m_fontEntry = -1;
    QByteArray m_fontNameBytes;
    QString m_fontName;
    std::vector<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
    int m_defaultFont = 0; // without \deff, font 0
    int m_footnotes = 0;
    int m_defaultCodePage = kCodecPage;
    int m_codePageFont = -2; // the font whose code page m_codePage is
    int m_codePage = kCodecPage;
    std::map<int, QStringDecoder> m_decoders;

    // The text waiting to go in: raw bytes of one code page, then the
    // paragraph's decoded text in runs of one format each.
    struct Run
    {
        qsizetype length;
        CharState chars;
    };
    QByteArray m_bytes;
    QString m_text;
    std::vector<Run> m_runs;
    QHash<CharState, QTextCharFormat> m_formats;
    CharState m_lastChars;
    QTextCharFormat m_lastFormat;
    bool m_haveLastFormat = false;
    ParaState m_lastPara;
    QTextBlockFormat m_lastBlockFormat;
    bool m_haveLastBlockFormat = false;

    // Paragraphs.
    bool m_paragraphOpen = false; // the paragraph being read has text
    bool m_firstBlock = true;
    QTextList *m_list = nullptr;
    bool m_previousBullet = false;
};

Reader::Reader(QByteArrayView data)
    : m_tokenizer(data), m_document(std::make_unique<QTextDocument>())
{
    m_document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_document.get());
    m_stack.reserve(64);
    m_stack.emplace_back();
}

std::unique_ptr<QTextDocument> Reader::read()
{
    m_cursor.beginEditBlock();
    for (Token token = m_tokenizer.next(); token.kind != Token::End; token = m_tokenizer.next()) {
        if (m_skipDepth > 0) {
            if (token.kind == Token::GroupStart) {
                ++m_skipDepth;
            } else if (token.kind == Token::GroupEnd && --m_skipDepth == 0) {
                m_stack.pop_back();
                if (m_stack.size() == 1)
                    break;
            }
            continue;
        }
        if (m_stack.size() == 1 && token.kind != Token::GroupStart)
            continue; // nothing counts before the document's group
        if (token.kind != Token::Text && token.kind != Token::HexBytes)
            flushBytes();
        switch (token.kind) {
        case Token::GroupStart:
            groupStart();
            break;
        case Token::GroupEnd:
            groupEnd();
            break;
        case Token::ControlWord:
            controlWord(token);
            break;
        case Token::ControlSymbol:
            controlSymbol(token.symbol);
            break;
        case Token::HexBytes:
        case Token::Text:
            text(token.text);
            break;
        case Token::End:
            break;
        }
        // The outermost group has closed: whatever follows is not RTF.
        if (token.kind == Token::GroupEnd && m_stack.size() == 1)
            break;
    }
    finish();
    m_cursor.endEditBlock();
    m_document->setModified(false);
    return std::move(m_document);
}

void Reader::groupStart()
{
    m_unicodeSkipLeft = 0;
    if (static_cast<int>(m_stack.size()) >= kMaxDepth) {
        m_stack.push_back(state());
        skipGroup();
        return;
    }
    m_stack.push_back(state());
    state().starred = false;
    state().firstWord = true;
}

void Reader::groupEnd()
{
    m_unicodeSkipLeft = 0;
    if (m_stack.size() <= 1)
        return; // a stray closing brace
    // The document's last paragraph has the properties in force at its end.
    if (m_stack.size() == 2 && m_paragraphOpen)
        endParagraph();
    if (state().destination == Destination::FontTable && m_fontEntry >= 0 && !(m_fontNameBytes.isEmpty() && m_fontName.isEmpty()))
        fontTableText(";");
    m_stack.pop_back();
}

void Reader::skipGroup()
{
    m_skipDepth = 1;
}

void Reader::controlWord(const Token &token)
{
    const bool first = state().firstWord;
    state().firstWord = false;

    const auto &table = controlWords();
    const auto it = table.find(std::string_view(token.name.data(), token.name.size()));

    // Unknown destinations marked with \* are skipped whole; of the marked
    // ones we know, only \pn matters, and only as a bullet.
    if (state().starred && first) {
        if (it != table.end() && it->second.action == Action::Bullet && m_stack.size() >= 2)
            m_stack[m_stack.size() - 2].para.bullet = true;
        skipGroup();
        return;
    }
    const bool isUnicode = it != table.end() && it->second.action == Action::Unicode;
    if (m_unicodeSkipLeft > 0 && !isUnicode) {
        --m_unicodeSkipLeft; // a control word in the fallback counts as one
        return;
    }
    if (it == table.end())
        return;
    const Entry &entry = it->second;

    switch (state().destination) {
    case Destination::FontTable:
        fontTableWord(entry, token);
        return;
    case Destination::ColorTable:
        colorTableWord(entry, token);
        return;
    case Destination::Body:
    case Destination::DropText:
        bodyWord(entry, token);
        return;
    }
}

void Reader::controlSymbol(char symbol)
{
    if (symbol == '*') {
        state().starred = true;
        return;
    }
    if (m_unicodeSkipLeft > 0) {
        --m_unicodeSkipLeft;
        return;
    }
    state().firstWord = false;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        text(QByteArrayView(&symbol, 1));
        break;
    case '~':
        if (state().destination == Destination::Body)
            appendChar(0x00A0);
        break;
    case '_':
        if (state().destination == Destination::Body)
            appendChar(0x2011);
        break;
    case '\n':
        if (state().destination == Destination::Body)
            endParagraph();
        break;
    case '-':
        if (state().destination == Destination::Body)
            appendChar(0x00AD); // optional hyphen
        break;
    default:
        break; // \| and \: carry no text
    }
}

void Reader::bodyWord(const Entry &entry, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : entry.value;
    GroupState &s = state();
    switch (entry.action) {
    case Action::Plain:
        s.chars = CharState();
        break;
    case Action::Bold:
        s.chars.bold = value != 0;
        break;
    case Action::Italic:
        s.chars.italic = value != 0;
        break;
    case Action::Underline:
        s.chars.underline = value != 0;
        break;
    case Action::UnderlineNone:
        s.chars.underline = false;
        break;
    case Action::Strike:
        s.chars.strike = value != 0;
        break;
    case Action::FontSize:
        s.chars.halfPoints = value <= 0 ? kDefaultHalfPoints
                                        : std::clamp(value, kMinHalfPoints, kMaxHalfPoints);
        break;
    case Action::FontNumber:
        s.chars.font = value;
        break;
    case Action::Color:
        s.chars.color = value;
        break;
    case Action::Pard:
        s.para = ParaState();
        break;
    case Action::Align:
        s.para.alignment = Qt::Alignment(entry.value);
        break;
    case Action::FirstIndent:
        s.para.first = std::clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
        break;
    case Action::LeftIndent:
        s.para.left = std::clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
        break;
    case Action::RightIndent:
        s.para.right = std::clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
        break;
    case Action::ListNumber:
        s.para.bullet = value > 0;
        break;
    case Action::Paragraph:
        if (s.destination == Destination::Body)
            endParagraph();
        break;
    case Action::Cell:
        if (s.destination == Destination::Body)
            endParagraph();
        break;
    case Action::Row:
        // Ends a paragraph that has text: a row's last cell has ended its
        // paragraph already, and a section or page break after a paragraph
        // mark starts no new one.
        if (s.destination == Destination::Body && m_paragraphOpen)
            endParagraph();
        break;
    case Action::Character:
        if (s.destination == Destination::Body)
            appendChar(static_cast<char16_t>(entry.value));
        break;
    case Action::FootnoteMark:
        // The footnote's own text is skipped; its number stays in the text.
        if (s.destination == Destination::Body)
            appendText(QString::number(++m_footnotes));
        break;
    case Action::Unicode:
        if (!token.hasParameter)
            break;
        if (s.destination == Destination::Body) {
            // Negative values stand for code units above 32767.
            const int unit = value < 0 ? value + 65536 : value;
            if (unit >= 0 && unit <= 0xFFFF)
                appendChar(static_cast<char16_t>(unit));
        }
        m_unicodeSkipLeft = s.unicodeSkip;
        break;
    case Action::UnicodeSkip:
        s.unicodeSkip = std::clamp(value, 0, 16);
        break;
    case Action::CodePage:
        m_defaultCodePage = entry.value;
        m_codePageFont = -2;
        break;
    case Action::AnsiCodePage:
        m_defaultCodePage = value;
        m_codePageFont = -2;
        break;
    case Action::DefaultFont:
        m_defaultFont = value;
        m_codePageFont = -2;
        break;
    case Action::FontTable:
        s.destination = Destination::FontTable;
        m_fontEntry = -1;
        break;
    case Action::ColorTable:
        s.destination = Destination::ColorTable;
        m_colors.clear();
        break;
    case Action::SkipDestination:
        skipGroup();
        break;
    case Action::Bullet:
        if (m_stack.size() >= 2)
            m_stack[m_stack.size() - 2].para.bullet = true;
        skipGroup();
        break;
    case Action::FieldResult:
        s.destination = Destination::Body;
        break;
    case Action::Object:
        s.destination = Destination::DropText;
        break;
    case Action::Charset:
    case Action::FontCodePage:
    case Action::Pitch:
    case Action::Red:
    case Action::Green:
    case Action::Blue:
        break;
    }
}

void Reader::fontTableWord(const Entry &entry, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : entry.value;
    m_codePageFont = -2;
    switch (entry.action) {
    case Action::FontNumber:
        if (m_fontEntry >= 0 && !(m_fontNameBytes.isEmpty() && m_fontName.isEmpty()))
            fontTableText(";");
        m_fontEntry = value;
        m_fonts[value] = Font();
        m_fontNameBytes.clear();
        m_fontName.clear();
        break;
    case Action::Charset:
        if (m_fontEntry >= 0)
            m_fonts[m_fontEntry].charset = value;
        break;
    case Action::FontCodePage:
        if (m_fontEntry >= 0)
            m_fonts[m_fontEntry].codePage = value;
        break;
    case Action::Pitch:
        if (m_fontEntry >= 0)
            m_fonts[m_fontEntry].fixedPitch = value == 1;
        break;
    case Action::Unicode:
        if (token.hasParameter && m_fontEntry >= 0 && m_fontName.size() < 4 * kMaxFaceName) {
            m_fontName += decodeFontName();
            m_fontName += QChar(static_cast<char16_t>(value < 0 ? value + 65536 : value));
        }
        m_unicodeSkipLeft = state().unicodeSkip;
        break;
    case Action::SkipDestination:
    case Action::Bullet:
        skipGroup();
        break;
    default:
        break;
    }
}

QString Reader::decodeFontName()
{
    if (m_fontNameBytes.isEmpty() || m_fontEntry < 0)
        return QString();
    const Font &font = m_fonts[m_fontEntry];
    int page = font.codePage ? font.codePage : charsetCodePage(font.charset);
    if (!page)
        page = m_defaultCodePage;
    QString decoded;
    if (const char *name = codePageName(page)) {
        QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
        if (decoder.isValid())
            decoded = decoder.decode(m_fontNameBytes);
    }
    if (decoded.isNull())
        decoded = codec::decode(m_fontNameBytes);
    m_fontNameBytes.clear();
    return decoded;
}

void Reader::fontTableText(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ';') {
            if (m_fontNameBytes.size() < 4 * kMaxFaceName)
                m_fontNameBytes.append(c);
            continue;
        }
        if (m_fontEntry >= 0) {
            m_fontName += decodeFontName();
            // Control characters are no part of a face name, and no real
            // name is longer than this.
            m_fontName.removeIf([](QChar ch) { return ch.unicode() < 0x20; });
            m_fonts[m_fontEntry].name = m_fontName.trimmed().left(kMaxFaceName).trimmed();
        }
        m_fontName.clear();
        m_fontNameBytes.clear();
        m_fontEntry = -1;
    }
}

void Reader::colorTableWord(const Entry &entry, const Token &token)
{
    const int value = std::clamp(token.hasParameter ? token.parameter : 0, 0, 255);
    switch (entry.action) {
    case Action::Red: m_red = value; break;
    case Action::Green: m_green = value; break;
    case Action::Blue: m_blue = value; break;
    case Action::SkipDestination:
    case Action::Bullet:
        skipGroup();
        break;
    default: break;
    }
}

void Reader::colorTableText(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ';')
            continue;
        // An entry without components is the automatic colour.
        if (m_red < 0 && m_green < 0 && m_blue < 0)
            m_colors.emplace_back();
        else
            m_colors.emplace_back(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0));
        m_red = m_green = m_blue = -1;
        if (m_colors.size() > 4096) // a colour table this long is not real
            m_colors.pop_back();
    }
}

void Reader::text(QByteArrayView bytes)
{
    if (m_unicodeSkipLeft > 0) {
        const qsizetype skipped = std::min<qsizetype>(m_unicodeSkipLeft, bytes.size());
        m_unicodeSkipLeft -= static_cast<int>(skipped);
        bytes = bytes.sliced(skipped);
        if (bytes.isEmpty())
            return;
    }
    state().firstWord = false;
    switch (state().destination) {
    case Destination::Body:
        if (codePageName(codePage()))
            m_bytes.append(bytes); // decoded together, for double-byte pairs
        else
            appendCodecText(bytes);
        break;
    case Destination::FontTable:
        fontTableText(bytes);
        break;
    case Destination::ColorTable:
        colorTableText(bytes);
        break;
    case Destination::DropText:
        break;
    }
}

int Reader::codePage()
{
    int font = state().chars.font;
    if (font < 0)
        font = m_defaultFont;
    if (font == m_codePageFont)
        return m_codePage;
    m_codePageFont = font;
    m_codePage = m_defaultCodePage;
    const auto it = m_fonts.find(font);
    if (it != m_fonts.end()) {
        if (it->second.codePage)
            m_codePage = it->second.codePage;
        else if (const int page = charsetCodePage(it->second.charset))
            m_codePage = page;
    }
    return m_codePage;
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const int page = codePage();
    if (const char *name = codePageName(page)) {
        auto it = m_decoders.find(page);
        if (it == m_decoders.end())
            it = m_decoders.emplace(page, QStringDecoder(name, QStringDecoder::Flag::Stateless)).first;
        if (it->second.isValid()) {
            const QString decoded = it->second.decode(m_bytes);
            appendText(decoded);
            m_bytes.clear();
            return;
        }
    }
    appendCodecText(m_bytes); // Qt lacks the code page
    m_bytes.clear();
}

void Reader::appendCodecText(QByteArrayView bytes)
{
    // Windows-1252 and symbol fonts: one glyph code per byte, through a
    // table of the codec's characters.
    static const std::array<QChar, 256> characters = [] {
        std::array<QChar, 256> table;
        for (int b = 0; b < 256; ++b)
            table[b] = codec::toChar(static_cast<unsigned char>(b));
        return table;
    }();
    QChar *out = extendRun(bytes.size());
    for (const char b : bytes)
        *out++ = characters[static_cast<unsigned char>(b)];
}

void Reader::appendText(QStringView text)
{
    if (!text.isEmpty())
        std::copy(text.begin(), text.end(), extendRun(text.size()));
}

QChar *Reader::extendRun(qsizetype length)
{
    m_paragraphOpen = true;
    const CharState &chars = state().chars;
    if (m_runs.empty() || !(m_runs.back().chars == chars))
        m_runs.push_back({0, chars});
    m_runs.back().length += length;
    const qsizetype old = m_text.size();
    m_text.resize(old + length);
    return m_text.data() + old;
}

void Reader::endParagraph()
{
    // The paragraph goes in whole, now that its properties are known.
    const ParaState &para = state().para;
    const QTextCharFormat blockChars = charFormat(m_runs.empty() ? state().chars : m_runs.front().chars);
    if (m_firstBlock) {
        m_cursor.setBlockFormat(blockFormat(para));
        m_cursor.setBlockCharFormat(blockChars);
        m_firstBlock = false;
    } else {
        m_cursor.insertBlock(blockFormat(para), blockChars);
    }
    qsizetype position = 0;
    for (const Run &run : m_runs) {
        m_cursor.insertText(QString::fromRawData(m_text.constData() + position, run.length), charFormat(run.chars));
        position += run.length;
    }
    m_runs.clear();
    m_text.resize(0);

    if (para.bullet) {
        if (m_list && m_previousBullet)
            m_list->add(m_cursor.block());
        else
            m_list = m_cursor.createList(docformat::bulletListFormat());
    }
    m_previousBullet = para.bullet;
    m_paragraphOpen = false;
}

void Reader::finish()
{
    flushBytes();
    // A paragraph still open at the end ends here; an empty one after the
    // last paragraph mark is no paragraph.
    if (m_paragraphOpen)
        endParagraph();
}

const Font *Reader::font(int number) const
{
    const auto it = m_fonts.find(number < 0 ? m_defaultFont : number);
    return it == m_fonts.end() ? nullptr : &it->second;
}

QTextCharFormat Reader::charFormat(const CharState &chars)
{
    if (m_haveLastFormat && chars == m_lastChars)
        return m_lastFormat;
    const auto cached = m_formats.constFind(chars);
    if (cached != m_formats.constEnd()) {
        m_lastChars = chars;
        m_lastFormat = *cached;
        m_haveLastFormat = true;
        return m_lastFormat;
    }

    QTextCharFormat format;
    if (const Font *f = font(chars.font)) {
        if (!f->name.isEmpty())
            format.setFontFamilies({f->name});
        if (f->fixedPitch)
            format.setFontFixedPitch(true);
    }
    format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline)
        format.setFontUnderline(true);
    if (chars.strike)
        format.setFontStrikeOut(true);
    if (chars.color > 0 && chars.color < static_cast<int>(m_colors.size()) && m_colors[chars.color].isValid())
        format.setForeground(m_colors[chars.color]);
    m_formats.insert(chars, format);
    m_lastChars = chars;
    m_lastFormat = format;
    m_haveLastFormat = true;
    return format;
}

QTextBlockFormat Reader::blockFormat(const ParaState &para)
{
    // Paragraphs mostly share their format; the same format object keeps
    // the document from hashing it anew.
    if (m_haveLastBlockFormat && para == m_lastPara)
        return m_lastBlockFormat;
    QTextBlockFormat &format = m_lastBlockFormat;
    format = QTextBlockFormat();
    m_lastPara = para;
    m_haveLastBlockFormat = true;
    format.setAlignment(para.alignment);
    format.setLeftMargin(para.left / docformat::kTwipsPerPixel);
    format.setTextIndent(para.first / docformat::kTwipsPerPixel);
    format.setRightMargin(para.right / docformat::kTwipsPerPixel);
    return format;
}

} // namespace

bool looksLikeRtf(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

std::unique_ptr<QTextDocument> readRtf(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    return Reader(data).read();
}

} // namespace velmora::rtf
