// Reads arbitrary bytes as a Markdown, HTML or text file of a folder being
// imported (the first byte chooses which). Beside the source lies a file
// that must never be read: pictures named by the text, through any path or
// link, may come only from inside the source folder.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "exchange/note_import.h"
#include "notes/note_text.h"
#include "platform/error.h"

static QTemporaryDir* work;
static QByteArray secret;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-md-XXXXXX"));
    QDir().mkpath(work->path() + QStringLiteral("/src/img"));
    // A picture outside the source, and a link to it from inside.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(work->path() + QStringLiteral("/secret.png"), "PNG");
    QFile in(work->path() + QStringLiteral("/secret.png"));
    if (!in.open(QIODevice::ReadOnly)) abort();
    secret = in.readAll();
    QFile::link(work->path() + QStringLiteral("/secret.png"), work->path() + QStringLiteral("/src/img/link.png"));
    image.fill(Qt::green);
    image.save(work->path() + QStringLiteral("/src/img/a.png"), "PNG");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kNames[] = {"/src/n.md", "/src/n.html", "/src/n.txt"};
    const char* name = kNames[data[0] % 3];
    for (const char* other : kNames) QFile::remove(work->path() + QLatin1String(other));
    QFile file(work->path() + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    file.close();
    korvel::ImportSettings settings;
    try {
        const korvel::ImportResult result = korvel::ReadImportSource(work->path() + QStringLiteral("/src"), settings);
        for (const korvel::ImportedNote& note : result.root.children) {
            if (note.pictures.size() > 3) abort();
            for (const korvel::ImportPicture& picture : note.pictures)
                if (picture.bytes == secret) {
                    std::fprintf(stderr, "a picture from outside the source was read\n");
                    abort();
                }
            QTextDocument document;
            korvel::LoadNoteText(note.text, korvel::NoteTextMode::Rich, &document);
        }
    } catch (const korvel::Error&) {
    }
    return 0;
}
