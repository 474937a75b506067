#pragma once

#include <QWidget>

#include <functional>

namespace velmora::test {

/// Runs act on the next modal window as soon as it is up (the call that shows
/// it then returns as act leaves it). act must close the window; one that it
/// leaves open (a failed check inside act returns early) is closed here and
/// the running test fails, so a test never hangs on a modal window.
void whenModal(const std::function<void(QWidget *)> &act);

/// whenModal for a modal window of class T; another kind of window fails the
/// test and is closed.
template <class T>
void whenModalOf(const std::function<void(T *)> &act)
{
    whenModal([act](QWidget *window) {
        if (auto *typed = qobject_cast<T *>(window))
            act(typed);
    });
}

} // namespace velmora::test
