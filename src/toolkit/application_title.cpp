/*
 * Holds the application title in a function-local static, created empty on first use.
 */
#include "toolkit/application_title.h"

namespace velmora {

namespace {
QString &title()
{
    static QString value;
    return value;
}
} // namespace

void setApplicationTitle(const QString &value)
{
    title() = value;
}

QString applicationTitle()
{
    return title();
}

} // namespace velmora
