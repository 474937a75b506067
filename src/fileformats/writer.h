#pragma once

#include <QByteArray>

class QTextDocument;

namespace velmora::rtf {

/// The document as RTF in a compact dialect any reader understands.
QByteArray writeRtf(const QTextDocument &document);

} // namespace velmora::rtf
