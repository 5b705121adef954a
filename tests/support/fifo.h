#pragma once
// A FIFO in place of a data file: a plain open of it for reading waits for a
// writer that never comes. RunAtOnce runs a call that must refuse it at once;
// should the call hang, the FIFO's other end is opened so it can end, and the
// result says it did not finish in time, so a hang fails the test instead of
// stopping the run.
#include <QFile>
#include <QString>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::test {

inline bool MakeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// Lets a reader stuck in opening or reading the FIFO go on (it reads an end of file).
inline void ReleaseFifo(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

// The call's result, or nothing when it took longer than the wait.
template <typename T>
std::optional<T> RunAtOnce(const std::function<T()>& call, const QString& fifo,
                           std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    std::future<T> result = std::async(std::launch::async, call);
    if (result.wait_for(wait) == std::future_status::ready) return result.get();
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) ReleaseFifo(fifo);
    result.get();
    return std::nullopt;
}

}  // namespace korvel::test
