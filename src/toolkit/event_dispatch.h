#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <type_traits>

class QWidget;

namespace velmora {

class Dialogs;

/// Runs event handlers so that no exception reaches Qt's event loop: a
/// velmora::SilentAbort shows nothing, any other exception shows an error box
/// captioned with the application title (application_title.h) and
/// the message followed by ".". The program then goes on.
///
/// Handlers connected through bind go with this object: once it is destroyed,
/// no signal reaches them. A window that declares its dispatch after the state
/// its handlers use therefore needs no disconnecting on the way out.
class EventDispatch : public QObject
{
    Q_OBJECT
public:
    /// Error boxes belong to window.
    EventDispatch(Dialogs &dialogs, QWidget *window) : m_dialogs(dialogs), m_window(window) {}

    /// Runs handler; returns false when it ended with an exception.
    bool run(const std::function<void()> &handler) const;

    /// Connects signal of sender to handler, run through run(). The handler
    /// takes the signal's arguments, or none.
    template <class Sender, class Signal, class F>
    QMetaObject::Connection bind(const Sender *sender, Signal signal, F handler) const
    {
        return QObject::connect(sender, signal, this, [this, handler](auto &&...args) {
            run([&] {
                if constexpr (std::is_invocable_v<const F &, decltype(args)...>)
                    handler(args...);
                else
                    handler();
            });
        });
    }

private:
    Dialogs &m_dialogs;
    QWidget *m_window;
};

} // namespace velmora
