/*
 * Writes one image file into the PDF as an image object and reports its object number, pixel size,
 * resolution and coding. WriteImageObject looks at the first bytes and tries the cheapest route
 * first: JPEG bytes are copied, G4 TIFF data is copied or joined, and what neither route takes is
 * decoded and deflated. The routes that decline do so before reserving an object number, so the
 * next one starts with the output untouched. BeginImage, the stream bytes and EndImage must follow
 * each other in that order for each object.
 */
#include "docketeer/indexing/pdf/pdf_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "docketeer/store/imageio/imageio.h"
#include "platform/dib/dib.h"

namespace docketeer::indexing::pdf {

namespace {

// Stands in when a file gives no usable resolution; at 72 dpi one pixel covers one PDF point.
constexpr double kDefaultDpi = 72.0;

// Owns a descriptor and closes it on every way out of a scope. It may hold the -1 of a failed
// open, so callers test fd before use; copying is disabled because two owners would close the same
// number twice.
struct Fd {
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Fills the whole buffer or returns false, so a file that ends early counts as a failure. pread
// takes its own offset and leaves the descriptor's position alone.
bool ReadAt(int fd, off_t at, void* buf, size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        // A signal can interrupt the read before any byte arrives; that is no error, so the same
        // range is asked for again.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        at += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// ---- Writing an image object -------------------------------------------

/// The object's dictionary up to its stream; the Length is the given number
/// or, when `lengthObject` is set, a reference to it.
void BeginImage(PdfOutput& out, int object, int w, int h, const std::string& colourSpace, int bpc,
                const std::string& extra, int64_t length, int lengthObject) {
    out.BeginObject(object);
    std::string d = "<< /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                    " /ColorSpace " + colourSpace + " /BitsPerComponent " + std::to_string(bpc) + extra + " /Length ";
    // A stream whose size is known beforehand gets a plain number. Otherwise the dictionary names
    // another object, which the caller must write once the size is known.
    d += lengthObject > 0 ? std::to_string(lengthObject) + " 0 R" : std::to_string(length);
    d += " >>\nstream\n";
    out.Write(d);
}

void EndImage(PdfOutput& out) {
    // The line break before endstream is not part of the data and is not counted in Length.
    out.Write("\nendstream");
    out.EndObject();
}

// ---- JPEG: the file's bytes as they are ---------------------------------

bool WriteJpeg(PdfOutput& out, int fd, const JpegInfo& info, uint64_t fileSize, EmbeddedImage* image) {
    // ReadJpegInfo accepts only 1, 3 or 4 components, so the last case means four.
    const char* space = info.components == 1 ? "/DeviceGray" : info.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    std::string extra = " /Filter /DCTDecode";
    // Adobe's four-component JPEGs store their inks inverted; the Decode array turns each channel
    // round again, so a stored 255 reads as 0.
    if (info.components == 4 && info.adobe) extra += " /Decode [1 0 1 0 1 0 1 0]";
    image->object = out.Reserve();
    // The stream is the entire file, headers included, so the file size is its Length.
    BeginImage(out, image->object, info.width, info.height, space, 8, extra, static_cast<int64_t>(fileSize), 0);
    out.CopyFrom(fd, 0, fileSize);
    EndImage(out);
    image->widthPx = info.width;
    image->heightPx = info.height;
    image->dpiX = info.dpiX > 0 ? info.dpiX : kDefaultDpi;
    image->dpiY = info.dpiY > 0 ? info.dpiY : kDefaultDpi;
    image->coding = ImageCoding::kDct;
    return true;
}

// ---- TIFF: CCITT G4 strips ----------------------------------------------

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Options shared by the file and memory openings. The caller frees them after the open call,
// successful or not; null means they could not be allocated.
TIFFOpenOptions* QuietOptions() {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (opts == nullptr) return nullptr;
    // A non-zero result from the handler tells libtiff the message is dealt with, so its global
    // handlers print nothing. Failures show only through return values.
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    // Caps a single allocation, so a damaged header cannot make libtiff ask for an enormous block.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(imageio::kMaxDecodedBytes));
    return opts;
}

TiffPtr OpenTiff(const std::string& path) {
    TIFFOpenOptions* opts = QuietOptions();
    if (opts == nullptr) return nullptr;
    // The "m" turns memory mapping off, so libtiff reads the file with ordinary reads.
    TiffPtr t(TIFFOpenExt(path.c_str(), "rm", opts));
    TIFFOpenOptionsFree(opts);
    return t;
}

// A TIFF in memory, for joining strips through libtiff.
struct MemoryTiff {
    std::string data;
    uint64_t pos = 0;
};
// Gives at most what is left after the position, and 0 at or beyond the end, which libtiff sees as
// a short read.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (m->pos >= m->data.size()) return 0;
    const size_t n = std::min<uint64_t>(static_cast<uint64_t>(size), m->data.size() - m->pos);
    std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}
// Grows the buffer only when the write passes its end. libtiff also goes back to patch bytes
// already written, such as the directory offset in the header, and those are overwritten in place.
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    const uint64_t end = m->pos + static_cast<uint64_t>(size);
    if (end > m->data.size()) m->data.resize(end);
    std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(size));
    m->pos = end;
    return size;
}
// The position may go past the end; the next write then fills the gap with zero bytes through
// resize.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    const uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
    m->pos = base + off;
    return m->pos;
}
// The buffer belongs to the caller and must outlive the TIFF handle, so closing releases nothing.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryTiff*>(h)->data.size(); }
// Answering 0 says mapping is unavailable, and libtiff falls back to MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

