#pragma once
// The error that ends the current command. Its message is shown to the user
// as it stands by the program-wide handler, so it must read well on its own.
#include <QString>
#include <stdexcept>

namespace korvel {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// Ends the current command without a message: the user has already been
// told, or chose to stop.
struct SilentAbort {};

}  // namespace korvel
