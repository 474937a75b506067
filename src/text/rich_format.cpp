/*
 * Works out the number and the label text of paragraphs in lists, where one list may count on from
 * an earlier one. listLabel asks listNumber, which adds the paragraph's place in its list to the
 * list's first number. Both parts come from a ListNumbers object that the document owns and that
 * keeps its results until the document's revision changes. A label is then put together from that
 * number in the list's style and the texts around it.
 */
#include "text/rich_format.h"

#include <QHash>
#include <QObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QVariant>

#include <vector>

namespace velmora::richformat {

namespace {

QString letters(int number, char16_t first)
{
    // a..z, then aa..zz, ...: bijective base 26.
    QString text;
    // The last letter comes first: 28 gives b, then (28 - 1) / 26 = 1 gives a, so "ab". Zero or
    // less gives an empty text.
    for (; number > 0; number = (number - 1) / 26)
        text.prepend(QChar(char16_t(first + (number - 1) % 26)));
    return text;
}

QString roman(int number, bool upper)
{
    // Thousands as repeated m, as Qt counts them, up to 4999.
    if (number <= 0 || number >= 5000)
        return QString::number(number);
    // Largest value first, with pairs such as cm and iv in their places, so plain repeated
    // subtraction is enough: 1994 gives m, cm, xc, iv.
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

// The numbers of a document's lists, worked out for one revision of the
// document and forgotten at the next. It is a child of the document, which a
// property of the document leads to.
class ListNumbers : public QObject
{
public:
    explicit ListNumbers(QTextDocument *document) : QObject(document) {}

    static ListNumbers &of(QTextDocument *document);

    int first(const QTextList *list);
    int index(const QTextList *list, const QTextBlock &block);

private:
    // Lists this long find a paragraph's place by searching them.
    static constexpr int kSearchedItems = 64;

    int m_revision = -1;
    QHash<const QTextList *, int> m_first;
    // The place of each paragraph in a longer list, by its block.
    QHash<const QTextList *, QHash<int, int>> m_places;
};

ListNumbers &ListNumbers::of(QTextDocument *document)
{
    static constexpr char kProperty[] = "velmoraListNumbers";
    auto *numbers = static_cast<ListNumbers *>(document->property(kProperty).value<QObject *>());
    if (!numbers) {
        numbers = new ListNumbers(document);
        document->setProperty(kProperty, QVariant::fromValue<QObject *>(numbers));
    }
    // The maps are keyed by list pointers, which an edit may leave dangling, so both are emptied
    // before any lookup at a new revision.
    if (numbers->m_revision != document->revision()) {
        numbers->m_revision = document->revision();
        numbers->m_first.clear();
        numbers->m_places.clear();
    }
    return *numbers;
}

// The list a list counts on from, or null.
const QTextList *listBefore(const QTextList &list)
{
    const QTextListFormat format = list.format();
    if (!format.boolProperty(kListContinues))
        return nullptr;
    // Starting above the list's own first paragraph means the walk never meets the list itself.
    for (QTextBlock block = list.item(0).previous(); block.isValid(); block = block.previous()) {
        const QTextList *other = block.textList();
        if (other && sameNumbering(other->format(), format))
            return other;
    }
    return nullptr;
}

// With three continuing lists of 3, 2 and 4 paragraphs and a start of 5, the walk back collects
// the third, second and first; the way forward stores 5, 8 and 10. Every list passed is stored, so
// later calls stop early.
int ListNumbers::first(const QTextList *list)
{
    // Back along the lists it counts on from to one already counted or to
    // the first of them, then forward, counting their paragraphs.
    std::vector<const QTextList *> uncounted;
    int next = 0; // the first number of uncounted.back()
    for (const QTextList *at = list;;) {
        if (const auto known = m_first.constFind(at); known != m_first.constEnd()) {
            if (uncounted.empty())
                return *known;
            // One past the last number of the counted list: first number 5 with 3 paragraphs gives
            // 8.
            next = *known + at->count();
            break;
        }
        uncounted.push_back(at);
        const QTextList *before = listBefore(*at);
        if (!before) {
            next = listStart(at->format());
            break;
        }
        at = before;
    }
    for (auto it = uncounted.rbegin(); it != uncounted.rend(); ++it) {
        m_first.insert(*it, next);
        next += (*it)->count();
    }
    return m_first.value(list);
}

// Places count from 0. A longer list is walked once per revision to fill its map, so asking for
// each of its paragraphs does not search the list again.
int ListNumbers::index(const QTextList *list, const QTextBlock &block)
{
    if (list->count() <= kSearchedItems)
        return list->itemNumber(block);
    auto places = m_places.find(list);
    if (places == m_places.end()) {
        places = m_places.insert(list, {});
        places->reserve(list->count());
        for (int i = 0; i < list->count(); ++i)
            places->insert(list->item(i).fragmentIndex(), i);
    }
    // A block outside the list gives -1, as itemNumber does for short lists.
    return places->value(block.fragmentIndex(), -1);
}

} // namespace

int listStart(const QTextListFormat &format)
{
    // A missing property would read as 0, which is also a start that can be set, so its presence
    // is tested.
    return format.hasProperty(kListStart) ? format.intProperty(kListStart) : 1;
}

QString numberPrefix(const QTextListFormat &format)
{
    return format.numberPrefix();
}

QString numberSuffix(const QTextListFormat &format)
{
    // A suffix set to an empty text stays empty; only a missing one becomes the full stop.
    return format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
}

// kListContinues is not compared, so a continuing list matches the one that began the count.
bool sameNumbering(const QTextListFormat &a, const QTextListFormat &b)
{
    return a.style() == b.style() && numberPrefix(a) == numberPrefix(b) && numberSuffix(a) == numberSuffix(b)
           && listStart(a) == listStart(b);
}

int listNumber(const QTextBlock &block)
{
    QTextList *list = block.textList();
    if (!list)
        return 0;
    ListNumbers &numbers = ListNumbers::of(list->document());
    return numbers.first(list) + numbers.index(list, block);
}

bool countsOnFromPrevious(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    const QTextList *before = block.previous().textList();
    if (!list || !before)
        return false;
    if (before == list)
        return true;
    const QTextListFormat format = list->format();
    // Stricter than listBefore: the two paragraphs must touch, the last of one list directly above
    // the first of the other.
    return format.boolProperty(kListContinues) && list->item(0) == block
           && before->item(before->count() - 1) == block.previous() && sameNumbering(before->format(), format);
}

QString listLabel(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return QString();
    const QTextListFormat format = list->format();
    const int number = listNumber(block);
    QString text;
    switch (format.style()) {
    case QTextListFormat::ListLowerAlpha: text = letters(number, u'a'); break;
    case QTextListFormat::ListUpperAlpha: text = letters(number, u'A'); break;
    case QTextListFormat::ListLowerRoman: text = roman(number, false); break;
    case QTextListFormat::ListUpperRoman: text = roman(number, true); break;
    case QTextListFormat::ListDecimal: text = QString::number(number); break;
    default: return list->itemText(block); // a bullet
    }
    const QString prefix = numberPrefix(format);
    const QString suffix = numberSuffix(format);
    // Right-to-left paragraphs swap the texts around the number, so prefix "(" and suffix ")" give
    // ")3(" in stored order.
    if (block.textDirection() == Qt::RightToLeft)
        return suffix + text + prefix;
    return prefix + text + suffix;
}

} // namespace velmora::richformat
