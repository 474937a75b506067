#pragma once

#include <QFrame>

#include <functional>

class QLabel;

namespace velmora {

class RichEdit;

/// The ruler under the toolbar: tick marks and the three indent markers of the
/// paragraph holding the selection. Markers are placed from the editor's
/// indents, and dragging one writes its indent back.
class Ruler : public QFrame
{
    Q_OBJECT
public:
    Ruler(QWidget *parent, RichEdit &editor);

    /// Points to pixels and back, both truncating toward zero.
    static int T(int points);
    static int U(int pixels);

    /// Sets the tick caption: 100 pairs of a tab and "|".
    void BuildRulerTicks();
    QString caption() const { return m_caption; }

    /// Places the markers from the indents of the current paragraph.
    void placeMarkers();
    /// Keeps RulerLine 4 pixels short of both ends.
    void RulerResize();

    /// Called by the release handlers to bring toolbar and ruler in step.
    std::function<void()> selectionChange;

    QLabel *FirstInd = nullptr;
    QLabel *LeftInd = nullptr;
    QLabel *RightInd = nullptr;
    QFrame *RulerLine = nullptr;

    int FDragOffset = 0;
    bool FDraggingMarker = false;

    void RulerItemMouseDown(QLabel *marker, int x, int y);
    void RulerItemMouseMove(QLabel *marker, int x, int y);
    void FirstIndMouseUp();
    void LeftIndMouseUp();
    void RightIndMouseUp();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RichEdit &m_editor;
    QString m_caption;
};

} // namespace velmora
