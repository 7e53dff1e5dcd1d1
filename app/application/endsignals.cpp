// SPDX-License-Identifier: MIT
#include "app/application/endsignals.h"

#include "app/log/applog.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The socket's two ends: the handler writes to the first, the listening object reads the
// second. Both stay open until the process exits: a handler may run on any thread at any
// time, and a descriptor closed under it could be another file's by then.
int socketEnds[2] = {-1, -1};
// Made by catchFromNow(), once.
bool caught = false;
// Whether an object listens: Waiting before the first one does (what comes is held for it),
// Ended once none does any more (what comes is dropped).
enum Listener : int { Waiting, Listening, Ended };
std::atomic<int> listener{Waiting};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only use lock-free state");

extern "C" void onEndSignal(int signal)
{
    if (listener.load(std::memory_order_relaxed) == Ended)
        return;
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full socket holds requests enough already.
    [[maybe_unused]] const ssize_t written = ::write(socketEnds[0], &number, 1);
    errno = savedErrno;
}

} // namespace

bool EndSignals::catchFromNow()
{
    if (caught)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, socketEnds) != 0) {
        // Said by the first object made, which tries again.
        socketEnds[0] = socketEnds[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals) {
        // Ignored when the process started (nohup, or a shell's background job): whoever
        // started it asked for that, and it stays so.
        struct sigaction inherited = {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO) &&
            inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    caught = true;
    return true;
}

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (!catchFromNow()) {
        qCWarning(lcApp) << "cannot listen for the signals that end the program:"
                         << qt_error_string(errno);
        return;
    }
    if (listener.load() == Listening)
        return; // another one listens
    m_notifier = new QSocketNotifier(socketEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readRequests);
    listener.store(Listening);
    // What came before is there to be read, and is reported once the event loop runs.
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    // The process is on its way out: what comes from now on is dropped.
    listener.store(Ended);
    delete m_notifier;
}

void EndSignals::readRequests()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(socketEnds[1], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            qCInfo(lcApp) << "asked to end by signal" << numbers[i];
            emit requested(numbers[i]);
        }
    }
}
