#pragma once
// Conversion between Unicode and the Windows code pages that notes and
// catalogue files were written in. Single-byte pages use a table built once
// from iconv; multi-byte pages go through iconv for every call.
#include <QByteArray>
#include <QString>
#include <memory>

namespace korvel {

class CodePage {
public:
    // The code page behind a Windows code page number (1251, 1252, 866, 932...).
    // Returns nullptr when the system has no converter for it.
    static const CodePage* forNumber(int number);
    // The 8-bit ANSI code page of the files: Windows-1251.
    static const CodePage& ansi();

    int number() const { return number_; }
    bool isSingleByte() const { return singleByte_; }

    QString decode(const QByteArray& bytes) const;
    QString decode(const char* data, qsizetype size) const;
    // Characters the page lacks become a similar letter when one exists,
    // otherwise "?".
    QByteArray encode(QStringView text) const;
    // True when c has an exact byte in this page (single-byte pages only).
    bool hasExactByte(char16_t c, unsigned char* byte = nullptr) const;

    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

private:
    CodePage(int number, QByteArray iconvName);
    bool buildTables();
    QByteArray substitute(char32_t c) const;

    int number_;
    QByteArray iconvName_;
    bool singleByte_ = false;
    char16_t toUnicode_[256] = {};
    struct Reverse;
    std::unique_ptr<Reverse> reverse_;
};

}  // namespace korvel
