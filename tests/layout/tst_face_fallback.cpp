// Faces that are not installed: the first few of a document are left to Qt's
// font fallback, any further one is drawn in the document's default face,
// while the document keeps every run's own face.
#include "editor/rich_edit.h"
#include "fileformats/document_file.h"
#include "layout/face_fallback.h"
#include "layout/flat_document_layout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using velmora::FaceFallback;
using velmora::FlatDocumentLayout;

namespace {

constexpr int kExact = FaceFallback::kExactFallbacks;

QString missingFace(int i)
{
    return QStringLiteral("No Such Face %1").arg(i);
}

/// A document in an installed default face whose first paragraph names
/// `missing` faces that are not installed, one word each, and whose second
/// paragraph holds a run in the given format between two plain words.
void fill(QTextDocument *doc, int missing, const QTextCharFormat &run)
{
    doc->setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 12));
    doc->setTextWidth(300);
    QTextCursor cursor(doc);
    for (int i = 0; i < missing; ++i) {
        QTextCharFormat face;
        face.setFontFamilies({missingFace(i)});
        cursor.insertText(QStringLiteral("w%1 ").arg(i), face);
    }
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("before "), QTextCharFormat());
    cursor.insertText(QStringLiteral("the run in question, long enough to wrap at least once here"), run);
    cursor.insertText(QStringLiteral(" after"), QTextCharFormat());
}

QImage render(QTextDocument &doc)
{
    QImage image(QSize(300, int(doc.documentLayout()->documentSize().height()) + 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.documentLayout()->draw(&painter, {});
    return image;
}

QTextCharFormat faceFormat(const QString &face, bool fromFontBox = false, bool bold = false)
{
    QTextCharFormat format;
    format.setFontFamilies({face});
    // The font box names the face both ways (see TextAttributes::setFaceName).
    if (fromFontBox)
        format.setProperty(QTextFormat::FontFamily, face);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

/// A paragraph of words in faces that are not installed, every third one
/// followed by a plain word. Returns where the second word drawn in the
/// default face starts.
int fillFaces(QTextDocument *doc)
{
    doc->setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 12));
    QTextCursor cursor(doc);
    int second = 0;
    for (int i = 0; i < kExact + 12; ++i) {
        if (i == kExact + 1)
            second = cursor.position();
        cursor.insertText(QStringLiteral("w%1 ").arg(i), faceFormat(missingFace(i)));
        if (i % 3 == 0)
            cursor.insertText(QStringLiteral("plain "), QTextCharFormat());
    }
    return second;
}

} // namespace

class TestFaceFallback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void drawnFace_data();
    void drawnFace();
    void editAfterLayoutTouchesOnlyItsBlock();
    void rangesFollowAnEdit_data();
    void rangesFollowAnEdit();
    void longParagraphDrawnInTheDefaultFace();
    void otherAdditionalFormatsStay();
    void clearedDocumentStartsOver();
    void faceNameSurvivesShowingAndSaving();
};

void TestFaceFallback::drawnFace_data()
{
    QTest::addColumn<int>("missingBefore");
    QTest::addColumn<QTextCharFormat>("run");
    QTest::addColumn<QTextCharFormat>("drawnAs");
    QTest::addColumn<bool>("substituted");

    const QTextCharFormat installed = faceFormat(QStringLiteral("Liberation Mono"));
    QTest::addRow("installed face, many missing before") << kExact + 20 << installed << installed << false;
    const QTextCharFormat lastExact = faceFormat(missingFace(kExact - 1));
    QTest::addRow("missing face among the first") << kExact - 1 << lastExact << lastExact << false;
    const QTextCharFormat seenInOtherCase = faceFormat(missingFace(3).toUpper());
    QTest::addRow("missing face seen before in another case") << kExact << seenInOtherCase << seenInOtherCase
                                                              << false;
    const QTextCharFormat defaultFace = faceFormat(QStringLiteral("DejaVu Serif"));
    QTest::addRow("missing face after the first") << kExact << faceFormat(QStringLiteral("Other Face"))
                                                  << defaultFace << true;
    QTest::addRow("missing face from the font box") << kExact + 5
                                                    << faceFormat(QStringLiteral("Other Face"), true)
                                                    << defaultFace << true;
    QTest::addRow("missing bold face") << kExact << faceFormat(QStringLiteral("Other Face"), false, true)
                                       << faceFormat(QStringLiteral("DejaVu Serif"), false, true) << true;
    QTest::addRow("the default face itself") << kExact + 1 << defaultFace << defaultFace << false;
}

