#include "notes/note_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/messages.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "notes/note_pictures.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/file_set.h"
#include "protection/note_cipher.h"
#include "protection/strong_seal.h"

namespace korvel {

namespace {

std::function<void()>& stepHook() {
    static std::function<void()> hook;
    return hook;
}

void Stepped() {
    if (stepHook()) stepHook()();
}

const FileSetRecord& ProtectionRecord() {
    static const FileSetRecord record{QStringLiteral("protect.commit"), "korvel note protection",
                                      {QStringLiteral("start.kvl"), QStringLiteral("setup.kvl")}};
    return record;
}

// The strong re-seal replaces the pictures' sealed files too: besides the
// two files, a record of it may name the sealed picture of any slot under a
// safe extension ("pic2.png.prt"), and nothing else. Taken from the record
// itself, so finishing never hangs on which setup.kvl is on disk.
const QString kStrengthenRecordName = QStringLiteral("strengthen.commit");

FileSetRecord StrengthenRecord(const QStringList& pictureTargets) {
    FileSetRecord record{kStrengthenRecordName, "korvel note strengthening",
                         {QStringLiteral("start.kvl"), QStringLiteral("setup.kvl")}};
    for (const QString& name : pictureTargets) {
        const QString slot = name.mid(3, 1);
        const bool sealedSlotFile = name.startsWith(QLatin1String("pic")) && name.endsWith(QLatin1String(".prt")) &&
                                    name.size() >= 8 &&
                                    SlotFileName(slot.toInt(), name.mid(4, name.size() - 8), true) == name;
        if (sealedSlotFile) record.targets << name;
    }
    return record;
}

FileSetRecord StrengthenRecordOnDisk(const QString& folder) {
    QStringList named;
    try {
        for (const QByteArray& line : ReadWholeFile(folder + kStrengthenRecordName, 64 * 1024).split('\n'))
            named << QFile::decodeName(line.mid(line.indexOf('\t') + 1));
    } catch (const Error&) {
    }
    return StrengthenRecord(named);
}

NoteFiles FilesOf(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) throw Error(ResString(msg::kNotANoteId).arg(noteId));
    CheckInsideDataFolder(files.text);
    return files;
}

// Switches start.kvl and setup.kvl together.
void CommitNoteForm(const NoteFiles& files, const QByteArray& text, const NoteSettingsFile& settings, const QStringList& lines) {
    CommitFileSet(files.folder, ProtectionRecord(),
                  {{QStringLiteral("start.kvl"), text}, {QStringLiteral("setup.kvl"), EncodeLines(lines, settings.encoding)}});
    Stepped();
}

// After a command failed: a set already decided is finished (a protected
// note then loses its plain pictures, which are copies of its sealed ones);
// a note still clear loses the sealed files this command made. Never throws:
// the command's own error is the one to report.
void SettleAfterFailure(const QString& noteId, const QStringList& madeSealed) {
    try {
        FinishPendingProtection(noteId);
        if (IsProtected(ReadNoteSettingsFile(NoteFiles::For(noteId).settings).lines)) return;
        for (const QString& path : madeSealed) QFile::remove(path);
    } catch (const Error&) {
    }
}

}  // namespace

void SetProtectionStepHookForTests(std::function<void()> afterEachWrite) { stepHook() = std::move(afterEachWrite); }

void FinishPendingProtection(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid() || !QFileInfo(files.folder).isDir()) return;
    FinishPendingFileSet(files.folder, ProtectionRecord());
    // A protection cut short after the switch: the sealed pictures are
    // there, the plain ones must go.
    if (!QFileInfo(files.settings).isFile()) return;
    QStringList lines;
    try {
        if (QFileInfo::exists(files.folder + kStrengthenRecordName) || QFileInfo(files.folder + kStrengthenRecordName).isSymLink())
            FinishPendingFileSet(files.folder, StrengthenRecordOnDisk(files.folder));
        lines = ReadNoteSettingsFile(files.settings).lines;
    } catch (const Error&) {
        return;
    }
    if (!IsProtected(lines) || !IsInsideDataFolder(files.text)) return;
    for (int slot = 1; slot <= 3; ++slot) {
        const QString name = SlotPictureName(lines, slot);
        if (name.isEmpty()) continue;
        const QFileInfo plain(files.folder + name);
        if (plain.isFile() && !plain.isSymLink() && QFileInfo(files.folder + name + QStringLiteral(".prt")).isFile())
            QFile::remove(plain.absoluteFilePath());
    }
}

