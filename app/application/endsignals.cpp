// SPDX-License-Identifier: MIT
#include "app/application/endsignals.h"

#include "app/log/applog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The socket's two ends: the handler writes to the first, the object reads the second.
int socketEnds[2] = {-1, -1};
struct sigaction earlierActions[std::size(Signals)];

extern "C" void onEndSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full socket holds requests enough already.
    [[maybe_unused]] const ssize_t written = ::write(socketEnds[0], &number, 1);
    errno = savedErrno;
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (socketEnds[0] >= 0)
        return; // another one listens
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, socketEnds) != 0) {
        qCWarning(lcApp) << "cannot listen for the signals that end the program:"
                         << qt_error_string(errno);
        socketEnds[0] = socketEnds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(socketEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readRequests);

    struct sigaction action = {};
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &action, &earlierActions[i]);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &earlierActions[i], nullptr);
    delete m_notifier;
    ::close(socketEnds[0]);
    ::close(socketEnds[1]);
    socketEnds[0] = socketEnds[1] = -1;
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
