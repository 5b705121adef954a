// The strong sealed form from arbitrary bytes: a check line, a sealed text
// and a sealed picture, opened on their own and as a protected note folder
// (setup.kvl, start.kvl, pic1.jpg.prt) as korvel-cli reads it. Nothing may
// crash or hang, and a real note's sealed parts with any bytes changed must
// never open to anything but what was sealed.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "notes/note_reader.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "protection/strong_seal.h"
#include "settings/settings_keys.h"

namespace {

const QString kNote = QString(32, 'f');
const QString kPassword = QStringLiteral("secret12");
const QString kText = QStringLiteral("{\\rtf1 fuzzed note\\par}\r\n");
const QByteArray kPicture = QByteArray("\xff\xd8\xff picture", 11);
QTemporaryDir* folder = nullptr;
std::optional<korvel::StrongNoteKey> key;
QString sealedText;
QByteArray sealedPicture;

void Put(const QString& name, const QByteArray& bytes) {
    QFile file(korvel::AppDir() + QStringLiteral("base/") + kNote + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) abort();
}

// A header may name up to 256 MiB and 16 passes, which the program accepts
// and takes seconds to hash: such inputs are not what this target looks for.
bool CheapToHash(const QByteArray& line) {
    if (!line.startsWith("KVS2:")) return true;
    const QByteArray bytes = QByteArray::fromBase64(line.mid(5));
    if (bytes.size() < 16) return true;
    const quint64 ops = qFromLittleEndian<quint32>(bytes.constData() + 8);
    const quint64 memKiB = qFromLittleEndian<quint32>(bytes.constData() + 12);
    return ops * memKiB <= 1024 || ops > korvel::kStrongMaxOps || memKiB > korvel::kStrongMaxMemKiB;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-sealed-v2-XXXXXX"));
    korvel::SetAppDir(folder->path());
    QDir().mkpath(folder->path() + QStringLiteral("/base/") + kNote);
    korvel::ProgramNoteCipher().Initialise(korvel::settings::kCodecPasswordDefault);
    korvel::SetStrongLimitsForTests(korvel::StrongLimits{1, 8});
    key.emplace(korvel::StrongNoteKey::Create(kPassword));
    sealedText = key->SealText(kText);
    sealedPicture = key->SealPicture(kPicture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    if (mode & 1) {
        // The real note's parts with the input XORed over them: changed at
        // all, they must fail; unchanged, they open as sealed.
        QByteArray text = sealedText.toLatin1(), picture = sealedPicture, line = key->checkLine().toLatin1();
        QByteArray& target = (mode & 6) == 0 ? text : (mode & 6) == 2 ? picture : line;
        bool changed = false;
        for (qsizetype i = 0; i < input.size() && i < target.size(); ++i) {
            target[i] = static_cast<char>(target[i] ^ input[i]);
            changed = changed || input[i] != 0;
        }
        if (!CheapToHash(line)) return 0;
        try {
            if (&target == &line) {
                const std::optional<korvel::StrongNoteKey> opened = korvel::StrongNoteKey::Open(QString::fromLatin1(line), kPassword);
                if (opened && changed) abort();
                if (!opened && !changed) abort();
            } else if (&target == &text) {
                const QString opened = key->OpenText(QString::fromLatin1(text));
                if (changed || opened != kText) abort();
            } else {
                const QByteArray opened = key->OpenPicture(picture);
                if (changed || opened != kPicture) abort();
            }
        } catch (const korvel::StrongSealError&) {
            if (!changed) abort();
        }
        return 0;
    }

    // Arbitrary parts, separated by 0xFF: check line, start.kvl, pic1.jpg.prt;
    // with mode bit 1 the real check line, so the text and picture reach the
    // cipher.
    QList<QByteArray> parts = input.split('\xff');
    while (parts.size() < 3) parts.append(QByteArray());
    const QByteArray line = (mode & 2) ? key->checkLine().toLatin1() : parts[0];
    if (!CheapToHash(line)) return 0;
    Put(QStringLiteral("setup.kvl"), "lock\r\n" + line + "\r\n8\r\n0\r\n0\r\n1\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    Put(QStringLiteral("start.kvl"), parts[1]);
    Put(QStringLiteral("pic1.jpg.prt"), parts[2]);
    try {
        QTextDocument document;
        if (korvel::ReadNoteDocument(kNote, kPassword, &document) == korvel::NoteReadResult::Ok)
            korvel::ReadNotePictures(kNote, kPassword);
    } catch (const korvel::Error&) {
    }
    return 0;
}