TiffPtr OpenMemoryTiff(MemoryTiff* m, const char* mode) {
    TIFFOpenOptions* opts = QuietOptions();
    if (opts == nullptr) return nullptr;
    // The same buffer is written and then read again, so each opening starts from the beginning.
    m->pos = 0;
    TiffPtr t(
        TIFFClientOpenExt("memory", mode, m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, opts));
    TIFFOpenOptionsFree(opts);
    return t;
}

/// The page's rows coded again as one G4 strip. Empty when libtiff cannot.
std::string JoinG4Strips(TIFF* src, uint32_t w, uint32_t h, uint16_t photometric) {
    // Each G4 strip is coded against an imaginary white line above its first row, so strips cannot
    // simply be appended to one another. The rows are decoded and coded afresh as one strip
    // instead.
    MemoryTiff mem;
    {
        // The writer lives in its own block so that it is closed before the buffer is opened for
        // reading.
        TiffPtr dst = OpenMemoryTiff(&mem, "w");
        if (!dst) return {};
        TIFFSetField(dst.get(), TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(dst.get(), TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(dst.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(dst.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(dst.get(), TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(dst.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // PDF reads the code bits from the high end of each byte, so the new strip is made in that
        // order whatever the source used.
        TIFFSetField(dst.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // As many rows per strip as the page has gives exactly one strip.
        TIFFSetField(dst.get(), TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(dst.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Source and target have the same width at one bit per pixel, so one row buffer fits both:
        // 1001 pixels take 126 bytes.
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(src)));
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(src, row.data(), y, 0) < 0) return {};
            if (TIFFWriteScanline(dst.get(), row.data(), y, 0) < 0) return {};
        }
        if (!TIFFWriteDirectory(dst.get())) return {};
    }
    TiffPtr back = OpenMemoryTiff(&mem, "r");
    if (!back || TIFFNumberOfStrips(back.get()) != 1) return {};
    uint64_t* counts = nullptr;
    // The array belongs to the open handle and is valid only while that handle lives.
    if (!TIFFGetField(back.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || counts == nullptr) return {};
    std::string strip(static_cast<size_t>(counts[0]), '\0');
    if (TIFFReadRawStrip(back.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())) !=
        static_cast<tmsize_t>(strip.size()))
        return {};
    return strip;
}

/// 1: written as G4; 0: not a G4 page, use the pixels; -1: failed.
int TryWriteG4(PdfOutput& out, const std::string& path, EmbeddedImage* image) {
    // A file libtiff cannot open is not an error yet; the image library still gets its turn.
    TiffPtr tif = OpenTiff(path);
    if (!tif) return 0;
    uint16_t compression = 0, bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, fill = FILLORDER_MSB2LSB;
    uint32_t w = 0, h = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &fill);
    // The photometric tag has no default in libtiff, so a page without it is taken as
    // min-is-white, the usual fax form.
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
    if (compression != COMPRESSION_CCITTFAX4 || bps != 1 || spp != 1 || TIFFIsTiled(tif.get())) return 0;
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) return 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0 || w > platform::kMaxDibSide || h > platform::kMaxDibSide)
        return 0;

    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    // Brings the resolution to dots per inch: 118.11 per centimetre times 2.54 is 300. A file
    // without a real unit gives 0 and falls to the defaults below.
    const double scale = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
    TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xr);
    TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yr);
    double dpiX = xr * scale, dpiY = yr * scale;
    // Written as a negated comparison so that NaN also fails. A missing axis borrows the other: 0
    // by 200 becomes 200 by 200, and 0 by 0 becomes 72 by 72.
    if (!(dpiX >= 10)) dpiX = dpiY >= 10 ? dpiY : kDefaultDpi;
    if (!(dpiY >= 10)) dpiY = dpiX;

    // "White" runs decode to 0 in the TIFF; PDF's decoder gives white runs
    // the value 1 unless BlackIs1, so min-is-black pages ask for it.
    const std::string extra = std::string(" /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns ") +
                              std::to_string(w) + " /Rows " + std::to_string(h) +
                              (photometric == PHOTOMETRIC_MINISBLACK ? " /BlackIs1 true" : "") + " >>";
    // Decides the route: one strip in PDF's bit order is copied from the file, one strip in the
    // other order is reversed in memory, and several strips are joined.
    const bool single = TIFFNumberOfStrips(tif.get()) == 1;
    std::string strip;
    if (single && fill == FILLORDER_MSB2LSB) {
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        if (!TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets) ||
            !TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || offsets == nullptr || counts == nullptr)
            return 0;
        struct stat st {};
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || offsets[0] + counts[0] > static_cast<uint64_t>(st.st_size) ||
            counts[0] == 0)
            return 0;
        // From here on the object is written and the result is 1. Any new reason to decline must
        // come before this line, or the number would stay reserved without an object when the
        // pixel route takes over.
        image->object = out.Reserve();
        BeginImage(out, image->object, static_cast<int>(w), static_cast<int>(h), "/DeviceGray", 1, extra,
                   static_cast<int64_t>(counts[0]), 0);
        out.CopyFrom(fd.fd, static_cast<off_t>(offsets[0]), counts[0]);
        EndImage(out);
        image->coding = ImageCoding::kCcittSingleStrip;
    } else {
        if (single) {
            // One strip stored with its bits reversed: the same data in
            // PDF's bit order.
            uint64_t* counts = nullptr;
            if (!TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || counts == nullptr) return 0;
            strip.resize(static_cast<size_t>(counts[0]));
            if (TIFFReadRawStrip(tif.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())) !=
                static_cast<tmsize_t>(strip.size()))
                return 0;
            // Swaps the bits within each byte, so 0x01 becomes 0x80; the coded data and its length
            // stay the same.
            TIFFReverseBits(reinterpret_cast<uint8_t*>(strip.data()), static_cast<tmsize_t>(strip.size()));
        } else {
            strip = JoinG4Strips(tif.get(), w, h, photometric);
        }
        // An empty strip also stands for a failed join, and the pixel route then takes the page.
        if (strip.empty()) return 0;
        image->object = out.Reserve();
        BeginImage(out, image->object, static_cast<int>(w), static_cast<int>(h), "/DeviceGray", 1, extra,
                   static_cast<int64_t>(strip.size()), 0);
        out.Write(strip);
        EndImage(out);
        image->coding = single ? ImageCoding::kCcittSingleStrip : ImageCoding::kCcittJoined;
    }
    image->widthPx = static_cast<int>(w);
    image->heightPx = static_cast<int>(h);
    image->dpiX = dpiX;
    image->dpiY = dpiY;
    return 1;
}

