#pragma once
// A note's folder base/<NoteId>/ and its settings file setup.kvl: eleven
// lines (protection, check, size, font colour, background, three picture
// slots, three picture extensions).
#include <atomic>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/line_file.h"

namespace korvel {

struct NoteFiles {
    QString folder;    // with a trailing separator
    QString text;      // start.kvl
    QString settings;  // setup.kvl
    QString reminder;  // remind.kvl
    // Empty paths for a malformed NoteId: it never reaches the file system.
    static NoteFiles For(const QString& noteId);
    bool isValid() const { return !folder.isEmpty(); }
};

// Line indexes of setup.kvl.
namespace setup {
constexpr int kProtection = 0;
constexpr int kCheck = 1;
constexpr int kFontSize = 2;
constexpr int kFontColour = 3;
constexpr int kBackground = 4;
constexpr int kFirstSlot = 5;       // 5, 6, 7: slot in use
constexpr int kFirstExtension = 8;  // 8, 9, 10: picture extension
constexpr int kLineCount = 11;
inline const QString kLocked = QStringLiteral("lock");
}  // namespace setup

// What a note's files may hold: a text file more than the editor can show
// well (a sealed text included), a settings file of eleven short lines.
// Larger files are refused unread, and never written.
constexpr qint64 kNoteTextLimit = 128LL * 1024 * 1024;
constexpr qint64 kNoteSettingsLimit = 64 * 1024;

// start.kvl and setup.kvl read within those limits; Error names the file.
QByteArray ReadNoteTextFile(const QString& path);
LineList ReadNoteTextLines(const QString& path);
LineList ReadNoteSettingsFile(const QString& path);
// Throws Error when bytes written as the text file would exceed its limit.
void CheckNoteTextSize(const QString& path, const QByteArray& bytes);

inline bool IsProtected(const QStringList& settingsLines) {
    return !settingsLines.isEmpty() && settingsLines.first() == setup::kLocked;
}

struct SettingsFileDefaults {
    int fontSize = 8;          // NoteFSize
    int fontColour = 2280959;  // NoteColorF
    int background = 2762786;  // NoteColor
};

// Brings a settings file of an older layout (2, 3, 4, 5 or 8 lines) to
// eleven lines; write(lines) runs after every addition. A file the program
// never writes (fewer than two lines, 6, 7, 9 or 10 lines, sizes or colours
// that are not integers) is repaired with the same defaults, and the
// returned text says so; otherwise it is empty.
QString UpgradeSettingsLines(QStringList& lines, const QString& noteId, const SettingsFileDefaults& defaults,
                             const std::function<void(const QStringList&)>& write);

// The file name of a picture slot (1 to 3) in use: "pic<k><ext>" with the
// extension of line 7 + k; empty when the slot is empty or the extension is
// not a plain one (a separator, "..", control characters): nothing named by
// a settings file leaves the note folder.
QString SlotPictureName(const QStringList& settingsLines, int slot);

class SettingsStore;

// setup.kvl of a new node's note: not protected, its NoteId, the note font
// size and colours of the settings (a category and a subcategory have
// different defaults), no pictures; a subcategory's names the slots'
// extensions too.
QStringList NewNoteSettingsLines(const QString& noteId, SettingsStore& settings, bool subcategory);
// Makes a new node's note folder: an empty start.kvl and setup.kvl with
// those lines. Files already there are never replaced. Throws Error.
void CreateNoteFiles(const QString& noteId, const QStringList& settingsLines);

// True for the names of the files a note folder holds: start.kvl,
// setup.kvl, remind.kvl and the picture slots' files (plain or sealed).
bool IsNoteFileName(const QString& name);

// Removes the temporary files a kill during a write left in the data
// folder, in base/ and in every note folder (see RemoveStaleTemporaries),
// settles the staging folders kills left in base/ (see staging_folders.h)
// and removes half-made note folders (RemoveHalfMadeNoteFolder). All of
// them untouched for maxAgeSeconds. stop, when given and set, ends it
// between two folders. alsoEach, when given, is called with the NoteId of
// every note folder swept, so other tidying of the start shares this one
// listing of base/.
int RemoveStaleDataTemporaries(qint64 maxAgeSeconds, const std::atomic<bool>* stop = nullptr,
                               const std::function<void(const QString& noteId)>& alsoEach = {});

// A note folder the "new category" command of older versions (or of the
// original program) left when killed between its two files: no setup.kvl
// and nothing but an empty start.kvl, untouched for maxAgeSeconds. Such a
// folder holds nothing anybody wrote, cannot be opened and is never
// adopted, so it goes. True when it was one and was removed.
bool RemoveHalfMadeNoteFolder(const QString& folder, qint64 maxAgeSeconds);

// Reads an integer line; the fallback when the line is missing or malformed.
int SettingsInt(const QStringList& lines, int index, int fallback);

}  // namespace korvel
