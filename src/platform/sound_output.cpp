/*
 * Plays MP3 files on the default audio output: PlayFile reads the whole file, DecodeMp3 turns it
 * into 16-bit samples in memory, and a QAudioSink pulls them from a QBuffer. Start must have
 * succeeded first, or PlayFile does nothing. Each call makes its own sink, so sounds may overlap,
 * and playing_ counts the unfinished ones. A file that cannot be read or decoded gives silence,
 * not an error.
 */
#include "platform/sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <memory>
#include <mpg123.h>

#include "platform/error.h"
#include "platform/line_file.h"

namespace korvel {

SoundOutput::SoundOutput(QObject* parent) : QObject(parent) {}

SoundOutput::~SoundOutput() = default;

bool SoundOutput::Start() {
    decoderReady_ = mpg123_init() == MPG123_OK;
    started_ = decoderReady_ && !QMediaDevices::defaultAudioOutput().isNull();
    return started_;
}

DecodedSound DecodeMp3(const QByteArray& bytes) {
    DecodedSound sound;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) return sound;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Signed 16-bit at the file's own rate and channels: every output takes it.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle) != MPG123_OK) {
        mpg123_delete(handle);
        return sound;
    }
    QByteArray out;
    unsigned char buffer[16384];
    size_t done = 0;
    // The whole file is fed here; the later calls pass no input and only drain the decoder. A full
    // buffer of 16384 bytes is 4096 stereo frames of 4 bytes.
    int result = mpg123_decode(handle, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), buffer,
                               sizeof buffer, &done);
    while (true) {
        if (done > 0) out.append(reinterpret_cast<const char*>(buffer), qsizetype(done));
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(handle, &sound.rate, &sound.channels, &encoding);
        } else if (result != MPG123_OK) {
            break;  // MPG123_NEED_MORE: all fed bytes are decoded; or an error
        }
        result = mpg123_decode(handle, nullptr, 0, buffer, sizeof buffer, &done);
    }
    mpg123_delete(handle);
    // Without a known format the samples stay empty, which PlayFile takes as nothing to play. An
    // error midway keeps what was decoded before it.
    if (sound.rate > 0 && sound.channels > 0) sound.samples = out;
    return sound;
}

void SoundOutput::PlayFile(const QString& path) {
    if (!started_) return;
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const Error&) {
        return;  // no sound file: a silent alert
    }
    const DecodedSound sound = DecodeMp3(bytes);
    if (sound.samples.isEmpty()) return;

    QAudioFormat format;
    format.setSampleRate(int(sound.rate));
    format.setChannelCount(sound.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    auto* sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, this);
    // Child of the sink, so it lives as long as the sink reads from it.
    auto* buffer = new QBuffer(sink);
    buffer->setData(sound.samples);
    buffer->open(QIODevice::ReadOnly);
    ++playing_;
    // Idle: everything was played; Stopped: the output went away. Either
    // ends this sound once.
    auto done = std::make_shared<bool>(false);
    // stop() can raise another state change and re-enter here, so the flag is set before it and
    // playing_ drops once. deleteLater, because this may run inside the sink's own signal.
    auto finish = [this, sink, done] {
        if (*done) return;
        *done = true;
        --playing_;
        sink->stop();
        sink->deleteLater();
    };
    connect(sink, &QAudioSink::stateChanged, this, [finish](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) finish();
    });
    sink->start(buffer);
    if (sink->error() != QAudio::NoError) finish();
}

}  // namespace korvel
