#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// The screenshot mode's scripted runs wait for what a user would wait for
// (a device in sync, curves computed) with the event loop running, checking
// every `pollIntervalMs`.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollIntervalMs = 50)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(pollIntervalMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}
