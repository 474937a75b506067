/*
 * Builds exclusive button groups from a dynamic property: a button that goes down looks up its
 * siblings with the same index and releases them. Membership is read at that moment, so a changed
 * index counts at once.
 */
#include "toolkit/tool_button.h"

#include <QToolButton>

namespace velmora {

namespace {

const char kGroupIndex[] = "velmoraGroupIndex";
const char kGroupWired[] = "velmoraGroupWired";

// A button that went down releases the other buttons of its group.
void releaseOthers(QToolButton *button)
{
    const int group = groupIndex(button);
    QWidget *parent = button->parentWidget();
    if (group <= 0 || !parent)
        return;
    const auto siblings = parent->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    for (QToolButton *other : siblings) {
        // Emits toggled(false), which the handler ignores, so releasing does not cascade.
        if (other != button && groupIndex(other) == group)
            other->setChecked(false);
    }
}

} // namespace

void setGroupIndex(QToolButton *button, int index)
{
    button->setProperty(kGroupIndex, index);
    button->setCheckable(index > 0);
    // The flag keeps a repeated call from connecting the handler twice.
    if (index > 0 && !button->property(kGroupWired).toBool()) {
        button->setProperty(kGroupWired, true);
        QObject::connect(button, &QToolButton::toggled, button, [button](bool down) {
            if (down)
                releaseOthers(button);
        });
    }
    // A button already down emits no toggled on joining a group.
    if (button->isChecked())
        releaseOthers(button);
}

int groupIndex(const QToolButton *button)
{
    return button->property(kGroupIndex).toInt();
}

} // namespace velmora
