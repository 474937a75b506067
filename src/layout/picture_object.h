#pragma once

#include <QObject>
#include <QTextObjectInterface>

namespace velmora {

/// Lays out and draws the pictures of a document (QTextImageFormat objects):
/// at the format's width and height, else the image's own size; the image
/// from the document's resources, or a frame where it does not decode.
class PictureObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};

} // namespace velmora
