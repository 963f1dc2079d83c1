// Text conversions between the encodings the archive's files use: GBK (code
// page 936, the 8-bit code page of the Chinese system), UTF-8 (our strings)
// and UTF-16 in either byte order (Unicode text files).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::codepage {

enum class Encoding { Utf8, Gbk, Utf16LE, Utf16BE };

/// What a conversion does with a byte sequence that is not valid in the
/// source encoding, or a character the target encoding cannot hold.
enum class OnInvalid {
    Fail,     ///< throw CodePageError naming the offset
    Replace,  ///< U+FFFD (or "?" in GBK) in its place, and carry on
};

/// Human-readable name for messages: "UTF-8", "GBK", "UTF-16LE", "UTF-16BE".
const char* EncodingName(Encoding encoding);

/// A conversion met invalid input, a truncated sequence or a character the
/// target cannot hold. `Offset()` is the byte offset in the source.
class CodePageError : public std::runtime_error {
public:
    CodePageError(const std::string& message, Encoding from, Encoding to, size_t offset)
        : std::runtime_error(message), from_(from), to_(to), offset_(offset) {}
    Encoding From() const { return from_; }
    Encoding To() const { return to_; }
    size_t Offset() const { return offset_; }

private:
    Encoding from_;
    Encoding to_;
    size_t offset_;
};

/// Converts `src` (bytes in `from`) to bytes in `to`. No byte-order mark is
/// read or written: callers that handle files strip and add marks themselves.
/// Notes: (1) Same-encoding conversions still validate. (2) Any thread.
std::string Convert(std::string_view src, Encoding from, Encoding to, OnInvalid onInvalid = OnInvalid::Fail);

std::string GbkToUtf8(std::string_view gbk, OnInvalid onInvalid = OnInvalid::Fail);
std::string Utf8ToGbk(std::string_view utf8, OnInvalid onInvalid = OnInvalid::Fail);
std::u16string Utf8ToUtf16(std::string_view utf8, OnInvalid onInvalid = OnInvalid::Fail);
std::string Utf16ToUtf8(std::u16string_view utf16, OnInvalid onInvalid = OnInvalid::Fail);

}  // namespace platform::codepage
