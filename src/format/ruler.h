#pragma once

#include <QFrame>

#include <functional>

class QLabel;

namespace velmora {

class EventDispatch;
class RichEdit;

/// The ruler under the toolbar: tick marks and the three indent markers of the
/// paragraph holding the selection. Markers are placed from the editor's
/// indents, and dragging one writes its indent back.
///
/// Positions are in pixels of the whole widget (its border and bevel are
/// drawn inside it), at 4/3 pixel per point, with a 6-pixel gutter at each end.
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

    /// Runs the mouse handlers, so an exception from the editor becomes the
    /// error box; when unset they run directly.
    void setDispatch(const EventDispatch *dispatch) { m_dispatch = dispatch; }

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

Q_SIGNALS:
    /// A dragged marker was let go and its indent written to the paragraph;
    /// the markers already stand at the new indents.
    void indentsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runHandler(const std::function<void()> &handler);
    void afterRelease();

    RichEdit &m_editor;
    QString m_caption;
    const EventDispatch *m_dispatch = nullptr;
};

} // namespace velmora
