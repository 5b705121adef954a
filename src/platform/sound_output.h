#pragma once
// The sound output of the desktop: MP3 files decoded with libmpg123 and
// played on the default audio output (PulseAudio through Qt Multimedia).
#include <QObject>
#include <QString>

#include "platform/audio_output.h"

namespace korvel {

class SoundOutput : public QObject, public AudioOutput {
    Q_OBJECT
public:
    explicit SoundOutput(QObject* parent = nullptr);
    ~SoundOutput() override;

    // False when no audio output can be reached; the alerts are then silent.
    bool Start() override;
    // Decodes the whole file and plays it; a missing or undecodable file,
    // or an output that failed to start, plays nothing.
    void PlayFile(const QString& path) override;

    bool started() const { return started_; }
    // Sounds still playing (tests wait for them).
    int playing() const { return playing_; }

private:
    bool started_ = false;
    bool decoderReady_ = false;
    int playing_ = 0;
};

// The PCM samples (signed 16-bit, interleaved) of an MP3 file's bytes, with
// its rate and channel count; empty samples when it does not decode.
struct DecodedSound {
    QByteArray samples;
    long rate = 0;
    int channels = 0;
};
DecodedSound DecodeMp3(const QByteArray& bytes);

}  // namespace korvel
