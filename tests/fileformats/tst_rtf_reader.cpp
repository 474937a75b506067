/*
 * Checks the RTF reader and writer against each other and against hand-written input. The reader
 * tests feed literal RTF or plain bytes to rtf::readDocument and compare paragraph texts, list
 * labels, picture bytes or the one-line-per-paragraph text of describe with fixed results. The
 * round-trip tests go through rtf::writeDocument, read the bytes back, and want the same
 * description and then the same bytes from a second write. Editing tests change a document through
 * QTextCursor between those two steps. The tests share no state, so they can run singly and in any
 * order.
 */
#include "text/codec.h"
#include "text/document_format.h"
#include "text/rich_format.h"
#include "fileformats/document_builder.h"
#include "fileformats/document_file.h"
#include "document_model.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QtEndian>

#include <functional>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using namespace velmora;
using namespace velmora::rtf::test;

// Lets a test table hold edit functions as column values: QTest::addColumn and QFETCH pass them
// through Qt's meta-type system, which has to know the type. The macro specialises a Qt template,
// so it stands at global scope, outside the namespace below.
Q_DECLARE_METATYPE(std::function<void(QTextDocument &)>)

namespace {

// Gives the paragraph texts alone, without formats. A line break inside a paragraph stays U+2028
// and a picture stays U+FFFC, so neither is taken for a paragraph end. An empty document still has
// one block and gives an empty string, the same as one empty paragraph.
QString blocks(const QTextDocument &document)
{
    QStringList texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        texts.append(block.text());
    return texts.join(u'|');
}

// Saving what was read and reading it again gives the same document, and
// saving that gives the same bytes.
void checkRoundTrip(const QTextDocument &document)
{
    // By default a failing QCOMPARE returns from this helper alone: the test is marked as failed,
    // but the calling test goes on with its next line. The description is compared before the
    // bytes because it shows far more readably what was lost.
    const QByteArray rtf = rtf::writeDocument(document);
    const auto again = rtf::readDocument(rtf);
    QCOMPARE(describe(*again), describe(document));
    QCOMPARE(rtf::writeDocument(*again), rtf);
}

QByteArray encodedImage(const char *format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The colours change with the position, so the image is no plain area. qRgb keeps the low
    // eight bits of each part: in the 8 by 8 image, x = 7 gives 280, which wraps to 24.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A device-independent bitmap as RTF holds it: a BITMAPINFOHEADER and 24-bit
// rows, bottom up, each padded to four bytes.
QByteArray dib(QSize size)
{
    // The header starts as 40 zero bytes, so the fields not set below stay zero; for the
    // compression field that means plain uncompressed rows. A positive height is what marks the
    // rows as bottom up.
    QByteArray bytes(40, '\0');
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    put32(0, 40);
    put32(4, size.width());
    put32(8, size.height());
    qToLittleEndian<quint16>(1, bytes.data() + 12);
    qToLittleEndian<quint16>(24, bytes.data() + 14);
    // Rounds a row up to a multiple of four bytes. A width of 3 needs 9 bytes, (9 + 3) / 4 * 4
    // makes 12, so the 3 by 2 bitmap has 24 bytes of rows and 64 bytes in total.
    const int stride = (size.width() * 3 + 3) / 4 * 4;
    bytes.append(QByteArray(stride * size.height(), '\x7f'));
    return bytes;
}

// Looks a picture up by its name among the document's resources. Where no image is stored under
// that name the result is a null QImage, and readsPictures takes that as the sign that the
// picture's bytes did not decode.
QImage pictureImage(const QTextDocument &document, const QTextImageFormat &format)
{
    return document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
}

/// The formats of the document's pictures, in order.
QList<QTextImageFormat> pictures(const QTextDocument &document)
{
    // Goes through the blocks and then the fragments of each, since the format that makes a
    // character a picture belongs to the fragment. The list is therefore in reading order, on
    // which the tests rely when they index it.
    QList<QTextImageFormat> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                found.append(it.fragment().charFormat().toImageFormat());
        }
    }
    return found;
}

} // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner with the same name and _data
// at the end, the partner fills a table first and the test then runs once for each row. A new test
// needs its slot declared here, or it is not run.
class TestRtfReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void writerOutputIsCompactRtf();
    void readsText_data();
    void readsText();
    void readsFormats_data();
    void readsFormats();
    void readsBullets();
    void readsNumberedLists_data();
    void readsNumberedLists();
    void listGoingOnAfterAnotherParagraphKeepsItsNumbers();
    void numberTextsReadBackTheSame_data();
    void numberTextsReadBackTheSame();
    void pastedListKeepsItsLabels_data();
    void pastedListKeepsItsLabels();
    void longNumberedListEditsLikeOneList_data();
    void longNumberedListEditsLikeOneList();
    void readsPictures_data();
    void readsPictures();
    void keepsCharacterFormats_data();
    void keepsCharacterFormats();
    void toolbarChangesKeepTheOtherFormats();
    void picturesCopiedWithinTheDocumentKeepTheirBytes();
    void readsManyBulletsFacesAndRuns_data();
    void readsManyBulletsFacesAndRuns();
    void faceSetOnReadTextIsWritten();
    void hostileInputStaysBounded_data();
    void hostileInputStaysBounded();
    void plainText_data();
    void plainText();
};

// The cases come from the shared roundTripCases, which the LibreOffice test also saves and
// converts. A case added there is tried in both programs, under the same row name.
void TestRtfReader::roundTrip_data()
{
    QTest::addColumn<DocumentOutline>("outline");
    for (const auto &[name, outline] : roundTripCases())
        QTest::addRow("%s", qPrintable(name)) << outline;
}

// Starts from a document built in memory, so the writer comes first. A mistake made alike by
// writer and reader would cancel out in this test, which is why the tests below compare
// hand-written RTF with fixed results.
void TestRtfReader::roundTrip()
{
    QFETCH(DocumentOutline, outline);
    const auto original = buildDocument(outline);
    const QByteArray rtf = rtf::writeDocument(*original);
    const auto read = rtf::readDocument(rtf);
    QCOMPARE(describe(*read), describe(*original));
    // Writing the read document again gives the same bytes.
    QCOMPARE(rtf::writeDocument(*read), rtf);
}

