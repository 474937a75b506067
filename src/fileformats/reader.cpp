#include "fileformats/reader.h"

#include "fileformats/code_pages.h"
#include "fileformats/document_builder.h"
#include "fileformats/rtf_picture.h"
#include "fileformats/rtf_underline.h"
#include "fileformats/tokenizer.h"
#include "text/codec.h"

#include <QTextDocument>
#include <QTextListFormat>

#include <algorithm>
#include <array>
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
// Face names are cut to this many characters.
constexpr qsizetype kMaxFaceName = 255;
// A colour table this long is not real.
constexpr std::size_t kMaxColors = 4096;

// What the text of a group is.
enum class Destination {
    Body,       // text of the document
    FontTable,
    ColorTable,
    Picture,    // a picture's words and data
    DropText,   // control words still count, text is dropped (\object)
    // Lists: a paragraph's \pn and its texts; the list table, a list, a
    // level and its text; the list override table and an override.
    ParagraphList, ParagraphListText, ListTable, List, ListLevel, LevelText, OverrideTable, Override,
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

class Reader;

// A control word's meaning in one destination: its handler, and the value it
// gets when the word has no parameter (or always, when the word is fixed).
struct Word
{
    void (Reader::*handler)(int value, const Token &token);
    int value = 0;
    bool fixed = false; // the parameter does not count
    bool marked = false; // read also when marked with \* (else such a group is skipped)
};
using WordTable = std::unordered_map<std::string_view, Word>;

class Reader
{
public:
    explicit Reader(QByteArrayView data);
    std::unique_ptr<QTextDocument> read();

    // Handlers of the control words.
    void plain(int, const Token &) { state().chars = CharState(); }
    void bold(int value, const Token &) { state().chars.bold = value != 0; }
    void italic(int value, const Token &) { state().chars.italic = value != 0; }
    void underline(int value, const Token &token);
    void strike(int value, const Token &) { state().chars.strike = value != 0; }
    void background(int value, const Token &) { state().chars.background = value; }
    void superSub(int value, const Token &);
    void raise(int value, const Token &);
    void lower(int value, const Token &token) { raise(-value, token); }
    void caps(int value, const Token &) { state().chars.caps = value ? 1 : 0; }
    void smallCaps(int value, const Token &) { state().chars.caps = value ? 2 : 0; }
    void hidden(int value, const Token &) { state().chars.hidden = value != 0; }
    void fontSize(int value, const Token &);
    void fontNumber(int value, const Token &) { state().chars.font = value; }
    void color(int value, const Token &) { state().chars.color = value; }
    void pard(int, const Token &) { state().para = ParaState(); }
    void align(int value, const Token &) { state().para.alignment = Qt::Alignment(value); }
    void firstIndent(int value, const Token &) { state().para.first = indent(value); }
    void leftIndent(int value, const Token &) { state().para.left = indent(value); }
    void rightIndent(int value, const Token &) { state().para.right = indent(value); }
    void inTable(int, const Token &) { state().para.inTable = true; }
    void listNumber(int value, const Token &) { state().para.listOverride = std::max(value, 0); }
    void listLevel(int value, const Token &) { state().para.listLevel = std::clamp(value, 0, 8); }
    void paragraphMark(int, const Token &);
    void cellEnd(int, const Token &);
    void rowEnd(int, const Token &);
    void character(int value, const Token &) { appendChar(static_cast<char16_t>(value)); }
    void footnoteMark(int, const Token &);
    void unicode(int value, const Token &token);
    void unicodeSkip(int value, const Token &) { state().unicodeSkip = std::clamp(value, 0, 16); }
    void codePage(int value, const Token &);
    void defaultFont(int value, const Token &);
    void fontTable(int, const Token &);
    void colorTable(int, const Token &);
    void skipDestination(int, const Token &) { m_skipDepth = 1; }
    void paragraphList(int, const Token &);
    void listStyle(int value, const Token &) { m_paragraphList.style = value; }
    void listStart(int value, const Token &) { m_paragraphList.start = std::clamp(value, 0, 32767); }
    void listText(int value, const Token &);
    void listTable(int, const Token &) { state().destination = Destination::ListTable; }
    void list(int, const Token &);
    void listId(int value, const Token &) { m_listId = value; }
    void level(int, const Token &);
    void levelNumbering(int value, const Token &);
    void levelStart(int value, const Token &) { m_level.start = std::clamp(value, 0, 32767); }
    void levelText(int, const Token &);
    void overrideTable(int, const Token &) { state().destination = Destination::OverrideTable; }
    void listOverride(int, const Token &);
    void overrideList(int value, const Token &) { m_overrideList = value; }
    void overrideNumber(int value, const Token &) { m_overrideNumber = value; }
    void overrideStart(int value, const Token &) { m_overrideStart = std::clamp(value, 0, 32767); }
    void fieldResult(int, const Token &) { state().destination = Destination::Body; }
    void object(int, const Token &) { state().destination = Destination::DropText; }
    void readGroup(int, const Token &) {} // a marked group whose contents are read
    void pictureStart(int, const Token &);
    void pictureWord(int value, const Token &token);
    void pictureBinary(int, const Token &token) { pictureData(token.text); }

