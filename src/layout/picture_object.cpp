#include "layout/picture_object.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace velmora {

namespace {

QImage imageOf(QTextDocument *document, const QTextImageFormat &format)
{
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
    if (resource.metaType() == QMetaType::fromType<QImage>())
        return resource.value<QImage>();
    if (resource.metaType() == QMetaType::fromType<QPixmap>())
        return resource.value<QPixmap>().toImage();
    if (resource.metaType() == QMetaType::fromType<QByteArray>())
        return QImage::fromData(resource.toByteArray());
    return QImage();
}

} // namespace

QSizeF PictureObject::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    // As Qt's own layout sizes an image: the format's sizes in whole pixels,
    // a missing one from the image (in its proportions when the other is given).
    const QTextImageFormat image = format.toImageFormat();
    const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
    int width = qRound(image.width());
    int height = qRound(image.height());
    if (!hasWidth || !hasHeight) {
        const QImage picture = imageOf(document, image);
        const QSize own = picture.isNull() ? QSize(0, 0) : picture.size();
        if (!hasWidth && !hasHeight) {
            width = own.width();
            height = own.height();
        } else if (!hasWidth) {
            width = own.height() > 0 ? qRound(height * (own.width() / double(own.height()))) : 0;
        } else {
            height = own.width() > 0 ? qRound(width * (own.height() / double(own.width()))) : 0;
        }
    }
    return QSizeF(std::max(width, 0), std::max(height, 0));
}

void PictureObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                               const QTextFormat &format)
{
    const QImage picture = imageOf(document, format.toImageFormat());
    if (!picture.isNull()) {
        painter->drawImage(rect, picture);
        return;
    }
    // A picture Qt cannot draw (a metafile, say) is kept; its frame shows where.
    painter->save();
    painter->setPen(QPen(Qt::gray, 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

} // namespace velmora
