#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace velmora {

/// Request codes of the help engine.
enum HelpCommand : unsigned {
    HELP_CONTENTS = 3,
    HELP_HELPONHELP = 4,
    HELP_PARTIALKEY = 0x105,
};

/// The application's help facility: a request goes to the help-request handler
/// when one is installed, else to the help file when one is named, else nowhere.
class HelpFacility
{
public:
    /// Answers a request itself when it returns true.
    std::function<bool(unsigned command, const QVariant &data)> onHelp;
    /// The help file; none is named by the program.
    QString helpFile;

    /// Returns true when the request was handled.
    bool request(unsigned command, const QVariant &data);
};

} // namespace velmora