void TestRtfReader::writerOutputIsCompactRtf()
{
    // The first run holds a byte above 0x7F and the three characters that RTF reserves, the second
    // a character outside the Western code page. Between them they need the three ways of escaping
    // that are looked for below.
    const auto document = buildDocument({{{{codec::decode("\x81{\\}"), "Kelvani", 12, 1},
                                           {QString::fromUtf8("\u0BA4"), "Arial"}}}});
    const QByteArray rtf = rtf::writeDocument(*document);
    QVERIFY2(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"), rtf.constData());
    QVERIFY2(rtf.contains("\\fnil\\fcharset0 Kelvani;}"), rtf.constData());
    QVERIFY2(rtf.contains("\\'81\\{\\\\\\}"), rtf.constData());
    // U+0BA4 is 2980 in decimal. The question mark is the one fallback character that a reader
    // without Unicode shows and a newer one skips.
    QVERIFY2(rtf.contains("\\u2980?"), rtf.constData());
    // The cast matters: where char is signed, a byte such as 0xE0 is negative and would pass the
    // comparison with 0x80 unnoticed.
    for (char c : rtf)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the writer emits 7-bit data only");
}

void TestRtfReader::readsText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected"); // paragraphs joined by '|'

    QTest::addRow("paragraphs, no final paragraph mark") << QByteArray("{\\rtf1 one\\par two}") << "one|two";
    // The mark ends "two" and opens nothing after it, so this row and the one above give the same
    // two paragraphs. Treating the last \par as a separator would add an empty paragraph to a file
    // on reading.
    QTest::addRow("final paragraph mark ends the last paragraph") << QByteArray("{\\rtf1 one\\par two\\par}") << "one|two";
    QTest::addRow("missing final brace") << QByteArray("{\\rtf1{\\b bold\\par more") << "bold|more";
    // The first closing brace matches the opening one and ends the document. The two further
    // braces and the b lie behind that end and are left out.
    QTest::addRow("stray closing braces") << QByteArray("{\\rtf1 a}}}b") << "a";
    // A backslash before a line end counts as \par. The second one stands before CR LF, which must
    // count as one line end, or an empty paragraph would appear between b and c.
    QTest::addRow("backslash-newline is a paragraph mark") << QByteArray("{\\rtf1 a\\\nb\\\r\nc}") << "a|b|c";
    QTest::addRow("line breaks in the data are not text") << QByteArray("{\\rtf1 a\r\nb\nc}") << "abc";
    QTest::addRow("line and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << QString::fromUtf8("a\u2028b\tc");
    QTest::addRow("escaped specials") << QByteArray("{\\rtf1 \\{\\}\\\\ \\~\\_\\-}") << QString::fromUtf8("{}\\ \u00A0\u2011\u00AD");
    QTest::addRow("named characters") << QByteArray("{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}")
                                      << QString::fromUtf8("\u2014\u2013\u2022\u2018\u2019\u201C\u201D");
    // Five of these bytes, 81, 8D, 8F, 90 and 9D, have no character in Windows-1252. The expected
    // text is taken from codec::decode, so the row asks that the reader hands the bytes to that
    // codec and does not drop or replace them itself.
    QTest::addRow("hex bytes through the codec, charset 0")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Kelvani;}}\\f0 \\'81\\'8d\\'8f\\'90\\'9d\\'80\\'e0\\'ff}")
        << codec::decode("\x81\x8D\x8F\x90\x9D\x80\xE0\xFF");
    QTest::addRow("hex bytes in a symbol font") << QByteArray("{\\rtf1{\\fonttbl{\\f3\\fcharset2 Symbol;}}\\f3 \\'b7\\'95}")
                                                << codec::decode("\xB7\x95");
    QTest::addRow("raw 8-bit bytes") << QByteArray("{\\rtf1 \xE0\xE1}") << codec::decode("\xE0\xE1");
    // Charset 204 is Cyrillic, so the font's bytes are read as code page 1251 although the header
    // names 1252: the charset of the font in use goes before \ansicpg.
    QTest::addRow("code page from the charset") << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 \\'cf\\'f0\\'e8}")
                                                << QString::fromUtf8("При");
    QTest::addRow("code page from \\cpg") << QByteArray("{\\rtf1{\\fonttbl{\\f1\\cpg1253 X;}}\\f1 \\'e1}") << QString::fromUtf8("α");
    QTest::addRow("code page from \\ansicpg") << QByteArray("{\\rtf1\\ansi\\ansicpg1250 \\'b9}") << QString::fromUtf8("ą");
    // A character takes two bytes here, so the reader has to hold the first until the second
    // comes. The last byte, 7b, is the code of an opening brace; written as \'7b it is the second
    // half of a character and opens no group.
    QTest::addRow("Shift-JIS pairs") << QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'93\\'fa\\'96\\'7b}")
                                     << QString::fromUtf8("日本");
    QTest::addRow("GBK pairs") << QByteArray("{\\rtf1\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}") << QString::fromUtf8("中文");
    QTest::addRow("Mac Roman") << QByteArray("{\\rtf1\\mac \\'8e}") << QString::fromUtf8("é");
    QTest::addRow("unknown code page falls back to the codec") << QByteArray("{\\rtf1\\ansicpg0 \\'e0}") << codec::decode("\xE0");
    QTest::addRow("unicode with one fallback") << QByteArray("{\\rtf1 a\\u8212?b}") << QString::fromUtf8("a\u2014b");
    QTest::addRow("unicode with hex fallback") << QByteArray("{\\rtf1 \\u8216\\'91x}") << QString::fromUtf8("\u2018x");
    QTest::addRow("\\uc2 skips two") << QByteArray("{\\rtf1\\uc2 \\u20013\\'d6\\'d0x}") << QString::fromUtf8("中x");
    QTest::addRow("\\uc0 skips nothing") << QByteArray("{\\rtf1\\uc0 \\u233 x}") << QString::fromUtf8("éx");
    QTest::addRow("\\uc is scoped to its group") << QByteArray("{\\rtf1{\\uc2 \\u233 ab}\\u233 cd}") << QString::fromUtf8("éécd").remove(2, 1);
    // Three characters are due to be skipped, but the group ends after the a. The rest of the
    // count is dropped with the group, so b is kept.
    QTest::addRow("fallback ends at a group end") << QByteArray("{\\rtf1\\uc3 {\\u233 a}b}") << QString::fromUtf8("éb");
    QTest::addRow("negative unicode") << QByteArray("{\\rtf1 \\u-3913?}") << QString(QChar(0xF0B7));
    QTest::addRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QString::fromUtf8("😀");
    QTest::addRow("font table, colour table, stylesheet and info are not text")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
                      "{\\stylesheet{\\s1 Heading;}}{\\info{\\title T}}body}") << "body";
    // The skipping has to count braces: the group {c} closes before the destination does, and the
    // d after it still belongs to what is skipped.
    QTest::addRow("unknown starred destination skipped") << QByteArray("{\\rtf1 a{\\*\\unknown b{c}d}e}") << "ae";
    QTest::addRow("unknown control words ignored") << QByteArray("{\\rtf1 a\\foo12 b\\bar c}") << "abc";
    QTest::addRow("field keeps its result, not its instruction")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}") << "link";
    QTest::addRow("field instruction without star is skipped too")
        << QByteArray("{\\rtf1{\\field{\\fldinst INCLUDETEXT \"/etc/passwd\"}{\\fldrslt kept}}}") << "kept";
    QTest::addRow("INCLUDEPICTURE is never followed")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"http://x/y.png\"}{\\fldrslt }}z}") << "z";
    QTest::addRow("object data dropped, result kept")
        << QByteArray("{\\rtf1{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result shown}}}") << "shown";
    QTest::addRow("a picture is one character") << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e47}b}") << "a\uFFFCb";
    // After \bin4 and its space, four raw bytes follow: a closing brace, an opening brace, a
    // backslash and a closing brace. None of them may act as RTF. The b is then picture data
    // again, the next brace closes the picture and c is text.
    QTest::addRow("\\bin data is no RTF") << QByteArray("{\\rtf1 a{\\pict\\bin4 }{\\}b}c}") << "a\uFFFCc";
    // Writers put the same picture in twice, once for newer and once for older readers. Taking
    // both would show it double, so two picture groups give a single U+FFFC here.
    QTest::addRow("only the first of a picture and its fallback")
        << QByteArray("{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict{\\pict\\wmetafile8 00}}b}") << "a\uFFFCb";
    QTest::addRow("an object shows its result picture")
        << QByteArray("{\\rtf1{\\object\\objemb{\\*\\objdata 01}{\\result{\\pict\\emfblip 01}}}}") << "\uFFFC";
    // The count goes far beyond the end of the input. What is there is skipped and the reading
    // ends with the text so far.
    QTest::addRow("\\bin longer than the data") << QByteArray("{\\rtf1 a\\bin999999 xyz") << "a";
    QTest::addRow("negative \\bin skips nothing") << QByteArray("{\\rtf1 a\\bin-5 b}") << "ab";
    QTest::addRow("a table row is a paragraph, its cells separated by tabs")
        << QByteArray("{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row\\trowd c\\cell d\\cell\\row after\\par}")
        << "a\tb|c\td|after";
    // The cells are empty, b, empty, d, empty. A tab goes between cells, so the empty ones before
    // d keep the columns in place, while the empty last one leaves no tab at the end of the row.
    QTest::addRow("empty cells keep their place, empty last cells add nothing")
        << QByteArray("{\\rtf1\\trowd\\intbl\\cell b\\cell\\cell d\\cell\\cell\\row}") << "\tb\t\td";
    // A row is one paragraph, so a \par inside a cell cannot end it. It becomes a line separator,
    // and the next \cell still adds its tab to the same paragraph.
    QTest::addRow("paragraphs in a cell are lines of the row")
        << QByteArray("{\\rtf1\\pard\\intbl a\\par b\\cell c\\cell\\row\\pard after\\par}") << "a\u2028b\tc|after";
    QTest::addRow("a nested table flattens into its cell")
        << QByteArray("{\\rtf1\\intbl a\\cell\\itap2 x\\nestcell y\\nestcell{\\*\\nesttableprops\\nestrow}\\itap1\\cell\\row}")
        << "a\tx\ty";
    // A break ends the paragraph when there is text before it, as after a. Directly after \par the
    // paragraph is still empty, and the break adds nothing, so no blank paragraphs appear around
    // page and section ends.
    QTest::addRow("section and page breaks end a paragraph with text")
        << QByteArray("{\\rtf1 a\\page b\\par\\page c\\sect\\sectd d\\par\\sect}") << "a|b|c|d";
    QTest::addRow("footnote text skipped, its number kept")
        << QByteArray("{\\rtf1 text{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} note}.}") << "text1.";
    QTest::addRow("bullet text of old readers is skipped")
        << QByteArray("{\\rtf1{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}item\\par}") << "item";
    // The length is given because the data holds a NUL, at which the constructor would otherwise
    // stop: 9 bytes of RTF, 2 of line end, the NUL and 7 letters make 19.
    QTest::addRow("data after the closing brace ignored") << QByteArray("{\\rtf1 a}\r\n\0garbage", 19) << "a";
    QTest::addRow("NUL bytes are not text") << QByteArray("{\\rtf1 a\0b}", 11) << "ab";
    QTest::addRow("leading white space and BOM") << QByteArray("\xEF\xBB\xBF \r\n{\\rtf1 a}") << "a";
    QTest::addRow("empty RTF") << QByteArray("{\\rtf1}") << "";
    QTest::addRow("truncated escape") << QByteArray("{\\rtf1 a\\'4") << "a";
    QTest::addRow("lone backslash at the end") << QByteArray("{\\rtf1 a\\") << "a";
}

