#include "exchange/catalogue_export.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/catalogue_tree.h"
#include "catalogue/note_id.h"
#include "exchange/export_names.h"
#include "exchange/markdown_export.h"
#include "exchange/site_export.h"
#include "notes/note_reader.h"
#include "notes/text_export.h"
#include "platform/error.h"
#include "platform/safe_name.h"

namespace korvel {

namespace {

// Nodes converted side by side before their messages are given in order.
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
    const ExportNode* node = nullptr;
    // Plain text and HTML: the node's folder. Markdown and site: the note's
    // file without its extension ("…/A" or "…/A/_index"); pictures get
    // ".pic1.jpg" and the like after it.
    QString path;
    SitePage page;  // the site's breadcrumb
    // Filled by the worker.
    Outcome outcome = Outcome::Missing;
    QStringList warnings;  // given in tree order
    QString failure;       // a write that failed ends the export
    // A note under a second node is converted after the first, never beside
    // it: reading a note may finish its interrupted protection.
    bool repeat = false;
};

struct Picture {
    QString name;  // the file name beside the note
    QByteArray bytes;
};

// The pictures inside the text (from RTF), each as a file of its own kind.
std::map<QString, Picture> TextPictures(const QTextDocument& document, const QString& stem) {
    std::map<QString, Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString name = format.toImageFormat().name();
            if (pictures.count(name)) continue;
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
            QByteArray data;
            QString ext;
            if (resource.userType() == QMetaType::QByteArray) {
                data = resource.toByteArray();
                if (data.startsWith("\x89PNG")) ext = QStringLiteral("png");
                else if (data.startsWith("\xFF\xD8\xFF")) ext = QStringLiteral("jpg");
                else if (data.startsWith("GIF8")) ext = QStringLiteral("gif");
                else if (data.startsWith("BM")) ext = QStringLiteral("bmp");
            }
            if (ext.isEmpty()) {
                // Anything else a browser may not show: as PNG.
                QImage picture = resource.userType() == QMetaType::QPixmap ? resource.value<QPixmap>().toImage()
                                 : resource.userType() == QMetaType::QImage ? resource.value<QImage>()
                                                                             : QImage::fromData(data);
                data.clear();
                if (!picture.isNull()) {
                    QBuffer buffer(&data);
                    buffer.open(QIODevice::WriteOnly);
                    picture.save(&buffer, "PNG");
                }
                ext = QStringLiteral("png");
            }
            if (data.isEmpty()) continue;
            pictures[name] = {QStringLiteral("%1.img%2.%3").arg(stem).arg(pictures.size() + 1).arg(ext), data};
        }
    }
    return pictures;
}

// "pic2.jpg" -> "A.pic2.jpg"
QString SlotPictureFile(const QString& stem, const QString& fileName) {
    const QString slot = fileName.left(4);  // "pic1"
    return stem + QLatin1Char('.') + slot + QLatin1Char('.') + PictureExtension(fileName.mid(4));
}

