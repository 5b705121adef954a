#include "workspace/note_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QTimer>
#include <utility>

#include "base/messages.h"
#include "catalogue/catalogue_store.h"
#include "notes/archived_note.h"
#include "notes/note_files.h"
#include "notes/note_history.h"
#include "platform/clock.h"
#include "notes/note_pictures.h"
#include "notes/rtf_parser.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "notes/note_protection.h"
#include "search/note_index.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "workspace/program_state.h"
#include "workspace/shell_timers.h"

namespace korvel {

namespace {
// Before the text file is replaced: the history keeps what it holds. A
// version that cannot be written never stops the save.
void KeepVersion(const QString& noteId, KeepWhen when) {
    try {
        KeepNoteVersion(noteId, ProgramClock().Now(), when);
    } catch (const Error&) {
    }
}

const QString kEdit = QStringLiteral("EDIT");
}

NoteSession::NoteSession(ProgramState& state, ShellTimers& timers, SettingsStore& settings, NoteCipher& cipher,
                         QTextDocument& document, QObject* parent)
    : QObject(parent), state_(state), timers_(timers), settings_(settings), cipher_(cipher), document_(document) {
    setObjectName(QStringLiteral("NoteSession"));
    // No note has been opened yet.
    state_.EditorMode = QStringLiteral("START");
    // Every change of the note counts as an edit, whatever made it (typing,
    // a tool bar command, an insert), so the autosave always writes it.
    connect(&document_, &QTextDocument::contentsChange, this, [this] {
        if (!loading_) onContentsChanged();
    });
}

NoteTextMode NoteSession::mode() const {
    return settings::Read(settings_, settings::kRichText) ? NoteTextMode::Rich : NoteTextMode::Plain;
}

bool NoteSession::isEditing() const { return state_.isEditing(); }

// ---------------------------------------------------------------- opening

NoteSession::Kind NoteSession::Begin(const QString& noteId) {
    // The relock belongs to the note being left.
    timers_.relock.stop();
    unreadable_ = false;
    state_.NoteOpened = true;
    Leave();
    state_.NoteId = noteId;
    const NoteFiles files = NoteFiles::For(noteId);
    state_.NoteTextPath = files.text;
    state_.NoteSettingsPath = files.settings;
    // A protection or its removal that a crash cut short is finished first.
    if (files.isValid()) FinishPendingProtection(noteId);
    // A malformed NoteId never reaches the file system: the note is missing.
    if (!files.isValid() || !QFile::exists(files.settings)) {
        // Nothing of the previous note may stay under the missing note's
        // paths: a later save would write it into the wrong place.
        ClearText();
        state_.EditorMode.clear();
        return Kind::Missing;
    }
    // Stamped before they are read: a write in between can only look like a
    // change later, never hide one.
    stampNoteFiles();
    const LineList settingsFile = ReadNoteSettingsFile(files.settings);
    settingsEncoding_ = settingsFile.encoding;
    state_.NoteSettingsLines = settingsFile.lines;
    openMode_ = mode();
    if (IsProtected(state_.NoteSettingsLines)) {
        // Stays hidden until a verified password unlocks it.
        ClearText();
        return Kind::Protected;
    }
    return Kind::Clear;
}

void NoteSession::ReadClearText() {
    QByteArray bytes;
    try {
        bytes = ReadNoteTextFile(state_.NoteTextPath);
    } catch (...) {
        // The previous note's text must not stay under this note's paths.
        unreadable_ = true;
        ClearText();
        throw;
    }
    // What is shown is what a later write compares the file with.
    textStamp_ = StampBytes(bytes);
    showLoaded(bytes, mode());
}

void NoteSession::ShowText(const QByteArray& bytes) { showLoaded(bytes, mode()); }

void NoteSession::showLoaded(const QByteArray& bytes, NoteTextMode textMode) {
    QScopedValueRollback<bool> loading(loading_, true);
    LoadNoteText(bytes, textMode, &document_, &plainEncoding_);
    document_.setModified(false);
    openMode_ = textMode;
    rtfSourceShown_ = textMode == NoteTextMode::Plain && LooksLikeRtf(bytes);
    rtfSourceEditAgreed_ = false;
}

void NoteSession::ClearText() {
    QScopedValueRollback<bool> loading(loading_, true);
    document_.clear();
    document_.setModified(false);
    rtfSourceShown_ = false;
}

void NoteSession::RecordFileTime() {
    try {
        state_.NoteFileTime = FileTime(state_.NoteTextPath);
    } catch (const Error&) {
    }
}

// ---------------------------------------------------------------- editing

void NoteSession::MarkEdited() {
    state_.EditorMode = kEdit;
    if (timers_.relock.isActive()) timers_.relock.start();  // the full interval counts again
    if (!timers_.autosave.isActive()) timers_.autosave.start();
}

void NoteSession::onContentsChanged() {
    if (editsOnInput()) return MarkEdited();
    // Asked once the edit is over: the document is still changing here.
    if (std::exchange(rtfSourceAskPending_, true)) return;
    QTimer::singleShot(0, this, [this, noteId = state_.NoteId] {
        rtfSourceAskPending_ = false;
        if (noteId != state_.NoteId || !rtfSourceShown_) return;
        RunCommand([this] { askToEditRtfSource(); });
    });
}

void NoteSession::askToEditRtfSource() {
    const QString noteId = state_.NoteId;
    const bool agreed = UserDialogs().Confirm(ResString(msg::kRtfSourceEditLosesFormatting));
    // Another note may have taken its place while the question was open
    // (the change watch, a reminder): the answer was about this one only.
    if (noteId != state_.NoteId || !rtfSourceShown_) return;
    if (agreed) {
        rtfSourceEditAgreed_ = true;
        MarkEdited();
        return;
    }
    // Declined: the note shows its file again, untouched.
    showLoaded(ReadNoteTextFile(state_.NoteTextPath), NoteTextMode::Plain);
    emit textReloaded();
}

// ---------------------------------------------------------------- saving

QByteArray NoteSession::ClearTextBytes() const { return SaveNoteText(document_, openMode_, plainEncoding_); }

QByteArray NoteSession::FileBytes() const {
    const QByteArray bytes = ClearTextBytes();
    if (!IsProtected(state_.NoteSettingsLines)) return bytes;
    // Without the note's password the sealed text on disk stays as it is.
    if (state_.ActivePassword.isEmpty()) throw Error(ResString(msg::kNoteNeedsPassword));
    return EncodeLines({SealNoteText(state_.NoteSettingsLines.value(setup::kCheck), CodePage::ansi().decode(bytes),
                                     state_.ActivePassword, cipher_)});
}

void NoteSession::Save() {
    state_.EditorMode = QStringLiteral("SAVING");
    auto finish = [&] {
        state_.EditorMode.clear();
        RecordFileTime();
    };
    try {
        if (state_.NoteTextPath.isEmpty() || state_.NoteSettingsLines.isEmpty()) throw Error(ResString(msg::kNoNoteOpen));
        // A note folder that is a link out of the data folder is not written through.
        CheckInsideDataFolder(state_.NoteTextPath);
        CheckInsideDataFolder(state_.NoteSettingsPath);
        const QByteArray bytes = FileBytes();
        CheckNoteTextSize(state_.NoteTextPath, bytes);
        keepOtherVersion();
        // Another copy (or a sync tool) removed the note's folder while it was
        // being edited here: it is made again, so the text is never lost.
        const QString folder = QFileInfo(state_.NoteTextPath).absolutePath();
        if (!QFileInfo::exists(folder)) {
            MakeFolder(folder);
            // Its pictures and reminder come back from the archive the
            // removal made; the text and settings are ours, written next.
            CompleteFromArchive(state_.NoteId);
        }
        KeepVersion(state_.NoteId, KeepWhen::IfDue);
        DisplacedFile text = replaceNoteFile(state_.NoteTextPath, bytes, textStamp_);
        stampWritten(state_.NoteTextPath, bytes);
        const QByteArray settingsBytes = EncodeLines(state_.NoteSettingsLines, settingsEncoding_);
        DisplacedFile settings;
        try {
            settings = replaceNoteFile(state_.NoteSettingsPath, settingsBytes, settingsStamp_);
        } catch (...) {
            // Our text is in place: what it displaced is kept all the same.
            keepDisplaced(text, settings);
            throw;
        }
        stampWritten(state_.NoteSettingsPath, settingsBytes);
        keepDisplaced(text, settings);
    } catch (...) {
        finish();
        // Not written: the text is still unsaved, so the next save, the next
        // note switch and the exit try again instead of dropping it.
        state_.EditorMode = kEdit;
        throw;
    }
    finish();
    // Nothing is left for the autosave.
    timers_.autosave.stop();
    // Saved: the next typing is a step of its own for undo.
    document_.setModified(false);
    emit saved(state_.NoteId);
}

void NoteSession::RewriteTextLines(const std::function<void(QStringList&)>& change) {
    if (state_.NoteTextPath.isEmpty()) throw Error(ResString(msg::kNoNoteOpen));
    // A protected note's text is opened in memory and sealed again.
    const bool sealed = IsProtected(state_.NoteSettingsLines);
    LineList file = sealed ? ParseLines(OpenSealedNoteText(state_.NoteId, state_.ActivePassword, cipher_))
                           : ReadNoteTextLines(state_.NoteTextPath);
    change(file.lines);
    CheckInsideDataFolder(state_.NoteTextPath);
    QByteArray bytes = EncodeLines(file.lines, file.encoding);
    if (sealed)
        bytes = EncodeLines({SealNoteText(state_.NoteSettingsLines.value(setup::kCheck), CodePage::ansi().decode(bytes),
                                          state_.ActivePassword, cipher_)});
    CheckNoteTextSize(state_.NoteTextPath, bytes);
    keepOtherVersion();
    KeepVersion(state_.NoteId, KeepWhen::IfDue);
    DisplacedFile displaced = replaceNoteFile(state_.NoteTextPath, bytes, textStamp_);
    stampWritten(state_.NoteTextPath, bytes);
    DisplacedFile noSettings;
    keepDisplaced(displaced, noSettings);
    timers_.autosave.stop();
}

void NoteSession::FlushIfEditing() {
    timers_.autosave.stop();
    if (!state_.NoteTextPath.isEmpty() && state_.isEditing()) Save();
}

void NoteSession::Leave() {
    if (state_.NoteTextPath.isEmpty()) return;
    if (state_.isEditing()) Save();
    state_.NoteSettingsLines.clear();
}

void NoteSession::DropEdits() {
    timers_.autosave.stop();
    state_.EditorMode.clear();
}

void NoteSession::AutosaveTick() {
    timers_.autosave.stop();
    // Typing before the tick and typing after it are undone one at a time.
    document_.setModified(false);
    // A failed save keeps the mode (Save leaves it "EDIT").
    if (state_.isEditing()) Save();
    state_.EditorMode.clear();
}

void NoteSession::WriteSettingsLines() {
    if (state_.NoteSettingsPath.isEmpty() || state_.NoteSettingsLines.isEmpty()) return;
    WriteSettingsLines(state_.NoteSettingsLines);
}

void NoteSession::WriteSettingsLines(const QStringList& lines) {
    CheckInsideDataFolder(state_.NoteSettingsPath);
    keepOtherVersion();
    const QByteArray bytes = EncodeLines(lines, settingsEncoding_);
    DisplacedFile displaced = replaceNoteFile(state_.NoteSettingsPath, bytes, settingsStamp_);
    stampWritten(state_.NoteSettingsPath, bytes);
    DisplacedFile noText;
    keepDisplaced(noText, displaced);
}

void NoteSession::ReplaceSettingsLines(const QStringList& lines) {
    WriteSettingsLines(lines);
    state_.NoteSettingsLines = lines;
}

void NoteSession::WritePicture(const SlotPicture& where, const QByteArray& picture) {
    if (state_.NoteSettingsPath.isEmpty()) throw Error(ResString(msg::kNoNoteOpen));
    keepOtherVersion();
    WriteSlotPicture(where, picture);
    stampNoteFiles();
}

// ---------------------------------------------------------------- another copy's writes

void NoteSession::stampNoteFiles() {
    const NoteFiles files = NoteFiles::For(state_.NoteId);
    stamped_ = files.isValid();
    otherFileStamps_.clear();
    if (!stamped_) return;
    textStamp_ = StampFile(files.text);
    settingsStamp_ = StampFile(files.settings);
    // The pictures and sealed pictures beside them; the reminder file is
    // the reminder editor's, recovery copies are this copy's own.
    const QFileInfoList entries = QDir(files.folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QStringLiteral("pic"), Qt::CaseInsensitive) && !IsTemporaryFileName(name))
            otherFileStamps_.insert(name, StampFile(entry.absoluteFilePath(), true));
    }
}

