#include "fileformats/rtf_picture.h"

#include "text/rich_format.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace velmora::rtf {

namespace {

enum Number { PicW, PicH, GoalW, GoalH, ScaleX, ScaleY };
enum Kind { Png, Jpeg, Emf, Wmf, Dib, WindowsBitmap, MacPict, OS2Metafile };

// Any real size or scale lies well inside this.
constexpr int kMaxNumber = 1'000'000;
// Word's largest page side, 22 inches, in twips: no picture is shown larger.
constexpr double kMaxShownTwips = 31680;
// Pictures with more pixels than this are not decoded (they are kept).
constexpr qint64 kMaxPixels = 50'000'000;
constexpr double kTwipsPerPixel = 15.0;

QImage readImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels)
        return QImage();
    return reader.read();
}

// A device-independent bitmap as RTF holds it lacks the file header of a .bmp
// file; with one in front, Qt's BMP reader takes it.
QImage readDib(const QByteArray &bytes)
{
    if (bytes.size() < 40)
        return QImage();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(data);
    if (headerSize < 12 || headerSize > quint32(bytes.size()))
        return QImage();
    quint32 paletteBytes = 0;
    if (headerSize >= 40) {
        const quint16 bitCount = qFromLittleEndian<quint16>(data + 14);
        const quint32 compression = qFromLittleEndian<quint32>(data + 16);
        quint32 colors = qFromLittleEndian<quint32>(data + 32);
        if (colors == 0 && bitCount <= 8)
            colors = 1u << bitCount;
        paletteBytes = std::min<quint32>(colors, 256) * 4;
        if (headerSize == 40 && compression == 3) // BI_BITFIELDS: three masks
            paletteBytes += 12;
    }
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + bytes.size()), file.data() + 2);
    qToLittleEndian<quint32>(14 + headerSize + paletteBytes, file.data() + 10);
    return readImage(file + bytes);
}

void appendHex(QByteArray &rtf, const QByteArray &bytes)
{
    static const char hex[] = "0123456789abcdef";
    constexpr qsizetype kPerLine = 64;
    const qsizetype lines = (bytes.size() + kPerLine - 1) / kPerLine;
    const qsizetype start = rtf.size();
    rtf.resize(start + 2 * bytes.size() + lines);
    char *out = rtf.data() + start;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        *out++ = hex[b >> 4];
        *out++ = hex[b & 15];
        if (i % kPerLine == kPerLine - 1 || i == bytes.size() - 1)
            *out++ = '\n';
    }
}

// Resources go by name alone, whatever their type: the picture as it came
// has a name of its own beside its image's.
QUrl originalName(const QString &name)
{
    return QUrl(name + QStringLiteral("#original"));
}

QImage resourceImage(const QTextDocument &document, const QString &name)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.metaType() == QMetaType::fromType<QImage>())
        return resource.value<QImage>();
    if (resource.metaType() == QMetaType::fromType<QPixmap>())
        return resource.value<QPixmap>().toImage();
    if (resource.metaType() == QMetaType::fromType<QByteArray>())
        return readImage(resource.toByteArray());
    return QImage();
}

} // namespace

bool PictureHeader::set(QByteArrayView name, std::optional<int> parameter)
{
    if (parameter)
        parameter = std::clamp(*parameter, -kMaxNumber, kMaxNumber);
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (name == kKinds[i]) {
            m_kind = static_cast<int>(i);
            m_kindParameter = parameter;
            return true;
        }
    }
    for (std::size_t i = 0; i < kNumbers.size(); ++i) {
        if (name == kNumbers[i]) {
            m_numbers[i] = parameter.value_or(0);
            return true;
        }
    }
    return false;
}

QByteArray PictureHeader::words() const
{
    QByteArray words;
    if (m_kind >= 0) {
        words.append('\\').append(kKinds[m_kind]);
        if (m_kindParameter)
            words.append(QByteArray::number(*m_kindParameter));
    }
    for (std::size_t i = 0; i < kNumbers.size(); ++i) {
        if (m_numbers[i])
            words.append('\\').append(kNumbers[i]).append(QByteArray::number(*m_numbers[i]));
    }
    return words;
}

QSizeF PictureHeader::displaySize(const QImage &image) const
{
    // The goal size, else the image's own, else the picture's extent (0.01 mm
    // for metafiles, pixels for bitmaps); then the scale.
    const bool metafile = m_kind == Emf || m_kind == Wmf || m_kind == MacPict || m_kind == OS2Metafile;
    const auto side = [&](int goal, int extent, int pixels) -> double {
        if (value(goal, 0) > 0)
            return value(goal, 0);
        if (pixels > 0)
            return pixels * kTwipsPerPixel;
        const int given = std::max(value(extent, 0), 0);
        return metafile ? given * 1440.0 / 2540.0 : given * kTwipsPerPixel;
    };
    const double width = side(GoalW, PicW, image.width()) * std::clamp(value(ScaleX, 100), 1, 1000) / 100.0;
    const double height = side(GoalH, PicH, image.height()) * std::clamp(value(ScaleY, 100), 1, 1000) / 100.0;
    return QSizeF(std::min(width, kMaxShownTwips) / kTwipsPerPixel, std::min(height, kMaxShownTwips) / kTwipsPerPixel);
}

QImage PictureHeader::decode(const QByteArray &bytes) const
{
    switch (m_kind) {
    case Png:
    case Jpeg:
        return readImage(bytes);
    case Dib:
        return readDib(bytes);
    default:
        return QImage(); // metafiles and the rest: kept, shown as a frame
    }
}

QTextImageFormat pictureFormat(const PictureHeader &header, const QByteArray &bytes, QTextDocument &document)
{
    const QImage image = header.decode(bytes);
    // Named by its content, so that pictures pasted between documents never
    // take each other's resource.
    const QString name = QStringLiteral("picture:")
                         + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (!image.isNull())
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    // The picture as it came, by the same name: a copy pasted within the
    // document (as HTML, which keeps only the name and the size) is written
    // back with it too.
    document.addResource(QTextDocument::UserResource, originalName(name), QVariantList{header.words(), bytes});
    const QSizeF size = header.displaySize(image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(size.width());
    format.setHeight(size.height());
    format.setProperty(picture::kPictureData, bytes);
    format.setProperty(picture::kPictureWords, header.words());
    return format;
}

void appendPicture(QByteArray &rtf, const QTextImageFormat &format, const QTextDocument &document)
{
    if (format.hasProperty(picture::kPictureData)) {
        rtf.append("{\\pict").append(picture::words(format)).append('\n');
        appendHex(rtf, picture::data(format));
        rtf.append('}');
        return;
    }
    const QVariantList kept = document.resource(QTextDocument::UserResource, originalName(format.name())).toList();
    if (kept.size() == 2) {
        rtf.append("{\\pict").append(kept[0].toByteArray()).append('\n');
        appendHex(rtf, kept[1].toByteArray());
        rtf.append('}');
        return;
    }
    // A picture from elsewhere (pasted): a PNG of its image, at its size.
    const QImage image = resourceImage(document, format.name());
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image))
        return;
    PictureHeader header;
    header.set("pngblip", std::nullopt);
    header.set("picw", image.width());
    header.set("pich", image.height());
    const double width = format.width() > 0 ? format.width() : image.width();
    const double height = format.height() > 0 ? format.height() : image.height();
    header.set("picwgoal", qRound(width * kTwipsPerPixel));
    header.set("pichgoal", qRound(height * kTwipsPerPixel));
    rtf.append("{\\pict").append(header.words()).append('\n');
    appendHex(rtf, png);
    rtf.append('}');
}

} // namespace velmora::rtf
