/*
 * Converts text between UTF-8, GBK and both UTF-16 byte orders with iconv; the named helpers are
 * thin wrappers round Convert. UTF-8 input first passes a hand-written check that throws or puts
 * U+FFFD for bad sequences, so iconv only ever sees well-formed UTF-8. The main loop then calls
 * iconv until the source is used up, growing the output when it is full and reporting or replacing
 * the sequence iconv stopped at. Descriptors are opened per call, so calls share no state.
 */
#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace platform::codepage {
namespace {

// Names for iconv_open, kept apart from EncodingName because the same encoding appears as "GBK" in
// messages.
const char* IconvName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return "UTF-8";
        // CP936 rather than GBK: it also holds 0x80 (euro sign) as Windows does.
        case Encoding::Gbk:
            return "CP936";
        case Encoding::Utf16LE:
            return "UTF-16LE";
        case Encoding::Utf16BE:
            return "UTF-16BE";
    }
    return "UTF-8";
}

// The text is in the target's own bytes because Convert copies it straight into the output: U+FFFD
// is FD FF in UTF-16LE and FF FD in UTF-16BE.
std::string_view Replacement(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return "\xEF\xBF\xBD";
        case Encoding::Gbk:
            return "?";
        case Encoding::Utf16LE:
            return std::string_view("\xFD\xFF", 2);
        case Encoding::Utf16BE:
            return std::string_view("\xFF\xFD", 2);
    }
    return "?";
}

class Converter {
public:
    Converter(Encoding from, Encoding to) : cd_(iconv_open(IconvName(to), IconvName(from))) {
        // iconv_open signals failure with -1 cast to the handle type, not with null. Throwing here
        // means the destructor never runs, so iconv_close is not called on that value.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("no converter from ") + EncodingName(from) + " to " +
                                     EncodingName(to) + ": " + std::strerror(errno));
        }
    }
    ~Converter() { iconv_close(cd_); }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// Reads two bytes, so pos + 1 must lie inside `s`; SkipLength checks the length first. For the
// big-endian bytes DC 00 the swap leaves lo = 00 and hi = DC, giving 0xDC00.
uint16_t Utf16Unit(std::string_view s, size_t pos, Encoding e) {
    auto lo = static_cast<uint8_t>(s[pos]), hi = static_cast<uint8_t>(s[pos + 1]);
    if (e == Encoding::Utf16BE) std::swap(lo, hi);
    return static_cast<uint16_t>(lo | (hi << 8));
}

/// Bytes to step over at an invalid or unconvertible sequence starting at pos:
/// one whole character where one can be told, otherwise a single unit.
size_t SkipLength(std::string_view src, size_t pos, Encoding from) {
    size_t left = src.size() - pos;
    switch (from) {
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            if (left < 2) return left;
            uint16_t u = Utf16Unit(src, pos, from);
            // A proper surrogate pair is one character of 4 bytes. A lone high surrogate costs
            // only its own 2, so the unit after it is kept.
            if (u >= 0xD800 && u < 0xDC00 && left >= 4) {
                uint16_t next = Utf16Unit(src, pos + 2, from);
                if (next >= 0xDC00 && next < 0xE000) return 4;
            }
            return 2;
        }
        case Encoding::Utf8: {
            // Continuation bytes go with the byte before them, up to four in all: C0 AF 'b' skips
            // 2 and keeps the 'b', and F5 80 80 80 skips 4, so it yields a single replacement.
            size_t n = 1;
            while (n < left && n < 4 && (static_cast<uint8_t>(src[pos + n]) & 0xC0) == 0x80) ++n;
            return n;
        }
        case Encoding::Gbk:
            // Only the lead byte: an ASCII byte after a bad lead is text of its own.
            return 1;
    }
    return 1;
}

/// Length of the well-formed UTF-8 character at `pos` (the Unicode standard's
/// table: no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
/// `truncated` tells a proper beginning of one that the text cuts short.
size_t WellFormedUtf8(std::string_view s, size_t pos, bool* truncated) {
    *truncated = false;
    const auto b0 = static_cast<uint8_t>(s[pos]);
    if (b0 < 0x80) return 1;
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
        // surrogate (ED A0 80 is U+D800).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        // Likewise F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within
        // U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (always overlong) and F5 upwards end here.
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        // The end is met only after the earlier bytes have passed, so a final E4 B9 is truncated
        // while a final E0 80 is invalid.
        if (pos + i >= s.size()) {
            *truncated = true;
            return 0;
        }
        const auto b = static_cast<uint8_t>(s[pos + i]);
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    }
    return len;
}

/// True when `piece` is valid in `from`, i.e. the failure was the target's.
bool DecodesAlone(std::string_view piece, Encoding from) {
    // UTF-8 can hold whatever the piece decodes to, so a failure here lies with the source. A
    // separate descriptor leaves the caller's conversion alone, and 16 bytes are ample for one
    // character.
    Converter c(from, Encoding::Utf8);
    char out[16];
    char* in = const_cast<char*>(piece.data());
    size_t inLeft = piece.size();
    char* o = out;
    size_t outLeft = sizeof out;
    return iconv(c.Get(), &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
}

// Picks the message for a stop at `pos`. `sourceInvalid` skips the trial decoding, because iconv
// might accept F4 90 80 80 and the blame would wrongly fall on the target.
[[noreturn]] void Fail(std::string_view src, size_t pos, Encoding from, Encoding to, bool truncated,
                       bool sourceInvalid = false) {
    std::string msg;
    if (truncated) {
        msg = std::string("truncated ") + EncodingName(from) + " sequence at byte " + std::to_string(pos);
    } else if (!sourceInvalid && from != to && DecodesAlone(src.substr(pos, SkipLength(src, pos, from)), from)) {
        msg = std::string("character at byte ") + std::to_string(pos) + " of the " + EncodingName(from) +
              " text cannot be written in " + EncodingName(to);
    } else {
        msg = std::string("invalid ") + EncodingName(from) + " byte sequence at byte " + std::to_string(pos);
    }
    throw CodePageError(msg, from, to, pos);
}

}  // namespace

