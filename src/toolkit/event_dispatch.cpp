#include "toolkit/event_dispatch.h"

#include "toolkit/application_title.h"
#include "toolkit/dialogs.h"
#include "text/error.h"

namespace velmora {

bool EventDispatch::run(const std::function<void()> &handler) const
{
    QString message;
    try {
        handler();
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const Error &error) {
        message = error.message();
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    }
    // Shown outside the handlers, so that the box runs with no exception alive.
    m_dialogs.showError(m_window, applicationTitle(), message + QLatin1Char('.'));
    return false;
}

} // namespace velmora