void TestRtfReader::readsText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(blocks(*rtf::readDocument(rtf)), expected);
}

// In the expected text a bracket gives the paragraph's alignment and indents in points, and each
// brace a run's face, size, attributes and colour. RTF counts font sizes in half points, so \fs24
// is 12pt, and indents in twentieths of a point, so \ri300 is 15. Without \fs the size is 12pt.
void TestRtfReader::readsFormats_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // The outer group is left open on purpose: each row that uses the tables adds its own text and
    // the closing brace.
    const QByteArray tables = "{\\rtf1{\\fonttbl{\\f0\\fnil Kelvani;}{\\f1\\fswiss Arial;}}"
                              "{\\colortbl;\\red255\\green0\\blue0;}";
    QTest::addRow("character attributes")
        << tables + "\\f0\\fs24 a\\b b\\i c\\ul d\\strike e\\f1 f\\fs40 g\\cf1 h}"
        << "[left first 0 left 0 right 0] {Kelvani 12pt  auto}'a' {Kelvani 12pt B auto}'b' {Kelvani 12pt BI auto}'c'"
           " {Kelvani 12pt BIU auto}'d' {Kelvani 12pt BIUS auto}'e' {Arial 12pt BIUS auto}'f' {Arial 20pt BIUS auto}'g'"
           " {Arial 20pt BIUS #ff0000}'h'";
    QTest::addRow("attributes switched off")
        << tables + "\\b\\i\\ul\\strike a\\b0\\i0\\ulnone\\strike0 b\\ul c\\ul0 d}"
        << "[left first 0 left 0 right 0] {Kelvani 12pt BIUS auto}'a' {Kelvani 12pt  auto}'b' {Kelvani 12pt U auto}'c'"
           " {Kelvani 12pt  auto}'d'";
    QTest::addRow("underline variants") << tables + "\\uldb a\\ulnone b\\ulw c}"
        << "[left first 0 left 0 right 0] {Kelvani 12pt U auto \\uldb}'a' {Kelvani 12pt  auto}'b' {Kelvani 12pt U auto \\ulw}'c'";
    QTest::addRow("groups restore the state") << tables + "a{\\b\\f1\\fs30\\cf1 b}c}"
        << "[left first 0 left 0 right 0] {Kelvani 12pt  auto}'a' {Arial 15pt B #ff0000}'b' {Kelvani 12pt  auto}'c'";
    // \plain goes back to the font named by \deff, here \f1, and not to the one used last or to
    // \f0. It also takes off bold and brings the size back to 12pt.
    QTest::addRow("\\plain resets to the default font") << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 A;}{\\f1 B;}}\\f0\\b\\fs40 a\\plain b}")
        << "[left first 0 left 0 right 0] {A 20pt B auto}'a' {B 12pt  auto}'b'";
    QTest::addRow("font names in code page bytes and \\uN")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72;}{\\f1 \\u23435?\\u20307?;}}\\f0 a\\f1 b}")
        << QString::fromUtf8("[left first 0 left 0 right 0] {ＭＳ 12pt  auto}'a' {宋体 12pt  auto}'b'");
    // The empty entry before the first semicolon is number 0, the automatic colour, so blue is
    // number 1. An index beyond the table, such as 9, is read as automatic too.
    QTest::addRow("automatic colour entry") << QByteArray("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\cf0 a\\cf1 b\\cf9 c}")
        << "[left first 0 left 0 right 0] { 12pt  auto}'a' { 12pt  #0000ff}'b' { 12pt  auto}'c'";
    // \fs1 would be half a point and is raised to 1pt, and the huge size is held at 1638pt. A
    // negative size is not clamped but gives the default 12pt.
    QTest::addRow("sizes are clamped") << QByteArray("{\\rtf1\\fs1 a\\fs99999 b\\fs-4 c}")
        << "[left first 0 left 0 right 0] { 1pt  auto}'a' { 1638pt  auto}'b' { 12pt  auto}'c'";
    // "first" is where the first line starts and "left" how much further in the other lines are.
    // With \li600 and \fi-200 the first line starts at 400 twips, 20 points, and the others 200
    // twips, 10 points, beyond that.
    QTest::addRow("alignment and indents, RTF \\fi relative to \\li")
        << QByteArray("{\\rtf1\\qc\\li600\\fi-200\\ri300 a\\par\\pard\\qr b\\par\\pard\\qj c\\par\\pard d}")
        << "[center first 20 left 10 right 15] { 12pt  auto}'a'\n[right first 0 left 0 right 0] { 12pt  auto}'b'\n"
           "[justify first 0 left 0 right 0] { 12pt  auto}'c'\n[left first 0 left 0 right 0] { 12pt  auto}'d'";
    // The alignment and indent come after the text but before \par. What holds at the mark counts
    // for the whole paragraph, so the reader cannot settle a paragraph's format at its first
    // character.
    QTest::addRow("paragraph properties at the paragraph mark count") << QByteArray("{\\rtf1 a\\qc\\li200\\par}")
        << "[center first 10 left 0 right 0] { 12pt  auto}'a'";
    QTest::addRow("paragraph properties kept without \\pard") << QByteArray("{\\rtf1\\qc a\\par b\\par}")
        << "[center first 0 left 0 right 0] { 12pt  auto}'a'\n[center first 0 left 0 right 0] { 12pt  auto}'b'";
    // 22 inches are 1584 points. Both values are clamped before they are added, so the first line
    // starts at 1584 - 1584 = 0, with no overflow of the sum.
    QTest::addRow("huge indents clamped to 22 inches") << QByteArray("{\\rtf1\\li2000000000\\fi-2000000000 a}")
        << "[left first 0 left 1584 right 0] { 12pt  auto}'a'";
    QTest::addRow("empty paragraphs keep their format") << QByteArray("{\\rtf1\\fs40\\par\\fs20 a\\par}")
        << "[left first 0 left 0 right 0] { 20pt  auto}''\n[left first 0 left 0 right 0] { 10pt  auto}'a'";
    // Thirteen paragraph marks give thirteen paragraphs, with changes of size, weight, indent and
    // alignment between them. The empty ones matter most: each has the character format in force
    // at its own mark, so the first two are 20pt and the third, after \fs20, is 10pt. The last is
    // empty too and keeps the bold set before i.
    QTest::addRow("paragraphs in a row keep their own formats")
        << QByteArray("{\\rtf1\\qc\\fs40\\par\\par\\fs20\\par a\\par b\\par{\\b c}\\par d\\par\\pard e\\par\\par"
                      "\\li200 f\\par\\fs30 g\\par h\\b i\\par\\par}")
        << "[center first 0 left 0 right 0] { 20pt  auto}''\n[center first 0 left 0 right 0] { 20pt  auto}''\n"
           "[center first 0 left 0 right 0] { 10pt  auto}''\n[center first 0 left 0 right 0] { 10pt  auto}'a'\n"
           "[center first 0 left 0 right 0] { 10pt  auto}'b'\n[center first 0 left 0 right 0] { 10pt B auto}'c'\n"
           "[center first 0 left 0 right 0] { 10pt  auto}'d'\n[left first 0 left 0 right 0] { 10pt  auto}'e'\n"
           "[left first 0 left 0 right 0] { 10pt  auto}''\n[left first 10 left 0 right 0] { 10pt  auto}'f'\n"
           "[left first 10 left 0 right 0] { 15pt  auto}'g'\n[left first 10 left 0 right 0] { 15pt  auto}'h' { 15pt B auto}'i'\n"
           "[left first 10 left 0 right 0] { 15pt B auto}''";
}

