// A folder of .md, .txt and .html files read as a tree: each folder a
// category, each file a note. A folder written by our Markdown export
// (a note with children as Name/ holding Name/_index.md, front matter with
// title, icon and order) reads back as the tree it came from.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <sys/stat.h>

#include "base/message_ids.h"
#include "base/messages.h"
#include "exchange/import_readers.h"
#include "notes/note_pictures.h"
#include "platform/error.h"
#include "platform/line_file.h"

namespace korvel {

namespace {

enum class FileKind { None, Markdown, Text, Html };

FileKind KindOf(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown")) return FileKind::Markdown;
    if (suffix == QLatin1String("txt")) return FileKind::Text;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return FileKind::Html;
    return FileKind::None;
}

// A regular file (links followed): FIFOs and devices are never opened.
bool IsRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsInside(const QString& path, const QString& root) {
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// A document that never fetches anything by itself: HTML may name style
// sheets and pictures anywhere (other folders, the network). Only pictures
// inside the source, within the limit, are ever read.
class ImportDocument : public QTextDocument {
public:
    ImportDocument(QString folder, QString root, qint64 limit)
        : folder_(std::move(folder)), root_(std::move(root)), limit_(limit) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString folder_, root_;
    qint64 limit_;
};

// The file a picture name points at, when it is a file inside root;
// empty otherwise (another folder, a link leaving root, a web address).
QString PictureFileInside(const QString& name, const QString& folder, const QString& root) {
    if (name.isEmpty() || name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return QString();
    const QUrl url(name);
    QString path;
    if (url.isLocalFile()) {
        path = url.toLocalFile();
    } else if (url.scheme().isEmpty() || (url.scheme().size() == 1 && name.size() > 2 && name[1] == QLatin1Char(':'))) {
        // Relative names are written percent-encoded in Markdown, and may
        // carry a query or fragment.
        path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
        if (path.isEmpty()) path = name;
    } else {
        return QString();
    }
    if (QDir::isRelativePath(path)) path = folder + QLatin1Char('/') + path;
    const QString canonical = QFileInfo(path).canonicalFilePath();  // links resolved
    if (canonical.isEmpty() || !IsInside(canonical, root)) return QString();
    const QFileInfo info(canonical);
    if (!info.isFile()) return QString();
    return canonical;
}

QVariant ImportDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) return QVariant();
    const QString file = PictureFileInside(name.toString(), folder_, root_);
    if (file.isEmpty()) return QVariant();
    try {
        return ReadWholeFile(file, limit_);
    } catch (const Error&) {
        return QVariant();
    }
}

// A file a slot can hold: a plain extension, and a picture by its content.
bool IsPictureFile(const QString& path, const QByteArray& bytes) {
    const QString extension = ChosenPictureExtension(path);
    if (extension.isEmpty() || !StorablePictureExtension(extension)) return false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

// ---- front matter

struct FrontMatter {
    QString title;
    int icon = -1;
    bool hasOrder = false;
    qint64 order = 0;
};

QString YamlScalar(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
        QString out;
        for (qsizetype i = 1; i + 1 < value.size(); ++i) {
            const QChar c = value[i];
            if (c != QLatin1Char('\\') || i + 2 >= value.size()) {
                out += c;
                continue;
            }
            const QChar e = value[++i];
            switch (e.unicode()) {
                case 'n': out += QLatin1Char('\n'); break;
                case 't': out += QLatin1Char('\t'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case '0': out += QChar(0); break;
                case 'u':
                case 'x':
                case 'U': {
                    const int digits = e == QLatin1Char('x') ? 2 : e == QLatin1Char('u') ? 4 : 8;
                    bool ok = false;
                    const uint code = value.mid(i + 1, digits).toUInt(&ok, 16);
                    if (ok && i + digits + 1 < value.size()) {
                        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                        i += digits;
                    } else {
                        out += e;
                    }
                    break;
                }
                default: out += e;
            }
        }
        return out;
    }
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        return value.mid(1, value.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return value;
}

// Takes a YAML front matter block ("---" lines around key: value lines) off
// the text. Only the keys we write are read; anything else is left alone.
FrontMatter TakeFrontMatter(QString& text) {
    FrontMatter matter;
    if (!text.startsWith(QLatin1String("---\n")) && !text.startsWith(QLatin1String("---\r\n"))) return matter;
    qsizetype pos = text.indexOf(QLatin1Char('\n')) + 1;
    for (;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) return FrontMatter();  // never closed: not front matter
        QString line = text.mid(pos, end - pos);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        pos = end + 1;
        if (line == QLatin1String("---") || line == QLatin1String("...")) break;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        const QString key = line.left(colon).trimmed();
        const QString value = YamlScalar(line.mid(colon + 1));
        if (key == QLatin1String("title")) {
            matter.title = value;
        } else if (key == QLatin1String("icon")) {
            bool ok = false;
            const int icon = value.toInt(&ok);
            if (ok && icon >= 0 && icon < 45) matter.icon = icon;
        } else if (key == QLatin1String("order")) {
            bool ok = false;
            const qint64 order = value.toLongLong(&ok);
            if (ok) {
                matter.hasOrder = true;
                matter.order = order;
            }
        }
    }
    text.remove(0, pos);
    return matter;
}

// ---- the walk

struct Context {
    QString root;  // canonical, no trailing separator
    const ImportSettings& settings;
    ImportResult& result;
    std::vector<std::function<void()>>& work;
    int notes = 0;
};

void Warn(Context& context, const QString& path, const QString& why) {
    const QString relative = path.startsWith(context.root) ? path.mid(context.root.size() + 1) : path;
    context.result.warnings << ResString(msg::kImportSkipped).arg(relative, why);
}

void CountNote(Context& context) {
    if (++context.notes > context.settings.limits.maxNotes)
        throw Error(ResString(msg::kImportTooManyNotes).arg(context.settings.limits.maxNotes));
}

// What stands in for an empty alt text (see below).
const QChar kNoAlt(0x2060);

// Two things Qt's Markdown reader drops that GitHub (and Qt's own writer)
// produce: a table whose delimiter row has fewer than three dashes a cell
// ("|--|--|"), and a picture without alt text ("![](a.png)"). Such rows get
// their three dashes (colons kept), such pictures a stand-in alt text.
// Fenced code is left alone.
void PrepareMarkdown(QString& text) {
    static const QRegularExpression delimiter(QStringLiteral("^[ \\t]*\\|?([ \\t]*:?-+:?[ \\t]*\\|)+([ \\t]*:?-+:?[ \\t]*)?$"));
    QStringList lines = text.split(QLatin1Char('\n'));
    bool fenced = false;
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) fenced = !fenced;
        if (!fenced && lines[i].contains(QLatin1String("![]("))) {
            lines[i].replace(QLatin1String("![]("), QStringLiteral("![%1](").arg(kNoAlt));
            changed = true;
        }
        if (fenced || i == 0 || !lines[i - 1].contains(QLatin1Char('|'))) continue;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.contains(QLatin1Char('|')) || !delimiter.match(line).hasMatch()) continue;
        QStringList cells = line.trimmed().split(QLatin1Char('|'));
        for (QString& cell : cells) {
            const QString c = cell.trimmed();
            if (c.isEmpty()) continue;
            cell = QStringLiteral(" %1---%2 ").arg(c.startsWith(QLatin1Char(':')) ? QStringLiteral(":") : QString(),
                                                  c.endsWith(QLatin1Char(':')) ? QStringLiteral(":") : QString());
        }
        lines[i] = cells.join(QLatin1Char('|'));
        changed = true;
    }
    if (changed) text = lines.join(QLatin1Char('\n'));
}

