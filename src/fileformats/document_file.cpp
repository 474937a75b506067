#include "fileformats/document_file.h"

#include "text/error.h"
#include "fileformats/plain_text.h"
#include "fileformats/reader.h"
#include "fileformats/writer.h"

#include <QFile>
#include <QSaveFile>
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
    document->setModified(false);
    return document;
}

QByteArray writeDocument(const QTextDocument &document)
{
    return writeRtf(document);
}

std::unique_ptr<QTextDocument> loadDocumentFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file %1").arg(path));
    // A folder opens but cannot be read; so does a file on a failing disk.
    const qint64 expected = file.size();
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || (expected > 0 && data.size() != expected))
        throw Error(QStringLiteral("Failed to Load Stream"));
    return readDocument(data);
}

void saveDocumentFile(const QTextDocument &document, const QString &path)
{
    const QByteArray data = writeDocument(document);

    // Unbuffered: with Qt's write buffer, a short document's failed final
    // flush on a full disk goes unnoticed and commit() replaces the old file
    // with an empty one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Cannot create file %1").arg(path));
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            file.cancelWriting();
            throw Error(QStringLiteral("Failed to Save Stream"));
        }
        written += n;
    }
    if (!file.commit())
        throw Error(QStringLiteral("Failed to Save Stream"));
}

} // namespace velmora::rtf