// ---- Everything else: the decoded pixels, Flate-compressed ---------------

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    // Builds a PDF hex string with two digits per byte: 255, 0, 16 gives <FF0010>.
    std::string s = "<";
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s + ">";
}

bool WriteDib(PdfOutput& out, const std::string& path, EmbeddedImage* image, std::string* error) {
    imageio::TImageRec rec;
    if (imageio::LoadFile(path, &rec, 0) == 0 || rec.Dib == nullptr) {
        *error = "cannot read the image " + path;
        return false;
    }
    // Declared before the lock, so the lock, destroyed first, is gone before the memory's owner.
    platform::ScopedGlobal owner(rec.Dib);
    platform::ScopedGlobalLock lock(rec.Dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size()) || v.bitCount == 16) {
        *error = "unsupported image layout in " + path;
        return false;
    }
    // Colour space: grey where the palette is a plain grey ramp (or black
    // and white), an indexed space for other palettes, RGB above 8 bits.
    std::string space;
    std::string decode;
    int bpc = v.bitCount <= 8 ? v.bitCount : 8;
    if (v.bitCount <= 8) {
        // Number of values a pixel can take: 2 at 1 bit, 16 at 4 bits, 256 at 8 bits. A palette
        // with fewer entries never counts as grey.
        const uint32_t n = 1u << v.bitCount;
        bool grey = v.paletteEntries >= n;
        bool rising = true, falling = true;
        for (uint32_t i = 0; grey && i < n; ++i) {
            const RGBQUAD& c = v.palette[i];
            // The level an even ramp has at this index. With 16 entries the step is 17, so index 5
            // must be 85 when rising or 170 when falling.
            const int want = static_cast<int>(i * 255 / (n - 1));
            if (c.rgbRed != c.rgbGreen || c.rgbGreen != c.rgbBlue) grey = false;
            if (c.rgbRed != want) rising = false;
            if (c.rgbRed != 255 - want) falling = false;
        }
        if (grey && (rising || falling)) {
            space = "/DeviceGray";
            // Index 0 is white in a falling ramp, while DeviceGray takes 0 as black; the Decode
            // array reverses it without touching the pixels.
            if (falling) decode = " /Decode [1 0]";
        } else {
            std::vector<uint8_t> lookup;
            const uint32_t entries = std::min(v.paletteEntries, n);
            for (uint32_t i = 0; i < entries; ++i) {
                lookup.push_back(v.palette[i].rgbRed);
                lookup.push_back(v.palette[i].rgbGreen);
                lookup.push_back(v.palette[i].rgbBlue);
            }
            if (entries == 0) lookup = {0, 0, 0};
            // The number after the base space is the highest index, not the count: 16 entries give
            // 15 and 48 lookup bytes. An empty palette becomes a single black entry with highest
            // index 0.
            space = "[/Indexed /DeviceRGB " + std::to_string(std::max<uint32_t>(entries, 1) - 1) + " " +
                    HexBytes(lookup) + "]";
        }
    } else {
        space = "/DeviceRGB";
    }
    image->object = out.Reserve();
    // The compressed size is unknown until the last row is through, and output already written is
    // not revisited, so Length refers to a second object.
    const int lengthObject = out.Reserve();
    BeginImage(out, image->object, v.width, v.height, space, bpc, " /Filter /FlateDecode" + decode, 0, lengthObject);
    // Bytes of real pixels in a row, without the padding a DIB adds to reach a multiple of four:
    // 1001 pixels at 1 bit take 126 bytes of a 128-byte row.
    const size_t rowBytes =
        v.bitCount <= 8 ? (static_cast<size_t>(v.width) * v.bitCount + 7) / 8 : static_cast<size_t>(v.width) * 3;
    std::vector<uint8_t> row(rowBytes);
    int64_t length = 0;
    {
        DeflateSink sink(out);
        // PDF wants the top row first while a DIB is stored from the bottom up, so the rows go out
        // from the last to the first.
        for (int y = v.height - 1; y >= 0; --y) {
            const uint8_t* src = v.Row(y);
            if (v.bitCount <= 8) {
                sink.Write(src, rowBytes);
                continue;
            }
            // 3 or 4 bytes per pixel. A DIB keeps blue, green, red; PDF wants red first, and the
            // fourth byte of a 32-bit pixel is dropped.
            const int step = v.bitCount / 8;
            for (int x = 0; x < v.width; ++x) {
                row[3 * x] = src[x * step + 2];
                row[3 * x + 1] = src[x * step + 1];
                row[3 * x + 2] = src[x * step];
            }
            sink.Write(row.data(), rowBytes);
        }
        // Must come before EndImage, since the end of the compressed data still belongs inside the
        // stream; it also yields the byte count for Length.
        length = sink.Finish();
    }
    EndImage(out);
    // Written only after the image object is closed, because PDF objects cannot nest.
    out.BeginObject(lengthObject);
    out.Write(std::to_string(length));
    out.EndObject();
    image->widthPx = v.width;
    image->heightPx = v.height;
    // Same rule as for TIFF: values below 10 are not believed, and one good axis serves for both.
    image->dpiX = rec.XDpi >= 10 ? rec.XDpi : rec.YDpi >= 10 ? rec.YDpi : kDefaultDpi;
    image->dpiY = rec.YDpi >= 10 ? rec.YDpi : image->dpiX;
    image->coding = ImageCoding::kFlate;
    return true;
}

}  // namespace

