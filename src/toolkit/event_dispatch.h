#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velmora {

class Dialogs;

/// Runs event handlers so that no exception reaches Qt's event loop: a
/// velmora::SilentAbort shows nothing, any other exception shows an error box
/// captioned with the application title (application_title.h) and
/// the message followed by ".". The program then goes on.
class EventDispatch
{
public:
    EventDispatch(Dialogs &dialogs, QWidget *parent) : m_dialogs(dialogs), m_parent(parent) {}

    /// Runs handler; returns false when it ended with an exception.
    bool run(const std::function<void()> &handler) const;

    /// Wraps handler for connecting to a signal.
    template <class F>
    auto wrap(F handler) const
    {
        return [this, handler](auto &&...args) {
            run([&] { handler(args...); });
        };
    }

private:
    Dialogs &m_dialogs;
    QWidget *m_parent;
};

} // namespace velmora
