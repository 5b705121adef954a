// Reads arbitrary bytes as a CherryTree .ctd notebook, as an import does:
// it must end in a tree or the one clear error, never crash, hang or run
// away with memory; every note it makes must read back as a note.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-ctd-XXXXXX"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = work->path() + QStringLiteral("/book.ctd");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    korvel::ImportSettings settings;
    settings.limits.maxNotes = 2000;
    settings.limits.maxDepth = 32;
    try {
        const korvel::ImportResult result = korvel::ReadImportSource(path, settings);
        std::function<void(const korvel::ImportedNote&)> check = [&](const korvel::ImportedNote& note) {
            if (note.pictures.size() > 3) {
                std::fprintf(stderr, "more than three pictures\n");
                abort();
            }
            for (const korvel::ImportPicture& picture : note.pictures)
                if (!picture.bytes.startsWith("\x89PNG")) {
                    std::fprintf(stderr, "a picture that is no PNG\n");
                    abort();
                }
            QTextDocument document;
            korvel::LoadNoteText(note.text, korvel::NoteTextMode::Rich, &document);
            for (const korvel::ImportedNote& child : note.children) check(child);
        };
        check(result.root);
    } catch (const korvel::Error&) {
    }
    return 0;
}