// Walks the marker segments up to the first frame header, reading only the headers it needs. True
// means the file can be embedded as it stands; false sends it to another route. Resolution and the
// Adobe mark are picked up only if their segments come before the frame header.
bool ReadJpegInfo(int fd, JpegInfo* info) {
    uint8_t b[18];
    if (!ReadAt(fd, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    off_t at = 2;
    *info = JpegInfo{};
    // Bounds the walk, so a file with endless fill bytes or tiny segments ends in false.
    for (int guard = 0; guard < 1000; ++guard) {
        if (!ReadAt(fd, at, b, 2)) return false;
        if (b[0] != 0xFF) return false;
        const uint8_t marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers stand alone and carry no length field, so only their two bytes are
        // skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // data before any frame header
        if (!ReadAt(fd, at + 2, b, 2)) return false;
        const uint16_t len = Be16(b);
        // The length counts its own two bytes, so a smaller value is malformed and would break the
        // stepping below.
        if (len < 2) return false;
        const off_t body = at + 4;
        if (marker == 0xE0 && len >= 16) {
            uint8_t j[14];
            if (ReadAt(fd, body, j, 14) && std::memcmp(j, "JFIF\0", 5) == 0) {
                const int units = j[7];
                const double x = Be16(j + 8), y = Be16(j + 10);
                // Unit 0 gives only a pixel aspect ratio, not a density, so those numbers are
                // ignored.
                const double scale = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
                if (scale > 0 && x > 0 && y > 0) {
                    info->dpiX = x * scale;
                    info->dpiY = y * scale;
                }
            }
        } else if (marker == 0xEE && len >= 7) {
            uint8_t a[5];
            if (ReadAt(fd, body, a, 5) && std::memcmp(a, "Adobe", 5) == 0) info->adobe = true;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Baseline, extended and progressive Huffman frames only: PDF
            // readers do not take lossless or arithmetic-coded JPEG.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) return false;
            // Six bytes are needed: precision, two for the height, two for the width, and the
            // component count. With the length field itself that makes 8.
            if (len < 8 || !ReadAt(fd, body, b, 6)) return false;
            info->bitsPerSample = b[0];
            info->height = Be16(b + 1);
            info->width = Be16(b + 3);
            info->components = b[5];
            return info->bitsPerSample == 8 && info->width > 0 && info->height > 0 &&
                   (info->components == 1 || info->components == 3 || info->components == 4);
        }
        // Moves to the next marker: a segment at 2 with length 16 has its body at 6 and the next
        // marker at 20.
        at = body + len - 2;
    }
    return false;
}

// The result is cleared first, so nothing of an earlier image remains after a failure. On false,
// error holds a message naming the path.
bool WriteImageObject(PdfOutput& out, const std::string& path, EmbeddedImage* image, std::string* error) {
    *image = EmbeddedImage{};
    {
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *error = "cannot open the image " + path;
            return false;
        }
        uint8_t magic[4] = {};
        if (!ReadAt(fd.fd, 0, magic, 4)) {
            *error = "the image " + path + " is empty or truncated";
            return false;
        }
        JpegInfo info;
        // A JPEG that ReadJpegInfo turns down, such as a 12-bit or lossless one, is not refused
        // here but goes on to the image library.
        if (magic[0] == 0xFF && magic[1] == 0xD8 && ReadJpegInfo(fd.fd, &info))
            return WriteJpeg(out, fd.fd, info, static_cast<uint64_t>(st.st_size), image);
        // Only the byte-order letters are compared; TryWriteG4 has libtiff check the rest.
        const bool tiff = (magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M');
        if (tiff) {
            const int g4 = TryWriteG4(out, path, image);
            if (g4 == 1) return true;
        }
    }
    return WriteDib(out, path, image, error);
}

}  // namespace docketeer::indexing::pdf