void TestRtfReader::readsFormats()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(describe(*rtf::readDocument(rtf)), expected);
}

void TestRtfReader::readsBullets()
{
    // Word 6 \pn bullets, Word 97 \ls lists and a plain paragraph between.
    const QByteArray rtf = "{\\rtf1"
                           "{\\pntext\\'b7\\tab}\\pard{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\li360\\fi-360 one\\par"
                           "{\\pntext\\'b7\\tab}two\\par"
                           "\\pard plain\\par"
                           "{\\listtext\\'b7\\tab}\\pard\\ls1\\ilvl0 three\\par"
                           "\\pard\\ls2 numbered\\par}";
    const auto document = rtf::readDocument(rtf);
    QCOMPARE(blocks(*document), "one|two|plain|three|numbered");
    const QTextBlock one = document->findBlockByNumber(0);
    const QTextBlock two = document->findBlockByNumber(1);
    const QTextBlock three = document->findBlockByNumber(3);
    QVERIFY(one.textList());
    // The second paragraph has no \pn of its own. Without a \pard the first one's numbering stays
    // in force, and both paragraphs belong to the same QTextList.
    QCOMPARE(two.textList(), one.textList());
    QCOMPARE(document->findBlockByNumber(2).textList(), nullptr);
    QVERIFY(three.textList());
    // The plain paragraph between them ends the first list, so a bullet after it starts another
    // one.
    QVERIFY(three.textList() != one.textList());
    QCOMPARE(three.textList()->format().style(), QTextListFormat::ListDisc);
    // Qt would add a list's own indent to the paragraph's margins. It stays 0 so that the position
    // comes from \li and \fi alone.
    QCOMPARE(three.textList()->format().indent(), 0);
    // There is no list table in this input, so \ls2 names an unknown list. Such a paragraph is
    // read as a bullet and joins the bullets directly before it, although its \ls number is
    // another one.
    QCOMPARE(document->findBlockByNumber(4).textList(), three.textList());
    QCOMPARE(describe(*document).section(u'\n', 0, 0), "[left first 0 left 18 right 0 bullet] { 12pt  auto}'one'");
}

void TestRtfReader::readsNumberedLists_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("labels"); // each paragraph's, '|' between
    const QByteArray fonts = "{\\rtf1{\\fonttbl{\\f0 Arial;}}";
    // The \pn group is left open, for the rows to add the number style and texts and close it. The
    // \pntext before it reads "1." in each paragraph, so a second label of "2." can only come from
    // counting.
    const QByteArray pn = "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody";
    QTest::addRow("\\pndec with a suffix")
        << fonts + pn + "\\pndec\\pnstart1{\\pntxta .}}one\\par" + pn + "\\pndec{\\pntxta .}}two\\par\\pard after\\par}"
        << "1.|2.|";
    // The change from letters in brackets to roman numbers starts a new list, which counts from
    // one: the second paragraph is I. and not II.
    QTest::addRow("letters and roman numbers, prefix and suffix")
        << fonts + pn + "\\pnlcltr{\\pntxtb (}{\\pntxta )}}a\\par\\pard" + pn + "\\pnucrm{\\pntxta .}}b\\par" + pn
               + "\\pnucrm{\\pntxta .}}c\\par}"
        << "(a)|I.|II.";
    // The text after the number arrives as 20 letters, one hex escape for an asterisk and 20 more
    // letters. The limit holds for the whole and not for a piece: 20 + 1 + 11 letters make the 32
    // that are kept.
    QTest::addRow("a text in pieces is cut at 32 characters")
        << fonts + pn + "\\pndec{\\pntxta " + QByteArray(20, 'a') + "\\'2a" + QByteArray(20, 'b') + "}}one\\par}"
        << "1" + QString(20, u'a') + u'*' + QString(11, u'b');
    QTest::addRow("\\pnstart is kept") << fonts + pn + "\\pnucltr\\pnstart3{\\pntxta .}}c\\par}" << "C.";
    // A level text starts with its length, and a byte below the number of levels stands for that
    // level's number: \'02\'00. is two characters, the first level's number and a full stop, and
    // \'03(\'01) puts the second level's number in brackets. \ls1 leads through the override table
    // to list 7 and \ls2 to list 8. \ls9 is in no table and becomes a bullet.
    QTest::addRow("\\ls lists of the list table")
        << fonts + "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
                   "{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc4{\\leveltext\\'03(\\'01);}}\\listid7}"
                   "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}\\listid8}}"
                   "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8\\ls2}}"
                   "{\\listtext 1.\\tab}\\pard\\ls1 one\\par{\\listtext 2.\\tab}two\\par\\pard\\ls1\\ilvl1 sub\\par"
                   "\\pard\\ls2 dot\\par\\pard\\ls9 unknown\\par}"
        << "1.|2.|(a)|bullet|bullet";
}