    void fontEntry(int value, const Token &);
    void fontCharset(int value, const Token &);
    void fontCodePage(int value, const Token &);
    void fontPitch(int value, const Token &);
    void fontUnicode(int value, const Token &token);

    void red(int value, const Token &) { m_red = std::clamp(value, 0, 255); }
    void green(int value, const Token &) { m_green = std::clamp(value, 0, 255); }
    void blue(int value, const Token &) { m_blue = std::clamp(value, 0, 255); }

private:
    static int indent(int twips) { return std::clamp(twips, -kMaxIndentTwips, kMaxIndentTwips); }
    static const WordTable &words(Destination destination);

    Token nextToken();
    void groupStart();
    void groupEnd();
    void controlWord(const Token &token);
    void controlSymbol(char symbol);
    void text(QByteArrayView bytes);
    void fontTableText(QByteArrayView bytes);
    void endFontEntry();
    QString decodeFontName();
    void colorTableText(QByteArrayView bytes);
    void pictureText(QByteArrayView bytes);
    void pictureData(QByteArrayView bytes);
    void endPicture();

    GroupState &state() { return m_stack.back(); }
    bool inBody() { return state().destination == Destination::Body; }
    int currentCodePage();
    void flushBytes();
    void appendText(QStringView text);
    void appendNumberText(QStringView more);
    void appendChar(char16_t c) { appendText(QStringView(&c, 1)); }
    void appendPendingCells();
    void endParagraph();
    ListLook listOf(const ParaState &para) const;
    void endDestination(Destination destination);

    Tokenizer m_tokenizer;
    DocumentTables m_tables;
    DocumentBuilder m_builder;
    codepages::Decoders m_decoders;

    std::vector<GroupState> m_stack;
    int m_skipDepth = 0; // > 0: inside a skipped group, this many levels deep
    int m_unicodeSkipLeft = 0; // fallback characters after \u still to skip
    int m_footnotes = 0;

    // The font table entry being read.
    int m_fontEntry = -1;
    QByteArray m_fontNameBytes;
    QString m_fontName;
    // The colour table entry being read; -1: not given.
    int m_red = -1, m_green = -1, m_blue = -1;

    // Code pages: the document's, and the current font's.
    int m_defaultCodePage = codepages::kCodecPage;
    int m_codePageFont = -2; // the font whose code page m_codePage is
    int m_codePage = codepages::kCodecPage;
    // Body bytes of a code page Qt decodes, decoded together for double-byte pairs.
    QByteArray m_bytes;

    // Table cells ended in the row being read, whose tab is still to come:
    // a row is one paragraph, its cells separated by tabs.
    int m_pendingCells = 0;

    // Lists: the \pn being read, whose text is the prefix or suffix.
    ListLook m_paragraphList;
    bool m_listTextAfter = false;
    // The list table: each list's levels by its \listid, and the list each
    // \ls stands for; and the list, level and override being read.
    std::map<int, std::vector<ListLook>> m_lists;
    struct Override
    {
        int list = 0;
        int start = 0; // the first level's new first number; 0: the list's own
    };
    std::map<int, Override> m_overrides;
    int m_listId = 0;
    std::vector<ListLook> m_levels;
    ListLook m_level;
    QByteArray m_levelText;
    int m_overrideList = 0;
    int m_overrideNumber = 0;
    int m_overrideStart = 0;

