/*
 * Turns bytes or files into a QTextDocument and back: reading accepts RTF or plain text, while
 * writing gives RTF whatever the document came from.
 */
#include "fileformats/document_file.h"

#include "text/error.h"
#include "fileformats/disk_file.h"
#include "fileformats/plain_text.h"
#include "fileformats/reader.h"
#include "fileformats/writer.h"

#include <QTextCursor>
#include <QTextDocument>

namespace velmora::rtf {

std::unique_ptr<QTextDocument> readDocument(const QByteArray &data)
{
    if (looksLikeRtf(data))
        return readRtf(data);

    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    cursor.insertText(decodePlainText(data));
    cursor.endEditBlock();
    // With undo off, the insertion marks the document modified, so the flag is cleared last.
    document->setModified(false);
    return document;
}

QByteArray writeDocument(const QTextDocument &document)
{
    return writeRtf(document);
}

std::unique_ptr<QTextDocument> loadDocumentFile(const QString &path)
{
    return readDocument(readWholeFile(path));
}

void saveDocumentFile(const QTextDocument &document, const QString &path)
{
    // The RTF is complete in memory before replaceFile starts on the file.
    replaceFile(path, writeDocument(document));
}

} // namespace velmora::rtf