void TestRtfReader::readsNumberedLists()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, labels);
    const auto document = rtf::readDocument(rtf);
    QStringList found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextList *list = block.textList();
        found.append(!list ? QString()
                     : list->format().style() == QTextListFormat::ListDisc ? QStringLiteral("bullet")
                                                                         : richformat::listLabel(block));
    }
    QCOMPARE(found.join(u'|'), labels);
    checkRoundTrip(*document);
    // Written as numbered paragraphs with their labels for readers without lists.
    const QByteArray written = rtf::writeDocument(*document);
    // Splitting gives an empty label for a paragraph outside the lists; that one and the bullets
    // have no number text to look for. The other labels must stand in \pntext exactly as listLabel
    // gives them.
    for (const QString &label : labels.split(u'|')) {
        if (!label.isEmpty() && label != QLatin1String("bullet"))
            QVERIFY2(written.contains("{\\pntext " + label.toLatin1() + "\\tab}"), written.constData());
    }
}

// A carriage return in a list's text ends a paragraph outside the list in
// the middle of the list, and the list's numbers go on after it. Written and
// read back, the numbers stay, and writing again gives the same bytes.
void TestRtfReader::listGoingOnAfterAnotherParagraphKeepsItsNumbers()
{
    // The level has no text, so the labels are bare numbers without a full stop. \par ends the
    // first paragraph and the carriage return, written as \'0d, the second; the third is what is
    // left at the end. The middle one is outside the list and has an empty label.
    const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\listtable{\\list{\\listlevel}3}}"
                           "{\\listoverridetable{\\listoverride\\ls3}}\\ls3\\par\\'0d}";
    const auto labels = [](const QTextDocument &document) {
        QStringList found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            found.append(richformat::listLabel(block));
        return found.join(u'|');
    };
    const auto document = rtf::readDocument(rtf);
    QCOMPARE(labels(*document), QStringLiteral("1||2"));
    const QByteArray written = rtf::writeDocument(*document);
    const auto again = rtf::readDocument(written);
    QCOMPARE(labels(*again), QStringLiteral("1||2"));
    QCOMPARE(rtf::writeDocument(*again), written);
}

// What a number's texts hold comes back from our own file as it was.
void TestRtfReader::numberTextsReadBackTheSame_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("label");
    const QByteArray fonts = "{\\rtf1{\\fonttbl{\\f0 Arial;}}";
    QTest::addRow("a tab, a line break and a character beyond the code page")
        << fonts + "{\\*\\pn\\pnlvlbody\\pndec{\\pntxta \t\\line\\u8212?.}}one\\par}"
        << QStringLiteral("1\t\u2028\u2014.");
    // \'2c says that 44 characters follow: 40 letters, the placeholder for the number and 3
    // letters. The text before the number is cut to 32, and the placeholder and the text after it
    // must still be found behind the part cut off.
    QTest::addRow("a list table's texts of more than 32 characters")
        << fonts + "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'2c" + QByteArray(40, 'p')
               + "\\'00" + "sss;}}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 one\\par}"
        << QString(32, u'p') + "1sss";
}

void TestRtfReader::numberTextsReadBackTheSame()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, label);
    const auto document = rtf::readDocument(rtf);
    QCOMPARE(richformat::listLabel(document->firstBlock()), label);
    checkRoundTrip(*document);
}

// Lists pasted from elsewhere come as Qt reads HTML: without texts around
// the number, which Qt then shows with a full stop after it, and without a
// first number.
void TestRtfReader::pastedListKeepsItsLabels_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("labels");
    QTest::addRow("numbers") << "<ol><li>a</li><li>b</li></ol>" << "1.|2.";
    QTest::addRow("letters") << "<ol type=\"a\"><li>a</li><li>b</li></ol>" << "a.|b.";
    // The second list has no start number in the HTML and is separate from the first, so its label
    // is "1." again. Reading back must not let it go on from 2.
    QTest::addRow("a list after a list") << "<ol><li>a</li><li>b</li></ol><p>c</p><ol><li>d</li></ol>" << "1.|2.||1.";
}

void TestRtfReader::pastedListKeepsItsLabels()
{
    QFETCH(QString, html);
    QFETCH(QString, labels);
    QTextDocument document;
    document.setHtml(html);
    const auto labelsOf = [](const QTextDocument &of) {
        QStringList found;
        for (QTextBlock block = of.begin(); block.isValid(); block = block.next())
            found.append(richformat::listLabel(block));
        return found.join(u'|');
    };
    // Compared before anything is written: this shows that listLabel supplies the full stop Qt
    // draws for a list without texts. The later comparison then finds the same labels in a
    // document where they have been through the file.
    QCOMPARE(labelsOf(document), labels);
    const QByteArray written = rtf::writeDocument(document);
    const auto read = rtf::readDocument(written);
    QCOMPARE(labelsOf(*read), labels);
    QCOMPARE(rtf::writeDocument(*read), written);
}

using DocumentEdit = std::function<void(QTextDocument &)>;