const char* EncodingName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return "UTF-8";
        case Encoding::Gbk:
            return "GBK";
        case Encoding::Utf16LE:
            return "UTF-16LE";
        case Encoding::Utf16BE:
            return "UTF-16BE";
    }
    return "?";
}

namespace {

/// UTF-8 checked by our own rules: iconv lets code points above U+10FFFF
/// through (and copies them unchanged between UTF-8 and UTF-8), so text it
/// accepted could later fail to convert anywhere else. Returns `src` itself
/// when it is well formed, else a copy with U+FFFD for each bad sequence.
std::string_view CheckUtf8(std::string_view src, Encoding to, OnInvalid onInvalid, std::string& cleaned) {
    // Source bytes before `copied` are already dealt with in `cleaned`; those from `copied` to
    // `pos` are good but not yet copied.
    size_t pos = 0, copied = 0;
    bool changed = false;
    while (pos < src.size()) {
        bool truncated = false;
        const size_t len = WellFormedUtf8(src, pos, &truncated);
        if (len != 0) {
            pos += len;
            continue;
        }
        if (onInvalid == OnInvalid::Fail) Fail(src, pos, Encoding::Utf8, to, truncated, /*sourceInvalid=*/true);
        cleaned.append(src.substr(copied, pos - copied));
        cleaned.append(Replacement(Encoding::Utf8));
        changed = true;
        // A truncated sequence reaches to the end of the text, so one replacement covers all that
        // is left.
        pos = truncated ? src.size() : pos + SkipLength(src, pos, Encoding::Utf8);
        copied = pos;
    }
    if (!changed) return src;
    cleaned.append(src.substr(copied));
    return cleaned;
}

}  // namespace

std::string Convert(std::string_view src, Encoding from, Encoding to, OnInvalid onInvalid) {
    // `src` may become a view into this string, so it must outlive the loop below.
    std::string cleaned;
    if (from == Encoding::Utf8) {
        src = CheckUtf8(src, to, onInvalid, cleaned);
        if (to == Encoding::Utf8) return std::string(src);
    }
    Converter conv(from, to);
    std::string out;
    // A first guess only: ASCII to UTF-16 doubles, but the GBK euro sign grows from one byte to
    // three in UTF-8.
    out.resize(src.size() * 2 + 16);
    size_t produced = 0;
    size_t pos = 0;

    auto reserve = [&](size_t need) {
        // Resizing may move the buffer, which is why the loop works out its output pointer afresh
        // on each pass.
        if (out.size() - produced < need) out.resize(std::max(out.size() * 2, produced + need));
    };

    while (pos < src.size()) {
        char* in = const_cast<char*>(src.data() + pos);
        size_t inLeft = src.size() - pos;
        char* o = out.data() + produced;
        size_t outLeft = out.size() - produced;
        size_t r = iconv(conv.Get(), &in, &inLeft, &o, &outLeft);
        int err = errno;
        // iconv updates both counts even when it fails, so `pos` is now the start of the offending
        // sequence and the output before `produced` is kept.
        pos = src.size() - inLeft;
        produced = out.size() - outLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (err == E2BIG) {
            reserve(out.size());
            continue;
        }
        // EINVAL means the input ends inside a character. EILSEQ covers both bad source bytes and
        // characters the target lacks; Fail tells them apart.
        bool truncated = err == EINVAL;
        if (err != EILSEQ && !truncated) {
            throw CodePageError(std::string("conversion from ") + EncodingName(from) + " to " + EncodingName(to) +
                                    " failed: " + std::strerror(err),
                                from, to, pos);
        }
        if (onInvalid == OnInvalid::Fail) Fail(src, pos, from, to, truncated);
        std::string_view rep = Replacement(to);
        reserve(rep.size());
        std::memcpy(out.data() + produced, rep.data(), rep.size());
        produced += rep.size();
        pos = truncated ? src.size() : pos + SkipLength(src, pos, from);
    }
    out.resize(produced);
    return out;
}

std::string GbkToUtf8(std::string_view gbk, OnInvalid onInvalid) {
    return Convert(gbk, Encoding::Gbk, Encoding::Utf8, onInvalid);
}

std::string Utf8ToGbk(std::string_view utf8, OnInvalid onInvalid) {
    return Convert(utf8, Encoding::Utf8, Encoding::Gbk, onInvalid);
}

std::u16string Utf8ToUtf16(std::string_view utf8, OnInvalid onInvalid) {
    std::string bytes = Convert(utf8, Encoding::Utf8, Encoding::Utf16LE, onInvalid);
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Joining the bytes by shifts gives the same units on any host byte order: 3D D8 becomes
        // 0xD83D.
        units[i] =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return units;
}

// Error offsets count bytes of the little-endian copy, so unit i is reported as 2 * i.
std::string Utf16ToUtf8(std::u16string_view utf16, OnInvalid onInvalid) {
    std::string bytes(utf16.size() * 2, '\0');
    for (size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return Convert(bytes, Encoding::Utf16LE, Encoding::Utf8, onInvalid);
}

}  // namespace platform::codepage