    // The picture being read.
    PictureHeader m_picture;
    QByteArray m_pictureBytes;
    int m_pictureNibble = -1; // the first hex digit of a byte, or -1
    bool m_pictureTooLarge = false;
};

// The most characters of a list's texts before and after its numbers, from
// \pn and from the list table alike.
constexpr qsizetype kMaxNumberText = 32;

// Destinations whose text is not part of the document. Nothing in them
// (field instructions, pictures, objects, links) is ever used.
constexpr std::string_view kSkippedDestinations[] = {
    "stylesheet", "info", "pict", "fldinst", "objdata", "objclass", "objname",
    "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
    "footnote", "annotation", "atnid", "atnauthor", "pntext", "pntxta", "pntxtb", "listtext",
    "listtable", "listoverridetable", "revtbl", "rsidtbl", "xe", "tc", "txe", "rxe",
    "nonshppict", "shprslt", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "ftncn", "aftncn",
    "template", "filetbl", "bkmkstart", "bkmkend", "generator", "nonesttables",
};

template <typename AddMore = void (*)(WordTable &)>
WordTable withSkippedDestinations(WordTable table, AddMore addMore = [](WordTable &) {})
{
    addMore(table);
    for (const std::string_view name : kSkippedDestinations)
        table.emplace(name, Word{&Reader::skipDestination});
    return table;
}

const WordTable &Reader::words(Destination destination)
{
    using R = Reader;
    static const WordTable body = withSkippedDestinations({
        {"plain", {&R::plain}},
        {"b", {&R::bold, 1}},
        {"i", {&R::italic, 1}},
        {"ulnone", {&R::underline, 0, true}},
        {"strike", {&R::strike, 1}},
        {"highlight", {&R::background, 0}},
        {"cb", {&R::background, 0}},
        {"chcbpat", {&R::background, 0}},
        {"super", {&R::superSub, 1, true}},
        {"sub", {&R::superSub, 2, true}},
        {"nosupersub", {&R::superSub, 0, true}},
        {"up", {&R::raise, 6}},
        {"dn", {&R::lower, 6}},
        {"caps", {&R::caps, 1}},
        {"scaps", {&R::smallCaps, 1}},
        {"v", {&R::hidden, 1}},
        {"striked", {&R::strike, 1}},
        {"fs", {&R::fontSize, kDefaultHalfPoints}},
        {"f", {&R::fontNumber, 0}},
        {"cf", {&R::color, 0}},

        {"pard", {&R::pard}},
        {"ql", {&R::align, int(Qt::AlignLeft), true}},
        {"qc", {&R::align, int(Qt::AlignHCenter), true}},
        {"qr", {&R::align, int(Qt::AlignRight), true}},
        {"qj", {&R::align, int(Qt::AlignJustify), true}},
        {"fi", {&R::firstIndent, 0}},
        {"li", {&R::leftIndent, 0}},
        {"lin", {&R::leftIndent, 0}},
        {"ri", {&R::rightIndent, 0}},
        {"rin", {&R::rightIndent, 0}},
        {"ls", {&R::listNumber, 0}},
        {"ilvl", {&R::listLevel, 0}},
        {"intbl", {&R::inTable}},

        {"par", {&R::paragraphMark}},
        {"cell", {&R::cellEnd}},
        {"nestcell", {&R::cellEnd}},
        {"nestrow", {&R::cellEnd}},
        {"sect", {&R::rowEnd}},
        {"page", {&R::rowEnd}},
        {"row", {&R::rowEnd}},
        {"line", {&R::character, 0x2028, true}},
        {"tab", {&R::character, '\t', true}},
        {"emdash", {&R::character, 0x2014, true}},
        {"endash", {&R::character, 0x2013, true}},
        {"emspace", {&R::character, 0x2003, true}},
        {"enspace", {&R::character, 0x2002, true}},
        {"qmspace", {&R::character, 0x2005, true}},
        {"bullet", {&R::character, 0x2022, true}},
        {"lquote", {&R::character, 0x2018, true}},
        {"rquote", {&R::character, 0x2019, true}},
        {"ldblquote", {&R::character, 0x201C, true}},
        {"rdblquote", {&R::character, 0x201D, true}},
        {"zwj", {&R::character, 0x200D, true}},
        {"zwnj", {&R::character, 0x200C, true}},
        {"chftn", {&R::footnoteMark}},
        {"u", {&R::unicode}},
        {"uc", {&R::unicodeSkip, 1}},

        {"ansi", {&R::codePage, 1252, true}},
        {"mac", {&R::codePage, 10000, true}},
        {"pc", {&R::codePage, 437, true}},
        {"pca", {&R::codePage, 850, true}},
        {"ansicpg", {&R::codePage, 1252}},
        {"deff", {&R::defaultFont, 0}},

        {"fonttbl", {&R::fontTable}},
        {"colortbl", {&R::colorTable}},
        {"pn", {&R::paragraphList, 0, false, true}},
        {"listtable", {&R::listTable, 0, false, true}},
        {"listoverridetable", {&R::overrideTable, 0, false, true}},
        {"fldrslt", {&R::fieldResult}},
        {"result", {&R::fieldResult}},
        {"object", {&R::object}},
        {"pict", {&R::pictureStart}},
        {"shppict", {&R::readGroup, 0, false, true}},
    }, [](WordTable &table) {
        for (std::size_t i = 0; i < kUnderlineWords.size(); ++i)
            table.emplace(kUnderlineWords[i].name, Word{&Reader::underline, static_cast<int>(i) + 1, true});
    });
    static const WordTable fonts = withSkippedDestinations({
        {"f", {&R::fontEntry, 0}},
        {"fcharset", {&R::fontCharset, 0}},
        {"cpg", {&R::fontCodePage, 0}},
        {"fprq", {&R::fontPitch, 0}},
        {"u", {&R::fontUnicode}},
        {"pn", {&R::skipDestination}},
    });
    static const WordTable colors = withSkippedDestinations({
        {"red", {&R::red, 0}},
        {"green", {&R::green, 0}},
        {"blue", {&R::blue, 0}},
        {"pn", {&R::skipDestination}},
    });
    static const WordTable picture = withSkippedDestinations({{"bin", {&R::pictureBinary}}}, [](WordTable &table) {
        for (const char *name : PictureHeader::kKinds)
            table.emplace(name, Word{&Reader::pictureWord});
        for (const char *name : PictureHeader::kNumbers)
            table.emplace(name, Word{&Reader::pictureWord});
    });
    static const WordTable paragraphList = withSkippedDestinations({
        {"pnlvlblt", {&R::listStyle, QTextListFormat::ListDisc, true}},
        {"pndec", {&R::listStyle, QTextListFormat::ListDecimal, true}},
        {"pncard", {&R::listStyle, QTextListFormat::ListDecimal, true}},
        {"pnord", {&R::listStyle, QTextListFormat::ListDecimal, true}},
        {"pnordt", {&R::listStyle, QTextListFormat::ListDecimal, true}},
        {"pnucltr", {&R::listStyle, QTextListFormat::ListUpperAlpha, true}},
        {"pnlcltr", {&R::listStyle, QTextListFormat::ListLowerAlpha, true}},
        {"pnucrm", {&R::listStyle, QTextListFormat::ListUpperRoman, true}},
        {"pnlcrm", {&R::listStyle, QTextListFormat::ListLowerRoman, true}},
        {"pnstart", {&R::listStart, 1}},
        {"pntxtb", {&R::listText, 0, true}},
        {"pntxta", {&R::listText, 1, true}},
    });
    static const WordTable lists = withSkippedDestinations({
        {"list", {&R::list}},
        {"listid", {&R::listId, 0}},
        {"listlevel", {&R::level}},
        {"levelnfc", {&R::levelNumbering, 0}},
        {"levelnfcn", {&R::levelNumbering, 0}},
        {"levelstartat", {&R::levelStart, 1}},
        {"leveltext", {&R::levelText}},
    });
    static const WordTable overrides = withSkippedDestinations({
        {"listoverride", {&R::listOverride}},
        {"listid", {&R::overrideList, 0}},
        {"ls", {&R::overrideNumber, 0}},
        {"levelstartat", {&R::overrideStart, 1}},
    });
    // A number's texts hold characters as our writer writes them.
    static const WordTable numberText = withSkippedDestinations({
        {"tab", {&R::character, '\t', true}},
        {"line", {&R::character, 0x2028, true}},
        {"u", {&R::unicode}},
        {"uc", {&R::unicodeSkip, 1}},
    });
    static const WordTable none = withSkippedDestinations({});
    switch (destination) {
    case Destination::FontTable: return fonts;
    case Destination::ColorTable: return colors;
    case Destination::Picture: return picture;
    case Destination::ParagraphList: return paragraphList;
    case Destination::ListTable:
    case Destination::List:
    case Destination::ListLevel: return lists;
    case Destination::OverrideTable:
    case Destination::Override: return overrides;
    case Destination::ParagraphListText: return numberText;
    case Destination::LevelText: return none;
    case Destination::Body:
    case Destination::DropText: break;
    }
    return body;
}

Reader::Reader(QByteArrayView data) : m_tokenizer(data), m_builder(m_tables)
{
    m_stack.reserve(64);
    m_stack.emplace_back();
}

std::unique_ptr<QTextDocument> Reader::read()
{
    for (Token token = m_tokenizer.next(); token.kind != Token::End; token = nextToken()) {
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
    flushBytes();
    // A paragraph still open at the end ends here; an empty one after the
    // last paragraph mark is no paragraph.
    if (m_builder.paragraphOpen())
        endParagraph();
    return m_builder.take();
}

Token Reader::nextToken()
{
    // A picture's hex data goes straight from the data to its bytes.
    if (m_skipDepth == 0 && state().destination == Destination::Picture && !m_pictureTooLarge
        && m_unicodeSkipLeft == 0
        && !m_tokenizer.hexData(m_pictureBytes, m_pictureNibble, kMaxPictureBytes))
        m_pictureTooLarge = true;
    return m_tokenizer.next();
}

void Reader::groupStart()
{
    m_unicodeSkipLeft = 0;
    m_stack.push_back(state());
    if (static_cast<int>(m_stack.size()) > kMaxDepth) {
        m_skipDepth = 1;
        return;
    }
    state().starred = false;
    state().firstWord = true;
}

void Reader::groupEnd()
{
    m_unicodeSkipLeft = 0;
    if (m_stack.size() <= 1)
        return; // a stray closing brace
    // The document's last paragraph has the properties in force at its end.
    if (m_stack.size() == 2 && m_builder.paragraphOpen())
        endParagraph();
    const Destination ending = state().destination;
    if (ending == Destination::FontTable)
        endFontEntry();
    const bool ends = m_stack[m_stack.size() - 2].destination != ending;
    m_stack.pop_back();
    if (ends)
        endDestination(ending);
}

// A destination's group has closed; what it read goes where it belongs.
void Reader::endDestination(Destination destination)
{
    switch (destination) {
    case Destination::Picture:
        endPicture();
        break;
    case Destination::ParagraphList:
        // A \pn without a number style is a bullet, as Word 6 reads it.
        if (m_paragraphList.style == 0)
            m_paragraphList.style = QTextListFormat::ListDisc;
        state().para.list = m_paragraphList;
        break;
    case Destination::List:
        m_lists[m_listId] = m_levels;
        break;
    case Destination::ListLevel:
        if (m_levels.size() < 9)
            m_levels.push_back(m_level);
        break;
    case Destination::LevelText: {
        // A length byte, then the text, in which bytes 0 to 8 stand for the
        // numbers of the levels: what precedes the first is the prefix, what
        // follows the last the suffix.
        const int length = m_levelText.isEmpty() ? 0 : static_cast<unsigned char>(m_levelText[0]);
        const QByteArray text = m_levelText.mid(1, length);
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) < 9) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first >= 0) {
            m_level.prefix = codec::decode(text.first(std::min(first, kMaxNumberText)));
            m_level.suffix = codec::decode(text.sliced(last + 1).first(std::min(text.size() - last - 1, kMaxNumberText)));
        }
        break;
    }
    case Destination::Override:
        if (m_overrides.size() < 4096)
            m_overrides[m_overrideNumber] = {m_overrideList, m_overrideStart};
        break;
    default:
        break;
    }
}

