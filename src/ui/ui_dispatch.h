// Carries widget operations requested by worker threads to the UI thread and
// waits for them; refuses new work once the event loop has ended, so that no
// worker can wait for ever on a loop that will not run again.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

namespace sondrik {

class UiDispatcher : public QObject {
    Q_OBJECT
  public:
    explicit UiDispatcher(QObject* parent = nullptr);

    // Runs fn on the UI thread and returns when it has run. Called on the UI
    // thread, it runs fn directly (a blocking hand-off to itself would
    // deadlock). Returns false, without running fn, once closed.
    bool run(const std::function<void()>& fn);
    void close();

  private:
    std::atomic<bool> _closed{false};
};

}  // namespace sondrik