void NoteSession::stampWritten(const QString& path, const QByteArray& bytes) {
    if (path == state_.NoteTextPath) textStamp_ = StampBytes(bytes);
    if (path == state_.NoteSettingsPath) settingsStamp_ = StampBytes(bytes);
}

bool NoteSession::FilesChangedSinceRead() const {
    if (!stamped_ || state_.NoteId.isEmpty()) return false;
    const NoteFiles files = NoteFiles::For(state_.NoteId);
    if (!files.isValid()) return false;
    // Only a file that is there now can hold another version: one removed
    // loses nothing when ours is written (a removed note is the change
    // watch's business).
    auto differs = [](const QString& path, const FileStamp& stamp) {
        return QFileInfo(path).isFile() && ChangedSince(path, stamp);
    };
    if (differs(files.text, textStamp_) || differs(files.settings, settingsStamp_)) return true;
    const QFileInfoList entries = QDir(files.folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(QStringLiteral("pic"), Qt::CaseInsensitive) || IsTemporaryFileName(name)) continue;
        const auto stamp = otherFileStamps_.constFind(name);
        if (stamp == otherFileStamps_.constEnd() || differs(entry.absoluteFilePath(), *stamp)) return true;
    }
    return false;
}

void NoteSession::keepOtherVersion() {
    if (!FilesChangedSinceRead()) return;
    // Another copy's text is kept in the history too, before ours replaces it.
    KeepVersion(state_.NoteId, KeepWhen::Always);
    if (keepConflict_) keepConflict_(state_.NoteId, {});
    // Kept: what is on disk now has been seen, and ours goes over it.
    stampNoteFiles();
}

