#pragma once

#include <QByteArrayView>

#include <memory>

class QTextDocument;

namespace velmora::rtf {

/// Builds a new document (undo off) from RTF data. Lenient: whatever it does
/// not understand it skips, and a missing final brace is tolerated. Bounded:
/// time and memory stay in proportion to the data.
std::unique_ptr<QTextDocument> readRtf(QByteArrayView data);

/// Whether data is RTF: "{\rtf" after optional white space (or a UTF-8 BOM).
bool looksLikeRtf(QByteArrayView data);

} // namespace velmora::rtf
