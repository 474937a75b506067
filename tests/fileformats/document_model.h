#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

class QTextDocument;

// Documents described the way the editor sees them, for building test
// documents and for comparing what comes back from a file.
namespace velmora::rtf::test {

struct Run
{
    QString text;
    QString face = QStringLiteral("Kelvani");
    int size = 12;  // points
    int style = 0;  // bold 1, italic 2, underline 4, strike-out 8
    QColor color = {}; // invalid: automatic
    bool fixedPitch = false;
};

struct Paragraph
{
    QList<Run> runs;
    Qt::Alignment alignment = Qt::AlignLeft;
    int first = 0; // points: the first line from the margin
    int left = 0;  // points: the other lines from the first
    int right = 0; // points
    bool bullet = false;
    int numbered = 0; // 0: not numbered; paragraphs of one number share a numbered list (1., 2., ...)
};

using DocumentOutline = QList<Paragraph>;

/// A document holding the paragraphs, built as the editor would hold them.
std::unique_ptr<QTextDocument> buildDocument(const DocumentOutline &paragraphs);

/// Every paragraph with its attributes and its runs with theirs, one line a
/// paragraph, so a comparison failure shows what differs.
QString describe(const QTextDocument &document);

/// The text: paragraphs end with '\n', line breaks are '\n' too.
QString plainText(const QTextDocument &document);

/// Documents that must come back unchanged from a file.
QList<std::pair<QString, DocumentOutline>> roundTripCases();

} // namespace velmora::rtf::test
