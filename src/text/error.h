#pragma once

#include <QString>

#include <stdexcept>

namespace velmora {

/// A failure to report to the user. The message is shown as it stands, followed
/// by "." (see event_dispatch.h); file errors name the path.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

/// Ends the current command without any message (the user cancelled).
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "silent abort"; }
};

} // namespace velmora
