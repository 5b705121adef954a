// Opening sealed texts and sealed picture files from arbitrary bytes: both
// must never crash, and what was sealed must open to itself.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "protection/note_cipher.h"

namespace {

const QString& passwordFor(uint8_t selector) {
    // Both key paths (8 characters: raw key; others: hashed) and the empty
    // password, which keeps the key of the previous run.
    static const QString passwords[] = {QStringLiteral("secret12"), QStringLiteral("pass"), QString(),
                                        QString::fromUtf8("пароль123")};
    return passwords[selector % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static korvel::NoteCipher cipher;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString& password = passwordFor(mode >> 2);

    switch (mode & 3) {
        case 0: {  // a sealed text as it may come from a damaged file
            const QString opened = cipher.DecryptText(QString::fromLatin1(body), password);
            if (opened.size() > body.size()) __builtin_trap();
            break;
        }
        case 1: {  // a .prt file
            try {
                const QByteArray picture = cipher.OpenPicture(body, password);
                if (picture.size() > body.size()) __builtin_trap();
            } catch (const korvel::SealedPictureError&) {
            }
            break;
        }
        case 2: {  // text round trip, any UTF-16 code units
            const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
            const QString sealed = cipher.EncryptText(text, password);
            if (cipher.DecryptText(sealed + QStringLiteral("\r\n"), password) != text) __builtin_trap();
            break;
        }
        case 3: {  // picture round trip
            if (cipher.OpenPicture(cipher.SealPicture(body, password), password) != body) __builtin_trap();
            break;
        }
    }
    return 0;
}
