// The strong sealed form: what it seals opens with the password only, any
// changed or missing byte fails with the one clear error, a hostile header is
// refused before any work, and the compatible reader takes a strong note for
// a wrong password.
#include <gtest/gtest.h>

#include <QtEndian>
#include <functional>
#include <vector>

#include "base/messages.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "protection/strong_seal.h"

namespace korvel {
namespace {

const QString kNote = QString(32, 'a');
const QString kPassword = QString::fromUtf8("пароль 7");
const QString kText = QString::fromUtf8("{\\rtf1\\ansi \\'cf\\'f0 слово words\\par}\r\n");
const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n strong picture", 24).repeated(9);

// Every one-byte change of a file: each position with a few bit flips, the
// ones that keep a base64 character a base64 character among them.
void ForEachFlip(const QByteArray& bytes, const std::function<void(const QByteArray&, qsizetype)>& check) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        for (const char mask : {'\x01', '\x20', '\x80'}) {
            QByteArray changed = bytes;
            changed[i] = static_cast<char>(changed[i] ^ mask);
            check(changed, i);
        }
}

TEST(StrongSeal, TextAndPicturesOpenWithThePasswordAndNoOther) {
    const StrongNoteKey key = StrongNoteKey::Create(kPassword);
    const QString line = key.checkLine();
    EXPECT_TRUE(IsStrongCheckLine(line));
    EXPECT_TRUE(line.startsWith("KVS2:"));
    EXPECT_EQ(line.size(), 5 + 140);  // 104 bytes in base64
    const QString sealed = key.SealText(kText);
    const QByteArray prt = key.SealPicture(kPicture);
    EXPECT_FALSE(sealed.contains(QStringLiteral("words")));
    EXPECT_FALSE(prt.contains("strong picture"));

    ForgetStrongKeys();  // opened from scratch, as in another run
    const std::optional<StrongNoteKey> opened = StrongNoteKey::Open(line, kPassword);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->OpenText(sealed + "\r\n"), kText);  // as start.kvl's lines come joined
    EXPECT_EQ(opened->OpenPicture(prt), kPicture);
    EXPECT_EQ(opened->OpenText(opened->SealText(QString())), QString());

    for (const QString& wrong : {QString(), QStringLiteral("пароль 8"), QStringLiteral("ПАРОЛЬ 7"), kPassword + " "})
        EXPECT_FALSE(StrongNoteKey::Open(line, wrong)) << wrong.toStdString();
    EXPECT_TRUE(CheckVerifier(line, kNote, kPassword));
    EXPECT_TRUE(CheckVerifier(line, QString(32, 'f'), kPassword)) << "the check line names no NoteId";
    EXPECT_FALSE(CheckVerifier(line, kNote, QStringLiteral("пароль 8")));
}

// What this run remembers of passwords (the keys that opened, the lines a
// password did not open) never decides for another line or another password.
TEST(StrongSeal, ARefusalIsRememberedForThatLineAndPasswordOnly) {
    const StrongNoteKey key = StrongNoteKey::Create(kPassword);
    const QString line = key.checkLine();
    QByteArray bytes = QByteArray::fromBase64(line.mid(5).toLatin1());
    bytes[80] = static_cast<char>(bytes[80] ^ 1);  // the wrapped key, header untouched
    const QString damaged = "KVS2:" + QString::fromLatin1(bytes.toBase64());
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(StrongNoteKey::Open(damaged, kPassword)) << round;
        EXPECT_FALSE(StrongNoteKey::Open(line, QStringLiteral("wrong"))) << round;
        // The mended line and the right password open, with the same header.
        const std::optional<StrongNoteKey> opened = StrongNoteKey::Open(line, kPassword);
        ASSERT_TRUE(opened) << round;
        EXPECT_EQ(opened->OpenText(key.SealText(kText)), kText);
    }
    ForgetStrongKeys();
    EXPECT_TRUE(StrongNoteKey::Open(line, kPassword));
    EXPECT_FALSE(StrongNoteKey::Open(damaged, kPassword));
}

// More notes than the run keeps keys for: the oldest are hashed again,
// every one still opens with its own password only.
TEST(StrongSeal, MoreNotesThanTheRunKeepsKeysForAllOpen) {
    std::vector<QString> lines;
    for (int i = 0; i < 70; ++i) lines.push_back(StrongNoteKey::Create(kPassword + QString::number(i)).checkLine());
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 70; ++i) {
            EXPECT_TRUE(StrongNoteKey::Open(lines[i], kPassword + QString::number(i))) << i;
            EXPECT_FALSE(StrongNoteKey::Open(lines[i], kPassword + QString::number(i + 1))) << i;
        }
}

