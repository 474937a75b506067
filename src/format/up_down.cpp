/*
 * Steps the number in an edit box from two arrow buttons or the Up and Down keys. Both routes end
 * in step, which rewrites the box's text; setRange and setPosition change the stored position
 * alone. A step starts from that position only when the text is not an integer.
 */
#include "format/up_down.h"

#include "format/integer_text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace velmora {

UpDown::UpDown(QLineEdit *buddy, QWidget *parent)
    : QWidget(parent), m_buddy(buddy), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    for (QToolButton *arrow : {m_up, m_down}) {
        arrow->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was.
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    m_buddy->installEventFilter(this);
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // std::clamp needs ordered bounds, so a maximum below the minimum becomes the minimum.
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

void UpDown::setPosition(int position)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
}

void UpDown::step(int delta)
{
    // Start from what the box shows, so a step follows the size the toolbar
    // displays rather than the last position stepped to.
    if (const std::optional<qint32> shown = textToInteger(m_buddy->text()))
        m_position = std::clamp<int>(*shown, m_minimum, m_maximum);
    // With range 0 to 100, a box showing 500 is first brought to 100, so a step down gives 99.
    m_position = std::clamp(m_position + delta, m_minimum, m_maximum);
    m_buddy->setText(QString::number(m_position));
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            // Consumes the key, so the edit box never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent *)
{
    const int upHeight = height() / 2;
    m_up->setGeometry(0, 0, width(), upHeight);
    m_down->setGeometry(0, upHeight, width(), height() - upHeight);
}

} // namespace velmora