// The run is measured and drawn in the face it is drawn as, the document
// holding its own.
void TestFaceFallback::drawnFace()
{
    QFETCH(int, missingBefore);
    QFETCH(QTextCharFormat, run);
    QFETCH(QTextCharFormat, drawnAs);
    QFETCH(bool, substituted);
    QVERIFY(QFontDatabase::hasFamily(QStringLiteral("DejaVu Serif")));
    QVERIFY(QFontDatabase::hasFamily(QStringLiteral("Liberation Mono")));

    QTextDocument doc;
    QTextDocument reference;
    fill(&doc, missingBefore, run);
    fill(&reference, missingBefore, drawnAs);
    for (QTextDocument *d : {&doc, &reference})
        d->setDocumentLayout(new FlatDocumentLayout(d));
    const QImage image = render(doc);
    QCOMPARE(image, render(reference));

    const QTextBlock block = doc.lastBlock();
    const QTextBlock expected = reference.lastBlock();
    QCOMPARE(block.layout()->lineCount(), expected.layout()->lineCount());
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
        QCOMPARE(block.layout()->lineAt(i).textLength(), expected.layout()->lineAt(i).textLength());
        QCOMPARE(block.layout()->lineAt(i).naturalTextWidth(), expected.layout()->lineAt(i).naturalTextWidth());
    }
    QCOMPARE(!block.layout()->formats().isEmpty(), substituted);
    // The document keeps the run's face.
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + 10);
    QCOMPARE(cursor.charFormat().fontFamilies(), run.fontFamilies());
}

// Setting a block's additional formats is a change of the block to Qt; the
// layout reports it as its own, so the next edit elsewhere is not taken to
// span every block laid out since.
void TestFaceFallback::editAfterLayoutTouchesOnlyItsBlock()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    for (int i = 0; i < 400; ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("paragraph "), faceFormat(missingFace(i)));
    }
    doc.setTextWidth(300);
    auto *layout = new FlatDocumentLayout(&doc);
    doc.setDocumentLayout(layout);
    layout->layoutAll();
    QVERIFY(!doc.lastBlock().layout()->formats().isEmpty());
    QVERIFY(!layout->hasEstimatedHeights());

    QTextCursor edit(doc.firstBlock());
    edit.insertText(QStringLiteral("x"));
    QVERIFY2(!layout->hasEstimatedHeights(), "the edit was taken to span the whole document");
}

void TestFaceFallback::rangesFollowAnEdit_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTextCharFormat>("format");

    QTextDocument doc;
    const int at = fillFaces(&doc);
    const int end = doc.firstBlock().length() - 1;
    const QTextCharFormat plain;
    const QTextCharFormat missing = faceFormat(missingFace(kExact + 3));
    QTest::addRow("plain text inside a run drawn over") << at + 1 << 0 << QStringLiteral("x") << plain;
    QTest::addRow("text drawn over inside a run drawn over") << at + 1 << 0 << QStringLiteral("xy") << missing;
    QTest::addRow("a face not seen before") << at + 2 << 0 << QStringLiteral("z")
                                            << faceFormat(QStringLiteral("Not Seen Before"));
    QTest::addRow("text drawn over between plain words") << at - 3 << 0 << QStringLiteral("q") << missing;
    QTest::addRow("erasing inside a run") << at + 1 << 2 << QString() << plain;
    QTest::addRow("erasing a plain word between runs") << at - 6 << 6 << QString() << plain;
    QTest::addRow("erasing over several runs") << at + 2 << 30 << QString() << plain;
    QTest::addRow("replacing several runs with plain text") << at + 2 << 30 << QStringLiteral("abc") << plain;
    QTest::addRow("replacing several runs with text drawn over") << at + 2 << 30 << QStringLiteral("abc")
                                                                 << missing;
    QTest::addRow("at the paragraph's start") << 0 << 0 << QStringLiteral("s") << missing;
    QTest::addRow("at the paragraph's end") << end << 0 << QStringLiteral("e") << missing;
    QTest::addRow("erasing to the paragraph's end") << end - 10 << 10 << QString() << plain;
}

