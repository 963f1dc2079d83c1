// The byte level of the PDF writer: a buffered file with the offsets of its
// objects, streams copied from other files without passing through user
// memory where the kernel can, Flate streams compressed as they are written,
// and the cross-reference table at the end.
#pragma once

#include <sys/types.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace docketeer::indexing::pdf {

class PdfOutput {
public:
    /// Creates or truncates the file; null with `error` set when it cannot.
    static std::unique_ptr<PdfOutput> Create(const std::string& path, std::string* error);
    ~PdfOutput();
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;

    /// A new object number (from 1); its offset is set by BeginObject.
    int Reserve();
    int ObjectCount() const { return static_cast<int>(offsets_.size()); }
    /// "n 0 obj" at the current position.
    void BeginObject(int n);
    void EndObject() { Write("\nendobj\n"); }
    void Write(std::string_view bytes);
    /// Copies `length` bytes of `fd` from `offset` to the output.
    void CopyFrom(int fd, off_t offset, uint64_t length);
    /// Puts buffered bytes on disk (the file's size is then the position).
    bool Flush();
    /// Writes the cross-reference table and trailer and closes the file.
    /// False when any write so far failed, or an object was reserved but
    /// never written.
    bool Finish(int rootObject, int infoObject);

    int64_t Position() const { return position_; }
    bool Failed() const { return errno_ != 0; }
    /// errno of the first failed write.
    int ErrorNumber() const { return errno_; }

private:
    explicit PdfOutput(int fd) : fd_(fd) {}
    void WriteRaw(const char* data, size_t size);

    int fd_ = -1;
    int errno_ = 0;
    int64_t position_ = 0;
    std::string buffer_;
    std::vector<int64_t> offsets_;  // by object number - 1; -1 while not written
};

/// A Flate stream being written: bytes in, compressed bytes out to `out`.
class DeflateSink {
public:
    explicit DeflateSink(PdfOutput& out, int level = Z_DEFAULT_COMPRESSION);
    ~DeflateSink();
    void Write(const uint8_t* data, size_t size);
    /// Ends the stream; the number of compressed bytes written.
    int64_t Finish();

private:
    void Pump(int flush);
    PdfOutput& out_;
    z_stream z_{};
    bool ok_ = false;
    int64_t written_ = 0;
    std::vector<uint8_t> chunk_;
};

/// Compresses a whole string (content streams).
std::string DeflateString(std::string_view bytes);

/// A PDF number: integers without a point, others with up to 4 decimals.
std::string PdfNumber(double v);

}  // namespace docketeer::indexing::pdf
