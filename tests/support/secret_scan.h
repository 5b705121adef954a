#pragma once
// Where a word of a protected note could have gone: every file under the
// folders a run can write (the data folder, the test's home with its
// settings, cache, data and runtime folders, and temporary files made since
// a moment), read raw and searched for the word in every form a file of
// ours could hold it — UTF-8, UTF-16 (both byte orders), Windows-1251, RTF
// escapes (\'xx and \uN) and HTML character references. Links are never
// followed; a file that cannot be read is named as such.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/code_page.h"

namespace korvel::test {

// The byte strings a word may be stored as.
inline QList<QByteArray> SecretForms(const QString& word) {
    QList<QByteArray> forms{word.toUtf8(), CodePage::ansi().encode(word)};
    QByteArray le, be, rtfHex, rtfUnicode, htmlDecimal, htmlHex;
    const QByteArray ansi = CodePage::ansi().encode(word);
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        le.append(char(c & 0xFF)).append(char(c >> 8));
        be.append(char(c >> 8)).append(char(c & 0xFF));
        const bool ascii = c < 0x80;
        rtfHex += ascii ? QByteArray(1, char(c)) : "\\'" + QByteArray::number(uchar(ansi.value(i)), 16).rightJustified(2, '0');
        rtfUnicode += ascii ? QByteArray(1, char(c)) : "\\u" + QByteArray::number(qint16(c));
        htmlDecimal += ascii ? QByteArray(1, char(c)) : "&#" + QByteArray::number(int(c)) + ";";
        htmlHex += ascii ? QByteArray(1, char(c)) : "&#x" + QByteArray::number(int(c), 16) + ";";
    }
    forms << le << be << rtfHex << rtfUnicode << htmlDecimal << htmlHex << htmlHex.toUpper().replace("&#X", "&#x");
    QList<QByteArray> unique;
    for (const QByteArray& form : forms)
        if (!form.isEmpty() && !unique.contains(form)) unique << form;
    return unique;
}

// The folders to scan: the data folder and the test's home (test_main puts
// every XDG folder there); temporary files count when made since "since".
struct SecretScan {
    QStringList roots;
    QDateTime since;  // temporary files older than this are not ours
};

inline SecretScan ScanOf(const QString& dataFolder, const QDateTime& since) {
    return {{dataFolder, QDir::homePath()}, since};
}

// Every file (relative to its root, with the root) holding a form of word.
inline QStringList FilesHoldingSecret(const SecretScan& scan, const QString& word) {
    const QList<QByteArray> forms = SecretForms(word);
    QStringList found;
    auto look = [&](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << path + QStringLiteral(" (unreadable)");
            return;
        }
        const QByteArray bytes = file.readAll();
        for (const QByteArray& form : forms)
            if (bytes.contains(form)) {
                found << path;
                return;
            }
    };
    QStringList roots = scan.roots;
    roots.removeDuplicates();
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) look(it.next());
    }
    if (scan.since.isValid()) {
        QDirIterator it(QDir::tempPath(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            if (info.lastModified() >= scan.since && info.isReadable()) look(path);
        }
    }
    return found;
}

}  // namespace korvel::test