// The faces drawn over a paragraph after an edit, worked out from those before
// it, are those worked out from the whole paragraph.
void TestFaceFallback::rangesFollowAnEdit()
{
    QFETCH(int, offset);
    QFETCH(int, removed);
    QFETCH(QString, text);
    QFETCH(QTextCharFormat, format);

    QTextDocument doc;
    fillFaces(&doc);
    FaceFallback fallback(&doc);
    const QList<QTextLayout::FormatRange> before = fallback.ranges(doc.firstBlock());
    QVERIFY(!before.isEmpty());

    QTextCursor cursor(&doc);
    cursor.setPosition(offset);
    cursor.setPosition(offset + removed, QTextCursor::KeepAnchor);
    cursor.insertText(text, format);
    QList<QTextLayout::FormatRange> formats;
    if (!text.isEmpty())
        formats.append({0, int(text.size()), format});

    QCOMPARE(fallback.rangesAfterEdit(before, offset, removed, int(text.size()), formats),
             fallback.ranges(doc.firstBlock()));
}

// A paragraph long enough to be laid out in pieces, its words in faces that
// are not installed, is laid out and drawn as the same paragraph written in
// the default face (beyond the faces left to Qt), before and after edits that
// type, erase and bring a new face.
void TestFaceFallback::longParagraphDrawnInTheDefaultFace()
{
    const QTextCharFormat defaultFace = faceFormat(QStringLiteral("DejaVu Serif"));
    QTextDocument doc;
    QTextDocument reference;
    for (QTextDocument *d : {&doc, &reference}) {
        d->setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 12));
        d->setTextWidth(300);
        QTextCursor cursor(d);
        for (int i = 0; i < 2500; ++i) {
            const bool substituted = i >= kExact;
            cursor.insertText(QStringLiteral("w%1 ").arg(i),
                              d == &doc || !substituted ? faceFormat(missingFace(i)) : defaultFace);
        }
        d->setDocumentLayout(new FlatDocumentLayout(d));
    }
    QVERIFY(doc.firstBlock().length() > 10'000);
    QCOMPARE(render(doc), render(reference));

    struct Edit
    {
        int at;
        int removed;
        QString text;
        QString face; // of the typed text in `doc`; `reference` has the default face
    };
    const Edit edits[] = {{5000, 0, QStringLiteral("typed "), missingFace(1000)},
                          {7000, 12, QString(), QString()},
                          {9000, 0, QStringLiteral("new face "), QStringLiteral("Not Seen Before")},
                          {6000, 3, QStringLiteral("xy"), missingFace(2000)}};
    for (const Edit &edit : edits) {
        for (QTextDocument *d : {&doc, &reference}) {
            QTextCursor cursor(d);
            cursor.setPosition(edit.at);
            cursor.setPosition(edit.at + edit.removed, QTextCursor::KeepAnchor);
            cursor.insertText(edit.text, d == &doc ? faceFormat(edit.face) : defaultFace);
        }
        QCOMPARE(render(doc), render(reference));
    }

    // The faces laid over a paragraph in pieces are the pieces' alone: Qt's
    // text cursor, moving after an edit, itemizes the block's own layout, and
    // would resolve every one of them there with the formats under it.
    QCOMPARE(doc.firstBlock().layout()->formats().size(), 0);
}

