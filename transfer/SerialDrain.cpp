#include "transfer/SerialDrain.h"

#include <QSerialPort>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pthread.h>
#include <termios.h>
#endif

namespace {

#ifdef Q_OS_UNIX
/// The signal that ends a wait the line holds (the wait then returns EINTR);
/// 0 when the program already uses it for something else.
int interruptSignal()
{
    static const int signal = [] {
        const int candidate = SIGRTMIN + 6;
        struct sigaction current
        {
        };
        if (::sigaction(candidate, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            return 0;
        }
        struct sigaction interrupt
        {
        };
        interrupt.sa_handler = [](int) {
        };
        sigemptyset(&interrupt.sa_mask);
        interrupt.sa_flags = 0; // no restart: the wait must return
        return ::sigaction(candidate, &interrupt, nullptr) == 0 ? candidate : 0;
    }();
    return signal;
}
#endif

} // namespace

/// One tcdrain on a thread of its own, with a way to end it early.
class SerialDrain::Wait
{
public:
    /// Starts tcdrain on \a descriptor; \a done runs on the waiting thread when it returns.
    Wait(int descriptor, std::function<void()> done)
        : m_state(std::make_shared<State>())
    {
#ifdef Q_OS_UNIX
        interruptSignal(); // before any thread could be signalled
        m_thread = std::thread([state = m_state, descriptor, done = std::move(done)] {
            ::tcdrain(descriptor);
            const std::lock_guard lock(state->mutex);
            state->finished = true;
            state->changed.notify_all();
            // Under the lock, so that a wait given up on never reports afterwards.
            if (done && !state->abandoned) {
                done();
            }
        });
#else
        Q_UNUSED(descriptor);
        m_state->finished = true;
        if (done) {
            done();
        }
#endif
    }

    ~Wait()
    {
        end();
    }

    /// Waits at most \a milliseconds; true when the drain has returned.
    bool waitFor(int milliseconds)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [this] { return m_state->finished; });
    }

    /// Ends the wait now and joins the thread.
    void end()
    {
        if (!m_thread.joinable()) {
            return;
        }
#ifdef Q_OS_UNIX
        const int signal = interruptSignal();
        // A signal that comes before the thread is inside tcdrain is lost: repeat it.
        while (!waitFor(signal ? 10 : 200)) {
            if (signal == 0) {
                // Nothing can end the wait: leave it to end with the line, unheard.
                const std::lock_guard lock(m_state->mutex);
                m_state->abandoned = true;
                m_thread.detach();
                return;
            }
            ::pthread_kill(m_thread.native_handle(), signal);
        }
#endif
        m_thread.join();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        bool abandoned = false;
    };

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

SerialDrain::SerialDrain(QObject *parent)
    : QObject(parent)
{ }

SerialDrain::~SerialDrain()
{
    SerialDrain::abort();
}

void SerialDrain::start(QSerialPort &port)
{
    abort();
    const quint64 generation = ++m_generation;
    m_wait = std::make_unique<Wait>(int(port.handle()), [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != m_generation || !m_wait) {
                    return; // aborted meanwhile
                }
                m_wait.reset();
                Q_EMIT drained();
            },
            Qt::QueuedConnection);
    });
}

void SerialDrain::abort()
{
    ++m_generation;
    m_wait.reset();
}

bool SerialDrain::isRunning() const
{
    return m_wait != nullptr;
}

bool SerialDrain::waitUntilSent(const QSerialPort &port, int milliseconds)
{
    if (!port.isOpen()) {
        return true;
    }
    Wait wait(int(port.handle()), {});
    return wait.waitFor(milliseconds);
}
