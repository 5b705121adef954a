/*
 * Names, creates, reads, upgrades and tidies the note folders under base/. Paths start from
 * NoteFiles::For, and creation refuses an id it gives no folder for. The lines of setup.kvl have
 * no keys, so their order is the contract between the code that makes new ones, the upgrade of
 * short files and the picture lookup. A new folder is built in a staging folder and renamed into
 * place; the sweep settles what a kill left of that, then visits each listed note folder for
 * half-made notes and stale temporaries.
 */
#include "notes/note_files.h"

#include <QRegularExpression>

#include <QDateTime>
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "catalogue/note_id.h"
#include "catalogue/staging_folders.h"
#include "base/messages.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/rename_no_replace.h"
#include "platform/safe_name.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

// An empty folder leaves the other three paths empty too, so callers must test isValid() before
// they append a file name: a bare "start.kvl" would resolve against the working directory.
NoteFiles NoteFiles::For(const QString& noteId) {
    NoteFiles files;
    files.folder = NoteFolder(noteId);
    if (files.folder.isEmpty()) return files;
    files.text = files.folder + QStringLiteral("start.kvl");
    files.settings = files.folder + QStringLiteral("setup.kvl");
    files.reminder = files.folder + QStringLiteral("remind.kvl");
    return files;
}

QByteArray ReadNoteTextFile(const QString& path) { return ReadWholeFile(path, kNoteTextLimit); }

LineList ReadNoteTextLines(const QString& path) { return ReadLineFile(path, kNoteTextLimit); }

LineList ReadNoteSettingsFile(const QString& path) { return ReadLineFile(path, kNoteSettingsLimit); }

// The limit itself still passes, only one byte more throws; callers must ask before they write.
void CheckNoteTextSize(const QString& path, const QByteArray& bytes) {
    if (bytes.size() > kNoteTextLimit)
        throw Error(ResString(msg::kFileWouldBeTooLarge).arg(QDir::toNativeSeparators(path), SizeText(kNoteTextLimit)));
}

QString SlotPictureName(const QStringList& lines, int slot) {
    if (slot < 1 || slot > 3) return QString();
    const int used = setup::kFirstSlot + slot - 1;
    const int ext = setup::kFirstExtension + slot - 1;
    if (used >= lines.size() || lines[used] == QLatin1String("0") || ext >= lines.size()) return QString();
    if (!IsSafeExtension(lines[ext])) return QString();
    return QStringLiteral("pic%1").arg(slot) + lines[ext];
}

// The order must match the setup:: indexes. A category gets eight lines, a layout
// UpgradeSettingsLines later fills to eleven; a subcategory gets all eleven at once.
QStringList NewNoteSettingsLines(const QString& noteId, SettingsStore& settings, bool subcategory) {
    // A category starts with the first-showing colours, a subcategory with the note defaults.
    const int fontColour = subcategory ? settings::kNoteColorFDefault : settings::kFirstRunFontColour;
    const int backColour = subcategory ? settings::kNoteColorDefault : settings::kFirstRunBackColour;
    QStringList lines{
        QStringLiteral("unlock"),
        noteId,
        QString::number(settings::Read(settings, settings::kNoteFontSize)),
        QString::number(settings::Read(settings, settings::kNoteTextColour.Or(fontColour))),
        QString::number(settings::Read(settings, settings::kNoteBackColour.Or(backColour))),
        QStringLiteral("0"),
        QStringLiteral("0"),
        QStringLiteral("0"),
    };
    if (subcategory) lines << QStringLiteral(".jpg") << QStringLiteral(".jpg") << QStringLiteral(".jpg");
    return lines;
}

