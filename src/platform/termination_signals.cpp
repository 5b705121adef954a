/*
 * A signal handler may not call into Qt, so it writes one byte to a socket pair, and a notifier on
 * the other end emits the signal from the event loop. The pair is process-wide and outlives the
 * object, so a later one reuses it.
 */
#include "platform/termination_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel {

namespace {
int g_fds[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    // Only async-signal-safe work here: wake the main loop.
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &c, 1);
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0) return;
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char c;
        // Without taking the byte out, the notifier would fire again and again for it.
        [[maybe_unused]] ssize_t n = ::read(g_fds[1], &c, 1);
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace korvel