DisplacedFile NoteSession::replaceNoteFile(const QString& path, const QByteArray& bytes, const FileStamp& expected) {
    if (beforeReplace_) beforeReplace_(path);
    DisplacedFile displaced = ReplaceFileAtomically(path, bytes);
    if (!displaced.exists()) return {};
    // What we last read or wrote there came back: nothing of another copy's
    // was replaced.
    const std::optional<QByteArray> old = displaced.bytes(kNoteTextLimit);
    if (expected.exists && old && StampBytes(*old).sha256 == expected.sha256 && !expected.sha256.isEmpty()) return {};
    return displaced;
}

void NoteSession::keepDisplaced(DisplacedFile& text, DisplacedFile& settings) {
    if (!text.exists() && !settings.exists()) return;
    QHash<QString, QString> versions;
    if (text.exists()) versions.insert(QStringLiteral("start.kvl"), text.path());
    if (settings.exists()) versions.insert(QStringLiteral("setup.kvl"), settings.path());
    // The other copy's text, sealed as it was, among the note's versions.
    if (text.exists()) {
        try {
            KeepNoteVersionOf(state_.NoteId, text.path(), settings.exists() ? settings.path() : QString(),
                              ProgramClock().Now());
        } catch (const Error&) {
        }
    }
    try {
        if (!keepConflict_) throw Error(ResString(msg::kNoNoteOpen));
        keepConflict_(state_.NoteId, versions);
        return;
    } catch (const Error&) {
    }
    // No conflict note could be made now: the files stay beside the note
    // under a sync tool's conflict name, which the change watch takes in as
    // a conflict note at its next look.
    const QString folder = QFileInfo(state_.NoteTextPath).absolutePath() + QLatin1Char('/');
    const QDateTime now = ProgramClock().Now();
    for (auto [file, stem] : {std::pair{&text, QStringLiteral("start")}, std::pair{&settings, QStringLiteral("setup")}}) {
        if (!file->exists()) continue;
        for (int second = 0; second < 600 && file->exists(); ++second) {
            const QString name = folder + stem + QStringLiteral("_conflict-") +
                                 now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".kvl");
            if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) continue;
            try {
                file->keepAs(name);
            } catch (const Error&) {
                // It stays under its temporary name rather than go.
                file->release();
            }
        }
    }
}

