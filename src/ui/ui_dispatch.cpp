/*
 * Hands a function over to the thread this object lives in while the caller waits.
 */
#include "ui/ui_dispatch.h"

#include <QThread>

namespace sondrik {

UiDispatcher::UiDispatcher(QObject* parent) : QObject(parent) {}

bool UiDispatcher::run(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    if (_closed) return false;
    // The blocking connection keeps the caller's fn alive until the lambda has returned, so a
    // reference to it is enough.
    return QMetaObject::invokeMethod(
        this,
        [this, &fn] {
            if (!_closed) fn();
        },
        Qt::BlockingQueuedConnection);
}

void UiDispatcher::close() {
    _closed = true;
}

}  // namespace sondrik
