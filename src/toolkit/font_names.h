#pragma once

#include <QString>
#include <QStringList>

// The typefaces of the desktop as its font system names them.
namespace velmora {

/// A family name as Qt shows it, without the foundry Qt appends when the
/// family comes from more than one ("C059 [urw]" gives "C059").
QString familyWithoutFoundry(const QString &family);

/// The desktop's font families: each once, by its own name (no foundry),
/// without Qt's generic aliases ("Sans Serif", "Serif", "Monospace") and
/// without the system's private families; in the font system's order.
QStringList desktopFontFamilies();

/// The family's own name of the style that is bold and italic as asked and
/// otherwise plain ("Book" rather than "Condensed" or "Light"); empty when
/// the family is not installed.
QString plainStyleName(const QString &family, bool bold, bool italic);

} // namespace velmora
