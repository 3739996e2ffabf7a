/*
 * Turns termination signals into a call on the Qt event loop through a self-pipe. The handler
 * writes one byte to a pipe, and a socket notifier on the pipe's read end runs the action in the
 * thread of the context object.
 */
#include "common/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumi {

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe, read by the
// event loop.
extern "C" void onTerminationSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
}

} // namespace

void OnTerminationSignal(QObject* context, std::function<void()> action) {
    if (signalPipe[0] < 0) {
        if (::pipe(signalPipe) != 0)
            return;
        for (int fd : signalPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, action = std::move(action)] {
                         char b;
                         [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &b, 1);
                         // The notifier is disabled after the first byte, so later signals only
                         // fill the pipe and the action runs once.
                         notifier->setEnabled(false);
                         action();
                     });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace lumi
