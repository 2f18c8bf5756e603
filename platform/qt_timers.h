#pragma once

#include "timers.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

namespace valdex {

// One QTimer per id; a period of 0 fires at the next turn of the event loop.
class QtTimers final : public QObject, public Timers {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtTimers)

  public:
    explicit QtTimers(QObject* parent = nullptr) : QObject(parent) {}

    void start(int id, int periodMs) override;
    void stop(int id) override;
    bool isActive(int id) const override;

  private:
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

} // namespace valdex
