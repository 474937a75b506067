#include "toolkit/help.h"

#include <QDesktopServices>
#include <QUrl>

namespace velmora {

bool HelpFacility::request(unsigned command, const QVariant &data)
{
    if (onHelp && onHelp(command, data))
        return true;
    if (helpFile.isEmpty())
        return false;
    // Without a help engine of its own, the desktop shows the named file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}

} // namespace velmora