// ---------------------------------------------------------------- protection

void NoteSession::Protect(const QString& password, SealForm form) {
    if (state_.NoteTextPath.isEmpty() || state_.NoteSettingsLines.isEmpty()) throw Error(ResString(msg::kNoNoteOpen));
    if (IsProtected(state_.NoteSettingsLines)) return;  // a note is never sealed twice
    Save();
    state_.NoteSettingsLines =
        ProtectNoteFolder(state_.NoteId, {state_.NoteSettingsLines, settingsEncoding_}, password, cipher_, form);
    state_.ActivePassword = password;
    RecordFileTime();
    // The versions kept so far are in the clear and must not outlive the
    // protection; the sealed text is the first version now.
    DropNoteHistory(state_.NoteId);
    KeepVersion(state_.NoteId, KeepWhen::Always);
    stampNoteFiles();
    // Its clear words leave the search cache now, not at the next search.
    NoteIndex::ForgetNote(AppDir(), state_.NoteId);
}

void NoteSession::Unprotect() {
    if (!IsProtected(state_.NoteSettingsLines)) return;
    keepOtherVersion();
    KeepVersion(state_.NoteId, KeepWhen::Always);
    state_.NoteSettingsLines = RemoveNoteProtection(state_.NoteId, {state_.NoteSettingsLines, settingsEncoding_},
                                                    ClearTextBytes(), state_.ActivePassword, cipher_);
    RecordFileTime();
    stampNoteFiles();
}