void Reader::endParagraph()
{
    m_builder.endParagraph(state().para, state().chars, listOf(state().para));
}

ListLook Reader::listOf(const ParaState &para) const
{
    if (para.listOverride <= 0)
        return para.list;
    // A list of the list table; one we do not know is a bullet list.
    ListLook bullet;
    bullet.style = QTextListFormat::ListDisc;
    const auto override = m_overrides.find(para.listOverride);
    if (override == m_overrides.end())
        return bullet;
    const auto levels = m_lists.find(override->second.list);
    if (levels == m_lists.end() || levels->second.empty())
        return bullet;
    const std::size_t level = std::min<std::size_t>(para.listLevel, levels->second.size() - 1);
    ListLook look = levels->second[level];
    if (level == 0 && override->second.start > 0)
        look.start = override->second.start;
    return look;
}

void Reader::controlWord(const Token &token)
{
    const bool first = state().firstWord;
    state().firstWord = false;
    const std::string_view name(token.name.data(), token.name.size());

    const WordTable &table = words(state().destination);
    const auto it = table.find(name);
    // Destinations marked with \* are skipped whole, but for the few that
    // are read.
    if (state().starred && first && (it == table.end() || !it->second.marked)) {
        m_skipDepth = 1;
        return;
    }
    if (m_unicodeSkipLeft > 0 && name != "u") {
        --m_unicodeSkipLeft; // a control word in the fallback counts as one
        return;
    }
    if (it == table.end())
        return;
    const Word &word = it->second;
    (this->*word.handler)(token.hasParameter && !word.fixed ? token.parameter : word.value, token);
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
        appendChar(0x00A0);
        break;
    case '_':
        appendChar(0x2011);
        break;
    case '-':
        appendChar(0x00AD); // optional hyphen
        break;
    case '\n':
        paragraphMark(0, Token());
        break;
    default:
        break; // \| and \: carry no text
    }
}