QStringList ProtectNoteFolder(const QString& noteId, const NoteSettingsFile& settings, const QString& password,
                              NoteCipher& cipher, SealForm form) {
    if (IsProtected(settings.lines)) return settings.lines;
    if (password.isEmpty()) throw Error(ResString(msg::kPasswordEmpty));
    if (settings.lines.size() < 2) throw Error(ResString(msg::kNoteSettingsIncomplete));
    const NoteFiles files = FilesOf(noteId);

    // Everything is read before anything is written.
    QString text;
    for (const QString& line : ReadNoteTextLines(files.text).lines) text += line + QLatin1String("\r\n");
    QList<std::pair<QString, QByteArray>> pictures;
    for (int slot = 1; slot <= 3; ++slot) {
        const QString name = SlotPictureName(settings.lines, slot);
        if (!name.isEmpty()) pictures.append({files.folder + name, ReadWholeFile(files.folder + name)});
    }

    // Sealed, the text grows by a third; it must still be a file every reader takes.
    const QString check = MakeCheckLine(form, noteId, password, cipher);
    const QByteArray sealedText = EncodeLines({SealNoteText(check, text, password, cipher)});
    CheckNoteTextSize(files.text, sealedText);

    QStringList made;
    QStringList lines = settings.lines;
    try {
        for (const auto& [path, bytes] : pictures) {
            const QString sealed = path + QStringLiteral(".prt");
            const bool existed = QFileInfo::exists(sealed) || QFileInfo(sealed).isSymLink();
            WriteFileAtomically(sealed, SealNotePicture(check, bytes, password, cipher));
            if (!existed) made << sealed;
            Stepped();
        }
        lines[setup::kProtection] = setup::kLocked;
        lines[setup::kCheck] = check;
        CommitNoteForm(files, sealedText, settings, lines);
    } catch (const Error&) {
        SettleAfterFailure(noteId, made);
        throw;
    }
    for (const auto& picture : pictures) {
        QFile::remove(picture.first);
        Stepped();
    }
    return lines;
}

QStringList RemoveNoteProtection(const QString& noteId, const NoteSettingsFile& settings, const QByteArray& clearText,
                                 const QString& password, NoteCipher& cipher) {
    if (!IsProtected(settings.lines)) return settings.lines;
    if (settings.lines.size() < 2) throw Error(ResString(msg::kNoteSettingsIncomplete));
    const NoteFiles files = FilesOf(noteId);
    CheckNoteTextSize(files.text, clearText);
    QStringList lines = settings.lines;
    try {
        for (int slot = 1; slot <= 3; ++slot) {
            const QString name = SlotPictureName(settings.lines, slot);
            if (name.isEmpty()) continue;
            const QString sealed = files.folder + name + QStringLiteral(".prt");
            if (!QFileInfo::exists(sealed)) continue;  // a slot whose picture is gone stays as it is
            WriteFileAtomically(files.folder + name,
                                OpenNotePicture(settings.lines[setup::kCheck], ReadWholeFile(sealed), password, cipher));
            Stepped();
        }
        lines[setup::kProtection] = QStringLiteral("unlock");
        lines[setup::kCheck] = noteId;
        CommitNoteForm(files, clearText, settings, lines);
    } catch (const Error&) {
        // The pictures opened so far must not stay in the clear beside a
        // note that is still protected.
        SettleAfterFailure(noteId, {});
        throw;
    }
    return lines;
}

QStringList StrengthenNoteProtection(const QString& noteId, const NoteSettingsFile& settings,
                                     const QByteArray& clearText, const QString& password, NoteCipher& cipher) {
    if (!IsProtected(settings.lines)) return settings.lines;
    if (settings.lines.size() < 2) throw Error(ResString(msg::kNoteSettingsIncomplete));
    const QString& oldCheck = settings.lines[setup::kCheck];
    if (SealFormOf(oldCheck) == SealForm::Strong) return settings.lines;
    if (!NoteVerifierOpens(noteId, settings.lines, password)) throw Error(ResString(msg::kStrongSealWontOpen));
    const NoteFiles files = FilesOf(noteId);

    // Everything is opened in memory and sealed anew before anything is written.
    const StrongNoteKey key = StrongNoteKey::Create(password);
    QStringList lines = settings.lines;
    lines[setup::kCheck] = key.checkLine();
    QList<FileSetEntry> set{{QStringLiteral("start.kvl"), EncodeLines({key.SealText(CodePage::ansi().decode(clearText))})},
                            {QStringLiteral("setup.kvl"), EncodeLines(lines, settings.encoding)}};
    CheckNoteTextSize(files.text, set.first().bytes);
    QStringList pictures;
    for (int slot = 1; slot <= 3; ++slot) {
        const QString name = SlotPictureName(settings.lines, slot);
        if (name.isEmpty()) continue;
        const QString sealed = name + QStringLiteral(".prt");
        if (!QFileInfo::exists(files.folder + sealed)) continue;  // a slot whose picture is gone stays as it is
        set.append({sealed, key.SealPicture(OpenNotePicture(oldCheck, ReadWholeFile(files.folder + sealed), password, cipher))});
        pictures << sealed;
    }
    CommitFileSet(files.folder, StrengthenRecord(pictures), set);
    Stepped();
    return lines;
}

QByteArray OpenSealedNoteText(const QString& noteId, const QString& password, NoteCipher& cipher) {
    const NoteFiles files = FilesOf(noteId);
    const QStringList settings = ReadNoteSettingsFile(files.settings).lines;
    // The lines joined with CR LF after each; the cipher ignores the last one.
    QString sealed;
    for (const QString& line : ReadNoteTextLines(files.text).lines) sealed += line + QLatin1String("\r\n");
    return CodePage::ansi().encode(OpenNoteText(settings.value(setup::kCheck), sealed, password, cipher));
}

}  // namespace korvel