// A plain paragraph, 100 numbered paragraphs (read back, several lists that
// count on from each other: the first ends with item 32) and another list of
// three. Each edit, made as the editor makes it, gives the numbers the same
// edit gives one long list, and they are written and read back as they are.
void TestRtfReader::longNumberedListEditsLikeOneList_data()
{
    QTest::addColumn<DocumentEdit>("edit");
    // Block n holds item n of the long list.
    const auto cursorAt = [](QTextDocument &document, int block, bool atEnd) {
        const QTextBlock b = document.findBlockByNumber(block);
        QTextCursor cursor(b);
        if (atEnd)
            cursor.movePosition(QTextCursor::EndOfBlock);
        return cursor;
    };
    // These helpers capture by value because the functions they return are stored in the table and
    // called later, when the variables of this function no longer exist. A new block inserted at a
    // paragraph's end takes over its block format and so joins the same list.
    const auto enterAtEnd = [cursorAt](int block) {
        return [=](QTextDocument &document) { cursorAt(document, block, true).insertBlock(); };
    };
    // At a paragraph's start the previous character is the paragraph separator, so the paragraph
    // is merged into the one before it and the items after it move up by one.
    const auto backspaceAtStart = [cursorAt](int block) {
        return [=](QTextDocument &document) { cursorAt(document, block, false).deletePreviousChar(); };
    };
    // Taking a paragraph out of its list does not delete it, so the block numbers stay valid
    // during the loop. The list is fetched anew for each block, as the blocks may be in different
    // lists.
    const auto outOfList = [](int from, int to) {
        return [=](QTextDocument &document) {
            for (int block = from; block <= to; ++block) {
                const QTextBlock b = document.findBlockByNumber(block);
                b.textList()->remove(b);
            }
        };
    };
    // Which ends are chosen decides whether paragraphs go whole. From the start of 10 to the start
    // of 11 removes item 10 with its separator; from the end of block 0 to the end of block 32
    // removes items 1 to 32 and leaves "before" as it is.
    const auto deleted = [cursorAt](int from, bool fromEnd, int to, bool toEnd) {
        return [=](QTextDocument &document) {
            QTextCursor cursor = cursorAt(document, from, fromEnd);
            cursor.setPosition(cursorAt(document, to, toEnd).position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        };
    };
    QTest::addRow("as read") << DocumentEdit([](QTextDocument &) {});
    QTest::addRow("a paragraph added in the first list") << DocumentEdit(enterAtEnd(5));
    QTest::addRow("a paragraph added after the first list's last") << DocumentEdit(enterAtEnd(32));
    QTest::addRow("a paragraph added in the last list") << DocumentEdit(enterAtEnd(98));
    QTest::addRow("a paragraph taken out of the first list") << DocumentEdit(outOfList(5, 5));
    QTest::addRow("the first list's last paragraph taken out") << DocumentEdit(outOfList(32, 32));
    QTest::addRow("the second list's first paragraph taken out") << DocumentEdit(outOfList(33, 33));
    QTest::addRow("the whole first list taken out") << DocumentEdit(outOfList(1, 32));
    QTest::addRow("paragraphs across two lists taken out") << DocumentEdit(outOfList(30, 40));
    // Creating a list from a cursor moves the paragraph into the new list. Item 32 is the last of
    // its list, so the numbers after it have to close up across the border between two lists.
    QTest::addRow("a numbered paragraph made a bullet") << DocumentEdit([cursorAt](QTextDocument &document) {
        cursorAt(document, 32, false).createList(docformat::bulletListFormat());
    });
    QTest::addRow("a paragraph deleted") << DocumentEdit(deleted(10, false, 11, false));
    QTest::addRow("two lists joined at their seam") << DocumentEdit(backspaceAtStart(33));
    QTest::addRow("the first list deleted") << DocumentEdit(deleted(0, true, 32, true));
    // Removes items 20 to 69. With 32 items to a list the second, 33 to 64, goes completely, and
    // what is left of the third has to count on from item 19 in the first.
    QTest::addRow("from the first list into the third deleted") << DocumentEdit(deleted(20, false, 70, false));
}

void TestRtfReader::longNumberedListEditsLikeOneList()
{
    QFETCH(DocumentEdit, edit);
    DocumentOutline outline{Paragraph{{Run{QStringLiteral("before")}}}};
    for (int i = 1; i <= 100; ++i) {
        Paragraph p{{Run{QStringLiteral("item %1").arg(i)}}};
        // Paragraphs with the same number here belong to one list. The three at the end have
        // another number and must start again at one, whatever the edit does to the long list.
        p.numbered = 1;
        outline.append(p);
    }
    outline.append(Paragraph{{Run{QStringLiteral("after")}}});
    for (int i = 1; i <= 3; ++i) {
        Paragraph p{{Run{QStringLiteral("other %1").arg(i)}}};
        p.numbered = 2;
        outline.append(p);
    }
    const auto oneList = buildDocument(outline);
    const auto read = rtf::readDocument(rtf::writeDocument(*oneList));
    // Makes sure that the reader really split the long list. If both ends were in one QTextList,
    // the two documents would be alike and the edits would show nothing about lists that count on.
    QVERIFY(read->findBlockByNumber(1).textList() != read->findBlockByNumber(100).textList());

    edit(*oneList);
    edit(*read);
    const auto labels = [](const QTextDocument &document) {
        QStringList found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            found.append(block.text() + u' ' + richformat::listLabel(block));
        return found.join(u'|');
    };
    // The text is compared along with the label, so a right sequence of numbers on the wrong
    // paragraphs fails too.
    QCOMPARE(labels(*read), labels(*oneList));
    const QByteArray written = rtf::writeDocument(*read);
    // The split into several lists must leave no trace in the file: both documents, edited alike,
    // are written as the same bytes.
    QCOMPARE(written, rtf::writeDocument(*oneList));
    const auto again = rtf::readDocument(written);
    QCOMPARE(labels(*again), labels(*read));
    QCOMPARE(rtf::writeDocument(*again), written);
}

// Sizes are in pixels at 96 to the inch, which makes 15 twips a pixel: a goal of 600 by 450 twips
// shows as 40 by 30.
void TestRtfReader::readsPictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("bytes");  // of the picture kept
    QTest::addColumn<QSizeF>("size");       // shown, pixels
    QTest::addColumn<bool>("decodes");

    const QByteArray png = encodedImage("png", {4, 3});
    const QByteArray jpeg = encodedImage("jpeg", {8, 8});
    const QByteArray wmf = QByteArray::fromHex("0100090000036c0000000000");
    const QByteArray bitmap = dib({3, 2});
    // The line break ends the last control word and is not part of the data. Without it the first
    // hex digits would run into that word or its number.
    const auto pict = [](const QByteArray &words, const QByteArray &bytes) {
        return "{\\pict" + words + "\n" + bytes.toHex() + "}";
    };
    const auto document = [](const QByteArray &body) { return "{\\rtf1{\\fonttbl{\\f0 Arial;}}a" + body + "b}"; };

    QTest::addRow("PNG, hex, goal size in twips")
        << document(pict("\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450", png)) << png << QSizeF(40, 30) << true;
    // The scale is applied after the goal size: 300 twips are 20 pixels, and 50 and 200 per cent
    // of that are 10 and 40.
    QTest::addRow("JPEG scaled")
        << document(pict("\\jpegblip\\picwgoal300\\pichgoal300\\picscalex50\\picscaley200", jpeg)) << jpeg
        << QSizeF(10, 40) << true;
    QTest::addRow("PNG as \\bin data")
        << document("{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}") << png << QSizeF(4, 3) << true;
    // \picw and \pich do not size a PNG: they say 99 here, and the shown size is still the 4 by 3
    // of the image itself.
    QTest::addRow("no goal size: the image's own")
        << document(pict("\\pngblip\\picw99\\pich99", png)) << png << QSizeF(4, 3) << true;
    // Both breaks fall after an odd number of digits, 7 and 27, and so split the two digits of one
    // byte. The reader has to keep the first digit across the white space.
    QTest::addRow("hex digits across lines and spaces")
        << document("{\\pict\\pngblip\\picwgoal60\\pichgoal45 " + png.toHex().insert(7, "\r\n ").insert(30, "\n") + "}")
        << png << QSizeF(4, 3) << true;
    QTest::addRow("the picture, not its fallback")
        << document("{\\*\\shppict" + pict("\\pngblip", png) + "}{\\nonshppict" + pict("\\wmetafile8", wmf) + "}")
        << png << QSizeF(4, 3) << true;
    QTest::addRow("metafile kept, shown as a frame of its goal size")
        << document(pict("\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720", wmf)) << wmf << QSizeF(96, 48) << false;
    // 2540 hundredths of a millimetre are one inch, so 96 pixels, and 1270 are 48. The size
    // matches the row above, where it comes from the goal in twips.
    QTest::addRow("metafile without a goal size: its extent in 0.01 mm")
        << document(pict("\\emfblip\\picw2540\\pich1270", wmf)) << wmf << QSizeF(96, 48) << false;
    QTest::addRow("device-independent bitmap")
        << document(pict("\\dibitmap0\\wbmbitspixel24\\picw3\\pich2", bitmap)) << bitmap << QSizeF(3, 2) << true;
    QTest::addRow("an object's result picture")
        << document("{\\object\\objemb{\\*\\objdata 0102}{\\result" + pict("\\pngblip", png) + "}}") << png << QSizeF(4, 3) << true;
    QTest::addRow("a PNG that does not decode is kept")
        << document(pict("\\pngblip\\picwgoal150\\pichgoal150", QByteArray("\x89PNG broken"))) << QByteArray("\x89PNG broken")
        << QSizeF(10, 10) << false;
    // 22 inches at 96 pixels are 2112. The negative height counts as not given, so the image's own
    // 3 pixels are used for it; the two directions are settled separately.
    QTest::addRow("a huge goal size is capped at 22 inches")
        << document(pict("\\pngblip\\picwgoal2147483647\\pichgoal-5", png)) << png << QSizeF(2112, 3) << true;
}

void TestRtfReader::readsPictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, bytes);
    QFETCH(QSizeF, size);
    QFETCH(bool, decodes);
    const auto document = rtf::readDocument(rtf);
    QCOMPARE(blocks(*document), QStringLiteral("a\uFFFCb"));
    const QList<QTextImageFormat> found = pictures(*document);
    // The lines below take the first picture, so a document without one has to end the test here.
    QCOMPARE(found.size(), 1);
    QCOMPARE(picture::data(found[0]), bytes);
    QCOMPARE(QSizeF(found[0].width(), found[0].height()), size);
    // Whether the picture can be drawn is separate from whether it is kept: the bytes have already
    // been compared, for the broken PNG and the metafiles too.
    QCOMPARE(!pictureImage(*document, found[0]).isNull(), decodes);
    checkRoundTrip(*document);
    // Written back with the same bytes.
    QCOMPARE(picture::data(pictures(*rtf::readDocument(rtf::writeDocument(*document)))[0]), bytes);
}