void Reader::fontSize(int value, const Token &)
{
    state().chars.halfPoints = value <= 0 ? kDefaultHalfPoints : std::clamp(value, kMinHalfPoints, kMaxHalfPoints);
}

void Reader::underline(int value, const Token &token)
{
    state().chars.underline = token.hasParameter && token.parameter == 0 ? 0 : value;
}

void Reader::superSub(int value, const Token &)
{
    state().chars.vertical = value;
    state().chars.raise = 0;
}

void Reader::raise(int value, const Token &)
{
    value = std::clamp(value, -kMaxHalfPoints, kMaxHalfPoints);
    state().chars.vertical = value > 0 ? 1 : value < 0 ? 2 : 0;
    state().chars.raise = value;
}

void Reader::paragraphMark(int, const Token &)
{
    if (!inBody())
        return;
    // A row is one paragraph: a paragraph mark inside a cell breaks its line.
    if (state().para.inTable)
        appendChar(0x2028);
    else
        endParagraph();
}

void Reader::cellEnd(int, const Token &)
{
    if (inBody())
        ++m_pendingCells;
}

void Reader::rowEnd(int, const Token &)
{
    // Ends a paragraph that has text: a section or page break after a
    // paragraph mark starts no new one. A row's empty last cells add nothing.
    m_pendingCells = 0;
    if (inBody() && m_builder.paragraphOpen())
        endParagraph();
}

