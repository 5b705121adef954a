// The alert's sound through a real audio stack: a PulseAudio server of the
// test's own with a null sink, whose monitor is recorded while the program's
// audio output plays ding.mp3.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "platform/sound_output.h"
#include "pulse_server.h"

namespace korvel {
namespace {

const QString kDing = QStringLiteral(KORVEL_DING);

int Peak(const QByteArray& s16) {
    int peak = 0;
    const auto* samples = reinterpret_cast<const qint16*>(s16.constData());
    for (qsizetype i = 0; i < s16.size() / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

TEST(AlertSound, DingMp3Decodes) {
    QFile file(kDing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const DecodedSound sound = DecodeMp3(file.readAll());
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_GT(sound.samples.size(), 44100);  // about a second of 16-bit samples
    EXPECT_GT(Peak(sound.samples), 10000);
    EXPECT_TRUE(DecodeMp3("not an mp3 at all").samples.isEmpty());
}

TEST(AlertSound, PlaysThroughPulseAudio) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start()) << server.error().toStdString();
    // Before the first use of the audio devices: they connect once.
    qputenv("PULSE_SERVER", server.address().toUtf8());

    SoundOutput output;
    ASSERT_TRUE(output.Start());

    QProcess recorder;
    recorder.start("parec", {"--server=" + server.address(), QString("--device=%1.monitor").arg(test::PulseServer::kSink),
                             "--format=s16le", "--rate=44100", "--channels=1", "--raw", "--latency-msec=20"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QTest::qWait(300);  // the recording stream is connected

    // A missing file plays nothing.
    output.PlayFile(kDing + ".missing");
    EXPECT_EQ(output.playing(), 0);

    output.PlayFile(kDing);
    EXPECT_EQ(output.playing(), 1);
    QElapsedTimer waited;
    waited.start();
    while (output.playing() > 0 && waited.elapsed() < 8000) QTest::qWait(50);
    EXPECT_EQ(output.playing(), 0) << "the sound did not end";
    QTest::qWait(300);
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(3000));
    const QByteArray recorded = recorder.readAllStandardOutput();
    EXPECT_GT(recorded.size(), 44100) << "less than half a second was recorded";
    EXPECT_GT(Peak(recorded), 3000) << "only silence reached the sink";
}

}  // namespace
}  // namespace korvel
