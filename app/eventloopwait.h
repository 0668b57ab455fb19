#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// The screenshot mode's scripted runs wait for what a user would wait for
// (a device in sync, curves computed) with the event loop running, checking
// every `pollIntervalMs`. A quit under way (QCoreApplication::exit(), which
// a termination signal or the end of the run calls) ends the wait at once:
// from then on every event loop returns as soon as it starts, so waiting on
// would only spin.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollIntervalMs = 50)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        bool polled = false;
        QTimer::singleShot(pollIntervalMs, &loop, [&loop, &polled] {
            polled = true;
            loop.quit();
        });
        loop.exec();
        // Nothing but the application's exit ends this loop before its timer.
        if (!polled)
            break;
    }
    return done();
}