// Formats others put on a block's layout (an input method's underline) stay
// beside the layout's own.
void TestFaceFallback::otherAdditionalFormatsStay()
{
    QTextDocument doc;
    fill(&doc, kExact + 3, faceFormat(QStringLiteral("Other Face")));
    QTextBlock block = doc.lastBlock();
    QTextLayout::FormatRange underline;
    underline.start = 1;
    underline.length = 3;
    underline.format.setFontUnderline(true);
    block.layout()->setFormats({underline});

    auto *layout = new FlatDocumentLayout(&doc);
    doc.setDocumentLayout(layout);
    layout->layoutAll();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QVERIFY(formats.contains(underline));
    QVERIFY(formats.size() > 1);
}

// A cleared document numbers its formats anew; the faces it names then are
// its first.
void TestFaceFallback::clearedDocumentStartsOver()
{
    QTextDocument doc;
    fill(&doc, kExact + 10, faceFormat(QStringLiteral("Other Face")));
    auto *layout = new FlatDocumentLayout(&doc);
    doc.setDocumentLayout(layout);
    layout->layoutAll();
    QVERIFY(!doc.lastBlock().layout()->formats().isEmpty());

    doc.clear();
    QTextCursor cursor(&doc);
    // Formats of installed faces first, so that the missing ones come at the
    // indexes the faces after the first 64 had before.
    for (int i = 0; i < 20; ++i) {
        QTextCharFormat installed = faceFormat(QStringLiteral("DejaVu Sans"));
        installed.setFontPointSize(8 + i);
        cursor.insertText(QStringLiteral("a "), installed);
    }
    for (int i = 0; i < kExact; ++i)
        cursor.insertText(QStringLiteral("b "), faceFormat(QStringLiteral("Another Face %1").arg(i)));
    layout->layoutAll();
    QVERIFY(doc.firstBlock().layout()->formats().isEmpty());
}

// In the editor, a face drawn in the default face still shows in the font
// box (the selection's FaceName) and is saved as it was read.
void TestFaceFallback::faceNameSurvivesShowingAndSaving()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    for (int i = 0; i <= kExact + 10; ++i)
        rtf += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + missingFace(i).toLatin1() + ";}";
    rtf += "}\n\\pard\\plain ";
    for (int i = 0; i <= kExact + 10; ++i)
        rtf += "\\f" + QByteArray::number(i) + " word" + QByteArray::number(i) + " ";
    rtf += "\\par}";
    const QString path = dir.filePath(QStringLiteral("faces.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rtf);
    file.close();

    velmora::RichEdit editor;
    editor.resize(500, 300);
    editor.load(path);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.viewport()->repaint();
    const QTextBlock block = editor.document()->firstBlock();
    QVERIFY(!block.layout()->formats().isEmpty());

    const int lastFace = kExact + 10;
    const int at = int(block.text().indexOf(QStringLiteral("word%1").arg(lastFace)));
    QTextCursor caret(block);
    caret.setPosition(block.position() + at + 2);
    editor.setTextCursor(caret);
    QCOMPARE(editor.SelectionAttributes().faceName(), missingFace(lastFace));

    const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
    editor.save(saved);
    const std::unique_ptr<QTextDocument> reread = velmora::rtf::loadDocumentFile(saved);
    QStringList faces;
    for (QTextBlock::iterator it = reread->firstBlock().begin(); !it.atEnd(); ++it)
        faces << it.fragment().charFormat().fontFamilies().toStringList();
    QCOMPARE(faces.size(), lastFace + 1);
    for (int i = 0; i <= lastFace; ++i)
        QCOMPARE(faces.at(i), missingFace(i));
}

QTEST_MAIN(TestFaceFallback)
#include "tst_face_fallback.moc"