void CreateNoteFiles(const QString& noteId, const QStringList& settingsLines) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) throw Error(ResString(msg::kNotANoteId).arg(noteId));
    CheckInsideDataFolder(files.text);
    const QString folder = QDir::cleanPath(files.folder);
    // exists() follows links and is false for a dangling one, so the link is asked about
    // separately; a link in the folder's place is not taken for a free name.
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
        // Made whole beside base/ and renamed into place: a kill leaves no
        // note folder without its settings (which nothing could open or
        // adopt), only a staging folder the next start removes.
        const QString base = QFileInfo(folder).absolutePath();
        const QString staging = NewNoteStagingFolder(base, noteId);
        CheckInsideDataFolder(staging + QStringLiteral("/setup.kvl"));
        // Leftovers under the same staging name would otherwise be renamed into the new note along
        // with its two files.
        QDir(staging).removeRecursively();
        try {
            MakeFolder(staging);
            WriteFileAtomically(staging + QStringLiteral("/start.kvl"), QByteArray());
            WriteLineFile(staging + QStringLiteral("/setup.kvl"), settingsLines);
            // The folder may have appeared since the check above. The rename then fails instead of
            // replacing it, and the catch clears the staging folder before the error goes on.
            if (const int error = RenameWithoutReplacing(staging, folder); error != 0)
                throw Error(ResString(msg::kCannotCreateFolder).arg(QDir::toNativeSeparators(folder)));
        } catch (...) {
            QDir(staging).removeRecursively();
            throw;
        }
        SyncFolderEntries(base);
        return;
    }
    // A new note never replaces files that are already there.
    if (!QFileInfo::exists(files.text)) WriteFileAtomically(files.text, QByteArray());
    // Each file is checked by itself, so a folder holding just one of the two gets the other.
    if (!QFileInfo::exists(files.settings)) WriteLineFile(files.settings, settingsLines);
}

namespace {

// The note folders in base/: folders (never links) named by a NoteId, from
// the listing alone where the file system gives each entry's type.
QStringList NoteFolderNames(const QString& base) {
    QStringList names;
    // The descriptor stays in use for fstatat below. Once fdopendir succeeds the stream owns it
    // and closedir closes it, so only the failure path closes it by hand.
    const int baseFd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) return names;
    DIR* dir = ::fdopendir(baseFd);
    if (!dir) {
        ::close(baseFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsValidNoteId(name)) continue;
        struct stat info {};
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would pass as a folder here, while file
        // systems that report types have it dropped above as DT_LNK.
        if (entry->d_type == DT_UNKNOWN && (::fstatat(baseFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)))
            continue;
        names << name;
    }
    ::closedir(dir);
    return names;
}

}  // namespace

