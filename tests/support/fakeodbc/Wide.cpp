#include "tests/support/fakeodbc/Wide.h"

#include <algorithm>
#include <cstring>

namespace fakeodbc::wide {

std::u16string fromUtf8(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            extra = 1;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            extra = 2;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            extra = 3;
        } else {
            cp = 0xfffd;
        }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xd800 + (cp >> 10)));
            out.push_back(char16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string toUtf8(const char16_t* w, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = w[i];
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < n && w[i + 1] >= 0xdc00 && w[i + 1] < 0xe000) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (w[i + 1] - 0xdc00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xc0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xe0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

std::string argument(const SQLWCHAR* text, SQLINTEGER length) {
    if (!text) return {};
    size_t n = 0;
    if (length == SQL_NTS) {
        while (text[n])
            ++n;
    } else if (length > 0) {
        n = size_t(length);
    }
    return toUtf8(reinterpret_cast<const char16_t*>(text), n);
}

bool copyOut(const std::string& utf8, SQLWCHAR* buffer, SQLINTEGER capacity, SQLINTEGER* lengthChars) {
    const std::u16string w = fromUtf8(utf8);
    if (lengthChars) *lengthChars = SQLINTEGER(w.size());
    if (!buffer || capacity <= 0) return !w.empty();
    const size_t room = size_t(capacity) - 1;
    const size_t n = std::min(room, w.size());
    std::memcpy(buffer, w.data(), n * sizeof(SQLWCHAR));
    buffer[n] = 0;
    return n < w.size();
}

} // namespace fakeodbc::wide
