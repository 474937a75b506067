// libFuzzer target: the reader must take any bytes without crashing, hanging
// or leaking, and what it reads must survive a write and a second read.
#include "fileformats/document_file.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     static_cast<qsizetype>(size));
    const auto document = velmora::rtf::readDocument(input);
    const QByteArray written = velmora::rtf::writeDocument(*document);
    const auto again = velmora::rtf::readDocument(written);
    if (velmora::rtf::writeDocument(*again) != written)
        std::abort(); // writing what we read must be stable
    return 0;
}