void Reader::appendPendingCells()
{
    // At most as many tabs as a row can have cells.
    static constexpr char16_t tabs[] = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    while (m_pendingCells > 0) {
        const int n = std::min<int>(m_pendingCells, 16);
        m_pendingCells -= n;
        m_builder.append(QStringView(tabs, n), state().chars);
    }
}

void Reader::pictureStart(int, const Token &)
{
    state().destination = Destination::Picture;
    m_picture = PictureHeader();
    m_pictureBytes.clear();
    m_pictureNibble = -1;
    m_pictureTooLarge = false;
}

void Reader::pictureWord(int, const Token &token)
{
    m_picture.set(token.name, token.hasParameter ? std::optional<int>(token.parameter) : std::nullopt);
}

void Reader::pictureData(QByteArrayView bytes)
{
    if (m_pictureBytes.size() + bytes.size() > kMaxPictureBytes) {
        m_pictureTooLarge = true;
        return;
    }
    m_pictureBytes.append(bytes);
}

void Reader::pictureText(QByteArrayView text)
{
    static const std::array<signed char, 256> hexValues = [] {
        std::array<signed char, 256> values;
        values.fill(-1);
        for (int i = 0; i < 10; ++i)
            values['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i)
            values['a' + i] = values['A' + i] = static_cast<signed char>(10 + i);
        return values;
    }();
    if (m_pictureTooLarge)
        return;
    if (m_pictureBytes.size() + text.size() / 2 > kMaxPictureBytes) {
        m_pictureTooLarge = true;
        return;
    }
    const qsizetype start = m_pictureBytes.size();
    m_pictureBytes.resize(start + text.size() / 2 + 1);
    char *out = m_pictureBytes.data() + start;
    int nibble = m_pictureNibble;
    for (const char c : text) {
        const int value = hexValues[static_cast<unsigned char>(c)];
        if (value < 0)
            continue; // white space between the digits
        if (nibble < 0) {
            nibble = value;
        } else {
            *out++ = static_cast<char>(nibble << 4 | value);
            nibble = -1;
        }
    }
    m_pictureNibble = nibble;
    m_pictureBytes.truncate(out - m_pictureBytes.constData());
}

void Reader::endPicture()
{
    // The picture goes where its group stood; one too large is dropped.
    if (!inBody() || m_pictureTooLarge)
        return;
    appendPendingCells();
    m_builder.appendPicture(pictureFormat(m_picture, m_pictureBytes, m_builder.document()), state().chars);
    m_pictureBytes.clear();
}

void Reader::footnoteMark(int, const Token &)
{
    // The footnote's own text is skipped; its number stays in the text.
    if (inBody())
        appendText(QString::number(++m_footnotes));
}

void Reader::unicode(int value, const Token &token)
{
    if (!token.hasParameter)
        return;
    // Negative values stand for code units above 32767.
    const int unit = value < 0 ? value + 65536 : value;
    if (unit >= 0 && unit <= 0xFFFF)
        appendChar(static_cast<char16_t>(unit));
    m_unicodeSkipLeft = state().unicodeSkip;
}

void Reader::codePage(int value, const Token &)
{
    m_defaultCodePage = value;
    m_codePageFont = -2;
}

void Reader::defaultFont(int value, const Token &)
{
    m_tables.defaultFont = value;
    m_codePageFont = -2;
}

void Reader::fontTable(int, const Token &)
{
    state().destination = Destination::FontTable;
    m_fontEntry = -1;
}

void Reader::colorTable(int, const Token &)
{
    state().destination = Destination::ColorTable;
    m_tables.colors.clear();
}

void Reader::paragraphList(int, const Token &)
{
    state().destination = Destination::ParagraphList;
    m_paragraphList = ListLook();
}

void Reader::listText(int value, const Token &)
{
    state().destination = Destination::ParagraphListText;
    m_listTextAfter = value != 0;
    (m_listTextAfter ? m_paragraphList.suffix : m_paragraphList.prefix).clear();
}

void Reader::list(int, const Token &)
{
    state().destination = Destination::List;
    m_listId = 0;
    m_levels.clear();
}

void Reader::level(int, const Token &)
{
    state().destination = Destination::ListLevel;
    m_level = ListLook();
    m_level.style = QTextListFormat::ListDecimal;
}

void Reader::levelNumbering(int value, const Token &)
{
    switch (value) {
    case 1: m_level.style = QTextListFormat::ListUpperRoman; break;
    case 2: m_level.style = QTextListFormat::ListLowerRoman; break;
    case 3: m_level.style = QTextListFormat::ListUpperAlpha; break;
    case 4: m_level.style = QTextListFormat::ListLowerAlpha; break;
    case 23: m_level.style = QTextListFormat::ListDisc; break;
    case 255: m_level.style = 0; break; // no number
    default: m_level.style = QTextListFormat::ListDecimal; break;
    }
}

void Reader::levelText(int, const Token &)
{
    state().destination = Destination::LevelText;
    m_levelText.clear();
}

void Reader::listOverride(int, const Token &)
{
    state().destination = Destination::Override;
    m_overrideList = 0;
    m_overrideNumber = 0;
    m_overrideStart = 0;
}

void Reader::fontEntry(int value, const Token &)
{
    endFontEntry();
    m_fontEntry = value;
    m_tables.fonts[value] = Font();
    m_fontNameBytes.clear();
    m_fontName.clear();
    m_codePageFont = -2;
}

void Reader::fontCharset(int value, const Token &)
{
    if (m_fontEntry >= 0)
        m_tables.fonts[m_fontEntry].charset = value;
    m_codePageFont = -2;
}

void Reader::fontCodePage(int value, const Token &)
{
    if (m_fontEntry >= 0)
        m_tables.fonts[m_fontEntry].codePage = value;
    m_codePageFont = -2;
}

void Reader::fontPitch(int value, const Token &)
{
    if (m_fontEntry >= 0)
        m_tables.fonts[m_fontEntry].fixedPitch = value == 1;
}

void Reader::fontUnicode(int value, const Token &token)
{
    if (token.hasParameter && m_fontEntry >= 0 && m_fontName.size() < 4 * kMaxFaceName) {
        m_fontName += decodeFontName();
        m_fontName += QChar(static_cast<char16_t>(value < 0 ? value + 65536 : value));
    }
    m_unicodeSkipLeft = state().unicodeSkip;
}

// An entry without its closing ';' ends at the next entry or the table's end.
void Reader::endFontEntry()
{
    if (m_fontEntry >= 0 && !(m_fontNameBytes.isEmpty() && m_fontName.isEmpty()))
        fontTableText(";");
}

QString Reader::decodeFontName()
{
    if (m_fontNameBytes.isEmpty() || m_fontEntry < 0)
        return QString();
    const Font &font = m_tables.fonts[m_fontEntry];
    int page = font.codePage ? font.codePage : codepages::fromCharset(font.charset);
    if (!page)
        page = m_defaultCodePage;
    const QString decoded = m_decoders.decode(page, m_fontNameBytes);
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
            m_tables.fonts[m_fontEntry].name = m_fontName.trimmed().left(kMaxFaceName).trimmed();
        }
        m_fontName.clear();
        m_fontNameBytes.clear();
        m_fontEntry = -1;
    }
}

