#pragma once
// The strong sealed form of a protected note (docs/sealed-format-v2.md):
// Argon2id turns the password and a per-note salt into a key that wraps a
// random 32-byte data key; the text, the pictures and the wrapped key are
// sealed with XChaCha20-Poly1305, the header (limits, salt) bound to each as
// associated data. Any wrong password or changed byte fails with an error,
// never with garbage.
//
// The header and wrapped key are setup.kvl's line 1 (where the compatible
// form keeps its verifier); it does not name the NoteId, so a copy of the
// note under another NoteId opens with the same password.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "platform/error.h"

namespace korvel {

struct StrongLimits {
    quint32 opsLimit = 0;     // Argon2id passes
    quint32 memLimitKiB = 0;  // Argon2id memory
};

// The limits new notes are sealed with: the measured default, unless a test
// lowered them (SetStrongLimitsForTests, or KORVEL_TEST_ARGON2_LIMITS="ops:KiB"
// in the environment, which the test programs set for what they start).
StrongLimits StrongSealLimits();
// Tests keep their own run fast; nullopt restores the default. The program
// never calls it.
void SetStrongLimitsForTests(std::optional<StrongLimits> limits);
// The limits a header may name to be opened at all: a hostile file must not
// make the program take gigabytes or minutes.
inline constexpr quint32 kStrongMaxOps = 16;
inline constexpr quint32 kStrongMaxMemKiB = 256 * 1024;

// True for setup.kvl line 1 of a note sealed in the strong form.
bool IsStrongCheckLine(QStringView line);

// Raised when a strong sealed text or picture does not open: wrong password
// or damaged file, never told apart.
class StrongSealError : public Error {
public:
    using Error::Error;
};

class StrongNoteKey {
public:
    // A fresh data key and salt for a note, wrapped under password with the
    // current limits. Throws Error (empty password, no random source).
    static StrongNoteKey Create(const QString& password);
    // The note's key from its check line: nullopt for a wrong password or a
    // damaged, foreign or over-limit line.
    static std::optional<StrongNoteKey> Open(QStringView checkLine, const QString& password);

    StrongNoteKey(StrongNoteKey&& other) noexcept;
    StrongNoteKey& operator=(StrongNoteKey&& other) noexcept;
    StrongNoteKey(const StrongNoteKey&) = delete;
    StrongNoteKey& operator=(const StrongNoteKey&) = delete;
    ~StrongNoteKey();

    // setup.kvl line 1: "KVS2:" and the base64 of header and wrapped key.
    const QString& checkLine() const { return checkLine_; }

    // start.kvl's one line: "KVS2:" and the base64 of nonce and sealed UTF-8.
    QString SealText(const QString& text) const;
    // Throws StrongSealError.
    QString OpenText(QStringView sealed) const;
    // A .prt file: "KVS2", the nonce, the sealed picture.
    QByteArray SealPicture(const QByteArray& picture) const;
    // Throws StrongSealError.
    QByteArray OpenPicture(const QByteArray& prtFile) const;

private:
    StrongNoteKey();
    QByteArray seal(const QByteArray& plain, char purpose) const;
    std::optional<QByteArray> open(const unsigned char* sealed, qsizetype size, char purpose) const;

    std::array<unsigned char, 32> header_{};
    std::array<unsigned char, 32> dataKey_{};
    QString checkLine_;
};

// Wipes the keys derived from passwords in this run (kept so that a note's
// password is hashed once per run, never written anywhere). Called at a
// relock and at exit.
void ForgetStrongKeys();

}  // namespace korvel