TEST(StrongSeal, EachNoteHasItsOwnSaltKeyAndNonces) {
    const StrongNoteKey a = StrongNoteKey::Create(kPassword);
    const StrongNoteKey b = StrongNoteKey::Create(kPassword);
    EXPECT_NE(a.checkLine().mid(5, 40), b.checkLine().mid(5, 40));
    EXPECT_NE(a.SealText(kText), a.SealText(kText));
    // One note's sealed text or picture does not open in another, nor a
    // picture as a text or the other way round.
    EXPECT_THROW(b.OpenText(a.SealText(kText)), StrongSealError);
    EXPECT_THROW(b.OpenPicture(a.SealPicture(kPicture)), StrongSealError);
    const QByteArray asPicture = "KVS2" + QByteArray::fromBase64(a.SealText(kText).mid(5).toLatin1());
    EXPECT_THROW(a.OpenPicture(asPicture), StrongSealError);
    const QString asText = "KVS2:" + QString::fromLatin1(a.SealPicture(kPicture).mid(4).toBase64());
    EXPECT_THROW(a.OpenText(asText), StrongSealError);
}

TEST(StrongSeal, EveryChangedByteFailsWithTheClearMessage) {
    const StrongNoteKey key = StrongNoteKey::Create(kPassword);
    const QByteArray line = key.checkLine().toLatin1();
    const QByteArray text = key.SealText(kText).toLatin1();
    const QByteArray prt = key.SealPicture(kPicture);
    const QString message = ResString(msg::kStrongSealWontOpen);
    ASSERT_FALSE(message.isEmpty());

    ForEachFlip(line, [&](const QByteArray& changed, qsizetype at) {
        EXPECT_FALSE(StrongNoteKey::Open(QString::fromLatin1(changed), kPassword)) << "check line byte " << at;
        EXPECT_FALSE(CheckVerifier(QString::fromLatin1(changed), kNote, kPassword)) << "check line byte " << at;
    });
    ForEachFlip(text, [&](const QByteArray& changed, qsizetype at) {
        try {
            const QString opened = OpenNoteText(key.checkLine(), QString::fromLatin1(changed), kPassword, ProgramNoteCipher());
            ADD_FAILURE() << "text byte " << at << " opened to " << opened.toStdString();
        } catch (const StrongSealError& e) {
            EXPECT_EQ(e.message(), message);
        }
    });
    ForEachFlip(prt, [&](const QByteArray& changed, qsizetype at) {
        try {
            OpenNotePicture(key.checkLine(), changed, kPassword, ProgramNoteCipher());
            ADD_FAILURE() << "picture byte " << at << " opened";
        } catch (const SealedPictureError& e) {
            EXPECT_EQ(e.message(), message);
        }
    });
}

TEST(StrongSeal, TruncatedOrExtendedPartsFail) {
    const StrongNoteKey key = StrongNoteKey::Create(kPassword);
    const QString line = key.checkLine();
    const QString text = key.SealText(kText);
    const QByteArray prt = key.SealPicture(kPicture);
    for (qsizetype n = 0; n < line.size(); ++n) EXPECT_FALSE(StrongNoteKey::Open(line.left(n), kPassword)) << n;
    for (qsizetype n = 0; n < text.size(); ++n) EXPECT_THROW(key.OpenText(text.left(n)), StrongSealError) << n;
    for (qsizetype n = 0; n < prt.size(); ++n) EXPECT_THROW(key.OpenPicture(prt.left(n)), StrongSealError) << n;
    EXPECT_FALSE(StrongNoteKey::Open(line + "AAAA", kPassword));
    EXPECT_THROW(key.OpenText(text + "AAAA"), StrongSealError);
    EXPECT_THROW(key.OpenText(text + "\r\n" + text), StrongSealError);  // two lines
    EXPECT_THROW(key.OpenPicture(prt + "x"), StrongSealError);
}