void Reader::colorTableText(QByteArrayView bytes)
{
    auto &colors = m_tables.colors;
    for (char c : bytes) {
        if (c != ';')
            continue;
        // An entry without components is the automatic colour.
        if (m_red < 0 && m_green < 0 && m_blue < 0)
            colors.emplace_back();
        else
            colors.emplace_back(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0));
        m_red = m_green = m_blue = -1;
        if (colors.size() > kMaxColors)
            colors.pop_back();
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
        appendPendingCells();
        if (codepages::decodedByQt(currentCodePage()))
            m_bytes.append(bytes); // decoded together, for double-byte pairs
        else
            m_builder.appendCodecBytes(bytes, state().chars);
        break;
    case Destination::FontTable:
        fontTableText(bytes);
        break;
    case Destination::ColorTable:
        colorTableText(bytes);
        break;
    case Destination::Picture:
        pictureText(bytes);
        break;
    case Destination::ParagraphListText:
        appendNumberText(codec::decode(bytes.first(std::min(bytes.size(), kMaxNumberText))));
        break;
    case Destination::LevelText:
        m_levelText.append(bytes.first(std::clamp<qsizetype>(256 - m_levelText.size(), 0, bytes.size())));
        break;
    default:
        break;
    }
}

int Reader::currentCodePage()
{
    int font = state().chars.font;
    if (font < 0)
        font = m_tables.defaultFont;
    if (font == m_codePageFont)
        return m_codePage;
    m_codePageFont = font;
    m_codePage = m_defaultCodePage;
    const auto it = m_tables.fonts.find(font);
    if (it != m_tables.fonts.end()) {
        if (it->second.codePage)
            m_codePage = it->second.codePage;
        else if (const int page = codepages::fromCharset(it->second.charset))
            m_codePage = page;
    }
    return m_codePage;
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    m_builder.append(m_decoders.decode(currentCodePage(), m_bytes), state().chars);
    m_bytes.clear();
}

void Reader::appendNumberText(QStringView more)
{
    // Cut however the text comes in pieces, so a text read back from our own
    // file is cut the same way.
    QString &text = m_listTextAfter ? m_paragraphList.suffix : m_paragraphList.prefix;
    text += more.first(std::clamp<qsizetype>(kMaxNumberText - text.size(), 0, more.size()));
}

void Reader::appendText(QStringView text)
{
    if (state().destination == Destination::ParagraphListText)
        appendNumberText(text);
    if (!inBody())
        return;
    appendPendingCells();
    m_builder.append(text, state().chars);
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