void ExportNote(Job& job, ExportFormat format, const std::optional<QString>& password) {
    const ExportNode& node = *job.node;
    const bool site = format == ExportFormat::Site;
    auto writeMissingPage = [&](int why) {
        if (site) WriteNewFile(job.path + QStringLiteral(".html"), SiteMissingPage(job.page, ResString(why)).toUtf8());
    };
    try {
        if (!IsValidNoteId(node.noteId)) {
            job.warnings << QStringLiteral("\"%1\" has no readable NoteId, skipped").arg(node.caption);
            job.outcome = Outcome::Missing;
            writeMissingPage(msg::kExportNoteUnreadable);
            return;
        }
        QTextDocument document;
        NoteReadResult result;
        try {
            result = ReadNoteDocument(node.noteId, password, &document);
        } catch (const Error& e) {
            job.warnings << QStringLiteral("\"%1\": %2").arg(node.caption, e.message());
            job.outcome = Outcome::Missing;
            writeMissingPage(msg::kExportNoteUnreadable);
            return;
        }
        if (result != NoteReadResult::Ok) {
            job.warnings << QStringLiteral("\"%1\" is protected%2, skipped")
                                .arg(node.caption, result == NoteReadResult::WrongPassword ? QStringLiteral(" and the password does not open it") : QString());
            job.outcome = Outcome::Skipped;
            writeMissingPage(msg::kExportNoteProtected);
            return;
        }
        // A picture that cannot be read costs the note its pictures, not the export.
        std::vector<NotePicture> pictures;
        try {
            pictures = ReadNotePictures(node.noteId, password);
        } catch (const Error& e) {
            job.warnings << QStringLiteral("\"%1\": its pictures cannot be read: %2").arg(node.caption, e.message());
        }
        if (format == ExportFormat::Text || format == ExportFormat::Html) {
            const bool html = format == ExportFormat::Html;
            for (const NotePicture& picture : pictures) WriteNewFile(job.path + QLatin1Char('/') + picture.fileName, picture.bytes);
            WriteNewFile(job.path + (html ? QStringLiteral("/note.html") : QStringLiteral("/note.txt")),
                         (html ? WithPictures(ToHtml(document, node.caption), pictures) : ToPlainText(document)).toUtf8());
            job.outcome = Outcome::Exported;
            return;
        }
        // Markdown and site: every picture beside the note, linked by its name.
        const QString folder = QFileInfo(job.path).path();
        const QString stem = QFileInfo(job.path).fileName();
        std::map<QString, QString> imageLinks;
        for (const auto& [name, picture] : TextPictures(document, stem)) {
            WriteNewFile(folder + QLatin1Char('/') + picture.name, picture.bytes);
            imageLinks[name] = LinkSegment(picture.name);
        }
        QStringList pictureLinks;
        for (const NotePicture& picture : pictures) {
            const QString file = SlotPictureFile(stem, picture.fileName);
            WriteNewFile(folder + QLatin1Char('/') + file, picture.bytes);
            pictureLinks << LinkSegment(file);
        }
        if (site) {
            SitePage page = job.page;
            page.images = std::move(imageLinks);
            page.pictureLinks = {pictureLinks.begin(), pictureLinks.end()};
            WriteNewFile(job.path + QStringLiteral(".html"), SiteNotePage(document, page).toUtf8());
        } else {
            MarkdownNote note{node.caption, node.icon, node.order, std::move(imageLinks), pictureLinks};
            WriteNewFile(job.path + QStringLiteral(".md"), NoteToMarkdown(document, note).toUtf8());
        }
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

void MakeFolder(const QString& folder, const QString& work, const QString& outDir) {
    if (!QDir().mkdir(folder)) throw Error(QStringLiteral("%1: cannot create the folder").arg(outDir + folder.mid(work.size())));
}

// A folder per node, holding note.txt or note.html; siblings with the same
// name get " (2)", " (3)"...
void PlanFolders(const std::vector<ExportNode>& nodes, const QString& work, const QString& outDir, std::vector<Job>& jobs) {
    std::vector<QString> parents;  // the folder of each depth's last node
    std::map<QString, QSet<QString>> taken;
    for (const ExportNode& node : nodes) {
        parents.resize(static_cast<std::size_t>(node.depth));
        const QString parentFolder = parents.empty() ? work : parents.back();
        const QString base = SafeFileName(node.caption);
        QString name = base;
        for (int n = 2; taken[parentFolder].contains(name.toLower()); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        taken[parentFolder].insert(name.toLower());
        const QString folder = parentFolder + QLatin1Char('/') + name;
        MakeFolder(folder, work, outDir);
        parents.push_back(folder);
        jobs.push_back(Job{&node, folder, {}, Outcome::Missing, {}, {}, false});
    }
}

// Markdown and site: a leaf note is a file of its own, a note with children
// a folder holding its note (_index.md; index.html on the site) and the
// children. Each node's site page knows the way up.
void PlanFiles(const std::vector<ExportNode>& nodes, ExportFormat format, const QString& work, const QString& outDir,
               std::vector<Job>& jobs, std::vector<SiteEntry>& index) {
    const QString own = format == ExportFormat::Site ? QStringLiteral("index") : QStringLiteral("_index");
    struct Level {
        QString folder;  // on disk
        QString link;    // from the root, encoded, ending in "/"
        std::pair<QString, QString> crumb;  // caption and its page from the root
        SiblingNames names;
    };
    std::vector<Level> levels(1);
    levels[0].folder = work;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ExportNode& node = nodes[i];
        levels.resize(static_cast<std::size_t>(node.depth) + 1);
        Level& level = levels.back();
        const QString stem = level.names.Take(node.caption);
        const bool parent = i + 1 < nodes.size() && nodes[i + 1].depth > node.depth;
        Job job{&node, QString(), {}, Outcome::Missing, {}, {}, false};
        QString link;  // the note's page from the root
        int up = node.depth;  // folders between the page and the root
        if (parent) {
            const QString folder = level.folder + QLatin1Char('/') + stem;
            MakeFolder(folder, work, outDir);
            job.path = folder + QLatin1Char('/') + own;
            link = level.link + LinkSegment(stem) + QLatin1Char('/') + own + QStringLiteral(".html");
            ++up;
        } else {
            job.path = level.folder + QLatin1Char('/') + stem;
            link = level.link + LinkSegment(stem) + QStringLiteral(".html");
        }
        if (format == ExportFormat::Site) {
            QString toRoot;
            for (int k = 0; k < up; ++k) toRoot += QStringLiteral("../");
            job.page.caption = node.caption;
            job.page.contentsLink = toRoot + QStringLiteral("index.html");
            for (std::size_t k = 1; k < levels.size(); ++k)
                job.page.crumbs.emplace_back(levels[k].crumb.first, toRoot + levels[k].crumb.second);
            index.push_back({node.caption, node.depth, link, true});
        }
        if (parent) {
            Level next;
            next.folder = level.folder + QLatin1Char('/') + stem;
            next.link = level.link + LinkSegment(stem) + QLatin1Char('/');
            next.crumb = {node.caption, link};
            levels.push_back(std::move(next));
        }
        jobs.push_back(std::move(job));
    }
}

}  // namespace

std::optional<ExportFormat> ExportFormatNamed(const QString& name) {
    if (name == QLatin1String("txt")) return ExportFormat::Text;
    if (name == QLatin1String("html")) return ExportFormat::Html;
    if (name == QLatin1String("md")) return ExportFormat::Markdown;
    if (name == QLatin1String("site")) return ExportFormat::Site;
    return std::nullopt;
}

std::vector<ExportNode> ExportNodesOf(const CatalogueTree& tree) {
    std::vector<ExportNode> nodes;
    nodes.reserve(static_cast<std::size_t>(tree.count()));
    tree.forEach([&](const CatalogueNode& node) {
        nodes.push_back({node.caption, node.icon, node.noteId, node.depth(), node.row + 1});
    });
    return nodes;
}

ExportSummary ExportCatalogue(const std::vector<ExportNode>& nodes, const ExportOptions& options) {
    const QString outDir = QDir::cleanPath(QDir(options.outDir).absolutePath());
    const QFileInfo outInfo(outDir);
    // An existing OUTDIR is never written into or replaced, unless it is an
    // empty folder (taken as made for the export).
    if (outInfo.isSymLink() || (outInfo.exists() && !outInfo.isDir()))
        throw Error(QStringLiteral("%1: exists and is not a folder").arg(outDir));
    if (outInfo.exists() && !QDir(outDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw Error(QStringLiteral("%1: the folder is not empty; export writes a new folder").arg(outDir));
    if (!QDir().mkpath(outInfo.absolutePath())) throw Error(QStringLiteral("%1: cannot create the folder").arg(outInfo.absolutePath()));

    auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    ExportSummary summary;
    const QString work = MakeWorkFolder(outDir);
    try {
        std::vector<Job> jobs;
        jobs.reserve(nodes.size());
        std::vector<SiteEntry> index;
        if (options.format == ExportFormat::Text || options.format == ExportFormat::Html)
            PlanFolders(nodes, work, outDir, jobs);
        else
            PlanFiles(nodes, options.format, work, outDir, jobs, index);
        QSet<QString> seen;
        for (Job& job : jobs) {
            job.repeat = seen.contains(job.node->noteId);
            seen.insert(job.node->noteId);
        }

        const int total = static_cast<int>(jobs.size());
        int done = 0;
        for (std::size_t start = 0; start < jobs.size() && !cancelled(); start += kChunk) {
            const std::size_t end = std::min(jobs.size(), start + kChunk);
            QtConcurrent::blockingMap(jobs.begin() + static_cast<std::ptrdiff_t>(start), jobs.begin() + static_cast<std::ptrdiff_t>(end),
                                      [&](Job& job) {
                                          if (!job.repeat && !cancelled()) ExportNote(job, options.format, options.password);
                                      });
            for (std::size_t i = start; i < end && !cancelled(); ++i)
                if (jobs[i].repeat) ExportNote(jobs[i], options.format, options.password);
            if (cancelled()) break;
            for (std::size_t i = start; i < end; ++i) {
                Job& job = jobs[i];
                if (options.progress) options.progress(++done, total);
                if (options.warning)
                    for (const QString& warning : job.warnings) options.warning(warning);
                if (!job.failure.isEmpty()) throw Error(job.failure.replace(work, outDir));
                switch (job.outcome) {
                    case Outcome::Exported: ++summary.exported; break;
                    case Outcome::Skipped: ++summary.skipped; break;
                    case Outcome::Missing: ++summary.missing; break;
                }
                if (job.outcome != Outcome::Exported && static_cast<std::size_t>(i) < index.size()) index[i].exported = false;
                job.warnings.clear();
            }
        }
        if (cancelled()) {
            QDir(work).removeRecursively();
            summary.cancelled = true;
            return summary;
        }
        if (options.format == ExportFormat::Site)
            WriteNewFile(work + QStringLiteral("/index.html"), SiteIndex(index, ResString(msg::kExportSiteContents)).toUtf8());
        // OUTDIR appears whole, or not at all.
        FlushToDisk(work, outDir);
        if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(outDir).constData()) != 0)
            throw Error(QStringLiteral("%1: cannot put the export in place: %2").arg(outDir, QString::fromLocal8Bit(std::strerror(errno))));
        if (!SyncParentFolder(outDir) && options.warning)
            options.warning(QStringLiteral("%1 is in place, but its folder could not be written to disk").arg(outDir));
    } catch (...) {
        QDir(work).removeRecursively();  // only what this export made
        throw;
    }
    return summary;
}

}  // namespace korvel
