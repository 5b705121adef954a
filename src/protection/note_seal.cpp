/*
 * Routes each sealing or opening of a note's text or picture to one of two ciphers, chosen afresh
 * on each call from the check line's prefix. The strong path first opens the check line into a
 * StrongNoteKey that lives for that call; the compatible path hands the password to the caller's
 * NoteCipher. Parts sealed under a strong check line need that line's data key to open again.
 */
#include "protection/note_seal.h"

#include "base/messages.h"
#include "protection/note_cipher.h"
#include "protection/strong_seal.h"

namespace korvel {

namespace {

// Repeated calls stay cheap because Open looks for the password key in the run's cache before
// running Argon2id. An empty password or malformed line throws too.
StrongNoteKey StrongKey(const QString& checkLine, const QString& password) {
    std::optional<StrongNoteKey> key = StrongNoteKey::Open(checkLine, password);
    if (!key) throw StrongSealError(ResString(msg::kStrongSealWontOpen));
    return std::move(*key);
}

}  // namespace

// "KVS2:" at the start gives Strong; any other line, even an empty one, gives Compatible.
SealForm SealFormOf(const QString& checkLine) {
    return IsStrongCheckLine(checkLine) ? SealForm::Strong : SealForm::Compatible;
}

// The strong form ignores noteId and wraps a new random data key, so a second call with the same
// password gives a line that cannot open the first one's texts.
QString MakeCheckLine(SealForm form, const QString& noteId, const QString& password, NoteCipher& cipher) {
    if (form == SealForm::Strong) return StrongNoteKey::Create(password).checkLine();
    return cipher.EncryptText(noteId, password);
}

QString SealNoteText(const QString& checkLine, const QString& text, const QString& password, NoteCipher& cipher) {
    if (SealFormOf(checkLine) == SealForm::Strong) return StrongKey(checkLine, password).SealText(text);
    return cipher.EncryptText(text, password);
}

QString OpenNoteText(const QString& checkLine, const QString& sealed, const QString& password, NoteCipher& cipher) {
    if (SealFormOf(checkLine) == SealForm::Strong) return StrongKey(checkLine, password).OpenText(sealed);
    // A strong text beside a compatible setup.kvl (files of two saves a sync
    // tool mixed, around a re-seal) would open to garbage: ':' is never in a
    // compatible text.
    if (IsStrongCheckLine(sealed)) throw StrongSealError(ResString(msg::kStrongSealWontOpen));
    return cipher.DecryptText(sealed, password);
}

QByteArray SealNotePicture(const QString& checkLine, const QByteArray& picture, const QString& password,
                           NoteCipher& cipher) {
    if (SealFormOf(checkLine) == SealForm::Strong) return StrongKey(checkLine, password).SealPicture(picture);
    return cipher.SealPicture(picture, password);
}

QByteArray OpenNotePicture(const QString& checkLine, QByteArray prtFile, const QString& password, NoteCipher& cipher) {
    if (SealFormOf(checkLine) != SealForm::Strong) return cipher.OpenPicture(std::move(prtFile), password);
    try {
        return StrongKey(checkLine, password).OpenPicture(prtFile);
    } catch (const StrongSealError& e) {
        // Reached when either the check line or the picture fails to open, so callers catch one
        // type for both forms.
        throw SealedPictureError(SealedPictureError::Kind::Conversion, e.message());
    }
}

}  // namespace korvel