// The conversion of one file into its note, run later on a worker.
std::function<void()> ConvertFile(Context& context, ImportedNote& note, const QString& path, FileKind kind) {
    const ImportSettings* settings = &context.settings;
    const QString root = context.root;
    return [&note, path, kind, settings, root] {
        // Never more than the limit, and only a regular file (a FIFO would never end).
        const QByteArray bytes = ReadWholeFile(path, settings->limits.noteFileBytes);
        ImportDocument document(QFileInfo(path).absolutePath(), root, settings->limits.pictureBytes);
        switch (kind) {
            case FileKind::Markdown: {
                QString text = DecodeImportedText(bytes);
                TakeFrontMatter(text);
                PrepareMarkdown(text);
                document.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
                break;
            }
            case FileKind::Html: document.setHtml(DecodeImportedHtml(bytes)); break;
            case FileKind::Text:
            case FileKind::None: {
                QString text = DecodeImportedText(bytes);
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
                document.setPlainText(text);
                break;
            }
        }
        if (kind != FileKind::Text)
            TakeDocumentPictures(document, QFileInfo(path).absolutePath(), root, settings->limits, note.pictures);
        note.text = ImportedNoteText(document, settings->mode);
    };
}

// Reads only the front matter of a Markdown file (title, icon, order).
FrontMatter PeekFrontMatter(const QString& path) {
    if (!IsRegularFile(path)) return FrontMatter();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FrontMatter();
    QByteArray head = file.read(4);
    if (head != "---\n" && head != "---\r") return FrontMatter();
    head += file.read(16 * 1024);
    QString text = DecodeImportedText(head);
    return TakeFrontMatter(text);
}

