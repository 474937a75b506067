#include "text/rich_format.h"

#include <QTextBlock>
#include <QTextList>

namespace velmora::richformat {

namespace {

QString letters(int number, char16_t first)
{
    // a..z, then aa..zz, ...: bijective base 26.
    QString text;
    for (; number > 0; number = (number - 1) / 26)
        text.prepend(QChar(char16_t(first + (number - 1) % 26)));
    return text;
}

QString roman(int number, bool upper)
{
    if (number <= 0 || number >= 4000)
        return QString::number(number);
    static const std::pair<int, const char *> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                         {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                         {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                         {1, "i"}};
    QString text;
    for (const auto &[value, digits] : parts) {
        for (; number >= value; number -= value)
            text += QLatin1String(digits);
    }
    return upper ? text.toUpper() : text;
}

} // namespace

QString listLabel(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return QString();
    const QTextListFormat format = list->format();
    const int start = format.hasProperty(kListStart) ? format.intProperty(kListStart) : 1;
    if (start == 1)
        return list->itemText(block); // Qt's own, as its layout shows it
    const int number = start + list->itemNumber(block);
    QString text;
    switch (format.style()) {
    case QTextListFormat::ListLowerAlpha: text = letters(number, u'a'); break;
    case QTextListFormat::ListUpperAlpha: text = letters(number, u'A'); break;
    case QTextListFormat::ListLowerRoman: text = roman(number, false); break;
    case QTextListFormat::ListUpperRoman: text = roman(number, true); break;
    case QTextListFormat::ListDecimal: text = QString::number(number); break;
    default: return list->itemText(block); // a bullet
    }
    return format.numberPrefix() + text + format.numberSuffix();
}

} // namespace velmora::richformat