void TestRtfReader::keepsCharacterFormats_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    // Entry 0 is the automatic colour before the first semicolon, 1 is yellow and 2 is blue. The
    // outer group is left open for the rows to close.
    const QByteArray colors = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green255\\blue0;\\red0\\green0\\blue255;}";
    const QString para = QStringLiteral("[left first 0 left 0 right 0] ");
    QTest::addRow("highlight") << colors + "a\\highlight1 b\\highlight0 c}"
                               << para + "{Arial 12pt  auto}'a' {Arial 12pt  auto on #ffff00}'b' {Arial 12pt  auto}'c'";
    // Both words set the same background, so the later \chcbpat1 takes the place of \cb2.
    QTest::addRow("\\cb and \\chcbpat") << colors + "\\cb2 a\\chcbpat1 b}"
                                     << para + "{Arial 12pt  auto on #0000ff}'a' {Arial 12pt  auto on #ffff00}'b'";
    QTest::addRow("superscript and subscript") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}a\\super b\\sub c\\nosupersub d}")
                                               << para + "{Arial 12pt  auto}'a' {Arial 12pt  auto super}'b' {Arial 12pt  auto sub}'c' {Arial 12pt  auto}'d'";
    QTest::addRow("raised and lowered") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}a{\\up6 b}{\\dn4 c}\\up0 d}")
                                        << para + "{Arial 12pt  auto}'a' {Arial 12pt  auto super raised 6}'b' {Arial 12pt  auto sub raised -4}'c' {Arial 12pt  auto}'d'";
    QTest::addRow("capitals") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\caps a\\caps0 b\\scaps c\\scaps0 d}")
                              << para + "{Arial 12pt  auto caps}'a' {Arial 12pt  auto}'b' {Arial 12pt  auto small caps}'c' {Arial 12pt  auto}'d'";
    QTest::addRow("hidden text") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}a{\\v b}{\\v\\ul c}d}")
                                 << para + "{Arial 12pt  auto}'a' {Arial 12pt  auto hidden}'b' {Arial 12pt U auto hidden}'c' {Arial 12pt  auto}'d'";
    // Qt counts only its single underline as "underline" (U): the toolbar's
    // button shows and sets that one.
    QTest::addRow("underline styles") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\ul a\\uld b\\uldb c\\ulwave d\\ulthdash e\\ulnone f}")
                                      << para + "{Arial 12pt U auto}'a' {Arial 12pt  auto \\uld}'b' {Arial 12pt U auto \\uldb}'c' {Arial 12pt  auto \\ulwave}'d'"
                                                " {Arial 12pt  auto \\ulthdash}'e' {Arial 12pt  auto}'f'";
    QTest::addRow("all together") << colors + "\\highlight2\\super\\scaps\\v\\uldash\\b x}"
                                  << para + "{Arial 12pt B auto on #0000ff \\uldash super small caps hidden}'x'";
}

void TestRtfReader::keepsCharacterFormats()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto document = rtf::readDocument(rtf);
    QCOMPARE(describe(*document), expected);
    checkRoundTrip(*document);
}

void TestRtfReader::toolbarChangesKeepTheOtherFormats()
{
    // Bold set on highlighted, raised, small-capital hidden text, as the
    // toolbar sets it (a merged change), and plain underline toggled on a
    // double underline: everything else is written back as it was.
    const auto document = rtf::readDocument("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green255\\blue0;}"
                                            "\\highlight1\\up4\\scaps\\v\\uldb text}");
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    QCOMPARE(describe(*document), "[left first 0 left 0 right 0] {Arial 12pt BU auto on #ffff00 \\uldb super raised 4 small caps hidden}'text'");
    QTextCharFormat noUnderline;
    noUnderline.setFontUnderline(false);
    cursor.mergeCharFormat(noUnderline);
    const QByteArray rtf = rtf::writeDocument(*document);
    QVERIFY2(!rtf.contains("\\ul"), rtf.constData());
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    cursor.mergeCharFormat(underline);
    QVERIFY2(rtf::writeDocument(*document).contains("\\uldb"), "the kept underline word stands for plain underline again");
    checkRoundTrip(*document);
}

void TestRtfReader::readsManyBulletsFacesAndRuns_data()
{
    QTest::addColumn<DocumentOutline>("outline");
    const auto bullets = [](int count, const QString &text) {
        DocumentOutline outline;
        for (int i = 0; i < count; ++i) {
            Paragraph p{{Run{text + QString::number(i)}}};
            p.left = 10;
            p.bullet = true;
            outline.append(p);
        }
        return outline;
    };
    const auto numbered = [](int count, const QString &text, int list) {
        DocumentOutline outline;
        for (int i = 0; i < count; ++i) {
            Paragraph p{{Run{text + QString::number(i)}}};
            p.left = 10;
            p.numbered = list;
            outline.append(p);
        }
        return outline;
    };
    const DocumentOutline plain{Paragraph{{Run{QStringLiteral("plain")}}}};
    QTest::addRow("a long run of bullets") << bullets(100, QStringLiteral("item "));
    // 70 and 40 paragraphs are each more than one list holds, so lists are split on both sides,
    // and the plain paragraph must still part the two runs.
    QTest::addRow("runs of bullets around a plain paragraph")
        << bullets(70, QStringLiteral("a")) + plain + bullets(40, QStringLiteral("b"));
    QTest::addRow("a long numbered list") << numbered(100, QStringLiteral("item "), 1);
    QTest::addRow("numbered lists around a plain paragraph")
        << numbered(70, QStringLiteral("a"), 1) + plain + numbered(40, QStringLiteral("b"), 2);

    DocumentOutline faces;
    for (int i = 0; i < 300; ++i) {
        // Ten runs make a paragraph, 30 paragraphs in all. The first pass adds one before last()
        // is called on the list.
        if (i % 10 == 0)
            faces.append(Paragraph());
        faces.last().runs.append(Run{QStringLiteral("word "), QStringLiteral("Face %1").arg(i)});
    }
    faces[3].runs[4].face = faces[3].runs[3].face; // adjacent runs of one face are one run
    QTest::addRow("distinct faces, each used once") << faces;

    // The reader keeps only so many formats at hand: faces used again after
    // that many others are given the format they had.
    Paragraph many;
    // Taken from the reader's own limit, so the case still exceeds it when the limit changes. The
    // modulo below makes the last 20 runs use faces 0 to 19 again, after more others than are
    // kept.
    const int distinct = int(rtf::DocumentBuilder::kMaxCachedFormats) + 100;
    for (int i = 0; i < distinct + 20; ++i)
        many.runs.append(Run{QStringLiteral("w "), QStringLiteral("Face %1").arg(i % distinct)});
    QTest::addRow("more faces than the reader keeps at hand, the first used again") << DocumentOutline{many};

    Paragraph alternating;
    for (int i = 0; i < 2000; ++i)
        alternating.runs.append(Run{QStringLiteral("x"), QStringLiteral("Kelvani"), 12, i % 2});
    QTest::addRow("bold and plain in turn") << DocumentOutline{alternating, alternating};
}

