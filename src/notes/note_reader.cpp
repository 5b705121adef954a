/*
 * Opens a note outside the editor in two separate passes, text and pictures. Each pass first
 * finishes a pending protection switch, because the settings lines read next decide whether the
 * files are taken as clear or as sealed. A clear note goes straight to the loader. A protected one
 * must pass the password verifier before its text is opened, while the picture pass leaves that
 * check to its caller.
 */
#include "notes/note_reader.h"
#include "notes/note_conflict.h"

#include <QFile>
#include <QTextDocument>

#include "notes/note_files.h"
#include "notes/note_text.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "notes/note_protection.h"

namespace korvel {

NoteReadResult ReadNoteDocument(const QString& noteId, const std::optional<QString>& password, QTextDocument* document) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) throw Error(QStringLiteral("\"%1\" is not a NoteId").arg(noteId));
    FinishPendingProtection(noteId);
    const QStringList settings = ReadNoteSettingsFile(files.settings).lines;
    if (!IsProtected(settings)) {
        LoadNoteText(ReadNoteTextFile(files.text), NoteTextMode::Rich, document);
        return NoteReadResult::Ok;
    }
    if (!password) return NoteReadResult::NeedsPassword;
    // The size test comes first, so a protected note with a cut settings file ends here as
    // WrongPassword and the kCheck lookup below is not reached.
    if (settings.size() < 2 || !NoteVerifierOpens(noteId, settings, *password)) return NoteReadResult::WrongPassword;
    // The sealed text is the file's lines joined with CR LF; it opens to the
    // bytes the editor wrote, as characters of the ANSI code page.
    const QStringList sealedLines = ReadNoteTextLines(files.text).lines;
    QString sealed;
    // The last line gets its CR LF too, not just the gaps between lines.
    for (const QString& line : sealedLines) sealed += line + QLatin1String("\r\n");
    NoteCipher cipher;
    const QString opened = OpenNoteText(settings[setup::kCheck], sealed, *password, cipher);
    LoadNoteText(CodePage::ansi().encode(opened), NoteTextMode::Rich, document);
    return NoteReadResult::Ok;
}

std::vector<NotePicture> ReadNotePictures(const QString& noteId, const std::optional<QString>& password) {
    std::vector<NotePicture> pictures;
    const NoteFiles files = NoteFiles::For(noteId);
    // A bad NoteId gives an empty list here, where ReadNoteDocument throws.
    if (!files.isValid()) return pictures;
    FinishPendingProtection(noteId);
    const QStringList settings = ReadNoteSettingsFile(files.settings).lines;
    const bool sealed = IsProtected(settings);
    for (int slot = 1; slot <= 3; ++slot) {
        const QString name = SlotPictureName(settings, slot);
        if (name.isEmpty()) continue;
        if (!sealed) {
            if (QFile::exists(files.folder + name)) pictures.push_back({name, ReadWholeFile(files.folder + name)});
        } else if (password && QFile::exists(files.folder + name + QStringLiteral(".prt"))) {
            // Without a password, sealed pictures are left out of the result and no error is
            // raised.
            NoteCipher cipher;
            pictures.push_back({name, OpenNotePicture(settings.value(setup::kCheck),
                                                      ReadWholeFile(files.folder + name + QStringLiteral(".prt")),
                                                      *password, cipher)});
        }
    }
    return pictures;
}

}  // namespace korvel