// A header re-made with other fields and sealed again by its own key: only
// the field's value decides.
QString LineWithHeader(const std::function<void(unsigned char*)>& change) {
    QByteArray bytes = QByteArray::fromBase64(StrongNoteKey::Create(kPassword).checkLine().mid(5).toLatin1());
    change(reinterpret_cast<unsigned char*>(bytes.data()));
    return "KVS2:" + QString::fromLatin1(bytes.toBase64());
}

TEST(StrongSeal, AHeaderAskingForTooMuchOrForeignIsRefusedBeforeHashing) {
    struct Case {
        const char* what;
        std::function<void(unsigned char*)> change;
    };
    const Case cases[] = {
        {"4 GiB of memory", [](unsigned char* h) { qToLittleEndian<quint32>(0xFFFFFFFFu, h + 12); }},
        {"just over the memory bound", [](unsigned char* h) { qToLittleEndian<quint32>(kStrongMaxMemKiB + 1, h + 12); }},
        {"no memory", [](unsigned char* h) { qToLittleEndian<quint32>(0, h + 12); }},
        {"four billion passes", [](unsigned char* h) { qToLittleEndian<quint32>(0xFFFFFFFFu, h + 8); }},
        {"no passes", [](unsigned char* h) { qToLittleEndian<quint32>(0, h + 8); }},
        {"version 3", [](unsigned char* h) { h[4] = 3; }},
        {"another password hash", [](unsigned char* h) { h[5] = 2; }},
        {"another cipher", [](unsigned char* h) { h[6] = 2; }},
        {"reserved byte set", [](unsigned char* h) { h[7] = 1; }},
        {"another magic", [](unsigned char* h) { h[0] = 'X'; }},
    };
    for (const Case& c : cases) {
        // Refused, not attempted: a hash of 4 GiB would fail with an Error.
        std::optional<StrongNoteKey> key;
        EXPECT_NO_THROW(key = StrongNoteKey::Open(LineWithHeader(c.change), kPassword)) << c.what;
        EXPECT_FALSE(key) << c.what;
    }
}

TEST(StrongSeal, TheCompatibleReaderTakesAStrongNoteForAWrongPassword) {
    const StrongNoteKey key = StrongNoteKey::Create(kPassword);
    // What a copy that knows only the compatible form does with line 1.
    NoteCipher old;
    EXPECT_NE(old.DecryptText(key.checkLine(), kPassword), kNote);
    // And a strong check line never opens a compatible text as garbage.
    const QString compatible = old.EncryptText(kText, kPassword);
    EXPECT_THROW(OpenNoteText(key.checkLine(), compatible, kPassword, old), StrongSealError);
    EXPECT_THROW(OpenNotePicture(key.checkLine(), old.SealPicture(kPicture, kPassword), kPassword, old),
                 SealedPictureError);
    // Nor does a compatible check line open a strong text (files of two
    // saves mixed by a sync tool around a re-seal).
    const QString compatibleLine = old.EncryptText(kNote, kPassword);
    EXPECT_THROW(OpenNoteText(compatibleLine, key.SealText(kText), kPassword, old), StrongSealError);
    EXPECT_THROW(OpenNotePicture(compatibleLine, key.SealPicture(kPicture), kPassword, old), SealedPictureError);
    // The compatible form is still read and written as before.
    const QString verifier = MakeCheckLine(SealForm::Compatible, kNote, kPassword, old);
    EXPECT_EQ(SealFormOf(verifier), SealForm::Compatible);
    EXPECT_TRUE(CheckVerifier(verifier, kNote, kPassword));
    EXPECT_EQ(OpenNoteText(verifier, SealNoteText(verifier, kText, kPassword, old), kPassword, old), kText);
}

TEST(StrongSeal, LimitsForNewNotesAreTheDefaultUnlessATestLowersThem) {
    SetStrongLimitsForTests(StrongLimits{2, 16});
    const QString line = StrongNoteKey::Create(kPassword).checkLine();
    const QByteArray header = QByteArray::fromBase64(line.mid(5).toLatin1());
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 8), 2u);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 12), 16u);
    SetStrongLimitsForTests(std::nullopt);
    // The test programs lower it through the environment for their children.
    EXPECT_EQ(StrongSealLimits().opsLimit, 1u);
    EXPECT_EQ(StrongSealLimits().memLimitKiB, 8u);
    // A note written with other limits opens by the limits it names.
    EXPECT_TRUE(StrongNoteKey::Open(line, kPassword));
}

}  // namespace
}  // namespace korvel
