#pragma once

class QPagedPaintDevice;
class QTextDocument;

namespace velmora {

/// Prints the whole document on the printable area of each page of device,
/// laid out as the editor lays it out on screen: the same indents (negative
/// ones too), bullets at their indent, alignment and fonts, with lines as wide
/// as the printable area. Pages break between lines; there are no page
/// numbers and no margins of the program's own. Returns false when the device
/// cannot be painted on (a printer or file that cannot be opened).
bool printPages(const QTextDocument &document, QPagedPaintDevice &device);

} // namespace velmora
