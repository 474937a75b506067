#include "toolkit/font_names.h"

#include <QFont>
#include <QFontDatabase>
#include <QSet>

#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

// Qt's fontconfig database adds these names of its own for the generic
// families; they are no typeface of the desktop.
bool isGenericAlias(const QString &family)
{
    return family == QLatin1String("Sans Serif") || family == QLatin1String("Serif")
        || family == QLatin1String("Monospace");
}

} // namespace

QString familyWithoutFoundry(const QString &family)
{
    // Qt writes "Family [Foundry]"; a foundry may end in a space ("URW ").
    if (!family.endsWith(QLatin1Char(']')))
        return family;
    const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
    if (open <= 0)
        return family;
    return family.left(open);
}

QStringList desktopFontFamilies()
{
    QStringList families;
    QSet<QString> seen;
    for (const QString &listed : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(listed))
            continue;
        const QString family = familyWithoutFoundry(listed);
        if (isGenericAlias(family) || seen.contains(family))
            continue;
        seen.insert(family);
        families << family;
    }
    return families;
}

QString plainStyleName(const QString &family, bool bold, bool italic)
{
    // Among the styles of the right boldness and slant, the one of the weight
    // nearest to regular (or bold), and of those the shortest name: the plain
    // face, not its condensed, light or oblique relatives.
    const int wanted = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString &style : QFontDatabase::styles(family)) {
        // Oblique counts as italic, as the editor's italic flag shows it.
        if ((QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal) != italic)
            continue;
        const int weight = QFontDatabase::weight(family, style);
        if ((weight > QFont::Medium) != bold)
            continue;
        const int distance = std::abs(weight - wanted);
        if (distance < bestDistance || (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace velmora
