#include "layout/page_printer.h"

#include "layout/flat_document_layout.h"

#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include <memory>
#include <vector>

namespace velmora {

namespace {

/// The resolution the editor's layout measures in: that of the screen, whose
/// font metrics it uses.
double layoutDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

/// A copy of the document to lay out for printing. Qt's clone() copies the
/// paragraphs through a document fragment, which leaves out what an empty
/// first paragraph holds of its own: its format, the character format that
/// sets its line's height, and its list. A document of only that paragraph
/// it copies otherwise, setting the paragraph's format as it is, with the
/// list it belongs to, which the copy does not hold: a bullet crashes it.
/// So such a document is copied here, and the first paragraph set as shown.
std::unique_ptr<QTextDocument> copyOf(const QTextDocument &document)
{
    std::unique_ptr<QTextDocument> copy;
    if (document.isEmpty()) {
        copy = std::make_unique<QTextDocument>();
        copy->setDefaultFont(document.defaultFont());
        copy->setDefaultTextOption(document.defaultTextOption());
        copy->setIndentWidth(document.indentWidth());
        copy->rootFrame()->setFrameFormat(document.rootFrame()->frameFormat());
    } else {
        copy.reset(document.clone());
    }
    const QTextBlock from = document.firstBlock();
    if (from.length() > 1)
        return copy;
    QTextBlockFormat format = from.blockFormat();
    format.clearProperty(QTextFormat::ObjectIndex);
    QTextCursor cursor(copy.get());
    cursor.setBlockFormat(format);
    cursor.setBlockCharFormat(from.charFormat());
    if (const QTextList *list = from.textList()) {
        // The list of the paragraph after it, if that is in the same one.
        const QTextBlock next = copy->firstBlock().next();
        if (from.next().textList() == list && next.textList())
            next.textList()->add(copy->firstBlock());
        else
            cursor.createList(list->format());
    }
    return copy;
}

/// A vertical span of the laid-out document that makes one page.
struct PageSpan
{
    double top = 0;
    double bottom = 0;
};

/// Breaks the laid-out document into pages of the given height, between lines:
/// a page ends before the first line that does not fit on it whole. A line
/// taller than a page gets a page of its own.
std::vector<PageSpan> pageSpans(const FlatDocumentLayout &layout, double pageHeight, double end)
{
    std::vector<PageSpan> pages;
    double top = 0;
    for (QTextBlock block = layout.document()->begin(); block.isValid(); block = block.next()) {
        for (const auto &[lineTop, lineBottom] : layout.lineSpans(block)) {
            if (lineBottom - top > pageHeight && lineTop > top) {
                pages.push_back({top, lineTop});
                top = lineTop;
            }
        }
    }
    pages.push_back({top, std::max(end, top)});
    return pages;
}

} // namespace

bool printPages(const QTextDocument &document, QPagedPaintDevice &device)
{
    // The printable area: the device keeps margins only where it cannot print.
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

    // A copy, laid out by the editor's own layout at the screen's resolution
    // with nothing around the text; the painter scales it to the device.
    std::unique_ptr<QTextDocument> copy = copyOf(document);
    auto *layout = new FlatDocumentLayout(copy.get());
    copy->setDocumentLayout(layout);
    QTextFrameFormat frame = copy->rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setPadding(0);
    frame.setBorder(0);
    copy->rootFrame()->setFrameFormat(frame);

    const double scaleX = device.logicalDpiX() / layoutDpi();
    const double scaleY = device.logicalDpiY() / layoutDpi();
    const double pageWidth = device.width() / scaleX;
    const double pageHeight = device.height() / scaleY;
    copy->setTextWidth(pageWidth);
    layout->layoutAll();

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.scale(scaleX, scaleY);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    const std::vector<PageSpan> pages = pageSpans(*layout, pageHeight, layout->documentSize().height());
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        const PageSpan &page = pages[i];
        painter.save();
        painter.translate(0, -page.top);
        // Lines above and below the page's own stay off it; text that an
        // indent puts left or right of the printable area is the device's to cut.
        const QRectF span(-pageWidth, page.top, 3 * pageWidth, page.bottom - page.top);
        painter.setClipRect(span);
        context.clip = span;
        layout->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

} // namespace velmora