void NoteSession::Strengthen() {
    if (!IsProtected(state_.NoteSettingsLines)) return;
    if (state_.ActivePassword.isEmpty()) throw Error(ResString(msg::kNoteNeedsPassword));
    keepOtherVersion();
    state_.NoteSettingsLines = StrengthenNoteProtection(state_.NoteId, {state_.NoteSettingsLines, settingsEncoding_},
                                                        ClearTextBytes(), state_.ActivePassword, cipher_);
    RecordFileTime();
    stampNoteFiles();
}

// ---------------------------------------------------------------- history

void NoteSession::RestoreVersion(const QByteArray& clearBytes) {
    if (state_.NoteTextPath.isEmpty() || state_.NoteSettingsLines.isEmpty()) throw Error(ResString(msg::kNoNoteOpen));
    FlushIfEditing();
    // The text replaced stays in the history; without that no restore.
    KeepNoteVersion(state_.NoteId, ProgramClock().Now(), KeepWhen::Always);
    const QByteArray before = ClearTextBytes();
    showLoaded(clearBytes, openMode_);
    MarkEdited();
    try {
        Save();
    } catch (...) {
        // Not written: the text on view is the one on disk again.
        showLoaded(before, openMode_);
        DropEdits();
        emit textReloaded();
        throw;
    }
    emit textReloaded();
}

void NoteSession::UsePassword(const QString& password) {
    state_.ActivePassword = password;
    state_.RememberedPassword = password;
    state_.Unlocked = true;
    adoptOwnVerifier();
}

void NoteSession::adoptOwnVerifier() {
    if (state_.NoteSettingsPath.isEmpty()) return;
    const std::optional<QStringList> own =
        OwnVerifierLines(state_.NoteId, state_.NoteSettingsLines, state_.ActivePassword, cipher_);
    if (!own) return;
    // The settings on disk first; the note of origin is forgotten only once
    // the verifier on disk is the note's own. A failure is tried again at
    // the next opening.
    try {
        ReplaceSettingsLines(*own);
        DropConflictOrigin(state_.NoteId);
    } catch (const Error&) {
    }
}

// ---------------------------------------------------------------- the rest

bool NoteSession::FollowTextMode(bool onView) {
    if (state_.NoteTextPath.isEmpty() || openMode_ == mode()) return false;
    // Written as it was read; only then is it read in the new mode.
    FlushIfEditing();
    if (!onView) {
        // A protected note still locked is read in the new mode once unlocked.
        openMode_ = mode();
        return false;
    }
    state_.EditorMode.clear();
    return true;
}

void NoteSession::Forget() {
    timers_.autosave.stop();
    timers_.relock.stop();
    ClearText();
    state_.EditorMode.clear();
    state_.NoteId.clear();
    state_.NoteTextPath.clear();
    state_.NoteSettingsPath.clear();
    state_.NoteSettingsLines.clear();
    state_.NoteFileTime.reset();
    stamped_ = false;
    otherFileStamps_.clear();
    title_.clear();
}

bool NoteSession::unreadable(const QString& noteId) const { return unreadable_ && noteId == state_.NoteId; }

bool NoteSession::ChangedOnDisk() const {
    if (!state_.NoteOpened || state_.NoteTextPath.isEmpty()) return false;
    return FilesChangedSinceRead();
}

}  // namespace korvel
