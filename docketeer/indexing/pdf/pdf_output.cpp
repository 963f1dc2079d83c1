/*
 * Appends PDF bytes to a file through one memory buffer and counts the logical position, from
 * which the object offsets and the closing cross-reference table are made. Object numbers are
 * handed out first and get their offset in BeginObject, so an object can be referred to before it
 * is written. The first I/O error is kept and turns later raw writes into no-ops, so a caller may
 * check once at Flush or Finish. The Flate sink sends its compressed chunks through the same
 * writer and so stays in order with everything else.
 */
#include "docketeer/indexing/pdf/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace docketeer::indexing::pdf {

namespace {
constexpr size_t kBufferBytes = 1 << 18;
}

std::unique_ptr<PdfOutput> PdfOutput::Create(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Building the message may change errno, so it is saved first and put back for a caller
        // that reads it after the null result.
        const int err = errno;
        if (error) *error = "cannot create " + path + ": " + std::strerror(err);
        errno = err;
        return nullptr;
    }
    auto out = std::unique_ptr<PdfOutput>(new PdfOutput(fd));
    out->buffer_.reserve(kBufferBytes);
    return out;
}

PdfOutput::~PdfOutput() {
    if (fd_ >= 0) ::close(fd_);
}

int PdfOutput::Reserve() {
    offsets_.push_back(-1);
    return static_cast<int>(offsets_.size());
}

void PdfOutput::BeginObject(int n) {
    // The logical position counts bytes still in the buffer, so no flush is needed to learn the
    // offset.
    if (n >= 1 && static_cast<size_t>(n) <= offsets_.size()) offsets_[n - 1] = position_;
    char head[32];
    const int len = std::snprintf(head, sizeof head, "%d 0 obj\n", n);
    Write(std::string_view(head, static_cast<size_t>(len)));
}

void PdfOutput::Write(std::string_view bytes) {
    position_ += static_cast<int64_t>(bytes.size());
    // With 262,000 bytes held, a write of 200 would pass 262,144, so the held bytes go out first
    // and the 200 start the buffer again. A block of 262,144 or more then goes straight to the
    // file, behind the bytes that came before it.
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        WriteRaw(buffer_.data(), buffer_.size());
        buffer_.clear();
        if (bytes.size() >= kBufferBytes) {
            WriteRaw(bytes.data(), bytes.size());
            return;
        }
    }
    buffer_.append(bytes);
}

void PdfOutput::WriteRaw(const char* data, size_t size) {
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (size > 0 && errno_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            errno_ = errno;
            return;
        }
        if (n == 0) {
            errno_ = EIO;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

bool PdfOutput::Flush() {
    if (!buffer_.empty()) {
        WriteRaw(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return errno_ == 0;
}

void PdfOutput::CopyFrom(int fd, off_t offset, uint64_t length) {
    // The kernel copy lands at the descriptor's own file offset, so buffered bytes must be in the
    // file first or they would end up behind the copied ones.
    if (!Flush()) return;
    position_ += static_cast<int64_t>(length);
    // The kernel copies between the files; where it cannot (other file
    // systems, old kernels) the bytes pass through a buffer.
    loff_t in = offset;
    while (length > 0) {
        const ssize_t n = ::copy_file_range(fd, &in, fd_, nullptr, length, 0);
        if (n > 0) {
            length -= static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {  // the source is shorter than it said
            errno_ = EIO;
            return;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            errno_ = errno;
            return;
        }
        // copy_file_range has moved `in` past what it copied, so the loop below resumes at the
        // first byte still missing.
        break;
    }
    std::vector<char> chunk(1 << 20);
    while (length > 0 && errno_ == 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length, chunk.size()));
        const ssize_t n = ::pread(fd, chunk.data(), want, in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            errno_ = n < 0 ? errno : EIO;
            return;
        }
        WriteRaw(chunk.data(), static_cast<size_t>(n));
        in += n;
        length -= static_cast<uint64_t>(n);
    }
}

bool PdfOutput::Finish(int rootObject, int infoObject) {
    // Taken before the table is written, because startxref must give the offset of the word
    // "xref".
    const int64_t xref = position_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    bool complete = true;
    char entry[48];
    for (int64_t off : offsets_) {
        if (off < 0) complete = false;
        // Each entry has to be exactly 20 bytes, since readers find entry n by multiplication;
        // offset 1234 becomes "0000001234 00000 n " and a newline.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(off < 0 ? 0 : off));
        table += entry;
    }
    table +=
        "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(rootObject) + " 0 R";
    if (infoObject > 0) table += " /Info " + std::to_string(infoObject) + " 0 R";
    table += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Write(table);
    Flush();
    // close() can report a delayed write error, which counts as a failure too. The -1 afterwards
    // keeps the destructor from closing again.
    if (fd_ >= 0 && ::close(fd_) != 0 && errno_ == 0) errno_ = errno;
    fd_ = -1;
    return errno_ == 0 && complete;
}

DeflateSink::DeflateSink(PdfOutput& out, int level) : out_(out), chunk_(1 << 16) {
    ok_ = deflateInit(&z_, level) == Z_OK;
}

DeflateSink::~DeflateSink() {
    if (ok_) deflateEnd(&z_);
}

void DeflateSink::Pump(int flush) {
    // A chunk filled to the end may mean deflate holds more output; spare room means this input is
    // used up or, with Z_FINISH, the stream has ended.
    do {
        z_.next_out = chunk_.data();
        z_.avail_out = static_cast<uInt>(chunk_.size());
        const int rc = deflate(&z_, flush);
        if (rc == Z_STREAM_ERROR) {
            ok_ = false;
            return;
        }
        const size_t n = chunk_.size() - z_.avail_out;
        out_.Write(std::string_view(reinterpret_cast<const char*>(chunk_.data()), n));
        written_ += static_cast<int64_t>(n);
    } while (z_.avail_out == 0);
}

void DeflateSink::Write(const uint8_t* data, size_t size) {
    if (!ok_) return;
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    Pump(Z_NO_FLUSH);
}

int64_t DeflateSink::Finish() {
    if (ok_) {
        z_.next_in = nullptr;
        z_.avail_in = 0;
        Pump(Z_FINISH);
    }
    return written_;
}

std::string DeflateString(std::string_view bytes) {
    // compressBound is the worst case, so one call is enough; compress2 then sets `size` to the
    // real length.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::string PdfNumber(double v) {
    if (!std::isfinite(v)) return "0";
    const double r = std::round(v);
    // The 1e15 limit keeps the cast within the range of long long.
    if (std::fabs(v - r) < 1e-6 && std::fabs(r) < 1e15) return std::to_string(static_cast<long long>(r));
    char s[48];
    // PDF has no exponent notation, hence fixed decimals. 595.276 prints as "595.2760" and is cut
    // to "595.276"; -0.00001 prints as "-0.0000", shrinks to "-0" and ends as "0".
    std::snprintf(s, sizeof s, "%.4f", v);
    std::string t = s;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    if (t == "-0") t = "0";
    return t;
}

}  // namespace docketeer::indexing::pdf