void TestRtfReader::readsManyBulletsFacesAndRuns()
{
    QFETCH(DocumentOutline, outline);
    const auto original = buildDocument(outline);
    const QByteArray rtf = rtf::writeDocument(*original);
    const auto read = rtf::readDocument(rtf);
    QCOMPARE(describe(*read), describe(*original));
    QCOMPARE(rtf::writeDocument(*read), rtf);

    // Every list is a short stretch of adjacent paragraphs; runs that look
    // the same share one format.
    QHash<const QTextList *, int> lastBlockOf;
    QHash<QString, QSet<int>> formatsOf;
    for (QTextBlock block = read->begin(); block.isValid(); block = block.next()) {
        if (const QTextList *list = block.textList()) {
            QVERIFY(list->count() <= rtf::DocumentBuilder::kMaxListParagraphs);
            QCOMPARE(list->format().indent(), 0);
            // A list met before must have had its latest paragraph directly before this one. A
            // list that went on after a gap would fail here, even if the labels looked right.
            const auto last = lastBlockOf.constFind(list);
            if (last != lastBlockOf.constEnd())
                QCOMPARE(*last, block.blockNumber() - 1);
            lastBlockOf[list] = block.blockNumber();
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Face, weight and size are enough to tell the looks apart, as the runs in this table
            // differ in nothing else.
            const QString look = format.fontFamilies().toStringList().join(u',') + u' '
                + QString::number(format.fontWeight()) + u' ' + QString::number(format.fontPointSize());
            formatsOf[look].insert(it.fragment().charFormatIndex());
        }
    }
    // One index per look means that equal runs share one entry in the document's format table.
    // Formats made anew for each run would look the same but let that table grow with the text.
    for (auto it = formatsOf.cbegin(); it != formatsOf.cend(); ++it)
        QVERIFY2(it->size() == 1, qPrintable(it.key()));
}

void TestRtfReader::faceSetOnReadTextIsWritten()
{
    // Runs of two faces from a file, given a third as the font box gives it.
    const auto document = rtf::readDocument("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Latha;}}\\f0 a\\f1 b}");
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat face;
    face.setFontFamilies({QStringLiteral("Kelvani")});
    cursor.mergeCharFormat(face);
    // Both runs must end up as one. A trace of the old faces left in their formats would keep them
    // apart, or be written in place of the face just set.
    const QString expected = "[left first 0 left 0 right 0] {Kelvani 12pt  auto}'ab'";
    QCOMPARE(describe(*document), expected);
    // Position 2 is behind the last character, where the cursor's format is the one that newly
    // typed text would get.
    cursor.setPosition(2);
    QCOMPARE(cursor.charFormat().font().families(), QStringList{"Kelvani"});
    QCOMPARE(describe(*rtf::readDocument(rtf::writeDocument(*document))), expected);
}

void TestRtfReader::picturesCopiedWithinTheDocumentKeepTheirBytes()
{
    // Copy and paste go through HTML, which keeps a picture's name and size
    // only: the copy is written with the original bytes all the same, a
    // metafile that Qt cannot draw too. An image from elsewhere is a PNG.
    const QByteArray wmf = QByteArray::fromHex("0100090000036c0000000000");
    const auto document = rtf::readDocument("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\pict\\wmetafile8\\picwgoal300\\pichgoal150 "
                                            + wmf.toHex() + "}\\par}");
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    // The document is passed along as the provider of resources, so that the picture's name in the
    // HTML leads to what this document holds under it.
    const QTextDocumentFragment copy = QTextDocumentFragment::fromHtml(cursor.selection().toHtml(), document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertFragment(copy);
    QImage other(3, 2, QImage::Format_RGB32);
    other.fill(Qt::green);
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted")), other);
    QTextImageFormat pasted;
    pasted.setName(QStringLiteral("pasted"));
    cursor.insertImage(pasted);

    const auto read = rtf::readDocument(rtf::writeDocument(*document));
    const QList<QTextImageFormat> found = pictures(*read);
    QCOMPARE(found.size(), 3);
    QCOMPARE(picture::data(found[0]), wmf);
    QCOMPARE(picture::data(found[1]), wmf);
    QCOMPARE(picture::words(found[1]), picture::words(found[0]));
    // The pasted image had no RTF words, so they are made from its size: 3 by 2 pixels at 15 twips
    // each give a goal of 45 by 30.
    QCOMPARE(picture::words(found[2]), QByteArray("\\pngblip\\picw3\\pich2\\picwgoal45\\pichgoal30"));
    QCOMPARE(pictureImage(*read, found[2]).convertToFormat(QImage::Format_RGB32), other);
}

void TestRtfReader::hostileInputStaysBounded_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::addRow("a million open groups") << "{\\rtf1 a" + QByteArray(1'000'000, '{') + "b" << "a";
    // The b stands after the deep groups have closed and belongs to the document again. Opening
    // and closing braces have to be counted at any depth, or the b would be lost.
    QTest::addRow("deep groups closed again") << "{\\rtf1 a" + QByteArray(5000, '{') + QByteArray(5000, '}') + "b}" << "ab";
    QTest::addRow("huge numbers") << QByteArray("{\\rtf1\\uc99999999999999999999\\uc1 \\u99999999999999999 ab\\fs-99999999999999 c\\cf2147483648 d}")
                                  << "bcd";
    QTest::addRow("huge \\bin") << QByteArray("{\\rtf1 a\\bin99999999999999999999 b}") << "a";
    // The whole length is one unknown control word and is dropped with the space after it, so none
    // of it turns up as text.
    QTest::addRow("long control word") << "{\\rtf1 a\\" + QByteArray(100000, 'x') + " b}" << "ab";
    QTest::addRow("huge colour table") << "{\\rtf1{\\colortbl" + QByteArray(200000, ';') + "}a}" << "a";
}

void TestRtfReader::hostileInputStaysBounded()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(blocks(*rtf::readDocument(rtf)), expected);
}

void TestRtfReader::plainText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    QTest::addRow("ASCII") << QByteArray("hello") << "hello";
    // CR LF counts once. The line end at the close leaves an empty last paragraph, unlike the
    // final \par of an RTF file, so that plain text keeps its last line end.
    QTest::addRow("CR LF, LF and CR end paragraphs") << QByteArray("a\r\nb\nc\rd\r\n") << "a|b|c|d|";
    QTest::addRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\xC3\xA9") << QString::fromUtf8("é");
    QTest::addRow("valid UTF-8") << QByteArray("\xE0\xAE\xA4x") << QString::fromUtf8("தx");
    // The second byte may not follow E0 in UTF-8, so the data as a whole is not UTF-8 and is
    // decoded by the codec, with no replacement characters.
    QTest::addRow("invalid UTF-8 through the codec") << QByteArray("\xE0\x81\x9D") << codec::decode("\xE0\x81\x9D");
    QTest::addRow("RTF not at the start") << QByteArray("x{\\rtf1 a}") << "x{\\rtf1 a}";
    QTest::addRow("empty") << QByteArray() << "";
    // The length is given because the first byte is NUL, which would otherwise end the data at
    // once.
    QTest::addRow("binary") << QByteArray("\x00\x01\xFF\xFE\x80", 5) << codec::decode(QByteArray("\x00\x01\xFF\xFE\x80", 5));
}

void TestRtfReader::plainText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    const auto document = rtf::readDocument(data);
    QCOMPARE(blocks(*document), expected);
    // A document comes from the reader with undo switched off, so loading leaves no steps to undo.
    // Code that lets the user edit it has to switch undo on.
    QVERIFY(!document->isUndoRedoEnabled());
}

// Makes the main function with the application object that fonts and text documents need. The
// include after it brings in the moc code and has to follow the class, which is defined in this
// source and not in a header.
QTEST_MAIN(TestRtfReader)
#include "tst_rtf_reader.moc"