bool RemoveHalfMadeNoteFolder(const QString& folder, qint64 maxAgeSeconds) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    struct stat info {};
    // One look for the usual case: a note folder holds its settings file.
    if (::fstatat(AT_FDCWD, (path + "/setup.kvl").constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    // ENOENT above also comes when the folder itself is gone; lstat settles that and turns down a
    // link to a folder.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // With the clock at 10000 and an age of 3600 the limit is 6400: a folder changed at 6401
    // stays, one changed at 6400 is looked at further.
    const qint64 limit = QDateTime::currentSecsSinceEpoch() - maxAgeSeconds;
    if (info.st_mtim.tv_sec > limit) return false;
    // Exactly one empty start.kvl, as old enough as the folder: nothing
    // anybody wrote is in it.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries != QStringList{QStringLiteral("start.kvl")}) return false;
    struct stat text {};
    if (::lstat((path + "/start.kvl").constData(), &text) != 0 || !S_ISREG(text.st_mode) || text.st_size != 0 ||
        text.st_mtim.tv_sec > limit)
        return false;
    // rmdir refuses a folder that isn't empty, so a file that arrived after the listing survives
    // and the result is false.
    return ::unlink((path + "/start.kvl").constData()) == 0 && ::rmdir(path.constData()) == 0;
}

int RemoveStaleDataTemporaries(qint64 maxAgeSeconds, const std::atomic<bool>* stop,
                               const std::function<void(const QString& noteId)>& alsoEach) {
    const QString dir = AppDir();
    const QString base = dir + QStringLiteral("base/");
    int removed = RemoveStaleTemporaries(dir, maxAgeSeconds);
    removed += RemoveStaleTemporaries(base, maxAgeSeconds);
    // Imports, copies and deletions a kill cut short (see staging_folders.h).
    removed += SettleStaleStagingFolders(base, maxAgeSeconds);
    // The names are collected before the loop starts, so removing folders doesn't disturb a
    // directory stream still being read.
    for (const QString& name : NoteFolderNames(base)) {
        if (stop && stop->load()) break;
        // A folder removed here counts as one and is not passed to alsoEach, as no note is left to
        // tidy.
        if (RemoveHalfMadeNoteFolder(base + name, maxAgeSeconds)) {
            ++removed;
            continue;
        }
        removed += RemoveStaleTemporaries(base + name, maxAgeSeconds);
        if (alsoEach) alsoEach(name);
    }
    return removed;
}

// Spaces around the number are accepted; "", "8pt" or a value beyond int gives the fallback.
int SettingsInt(const QStringList& lines, int index, int fallback) {
    if (index < 0 || index >= lines.size()) return fallback;
    bool ok = false;
    const int value = QStringView(lines[index]).trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

// Repairs come first and share one write, then the missing lines are added with a write after
// each. A two-line file gets size, colour and background, then six picture lines: nine writes,
// eleven lines and an empty result.
QString UpgradeSettingsLines(QStringList& lines, const QString& noteId, const SettingsFileDefaults& defaults,
                             const std::function<void(const QStringList&)>& write) {
    QStringList repaired;
    auto add = [&](const QString& line) {
        lines.append(line);
        write(lines);
    };
    // Layouts the program never writes: bring them to a known one first.
    if (lines.size() < 2) {
        if (lines.isEmpty()) lines.append(QStringLiteral("unlock"));
        lines.append(noteId);
        repaired << ResString(msg::kRepairNoProtectionLines);
    }
    // A missing line is no repair: it is left to the steps below, which add it without a message.
    auto fixInteger = [&](int index, int fallback, int what) {
        if (index >= lines.size()) return;
        bool ok = false;
        (void)QStringView(lines[index]).trimmed().toInt(&ok, 10);
        if (!ok) {
            lines[index] = QString::number(fallback);
            repaired << ResString(what);
        }
    };
    fixInteger(setup::kFontSize, defaults.fontSize, msg::kRepairFontSize);
    fixInteger(setup::kFontColour, defaults.fontColour, msg::kRepairFontColour);
    fixInteger(setup::kBackground, defaults.background, msg::kRepairBackground);
    // Six lines become eight here, and the eight-line step at the end adds the three extensions.
    if (lines.size() == 6 || lines.size() == 7) {
        while (lines.size() < 8) lines.append(QStringLiteral("0"));
        repaired << ResString(msg::kRepairPictureLines);
    }
    if (lines.size() == 9 || lines.size() == 10) {
        while (lines.size() < setup::kLineCount) lines.append(QStringLiteral(".jpg"));
        repaired << ResString(msg::kRepairPictureExtensions);
    }
    if (!repaired.isEmpty()) write(lines);

    // The upgrade of older layouts, one step per missing line.
    if (lines.size() < 3) add(QString::number(defaults.fontSize));
    if (lines.size() < 4) add(QString::number(defaults.fontColour));
    if (lines.size() < 5) add(QString::number(defaults.background));
    // The count passes through 6, 7, 9 and 10 on the way to eleven, and write sees each. If the
    // run stops there, the padding above completes the file next time.
    if (lines.size() == 5)
        for (const char* line : {"0", "0", "0", ".jpg", ".jpg", ".jpg"}) add(QString::fromLatin1(line));
    if (lines.size() == 8)
        for (int i = 0; i < 3; ++i) add(QStringLiteral(".jpg"));

    if (repaired.isEmpty()) return QString();
    return ResString(msg::kNoteSettingsRepaired)
        .arg(repaired.join(QStringLiteral(", ")));
}

// "pic2.png" and "pic2.png.prt" match; "pic4.png" and "pic1.tar.gz" don't. Case counts for the
// fixed parts of the name.
bool IsNoteFileName(const QString& name) {
    static const QRegularExpression picture(QStringLiteral(R"(^pic[123]\.[A-Za-z0-9]{1,8}(\.prt)?$)"));
    return name == QLatin1String("start.kvl") || name == QLatin1String("setup.kvl") ||
           name == QLatin1String("remind.kvl") || picture.match(name).hasMatch();
}

}  // namespace korvel
