#pragma once
// The sound output for reminder alerts. Start() runs once at start-up; a
// false result means the program goes on without sound.
#include <QString>

namespace korvel {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual bool Start() = 0;
    virtual void PlayFile(const QString& path) = 0;
};

}  // namespace korvel
