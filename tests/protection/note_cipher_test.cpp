/*
 * Tests the sealing of texts and pictures, from single strings up to files on disk. A table of
 * vectors ties the output to known values, with the nonce taken from each row; tests that set no
 * nonce check what opens again. A picture goes through the text path: its bytes become hex digits
 * followed by a filler pair, that text is sealed, and the sealed line with CR LF is the .prt file.
 * A cipher object keeps a current key, so the order of calls on it matters wherever an empty
 * password is passed.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "platform/error.h"
#include "protection/note_cipher.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

struct Vector {
    QString name;
    QString password;
    QByteArray plain;  // UTF-8 text, or picture bytes for "picture" rows
    QByteArray nonce;
    // Kept without a line end; the checks for picture rows add the CR LF themselves.
    QString sealed;
};

// Reads one vector per line from five fields separated by tabs: name, password, plain data, nonce
// and sealed text. The middle three are in hex, so their contents cannot disturb the line or the
// tabs. Blank lines, lines starting with # and lines with another number of fields are passed
// over. A file that cannot be opened gives an empty list.
QList<Vector> loadVectors() {
    QFile file(QStringLiteral(KORVEL_CIPHER_VECTORS));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<Vector> vectors;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 5) continue;
        vectors.append({QString::fromUtf8(f[0]), QString::fromUtf8(QByteArray::fromHex(f[1])), QByteArray::fromHex(f[2]),
                        QByteArray::fromHex(f[3]), QString::fromLatin1(f[4])});
    }
    return vectors;
}

// Makes the cipher use this nonce, so that sealing gives a repeatable result. The lambda holds its
// own copy of the array, as it is called after this function has returned. A failed size check
// leaves the lambda before the copy, so memcpy cannot read past the nonce.
void useNonce(NoteCipher& cipher, const QByteArray& nonce) {
    cipher.SetNonceSourceForTests([nonce](unsigned char* out, int size) {
        ASSERT_EQ(size, nonce.size());
        std::memcpy(out, nonce.constData(), static_cast<size_t>(size));
    });
}

// Eight bytes, the same length that the decoder test takes off the front of a message as the
// nonce.
const QByteArray kNonce = QByteArray::fromHex("0011223344556677");

TEST(NoteCipher, MatchesIndependentlyDerivedVectors) {
    const QList<Vector> vectors = loadVectors();
    // An empty list would let the loop below pass without checking anything, so a missing or
    // shortened table ends the test here.
    ASSERT_GE(vectors.size(), 20) << "cannot read " KORVEL_CIPHER_VECTORS;
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name.toStdString());
        NoteCipher cipher;
        useNonce(cipher, v.nonce);
        // The start of the name chooses the path. Picture rows hold raw bytes and SealPicture ends
        // its result with CR LF, while the other rows hold UTF-8 text and EncryptText adds no line
        // end.
        if (v.name.startsWith(QLatin1String("picture"))) {
            EXPECT_EQ(cipher.SealPicture(v.plain, v.password), v.sealed.toLatin1() + "\r\n");
            EXPECT_EQ(cipher.OpenPicture(v.sealed.toLatin1() + "\r\n", v.password), v.plain);
        } else {
            const QString text = QString::fromUtf8(v.plain);
            EXPECT_EQ(cipher.EncryptText(text, v.password), v.sealed);
            EXPECT_EQ(cipher.DecryptText(v.sealed, v.password), text);
            // A sealed text read back from a line file carries its line end.
            EXPECT_EQ(cipher.DecryptText(v.sealed + QStringLiteral("\r\n"), v.password), text);
        }
    }
}

TEST(NoteCipher, SealedTextLengthFollowsTheMessageLength) {
    NoteCipher cipher;
    for (int n = 0; n <= 40; ++n) {
        const QString sealed = cipher.EncryptText(QString(n, QChar(u'ж')), QStringLiteral("pw"));
        // The message is 8 bytes of nonce and 2 bytes per UTF-16 unit, written in base64 as 4
        // characters for each 3 bytes begun. For n = 3 that is 14 bytes, 5 groups and 20
        // characters; for n = 8 it is 24 bytes, 8 groups and 32 characters. An empty text gives an
        // empty result, without even a nonce.
        const int expected = n == 0 ? 0 : 4 * ((8 + 2 * n + 2) / 3);
        EXPECT_EQ(sealed.size(), expected) << n << " characters";
        EXPECT_FALSE(sealed.contains(QLatin1Char('\n')));
    }
    EXPECT_EQ(cipher.EncryptText(QStringLiteral("abc"), QStringLiteral("pw")).size(), 20);
    EXPECT_EQ(cipher.EncryptText(QStringLiteral("abcdefgh"), QStringLiteral("pw")).size(), 32);
}

TEST(NoteCipher, FreshNonceEveryTimeAndBothOpen) {
    NoteCipher cipher;
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("12345678"), QString::fromUtf8("Заметка с хвостом!")}) {
        const QString a = cipher.EncryptText(text, QStringLiteral("secret"));
        const QString b = cipher.EncryptText(text, QStringLiteral("secret"));
        // Text and password are equal, so only a new nonce makes the results differ. It travels at
        // the front of each message, which is why both can be opened.
        EXPECT_NE(a, b);
        EXPECT_EQ(cipher.DecryptText(a, QStringLiteral("secret")), text);
        EXPECT_EQ(cipher.DecryptText(b, QStringLiteral("secret")), text);
    }
}

// Opening a text has no built-in check of the password: a wrong one just gives other characters in
// the same number. Code that has to know whether the password was right needs something more, such
// as CheckVerifier.
TEST(NoteCipher, WrongPasswordGivesSameLengthAndNoError) {
    NoteCipher cipher;
    for (int n : {1, 7, 8, 9, 16, 33}) {
        const QString text(n, QLatin1Char('x'));
        const QString sealed = cipher.EncryptText(text, QStringLiteral("right"));
        QString opened;
        EXPECT_NO_THROW(opened = cipher.DecryptText(sealed, QStringLiteral("wrong")));
        EXPECT_EQ(opened.size(), n);
        EXPECT_NE(opened, text);
    }
}

// An empty password stands for the key the object holds at that moment. The first two blocks find
// out which key that was by opening the text in a new object with the password given by name.
TEST(NoteCipher, EmptyPasswordKeepsTheCurrentKey) {
    const QString text = QStringLiteral("kept key");
    {
        NoteCipher cipher;  // starts with the default CodecPassword's key
        const QString sealed = cipher.EncryptText(text, QString());
        EXPECT_EQ(NoteCipher().DecryptText(sealed, QString::fromUtf16(NoteCipher::kDefaultCodecPassword)), text);
    }
    {
        NoteCipher cipher;
        cipher.Initialise(QStringLiteral("from settings"));
        const QString sealed = cipher.EncryptText(text, QString());
        EXPECT_EQ(NoteCipher().DecryptText(sealed, QStringLiteral("from settings")), text);
        cipher.Initialise(QString());  // an empty setting leaves a key in place
        EXPECT_EQ(cipher.DecryptText(sealed, QString()), text);
    }
    {
        NoteCipher cipher;
        const QString sealed = cipher.EncryptText(text, QStringLiteral("first"));
        cipher.UsePassword(QStringLiteral("second"));
        // The current key is now that of "second", so the text opens wrongly and without an error
        // until the first password is set again.
        EXPECT_NE(cipher.DecryptText(sealed, QString()), text);
        cipher.UsePassword(QStringLiteral("first"));
        EXPECT_EQ(cipher.DecryptText(sealed, QString()), text);
    }
}

// The text must be carried as UTF-16 code units with its length. A detour through UTF-8 would lose
// the lone surrogate, and stopping at a NUL would lose all of the last text.
TEST(NoteCipher, AnyStringRoundTrips) {
    NoteCipher cipher;
    const QString texts[] = {
        QString::fromUtf8("Строка 1\r\nСтрока 2\r\n"),
        QString::fromUtf8("emoji 😀 and CJK 中文"),
        QString(1, QChar(0xD800)),  // a lone surrogate is kept as a code unit
        QString(1000, QChar(u'\u00e9')),
        QString(QChar(u'\0')) + QStringLiteral("after nul"),
    };
    for (const QString& text : texts) EXPECT_EQ(cipher.DecryptText(cipher.EncryptText(text, "p"), "p"), text);
}

// Decoder rules, applied to a known sealed text of "abcd" (8 bytes, CFB-8).
TEST(NoteCipher, DecoderTakesWholeGroupsAndNeverFails) {
    NoteCipher cipher;
    useNonce(cipher, kNonce);
    const QString pw = QStringLiteral("pw");
    const QString sealed = cipher.EncryptText(QStringLiteral("abcd"), pw);
    // Four characters are 8 bytes, 16 with the nonce. That makes five full groups of three bytes
    // and one byte over, so there are 6 * 4 = 24 characters and the last group ends in "==".
    ASSERT_EQ(sealed.size(), 24);
    ASSERT_TRUE(sealed.endsWith(QLatin1String("==")));
    // The raw message, nonce first, which the rows below cut to a length and encode again.
    const QByteArray message = QByteArray::fromBase64(sealed.toLatin1());
    auto encode = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };

    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    // Cuts are counted in message bytes. left(15) leaves 7 bytes after the nonce: three characters
    // and an odd byte that is dropped. In CFB-8 a byte depends on the message bytes up to its own
    // and not on later ones, so a shortened message opens to the beginning of the text. In the row
    // with "=Q" the last byte is already complete in the two characters before the "=".
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"fewer than four characters", sealed.left(3), QString()},
        {"remainder of one to three characters ignored", sealed + QStringLiteral("Zq"), QStringLiteral("abcd")},
        {"lf and cr lf ignored", sealed + QStringLiteral("\n"), QStringLiteral("abcd")},
        {"= ends the group's data", sealed.left(22) + QStringLiteral("=Q"), QStringLiteral("abcd")},
        {"nonce only", encode(message.left(8)), QString()},
        {"nonce and one byte", encode(message.left(9)), QString()},
        {"odd last byte dropped, CFB-8 gives a prefix", encode(message.left(8 + 7)), QStringLiteral("abc")},
        {"ten bytes give one character", encode(message.left(10)), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cipher.DecryptText(c.input, pw), c.expected);
    }
    // Characters outside the alphabet are no error, just meaningless.
    QString junk = sealed;
    // Counted from 0, characters 10 and 11 carry part of byte 7 and all of byte 8, the end of the
    // nonce and the first byte of the text. The length is not touched, so four characters still
    // come out.
    junk[10] = QChar(u'ж');
    junk[11] = QLatin1Char('*');
    EXPECT_EQ(cipher.DecryptText(junk, pw).size(), 4);
    EXPECT_NE(cipher.DecryptText(junk, pw), QStringLiteral("abcd"));
}

class PictureFiles : public ::testing::Test {
protected:
    test::TempProgramDir dir;
    NoteCipher cipher;
    const QString pw = QStringLiteral("picture pw");

    // Makes repeatable test bytes. 131 is odd, so each full run of 256 positions takes on all byte
    // values, and i / 256 shifts every run by one against the run before: byte 0 is 0 and byte 256
    // is 1. Blocks that were lost or swapped therefore show.
    QByteArray pattern(int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
        return bytes;
    }
    // A .prt file holding any hex text, as a damaged or foreign file may.
    void writeSealedHex(const QString& relative, const QString& hexText) {
        // Seals the hex text directly, because SealPicture makes its own well-formed hex and could
        // not produce damaged files. EncryptText adds no line end, so the CR LF is put on here.
        dir.write(relative, cipher.EncryptText(hexText, pw).toLatin1() + "\r\n");
    }
};

TEST_F(PictureFiles, RoundTripByteForByte) {
    for (int size : {0, 1, 15, 16, 17, 100000}) {
        SCOPED_TRACE(size);
        const QByteArray picture = pattern(size);
        dir.write("pic1.jpg", picture);
        cipher.EncryptPictureFile(dir.file("pic1.jpg"), pw);
        EXPECT_EQ(dir.read("pic1.jpg"), picture) << "the picture stays in place";

        const QByteArray prt = dir.read("pic1.jpg.prt");
        EXPECT_TRUE(prt.endsWith("\r\n"));
        EXPECT_EQ(prt.count('\n'), 1);
        // nonce + 4 bytes per picture byte + the filler pair
        const qsizetype message = 8 + 4 * (size + 1);
        // Each picture byte is two hex digits of two bytes each. One byte gives a message of 8 + 4
        // * 2 = 16 bytes, which is 6 groups, 24 characters and, with CR LF, a file of 26 bytes.
        EXPECT_EQ(prt.size(), 4 * ((message + 2) / 3) + 2);

        cipher.DecryptPictureFile(dir.file("pic1.jpg.prt"), pw, dir.file("out.jpg"));
        EXPECT_EQ(dir.read("out.jpg"), picture);
        // An empty picture must still produce a file, which comparing the contents alone may not
        // show.
        EXPECT_TRUE(QFileInfo::exists(dir.file("out.jpg")));
    }
}

TEST_F(PictureFiles, SealingReplacesAnOldPrtFile) {
    dir.write("pic2.png", "new picture");
    dir.write("pic2.png.prt", "old sealed file\r\nwith two lines\r\n");
    cipher.EncryptPictureFile(dir.file("pic2.png"), pw);
    // The target is the picture itself, so opening also has to replace a file that already exists.
    cipher.DecryptPictureFile(dir.file("pic2.png.prt"), pw, dir.file("pic2.png"));
    EXPECT_EQ(dir.read("pic2.png"), "new picture");
}

TEST_F(PictureFiles, HexTextLengthAndDigits) {
    struct Case {
        const char* hex;
        QByteArray picture;
    };
    // For h digits the picture has S = h / 2 - 1 bytes, with h / 2 rounded to the nearest whole
    // number and halves to the even one. "AB00" has h = 4, so S = 1 and the second pair is the
    // filler. The filler need not be 00, as "ab0f" shows. In "ABCDE" one byte is taken, CD is the
    // filler and the E is left over.
    const Case cases[] = {
        {"00", QByteArray()},
        {"AB00", QByteArray("\xAB")},
        {"ab0f", QByteArray("\xAB")},  // either letter case
        {"ABC", QByteArray("\xAB")},  // h = 3: 1.5 rounds to 2, S = 1, pair 2 cut short
        {"ABCDE", QByteArray("\xAB")},  // h = 5: 2.5 rounds to 2, S = 1
        {"ABCDEF1", QByteArray("\xAB\xCD\xEF")},  // h = 7: 3.5 rounds to 4, S = 3
        {"010203040", QByteArray("\x01\x02\x03")},  // h = 9: 4.5 rounds to 4, S = 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        writeSealedHex("p.prt", QString::fromLatin1(c.hex));
        cipher.DecryptPictureFile(dir.file("p.prt"), pw, dir.file("p.bin"));
        EXPECT_EQ(dir.read("p.bin"), c.picture);
    }
}

// The .prt file is read as a line file whose lines are joined with CR LF
// after every line, whatever its line ends or encoding.
TEST_F(PictureFiles, PrtFileIsReadAsALineFile) {
    const QByteArray picture("\x01\x02\xFE\xFF picture bytes");
    // Without its CR LF, so that each variant below can bring its own ending.
    const QByteArray line = cipher.SealPicture(picture, pw).chopped(2);
    const QByteArray variants[] = {
        line,
        line + "\n",
        line + "\r",
        "\xEF\xBB\xBF" + line + "\r\n",
        line + "\r\n" + QByteArray(1, '\0') + "ignored after NUL",
    };
    for (const QByteArray& prt : variants) {
        SCOPED_TRACE(prt.right(20).toStdString());
        EXPECT_EQ(cipher.OpenPicture(prt, pw), picture);
    }
    // A line break inside the text shifts the groups in the same way whether
    // the file is plain ASCII or has to go through the code page.
    QByteArray broken = line;
    // Ten characters are two and a half groups of four, so the break falls inside the third group.
    broken.insert(10, "\n");
    // Turns either result into one value that can be compared: the opened bytes in hex, or the
    // kind of the error. The word "error" has letters that are no hex digits, so the two cannot be
    // confused.
    auto outcome = [&](const QByteArray& prt) {
        try {
            return cipher.OpenPicture(prt, pw).toHex();
        } catch (const SealedPictureError& e) {
            return QByteArray("error ") + QByteArray::number(int(e.kind()));
        }
    };
    // Only equal outcomes are asked for, not a particular one. The UTF-8 mark in front sends the
    // same text through decoding.
    for (const QByteArray& prt : {broken, broken + "\r", QByteArray("abcd\nefgh"), QByteArray("\r\n\r\n")})
        EXPECT_EQ(outcome(prt), outcome("\xEF\xBB\xBF" + prt));
}

TEST_F(PictureFiles, BadFilesRaiseAndWriteNothing) {
    struct Case {
        const char* name;
        QByteArray prt;  // null: seal `hex` instead
        const char* hex;
        SealedPictureError::Kind kind;
    };
    // Kind Write goes with a text too short for a picture: by the rounding rule above, no digits
    // give S = 0 - 1, and one digit gives 0.5, rounded to 0, and again S = -1. Kind Conversion
    // goes with a character that is no hex digit, whether it stands in a picture pair, in the
    // filler or in a filler cut short.
    const Case cases[] = {
        {"empty prt file", QByteArray(""), nullptr, SealedPictureError::Kind::Write},
        {"one hex digit", QByteArray(), "A", SealedPictureError::Kind::Write},
        {"not hex", QByteArray(), "GG00", SealedPictureError::Kind::Conversion},
        {"bad filler", QByteArray(), "ABZZ", SealedPictureError::Kind::Conversion},
        {"space inside a pair", QByteArray(), "A 00", SealedPictureError::Kind::Conversion},
        {"bad digit in a cut pair", QByteArray(), "ABx", SealedPictureError::Kind::Conversion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice rests on hex, so a row without it has its bytes written as they are, with no
        // sealing.
        if (c.hex)
            writeSealedHex("bad.prt", QString::fromLatin1(c.hex));
        else
            dir.write("bad.prt", c.prt);
        // Each bad file is tried without a target and with one. No new file may appear and an old
        // picture must keep its bytes, so the target may only be replaced once the whole text has
        // been converted.
        for (bool existing : {false, true}) {
            // The turn before may have left its "previous picture", which would spoil the turn
            // that expects no file.
            QFile::remove(dir.file("out.png"));
            if (existing) dir.write("out.png", "previous picture");
            try {
                cipher.DecryptPictureFile(dir.file("bad.prt"), pw, dir.file("out.png"));
                ADD_FAILURE() << "no error";
            } catch (const SealedPictureError& e) {
                EXPECT_EQ(e.kind(), c.kind);
                EXPECT_TRUE(e.message().contains(QLatin1String("bad.prt")));
            }
            if (existing)
                EXPECT_EQ(dir.read("out.png"), "previous picture");
            else
                EXPECT_FALSE(QFileInfo::exists(dir.file("out.png")));
        }
    }
}

TEST_F(PictureFiles, WrongPasswordIsAConversionError) {
    // 64 bytes give 65 pairs, or 130 characters. Under a wrong password they open to other
    // characters, and there is practically no chance that all of them are hex digits. This is how
    // a picture shows a wrong password although a text does not.
    dir.write("pic3.bmp", pattern(64));
    cipher.EncryptPictureFile(dir.file("pic3.bmp"), pw);
    EXPECT_THROW(cipher.DecryptPictureFile(dir.file("pic3.bmp.prt"), QStringLiteral("not it"), dir.file("x.bmp")),
                 SealedPictureError);
    EXPECT_FALSE(QFileInfo::exists(dir.file("x.bmp")));
}

TEST_F(PictureFiles, MissingFilesAreFileErrors) {
    EXPECT_THROW(cipher.EncryptPictureFile(dir.file("none.jpg"), pw), Error);
    // The missing source has to be noticed before a target is left on disk, and the same holds for
    // opening below.
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.jpg.prt")));
    EXPECT_THROW(cipher.DecryptPictureFile(dir.file("none.prt"), pw, dir.file("out.jpg")), Error);
    EXPECT_FALSE(QFileInfo::exists(dir.file("out.jpg")));
}

// A verifier is the note id sealed with the note's password. As a wrong password raises no error,
// the test is whether the very same id comes out, which also makes a verifier useless for another
// note.
TEST(CheckVerifier, OpensToTheNoteIdOnlyUnderItsPassword) {
    const QString noteId = QStringLiteral("3f2a9c1d0b8e4f7a6c5d2e1f0a9b8c7d");
    NoteCipher cipher;
    const QString verifier = cipher.EncryptText(noteId, QString::fromUtf8("пароль"));
    EXPECT_TRUE(CheckVerifier(verifier, noteId, QString::fromUtf8("пароль")));
    EXPECT_TRUE(CheckVerifier(verifier + QStringLiteral("\r\n"), noteId, QString::fromUtf8("пароль")));
    EXPECT_FALSE(CheckVerifier(verifier, noteId, QString::fromUtf8("Пароль")));
    // For the cipher an empty password means the current key; here it must simply not match.
    EXPECT_FALSE(CheckVerifier(verifier, noteId, QString()));
    EXPECT_FALSE(CheckVerifier(verifier, QStringLiteral("00000000000000000000000000000000"), QString::fromUtf8("пароль")));
    // An empty sealed text opens to an empty text, which is not the id.
    EXPECT_FALSE(CheckVerifier(QString(), noteId, QString::fromUtf8("пароль")));

    // A verifier written by the fixture script opens too.
    for (const Vector& v : loadVectors()) {
        if (v.name == QLatin1String("note id verifier")) {
            // In this row the plain field holds the note id.
            EXPECT_TRUE(CheckVerifier(v.sealed, QString::fromUtf8(v.plain), v.password));
        }
    }
}

}  // namespace
}  // namespace korvel