// A folder that holds something to import, at any depth.
// Beyond the limit it may: the folder is kept, and the walk says where it stopped.
bool HoldsNotes(const QString& folder, int depthLeft) {
    if (depthLeft <= 0) return true;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        if (entry.isFile() && KindOf(entry.fileName()) != FileKind::None) return true;
    }
    for (const QFileInfo& entry : entries)
        if (entry.isDir() && !entry.fileName().startsWith(QLatin1Char('.')) && HoldsNotes(entry.absoluteFilePath(), depthLeft - 1))
            return true;
    return false;
}

// "note 9" before "note 10", letters without regard to case.
int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && a[i2].isDigit()) ++i2;
            while (j2 < b.size() && b[j2].isDigit()) ++j2;
            QStringView x = QStringView(a).mid(i, i2 - i), y = QStringView(b).mid(j, j2 - j);
            while (x.size() > 1 && x.front() == QLatin1Char('0')) x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0')) y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c;
            i = i2;
            j = j2;
            continue;
        }
        const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (c != 0) return c;
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j) ? -1 : (a.size() - i) > (b.size() - j) ? 1 : 0;
}

struct Entry {
    QFileInfo info;   // the name in the folder (a link inside root: its target's path in target)
    QString target;   // canonical path
    bool folder = false;
    FrontMatter matter;
    QString stem;     // the name without the note extension
};

void ReadFolder(Context& context, const QString& folder, ImportedNote& parent, int depth);

void AddEntry(Context& context, const Entry& entry, ImportedNote& parent, int depth) {
    parent.children.emplace_back();
    ImportedNote& note = parent.children.back();
    note.caption = ImportedCaption(entry.matter.title.isEmpty() ? entry.stem : entry.matter.title);
    if (note.caption.isEmpty()) note.caption = entry.stem.isEmpty() ? QStringLiteral("_") : entry.stem;
    if (entry.matter.icon >= 0) note.icon = entry.matter.icon;
    CountNote(context);
    if (!entry.folder) {
        context.work.push_back(ConvertFile(context, note, entry.target, KindOf(entry.target)));
        return;
    }
    ReadFolder(context, entry.target, note, depth + 1);
}

void ReadFolder(Context& context, const QString& folder, ImportedNote& parent, int depth) {
    const QDir dir(folder);
    const QFileInfoList all = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::vector<Entry> entries;
    QString ownNote;
    for (const QFileInfo& info : all) {
        const QString name = info.fileName();
        if (name.startsWith(QLatin1Char('.'))) continue;  // hidden, and our own temporaries
        // A link is followed only to something inside the source; folders
        // are never entered through a link (a link may close a loop).
        QString target = info.absoluteFilePath();
        if (info.isSymLink()) {
            target = info.canonicalFilePath();
            if (target.isEmpty() || !IsInside(target, context.root)) {
                Warn(context, info.absoluteFilePath(), ResString(msg::kImportLinkOutside));
                continue;
            }
            if (QFileInfo(target).isDir()) {
                Warn(context, info.absoluteFilePath(), ResString(msg::kImportLinkedFolder));
                continue;
            }
        }
        const QFileInfo real(target);
        Entry entry;
        entry.info = info;
        entry.target = target;
        if (real.isDir()) {
            if (depth + 1 > context.settings.limits.maxDepth) {
                Warn(context, info.absoluteFilePath(), ResString(msg::kImportTooDeep).arg(context.settings.limits.maxDepth));
                continue;
            }
            if (!HoldsNotes(target, context.settings.limits.maxDepth - depth)) continue;
            entry.folder = true;
            entry.stem = name;
            const QString index = target + QStringLiteral("/_index.md");
            if (QFileInfo(index).isFile()) entry.matter = PeekFrontMatter(index);
        } else if (real.isFile()) {
            const FileKind kind = KindOf(name);
            if (kind == FileKind::None) continue;  // pictures and anything else
            if (!IsRegularFile(target)) continue;  // a FIFO or a device named like a note
            if (name == QLatin1String("_index.md")) {
                if (IsRegularFile(target)) ownNote = target;
                continue;
            }
            if (real.size() > context.settings.limits.noteFileBytes) {
                Warn(context, info.absoluteFilePath(), ResString(msg::kImportFileTooLarge).arg(SizeText(context.settings.limits.noteFileBytes)));
                continue;
            }
            entry.stem = name.left(name.size() - QFileInfo(name).suffix().size() - 1);
            if (kind == FileKind::Markdown) entry.matter = PeekFrontMatter(target);
        } else {
            continue;  // sockets, devices
        }
        entries.push_back(std::move(entry));
    }
    if (!ownNote.isEmpty()) {
        if (QFileInfo(ownNote).size() > context.settings.limits.noteFileBytes)
            Warn(context, ownNote, ResString(msg::kImportFileTooLarge).arg(SizeText(context.settings.limits.noteFileBytes)));
        else
            context.work.push_back(ConvertFile(context, parent, ownNote, FileKind::Markdown));
    }
    // Our export's order first, then by name as a person sorts them.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.matter.hasOrder != b.matter.hasOrder) return a.matter.hasOrder;
        if (a.matter.hasOrder && a.matter.order != b.matter.order) return a.matter.order < b.matter.order;
        const int byName = NaturalCompare(a.stem, b.stem);
        if (byName != 0) return byName < 0;
        return a.info.fileName() < b.info.fileName();
    });
    // Notes are filled in place by the workers: no reallocation after this.
    parent.children.reserve(entries.size());
    for (const Entry& entry : entries) AddEntry(context, entry, parent, depth);
}

}  // namespace

