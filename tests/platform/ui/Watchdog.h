#pragma once
// For tests that run the real message loop: ends every loop and fails the test when the loop is
// still running long after it should have ended, so that a fault shows as a failure, not a hang.
#include <gtest/gtest.h>

#include <QTimer>

#include "platform/ui/Application.h"

class Watchdog {
public:
    explicit Watchdog(int milliseconds = 30000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            ADD_FAILURE() << "the message loop did not end";
            ui::Application::Terminate();
        });
        timer_.start(milliseconds);
    }

private:
    QTimer timer_;
};
