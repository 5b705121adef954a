// korvel-cli export: the whole catalogue as folders and files.
//
// The export is written into a new folder beside OUTDIR and renamed into
// place at the end, so an interrupted export never leaves a half-written
// OUTDIR; files are not flushed one by one, the file system is flushed once
// before the rename. Notes are converted on all cores; what is printed and
// written is the same as one note after the other.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentMap>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/note_id.h"
#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "notes/note_reader.h"
#include "notes/text_export.h"
#include "platform/error.h"
#include "platform/safe_name.h"

namespace korvel::cli {
namespace {

// Nodes converted side by side before their messages are printed in order.
constexpr std::size_t kChunk = 256;

// The page shows the pictures written beside it, after the note's text.
QString WithPictures(QString html, const std::vector<NotePicture>& pictures) {
    if (pictures.empty()) return html;
    QString images;
    for (const NotePicture& picture : pictures)
        images += QStringLiteral("<p><img src=\"%1\" alt=\"%1\" style=\"max-width:100%\"></p>\n").arg(picture.fileName.toHtmlEscaped());
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"));
    html.insert(end >= 0 ? end : html.size(), images);
    return html;
}

// A new file in the export's own new folder: never one already there (a
// link included), and no flush to disk per file; the folder becomes OUTDIR
// only when everything is written.
void WriteNewFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Error(QStringLiteral("%1: cannot write the file: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Error(QStringLiteral("%1: cannot write the file: %2").arg(path, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("%1: cannot write the file: %2").arg(path, file.errorString()));
}

enum class Outcome { Exported, Skipped, Missing };

struct Job {
    const CatalogueNode* node = nullptr;
    QString folder;
    // Filled by the worker.
    Outcome outcome = Outcome::Missing;
    QString messages;  // warnings, printed in tree order
    QString failure;   // a write that failed ends the export
    // A note under a second node is converted after the first, never beside
    // it: reading a note may finish its interrupted protection.
    bool repeat = false;
};

void ExportNote(Job& job, bool html, const std::optional<QString>& password) {
    const CatalogueNode& node = *job.node;
    try {
        if (!IsValidNoteId(node.noteId)) {
            job.messages += QStringLiteral("warning: \"%1\" has no readable NoteId, skipped\n").arg(node.caption);
            job.outcome = Outcome::Missing;
            return;
        }
        QTextDocument document;
        NoteReadResult result;
        try {
            result = ReadNoteDocument(node.noteId, password, &document);
        } catch (const Error& e) {
            job.messages += QStringLiteral("warning: \"%1\": %2\n").arg(node.caption, e.message());
            job.outcome = Outcome::Missing;
            return;
        }
        if (result != NoteReadResult::Ok) {
            job.messages += QStringLiteral("warning: \"%1\" is protected%2, skipped\n")
                                .arg(node.caption, result == NoteReadResult::WrongPassword ? QStringLiteral(" and the password does not open it") : QString());
            job.outcome = Outcome::Skipped;
            return;
        }
        // A picture that cannot be read costs the note its pictures, not the export.
        std::vector<NotePicture> pictures;
        try {
            pictures = ReadNotePictures(node.noteId, password);
        } catch (const Error& e) {
            job.messages += QStringLiteral("warning: \"%1\": its pictures cannot be read: %2\n").arg(node.caption, e.message());
        }
        for (const NotePicture& picture : pictures) WriteNewFile(job.folder + QLatin1Char('/') + picture.fileName, picture.bytes);
        WriteNewFile(job.folder + (html ? QStringLiteral("/note.html") : QStringLiteral("/note.txt")),
                     (html ? WithPictures(ToHtml(document, node.caption), pictures) : ToPlainText(document)).toUtf8());
        job.outcome = Outcome::Exported;
    } catch (const Error& e) {
        job.failure = e.message();
    } catch (const std::exception& e) {
        job.failure = QString::fromUtf8(e.what());
    }
}

// The new folder beside OUTDIR that becomes OUTDIR at the end.
QString MakeWorkFolder(const QString& outDir) {
    QByteArray pattern = QFile::encodeName(outDir + QStringLiteral(".partial-XXXXXX"));
    if (!mkdtemp(pattern.data()))
        throw Error(QStringLiteral("%1: cannot create the folder: %2").arg(outDir + QStringLiteral(".partial"), QString::fromLocal8Bit(std::strerror(errno))));
    // mkdtemp makes it private; OUTDIR gets the permissions a new folder gets.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(pattern.constData(), 0777 & ~mask);
    return QFile::decodeName(pattern);
}

// One flush of the file system for the whole export instead of one per file:
// everything is on disk before the folder takes OUTDIR's name.
void FlushToDisk(const QString& work, const QString& outDir) {
    const int fd = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw Error(QStringLiteral("%1: cannot write the export to disk: %2").arg(outDir, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
}

// The rename itself is on disk once the folder that holds OUTDIR is.
bool SyncParentFolder(const QString& outDir) {
    const int fd = ::open(QFile::encodeName(QFileInfo(outDir).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int RunExport(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString format;
    if (!TakeOption(args, QStringLiteral("--to"), &format)) throw UsageError(QStringLiteral("--to txt|html is required"));
    if (format != QLatin1String("txt") && format != QLatin1String("html"))
        throw UsageError(QStringLiteral("unknown format \"%1\" (txt or html)").arg(format));
    const std::optional<QString> password = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("export takes one OUTDIR"));
    const QString outDir = QDir::cleanPath(QDir(args.first()).absolutePath());
    const QFileInfo outInfo(outDir);
    // An existing OUTDIR is never written into or replaced, unless it is an
    // empty folder (taken as made for the export).
    if (outInfo.isSymLink() || (outInfo.exists() && !outInfo.isDir()))
        throw Error(QStringLiteral("%1: exists and is not a folder").arg(outDir));
    if (outInfo.exists() && !QDir(outDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw Error(QStringLiteral("%1: the folder is not empty; export writes a new folder").arg(outDir));
    if (!QDir().mkpath(outInfo.absolutePath())) throw Error(QStringLiteral("%1: cannot create the folder").arg(outInfo.absolutePath()));

    CatalogueTree tree;
    LoadCatalogue(context, tree);

    const QString work = MakeWorkFolder(outDir);
    try {
        // Each node's folder sits in its parent's; siblings with the same name
        // get " (2)", " (3)"...
        std::vector<Job> jobs;
        jobs.reserve(static_cast<std::size_t>(tree.count()));
        std::map<const CatalogueNode*, QString> folders;
        std::map<QString, QSet<QString>> taken;
        tree.forEach([&](const CatalogueNode& node) {
            const QString parentFolder = node.parent && node.parent->parent ? folders[node.parent] : work;
            const QString base = SafeFileName(node.caption);
            QString name = base;
            for (int n = 2; taken[parentFolder].contains(name.toLower()); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
            taken[parentFolder].insert(name.toLower());
            const QString folder = parentFolder + QLatin1Char('/') + name;
            folders[&node] = folder;
            if (!QDir().mkdir(folder)) throw Error(QStringLiteral("%1: cannot create the folder").arg(outDir + folder.mid(work.size())));
            jobs.push_back(Job{&node, folder, Outcome::Missing, QString(), QString(), false});
        });
        QSet<QString> seen;
        for (Job& job : jobs) {
            job.repeat = seen.contains(job.node->noteId);
            seen.insert(job.node->noteId);
        }

        const bool html = format == QLatin1String("html");
        int exported = 0, skipped = 0, missing = 0, done = 0;
        for (std::size_t start = 0; start < jobs.size(); start += kChunk) {
            const std::size_t end = std::min(jobs.size(), start + kChunk);
            QtConcurrent::blockingMap(jobs.begin() + static_cast<std::ptrdiff_t>(start), jobs.begin() + static_cast<std::ptrdiff_t>(end),
                                      [&](Job& job) {
                                          if (!job.repeat) ExportNote(job, html, password);
                                      });
            for (std::size_t i = start; i < end; ++i)
                if (jobs[i].repeat) ExportNote(jobs[i], html, password);
            for (std::size_t i = start; i < end; ++i) {
                Job& job = jobs[i];
                if (++done % 100 == 0) PrintErr(QStringLiteral("%1 of %2 notes\n").arg(done).arg(tree.count()));
                PrintErr(job.messages);
                if (!job.failure.isEmpty()) throw Error(job.failure.replace(work, outDir));
                switch (job.outcome) {
                    case Outcome::Exported: ++exported; break;
                    case Outcome::Skipped: ++skipped; break;
                    case Outcome::Missing: ++missing; break;
                }
                job.messages.clear();
            }
        }
        // OUTDIR appears whole, or not at all.
        FlushToDisk(work, outDir);
        if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(outDir).constData()) != 0)
            throw Error(QStringLiteral("%1: cannot put the export in place: %2").arg(outDir, QString::fromLocal8Bit(std::strerror(errno))));
        if (!SyncParentFolder(outDir))
            PrintErr(QStringLiteral("warning: %1 is in place, but its folder could not be written to disk\n").arg(outDir));
        PrintErr(QStringLiteral("exported %1 notes to %2; %3 protected skipped, %4 unreadable\n")
                     .arg(exported).arg(outDir).arg(skipped).arg(missing));
    } catch (...) {
        QDir(work).removeRecursively();  // only what this export made
        throw;
    }
    return 0;
}

const CliRegistration registration{{
    QStringLiteral("export"),
    QStringLiteral("write the whole catalogue as folders and files"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] export --to txt|html OUTDIR [--password-file F]\n"
                   "\n"
                   "Writes one folder per node under OUTDIR, nested as the tree is, named after\n"
                   "its caption (made safe for the file system), holding the note as note.txt or\n"
                   "note.html and its pictures, which note.html shows after the text. Protected\n"
                   "notes are skipped with a warning unless the password of --password-file\n"
                   "opens them. A progress line per 100 notes and a summary go to stderr.\n"
                   "\n"
                   "OUTDIR must not exist yet (or be an empty folder). The export is written\n"
                   "into a new folder beside it, OUTDIR.partial-XXXXXX, which becomes OUTDIR\n"
                   "when every note is written: an interrupted export leaves no OUTDIR.\n"),
    RunExport,
}};

}  // namespace
}  // namespace korvel::cli