void TakeDocumentPictures(QTextDocument& document, const QString& folder, const QString& root,
                          const ImportLimits& limits, std::vector<ImportPicture>& pictures) {
    struct Found {
        int position;
        QTextImageFormat format;
    };
    std::vector<Found> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            for (int i = 0; i < fragment.length(); ++i)
                if (fragment.text().at(i) == QChar::ObjectReplacementCharacter)
                    found.push_back({fragment.position() + i, fragment.charFormat().toImageFormat()});
        }
    // From the end, so the positions before stay right.
    std::vector<bool> toSlot(found.size(), false);
    std::vector<QByteArray> bytes(found.size());
    std::vector<QString> extensions(found.size());
    int free = 3 - int(pictures.size());
    for (std::size_t i = 0; i < found.size() && free > 0; ++i) {
        const QString file = PictureFileInside(found[i].format.name(), folder, root);
        if (file.isEmpty()) continue;
        try {
            bytes[i] = ReadWholeFile(file, limits.pictureBytes);
        } catch (const Error&) {
            continue;  // stays a link
        }
        if (!IsPictureFile(file, bytes[i])) continue;
        extensions[i] = ChosenPictureExtension(file);
        toSlot[i] = true;
        --free;
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        if (toSlot[i]) pictures.push_back({extensions[i], bytes[i]});
    for (std::size_t k = found.size(); k-- > 0;) {
        QTextCursor cursor(&document);
        cursor.setPosition(found[k].position);
        cursor.setPosition(found[k].position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (toSlot[k]) {
            // A paragraph of pictures alone goes with them.
            QTextBlock block = cursor.block();
            if (block.text().trimmed().isEmpty() && !block.text().contains(QChar::ObjectReplacementCharacter) &&
                document.blockCount() > 1 && !cursor.currentTable()) {
                QTextCursor whole(block);
                whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                whole.removeSelectedText();
                QTextCursor line(block);
                line.movePosition(QTextCursor::EndOfBlock);
                if (block.next().isValid()) {
                    line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                } else {
                    line.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
                }
                line.removeSelectedText();
            }
            continue;
        }
        // The rest stay as links to where they were; the address is shown,
        // since RTF notes keep no link of their own.
        const QString name = found[k].format.name();
        QString alt = found[k].format.property(QTextFormat::ImageAltText).toString();
        alt.remove(kNoAlt);
        const QString label = alt.isEmpty() || alt == name ? name : QStringLiteral("%1 (%2)").arg(alt, name);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(name);
        link.setFontUnderline(true);
        cursor.insertText(label, link);
    }
}

void ReadFolderSource(const QString& folder, const ImportSettings& settings, ImportResult& result,
                      std::vector<std::function<void()>>& work) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) throw Error(ResString(msg::kImportNoSource).arg(folder));
    Context context{root, settings, result, work};
    ReadFolder(context, root, result.root, 0);
}

}  // namespace korvel
