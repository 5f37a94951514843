// SPDX-License-Identifier: MIT
// The ThreadSanitizer build's check of itself, on hand-overs as the program makes them: jobs given
// to a thread pool, their answers queued back to the window's thread. With "ordered" every datum
// passes only through those hand-overs: there must be no report. The pool has one thread, and the
// second job waits in the pool's queue until the first is done, so the thread takes it from there
// under Qt's own lock, which the sanitizer cannot see (qt_order.cpp tells it). With "racy" the
// first job's input is written once more after the hand-over: that race must be reported, or the
// build would pass anything.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool racy = argc > 1 && std::strcmp(argv[1], "racy") == 0;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // Relaxed: it orders nothing the sanitizer could see, it only keeps the first job running
    // until the second is queued behind it.
    std::atomic<bool> secondQueued{false};
    int input = 1;
    int answers = 0;
    auto answer = [&](int value) {
        QMetaObject::invokeMethod(&app, [&, value] {
            answers += value;
            if (answers == 1 + 2)
                app.quit();
        });
    };
    pool.start([&] {
        const int read = input;
        while (!secondQueued.load(std::memory_order_relaxed))
            std::this_thread::yield();
        answer(read);
    });
    // Larger than what std::function keeps inside itself: the job reads what this thread wrote.
    const std::array<int, 8> second{2};
    pool.start([&answer, second] { answer(second[0]); });
    secondQueued.store(true, std::memory_order_relaxed);
    if (racy)
        input = 1;
    app.exec();
    pool.waitForDone();
    return answers == 1 + 2 ? 0 : 1;
}
