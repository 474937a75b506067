#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTextDocument;

// Reading and writing whole documents, with no widget in sight.
namespace velmora::rtf {

/// Reads data as RTF or, when it is not RTF, as plain text, into a new
/// document (undo off). Never fails for plain text.
std::unique_ptr<QTextDocument> readDocument(const QByteArray &data);

/// The document as RTF.
QByteArray writeDocument(const QTextDocument &document);

/// Reads a file (readWholeFile: regular files up to 512 MB only). Throws
/// velmora::Error("Cannot open file <path>") when it cannot be opened and
/// Error("Failed to Load Stream") when it cannot be read.
std::unique_ptr<QTextDocument> loadDocumentFile(const QString &path);

/// Writes a file (replaceFile: atomically where the new file can keep all the
/// old one had, else in place). Throws Error("Cannot create file <path>") when
/// it cannot be created and Error("Failed to Save Stream") when writing fails.
void saveDocumentFile(const QTextDocument &document, const QString &path);

} // namespace velmora::rtf
