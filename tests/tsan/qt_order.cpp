// SPDX-License-Identifier: MIT
// Linked into the suites of the ThreadSanitizer build only. Qt is not built with the sanitizer:
// the order Qt itself promises between threads (a job given to a thread pool runs after it was
// given, waitForDone() returns after the pool's jobs, a call queued to another thread runs after it
// was queued) is kept by locks inside Qt's libraries that the sanitizer cannot see (Qt's mutexes
// wait on futexes). Without that order, every capture of a job would be told as a race with the
// code that made it. These definitions take the place of Qt's own for the calls our code makes
// (the executable's symbols come first) and tell the sanitizer that order, then call Qt's own.
// They add nothing else: two threads that touch the same data outside these hand-overs are told
// as before.
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <cstring>
#include <dlfcn.h>
#include <functional>

extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

namespace {

// Qt's own definition of a function these take the place of, by its symbol.
template <typename F> F qtOwn(const char *symbol)
{
    void *own = ::dlsym(RTLD_NEXT, symbol);
    if (!own)
        qFatal("qt_order: Qt's %s is missing", symbol);
    F f;
    static_assert(sizeof f == sizeof own);
    memcpy(&f, &own, sizeof f);
    return f;
}

// A job that first takes the order its giver left, and when done leaves the order its pool's
// waitForDone() takes. The order is kept at the job's own address, which the running job knows
// without reading anything its giver wrote (its captures are read only after that).
class OrderedJob
{
public:
    OrderedJob(QThreadPool *pool, std::function<void()> job) : m_pool(pool), m_job(std::move(job)) {}
    void operator()()
    {
        __tsan_acquire(this);
        m_job();
        __tsan_release(m_pool);
    }

private:
    QThreadPool *m_pool;
    std::function<void()> m_job;
};

std::function<void()> ordered(QThreadPool *pool, std::function<void()> job)
{
    // Larger than what std::function keeps inside itself: it stays where it is made, however often
    // Qt moves the std::function.
    static_assert(sizeof(OrderedJob) > 2 * sizeof(void *));
    std::function<void()> f = OrderedJob(pool, std::move(job));
    __tsan_release(f.target<OrderedJob>());
    return f;
}

// A queued call that takes the order its caller left before it runs.
class OrderedCall : public QtPrivate::QSlotObjectBase
{
public:
    explicit OrderedCall(QtPrivate::QSlotObjectBase *call) : QSlotObjectBase(&impl), m_call(call)
    {
        __tsan_release(this);
    }

private:
    static void impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret)
    {
        auto *me = static_cast<OrderedCall *>(self);
        switch (which) {
        case Destroy:
            me->m_call->destroyIfLastRef();
            delete me;
            break;
        case Call:
            __tsan_acquire(me);
            me->m_call->call(receiver, args);
            break;
        default:
            if (ret)
                *ret = false;
            break;
        }
    }
    QtPrivate::QSlotObjectBase *m_call;
};

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using Own = void (*)(QThreadPool *, std::function<void()>, int);
    static const Own own = qtOwn<Own>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    own(this, ordered(this, std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    using Own = bool (*)(QThreadPool *, std::function<void()>);
    static const Own own = qtOwn<Own>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    return own(this, ordered(this, std::move(functionToRun)));
}

bool QThreadPool::waitForDone(int msecs)
{
    using Own = bool (*)(QThreadPool *, int);
    static const Own own = qtOwn<Own>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = own(this, msecs);
    __tsan_acquire(this);
    return done;
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    using Own = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
    static const Own own = qtOwn<Own>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    return own(object, new OrderedCall(slot), type, ret);
}
