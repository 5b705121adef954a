#pragma once
// Splits RTF bytes into tokens. Never reads past the end: a stream cut in the
// middle of a control word, a hex escape or \bin data simply ends there.
#include <cstdint>
#include <string_view>

namespace korvel::rtf {

enum class TokenType : uint8_t {
    End,
    GroupStart,
    GroupEnd,
    Word,    // \name or \nameN; name in `text`
    Symbol,  // \x for a non-letter x (not ' { } \); the character in `byte`
    Hex,     // \'hh; the value in `byte` (bad digits give no token)
    Text,    // a run of literal bytes in `text` (escaped { } \ come one at a time)
    Binary,  // the data after \binN, in `text`
};

struct Token {
    TokenType type = TokenType::End;
    bool hasParam = false;
    unsigned char byte = 0;
    int32_t param = 0;
    std::string_view text;
};

class Tokenizer {
public:
    Tokenizer(const char* data, std::size_t size) : p_(data), end_(data + size), contentEnd_(data + size) {
        while (contentEnd_ > p_) {
            const char c = contentEnd_[-1];
            if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\0') break;
            --contentEnd_;
        }
    }

    bool atEnd() const { return p_ >= end_; }

    // True when nothing but white space and NULs is left.
    bool onlySpaceLeft() const { return p_ >= contentEnd_; }

    Token next() {
        for (;;) {
            Token t;
            if (readOne(t)) return t;
        }
    }

private:
    // False when the bytes read gave no token (a bad hex escape).
    bool readOne(Token& t) {
        for (;;) {
            if (p_ >= end_) return true;
            char c = *p_;
            if (c == '\r' || c == '\n') {
                ++p_;  // line ends carry no meaning in RTF
                continue;
            }
            break;
        }
        const char c = *p_;
        if (c == '{') {
            ++p_;
            t.type = TokenType::GroupStart;
            return true;
        }
        if (c == '}') {
            ++p_;
            t.type = TokenType::GroupEnd;
            return true;
        }
        if (c != '\\') {
            const char* start = p_;
            while (p_ < end_ && *p_ != '\\' && *p_ != '{' && *p_ != '}' && *p_ != '\r' && *p_ != '\n') ++p_;
            t.type = TokenType::Text;
            t.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
            return true;
        }
        ++p_;  // the backslash
        if (p_ >= end_) return true;
        const char s = *p_;
        if (isLetter(s)) {
            t = word();
            return true;
        }
        ++p_;
        switch (s) {
            case '\'': {
                int value = 0;
                for (int i = 0; i < 2; ++i) {
                    int digit = p_ < end_ ? hexValue(*p_) : -1;
                    if (digit < 0) return false;  // bad hex: dropped
                    value = value * 16 + digit;
                    ++p_;
                }
                t.type = TokenType::Hex;
                t.byte = static_cast<unsigned char>(value);
                return true;
            }
            case '{':
            case '}':
            case '\\':
                t.type = TokenType::Text;
                t.text = std::string_view(p_ - 1, 1);
                return true;
            default:
                t.type = TokenType::Symbol;
                t.byte = static_cast<unsigned char>(s);
                return true;
        }
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    Token word() {
        Token t;
        t.type = TokenType::Word;
        const char* start = p_;
        while (p_ < end_ && isLetter(*p_)) ++p_;
        // Real control words are short; longer ones cannot match anything.
        std::size_t length = static_cast<std::size_t>(p_ - start);
        t.text = std::string_view(start, length > 32 ? 32 : length);
        bool negative = false;
        if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && isDigit(p_[1])) {
            negative = true;
            ++p_;
        }
        if (p_ < end_ && isDigit(*p_)) {
            int64_t value = 0;
            while (p_ < end_ && isDigit(*p_)) {
                if (value < 0x80000000LL) value = value * 10 + (*p_ - '0');
                ++p_;
            }
            if (negative) value = -value;
            if (value > INT32_MAX) value = INT32_MAX;
            if (value < INT32_MIN) value = INT32_MIN;
            t.hasParam = true;
            t.param = static_cast<int32_t>(value);
        }
        if (p_ < end_ && *p_ == ' ') ++p_;  // the delimiting space belongs to the word
        if (t.text == "bin") {
            // The next N bytes are data, whatever they contain.
            int64_t n = t.hasParam && t.param > 0 ? t.param : 0;
            int64_t left = end_ - p_;
            if (n > left) n = left;
            t.type = TokenType::Binary;
            t.text = std::string_view(p_, static_cast<std::size_t>(n));
            p_ += n;
        }
        return t;
    }

    const char* p_;
    const char* end_;
    const char* contentEnd_;
};

}  // namespace korvel::rtf
