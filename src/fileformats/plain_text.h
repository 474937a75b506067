#pragma once

#include <QByteArrayView>
#include <QString>

namespace velmora::rtf {

/// Text of bytes that are not RTF: UTF-8 when they start with a BOM or are
/// valid UTF-8 holding non-ASCII bytes, otherwise one character per byte
/// through the 8-bit codec. Line ends (CR LF, LF, CR) become '\n'.
QString decodePlainText(QByteArrayView data);

} // namespace velmora::rtf
