#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace velmora {

/// Up and down arrows bound to an edit box holding a number. Each step reads
/// the box's number (keeping the last position when it holds none), moves it
/// by one within the range, without wrapping, and writes it back as the box's
/// text. The Up and Down keys in the box step it too.
class UpDown : public QWidget
{
    Q_OBJECT
public:
    UpDown(QLineEdit *buddy, QWidget *parent);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int position() const { return m_position; }
    void setPosition(int position);

    /// One step up (+1) or down (-1), as a click on an arrow.
    void step(int delta);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_buddy;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
};

} // namespace velmora
