#pragma once
// The password cipher of protected notes: strings to sealed texts (one line
// of base64) and picture files to sealed picture files (.prt) and back.
//
// The byte format has to stay readable for notes written long ago, so its odd
// points are kept on purpose: an 8-character password is the key itself,
// only 8 random bytes of IV are stored, short messages use CFB-8, and the last
// two blocks of a long message are both chained to the same value.
#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/error.h"

namespace korvel {

// Raised when a sealed picture file does not open to a picture: either the
// hex text holds something that is not a hexadecimal pair (damaged file or
// wrong password) or it is too short to hold even the filler pair.
class SealedPictureError : public Error {
public:
    enum class Kind { Conversion, Write };
    SealedPictureError(Kind kind, const QString& message) : Error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class NoteCipher {
public:
    // Value of the CodecPassword setting when none is stored.
    static constexpr char16_t kDefaultCodecPassword[] = u"Q7r4Kx2Vn9Lp3";

    // Fills `size` bytes with a nonce. Only tests replace the default, which
    // draws from OpenSSL's generator (seeded from the system's random source).
    using NonceSource = std::function<void(unsigned char* nonce, int size)>;

    // Starts with the key of the default CodecPassword, so it is never keyless.
    NoteCipher();
    ~NoteCipher();
    NoteCipher(const NoteCipher&) = delete;
    NoteCipher& operator=(const NoteCipher&) = delete;

    // Installs the key of the CodecPassword setting; called once at start-up.
    void Initialise(const QString& codecPassword);
    // Installs the key of a non-empty password; an empty one keeps the key.
    void UsePassword(const QString& password);

    QString EncryptText(const QString& text, const QString& password);
    // Never fails: a wrong password or a damaged text gives a meaningless
    // string (the empty string when too little is left to decode).
    QString DecryptText(const QString& sealed, const QString& password);

    // Writes path + ".prt" (replacing it) and leaves the picture in place.
    // Throws Error when the picture cannot be read or the .prt written.
    void EncryptPictureFile(const QString& path, const QString& password);
    // Writes the picture held by the sealed picture file to outputPath,
    // replacing any file there. Throws SealedPictureError (and writes nothing)
    // when the file does not open to a picture, Error when it cannot be read
    // or the picture cannot be written.
    void DecryptPictureFile(const QString& prtPath, const QString& password, const QString& outputPath);

    // The in-memory halves of the two picture operations: the bytes of a .prt
    // file for a picture, and the picture for the bytes of a .prt file.
    QByteArray SealPicture(const QByteArray& picture, const QString& password);
    QByteArray OpenPicture(QByteArray prtFile, const QString& password);

    void SetNonceSourceForTests(NonceSource source) { nonceSource_ = std::move(source); }

private:
    // message: room for the nonce, then the plaintext; sealed in place.
    void sealMessage(unsigned char* message, qsizetype size);
    // message: a decoded sealed message longer than the nonce; the body is
    // opened in place, so the plaintext starts at byte 8.
    void openMessage(unsigned char* message, qsizetype size) const;

    unsigned char key_[16];
    NonceSource nonceSource_;
};

// The cipher the program shares: one key for the whole run.
NoteCipher& ProgramNoteCipher();

// True when the sealed verifier of a protected note opens, under password, to
// exactly its NoteId; a strong check line (which names no NoteId) when it
// opens at all. An empty password never matches. Uses a cipher of its own,
// so the shared key is left alone.
bool CheckVerifier(const QString& sealedVerifier, const QString& noteId, const QString& password);

}  // namespace korvel
