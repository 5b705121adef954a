// Opening a protected note's text in the two sealed forms, as every reader
// does it (setup.kvl and start.kvl read, the text opened to the editor's
// bytes): the strong form pays the password hash once per run (PasswordHash,
// at the measured default limits), then each open must stay within 1.5x the
// compatible form's time (OpenStrong / OpenCompatible, same text).
//
//   bench_strong_seal --benchmark_format=console
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include "notes/note_protection.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "protection/strong_seal.h"

namespace {

const QString kPassword = QStringLiteral("bench password");
const QString kCompatible = QString(32, 'c');
const QString kStrong = QString(32, 'e');

// A note of `bytes` bytes of RTF, mostly ASCII as the editor writes it.
QByteArray NoteText(qsizetype bytes) {
    const QByteArray line = "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 some words of a note\\par}\r\n";
    QByteArray text;
    while (text.size() < bytes) text += line;
    return text;  // whole lines: the sealed text is the file's lines, each with CR LF
}

struct Folder {
    QTemporaryDir dir;
    Folder() { korvel::SetAppDir(dir.path()); }
    void Make(const QString& noteId, qsizetype bytes, korvel::SealForm form) {
        const QString folder = dir.path() + "/base/" + noteId + "/";
        QDir().mkpath(folder);
        korvel::WriteFileAtomically(folder + "start.kvl", NoteText(bytes));
        const QStringList lines{"unlock", noteId, "8", "0", "0", "0", "0", "0", ".jpg", ".jpg", ".jpg"};
        korvel::WriteFileAtomically(folder + "setup.kvl", korvel::EncodeLines(lines));
        korvel::NoteCipher cipher;
        korvel::ProtectNoteFolder(noteId, {lines, korvel::TextEncoding::Ansi}, kPassword, cipher, form);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void PasswordHash(benchmark::State& state) {
    korvel::SetStrongLimitsForTests(std::nullopt);
    const QString line = korvel::StrongNoteKey::Create(kPassword).checkLine();
    for (auto _ : state) {
        korvel::ForgetStrongKeys();
        benchmark::DoNotOptimize(korvel::StrongNoteKey::Open(line, kPassword));
    }
    const korvel::StrongLimits limits = korvel::StrongSealLimits();
    state.SetLabel(QStringLiteral("Argon2id, %1 passes, %2 MiB").arg(limits.opsLimit).arg(limits.memLimitKiB / 1024).toStdString());
}
BENCHMARK(PasswordHash)->Unit(benchmark::kMillisecond)->Iterations(5);

void Open(benchmark::State& state, korvel::SealForm form) {
    const qsizetype bytes = state.range(0);
    const QString noteId = (form == korvel::SealForm::Strong ? kStrong : kCompatible).left(24) + QString::number(bytes).rightJustified(8, '0');
    folder().Make(noteId, bytes, form);
    korvel::NoteCipher cipher;
    // The run's one password hash is done by the first open.
    if (korvel::OpenSealedNoteText(noteId, kPassword, cipher) != NoteText(bytes)) state.SkipWithError("opened wrong");
    for (auto _ : state) benchmark::DoNotOptimize(korvel::OpenSealedNoteText(noteId, kPassword, cipher));
    state.SetBytesProcessed(state.iterations() * bytes);
}
void OpenCompatible(benchmark::State& state) { Open(state, korvel::SealForm::Compatible); }
void OpenStrong(benchmark::State& state) { Open(state, korvel::SealForm::Strong); }
BENCHMARK(OpenCompatible)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenStrong)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
