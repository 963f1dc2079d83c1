// TIFF files through libtiff: every page layout a scanner or another program
// is likely to write is read; pages are written with the layout of their DIB.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "docketeer/store/imageio/image_common.h"

namespace docketeer::imageio {

namespace {

// libtiff reports through these per handle; a bad file is answered by the
// return value alone, never on the console.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the handle on early returns. WriteTiff releases it from the pointer on success, to learn
// the result of the flush before closing.
struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handlers and the allocation limit go in through the options because opening already parses
// the header and may report errors. libtiff copies the options into the handle, so they are freed
// whether or not the open succeeded.
TiffPtr OpenTiff(const std::string& path, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (opts == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxDecodedBytes));
    TiffPtr t(TIFFOpenExt(path.c_str(), mode, opts));
    TIFFOpenOptionsFree(opts);
    return t;
}

// Brings a colour map value to 8 bits: 0x8080 gives 0x80 from a true 16-bit map, while 200 stays
// 200 in a map found to hold 8-bit values.
uint8_t Colour16(uint16_t v, bool eightBit) { return static_cast<uint8_t>(eightBit ? v : v >> 8); }

// Returns 2^bps entries, 16 for 4 bits, or an empty vector when the page has no colour map, which
// ReadPage treats as failure. The three arrays belong to libtiff and must not be freed here.
std::vector<RGBQUAD> TiffPalette(TIFF* tif, int bps) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return {};
    const uint32_t n = 1u << bps;
    // Some writers store 8-bit values in the 16-bit colour map.
    bool eightBit = true;
    // The choice is made for the whole map: one value above 255 in any channel makes every entry
    // count as 16-bit.
    for (uint32_t i = 0; i < n; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
    std::vector<RGBQUAD> p(n);
    for (uint32_t i = 0; i < n; ++i)
        p[i] = RGBQUAD{Colour16(b[i], eightBit), Colour16(g[i], eightBit), Colour16(r[i], eightBit), 0};
    return p;
}

// A missing resolution tag leaves that field of out as it was.
void ReadResolution(TIFF* tif, Decoded* out) {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Converts to dots per inch: 118.11 per centimetre times 2.54 is about 300. A unit that is
    // neither inch nor centimetre gives 0, as the numbers are then only an aspect ratio.
    const double scale = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x)) out->xDpi = RoundDpi(x * scale);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) out->yDpi = RoundDpi(y * scale);
}

// Any layout libtiff can render, as a 24-bit page.
DibHandle ReadThroughRgba(TIFF* tif, int width, int height) {
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) return nullptr;
    // The raster takes 4 bytes a pixel, more than the 24-bit page itself, so it is checked
    // separately. The sum is done in 64 bits because 30000 x 30000 x 4 is 3.6 billion, too big for
    // an int.
    if (static_cast<int64_t>(width) * height * 4 > kMaxDecodedBytes) return nullptr;
    platform::ScopedGlobal dib(NewDib(width, height, 24, nullptr, 0));
    if (!dib) return nullptr;
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_BOTLEFT, 0)) return nullptr;
    platform::ScopedGlobalLock lock(dib.get());
    auto* block = static_cast<uint8_t*>(lock.get());
    for (int y = 0; y < height; ++y) {
        // The raster was asked for with its bottom line first, so raster row 0 goes to the last
        // row counted from the top.
        uint8_t* dst = RowFromTop(block, height - 1 - y);
        const uint32_t* src = raster.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x, dst += 3) {
            dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
            dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
        }
    }
    return dib.release();
}

// The row formats ReadPage copies or converts itself; kOther hands the page to ReadThroughRgba.
enum class Layout { kBilevel, kGrey, kPalette, kRgb, kRgba, kOther };

// Reads the directory that is current on the handle, so the caller must select the page first. The
// tags decide a Layout, the Layout decides the DIB's depth and palette, and the rows are then
// converted one at a time from the top. Returns null on failure, otherwise a handle the caller
// owns.
DibHandle ReadPage(TIFF* tif) {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return nullptr;
    // Checked while the sizes are still unsigned, before they are narrowed to int.
    if (w == 0 || h == 0 || w > platform::kMaxDibSide || h > platform::kMaxDibSide) return nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // This tag has no default in libtiff, so its presence is remembered; a page without it goes to
    // ReadThroughRgba.
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        // Let the JPEG codec hand out RGB rows.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // The rows now arrive as RGB, so the page can match kRgb below instead of falling through
        // to kOther.
        photometric = PHOTOMETRIC_RGB;
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);

    Layout layout = Layout::kOther;
    // The loop below needs whole scanlines with the samples of a pixel side by side. Tiled pages
    // and pages with separate colour planes have neither and stay kOther, as do depths not listed
    // here, such as 16 bits a sample.
    if (hasPhotometric && !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG) {
        const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        if (spp == 1 && grey && bps == 1)
            layout = Layout::kBilevel;
        else if (spp == 1 && grey && (bps == 2 || bps == 4 || bps == 8))
            layout = Layout::kGrey;
        else if (spp == 1 && photometric == PHOTOMETRIC_PALETTE && (bps == 1 || bps == 2 || bps == 4 || bps == 8))
            layout = Layout::kPalette;
        else if (spp == 3 && photometric == PHOTOMETRIC_RGB && bps == 8)
            layout = Layout::kRgb;
        else if (spp == 4 && photometric == PHOTOMETRIC_RGB && bps == 8)
            layout = Layout::kRgba;
    }
    if (layout == Layout::kOther) return ReadThroughRgba(tif, width, height);

    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    std::vector<RGBQUAD> palette;
    int dibBits = 8;
    switch (layout) {
        case Layout::kBilevel:
            dibBits = 1;
            palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
            // Swapping the two colours lets the bits be copied unchanged: a 0 bit then shows
            // white.
            if (minIsWhite) std::swap(palette[0], palette[1]);
            break;
        case Layout::kGrey:
            // Grey of 2, 4 or 8 bits becomes an 8-bit page, with each sample scaled to 0..255 in
            // the row loop.
            palette = GreyRamp(256);
            break;
        case Layout::kPalette:
            palette = TiffPalette(tif, bps);
            if (palette.empty()) return nullptr;
            // A DIB has no 2-bit format, so those indices are widened to a byte each; 1, 4 and 8
            // bits keep their packing.
            dibBits = bps == 2 ? 8 : bps;
            break;
        case Layout::kRgb:
            dibBits = 24;
            break;
        case Layout::kRgba:
            dibBits = 32;
            break;
        // Already returned above; listed so that the switch names every layout.
        case Layout::kOther:
            break;
    }
    platform::ScopedGlobal dib(NewDib(width, height, dibBits, palette.data(), static_cast<uint32_t>(palette.size())));
    if (!dib) return nullptr;
    // Asked for after the JPEG colour mode is set, since that mode changes the size of a decoded
    // row.
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize <= 0) return nullptr;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    std::vector<uint8_t> values(static_cast<size_t>(width));
    const int maxValue = (1 << bps) - 1;
    platform::ScopedGlobalLock lock(dib.get());
    auto* block = static_cast<uint8_t*>(lock.get());
    const int64_t stride = platform::DibStride(dibBits, width);
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) return nullptr;
        uint8_t* dst = RowFromTop(block, y);
        const uint8_t* src = line.data();
        switch (layout) {
            case Layout::kBilevel:
                // A TIFF row ends at a whole byte and a DIB row is padded to 4: ten 1-bit pixels
                // take 2 bytes against 4. The smaller size keeps the copy inside both buffers.
                std::memcpy(dst, src, std::min<size_t>(line.size(), static_cast<size_t>(stride)));
                break;
            case Layout::kGrey:
                UnpackIndices(src, bps, width, values.data());
                for (int x = 0; x < width; ++x) {
                    // With 2 bits maxValue is 3, so a sample of 2 becomes 170, or 85 when the
                    // smallest value means white.
                    const int v = values[x] * 255 / maxValue;
                    dst[x] = static_cast<uint8_t>(minIsWhite ? 255 - v : v);
                }
                break;
            case Layout::kPalette:
                if (bps == 2)
                    UnpackIndices(src, bps, width, dst);
                else
                    std::memcpy(dst, src, std::min<size_t>(line.size(), static_cast<size_t>(stride)));
                break;
            case Layout::kRgb:
            case Layout::kRgba: {
                // TIFF stores red first and a DIB blue first, so the outer two samples change
                // places. A fourth sample is kept in the DIB's fourth byte.
                const int n = layout == Layout::kRgb ? 3 : 4;
                for (int x = 0; x < width; ++x, src += n, dst += n) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                    if (n == 4) dst[3] = src[3];
                }
                break;
            }
            case Layout::kOther:
                break;
        }
    }
    return dib.release();
}

// How a DIB goes into a TIFF page.
struct WritePlan {
    // The defaults describe an 8-bit page with one sample, so Plan sets only what differs for the
    // other depths.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t bps = 8;
    uint16_t spp = 1;
    uint16_t compression = COMPRESSION_LZW;
    bool greyThroughPalette = false;  // 8-bit rows written as the grey their palette shows
};

// Settles the sample layout from the DIB's depth, then the codec from the request and that layout.
// An unknown depth or compression returns false, and WriteTiff calls this before it opens any
// file.
bool Plan(const platform::DibView& v, int requested, WritePlan* p) {
    const bool grey8 = v.bitCount == 8 && PaletteIsGrey(v);
    switch (v.bitCount) {
        case 1:
            p->bps = 1;
            // The tag follows the palette's order, so the bits are written as they are.
            p->photometric = EntryZeroDark(v) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
            break;
        case 4:
            p->bps = 4;
            p->photometric = PHOTOMETRIC_PALETTE;
            break;
        case 8:
            p->photometric = grey8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
            // A grey palette need not run from dark to light, so the index itself is not the grey
            // value; WritePage looks each one up.
            p->greyThroughPalette = grey8;
            break;
        case 24:
        // The fourth byte of a 32-bit pixel is not written; both depths become three 8-bit
        // samples.
        case 32:
            p->spp = 3;
            p->photometric = PHOTOMETRIC_RGB;
            break;
        default:
            return false;
    }
    const bool bilevel = v.bitCount == 1;
    // Pages of palette indices are left out, because a lossy codec would change an index into that
    // of an unrelated colour.
    const bool jpegable = v.bitCount >= 24 || grey8;
    switch (requested) {
        case kTiffNone:
            p->compression = COMPRESSION_NONE;
            break;
        case kTiffPackBits:
            p->compression = COMPRESSION_PACKBITS;
            break;
        case kTiffLzw:
            p->compression = COMPRESSION_LZW;
            break;
        // G4 only codes bilevel pages and JPEG only grey and colour ones; any
        // other page keeps every pixel with the other codec that suits it.
        case kTiffDefault:
        case kTiffG4:
            p->compression = bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
            break;
        case kTiffJpeg:
            // Asked for JPEG, a 1-bit page gets G4, and a 4-bit page or one with a coloured 8-bit
            // palette gets LZW.
            p->compression = jpegable ? COMPRESSION_JPEG : bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
            break;
        default:
            return false;
    }
    // The file then holds YCbCr, while WritePage still supplies RGB rows and leaves the conversion
    // to the codec.
    if (p->compression == COMPRESSION_JPEG && p->spp == 3) p->photometric = PHOTOMETRIC_YCBCR;
    return true;
}

// Writes one page at the handle's current place: first the tags, which must be complete before the
// first scanline, then the rows from the top, then the directory.
bool WritePage(TIFF* tif, const platform::DibView& v, const TImageRec& rec, const WritePlan& p) {
    const auto width = static_cast<uint32_t>(v.width);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(v.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.spp);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Comes before the quality, colour mode and predictor, which are fields of the codec and exist
    // only once it is chosen.
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression)) return false;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    if (p.compression == COMPRESSION_CCITTFAX4) TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (p.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kJpegQuality);
        if (p.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // The predictor stores differences between neighbouring samples, which compress well in
    // continuous tones. Differences between palette indices mean nothing, and packed 1-bit rows
    // have no whole-byte samples to subtract.
    if (p.compression == COMPRESSION_LZW && p.photometric != PHOTOMETRIC_PALETTE && p.bps == 8)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (rec.XDpi > 0 && rec.YDpi > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(rec.XDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(rec.YDpi));
    }
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        const uint32_t n = 1u << p.bps;
        std::vector<uint16_t> r(n), g(n), b(n);
        // The map must hold 2^bps entries per channel, however few the DIB has; the rest stay 0,
        // which is black.
        for (uint32_t i = 0; i < n && i < v.paletteEntries; ++i) {
            // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 becomes 65535, and
            // 128 becomes 32896, which Colour16 shifts back to 128.
            r[i] = static_cast<uint16_t>(v.palette[i].rgbRed * 257);
            g[i] = static_cast<uint16_t>(v.palette[i].rgbGreen * 257);
            b[i] = static_cast<uint16_t>(v.palette[i].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // The default strip size depends on the row size and the codec, so it is asked for after those
    // tags are set.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));

    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize <= 0) return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    // Gives 3 or 4 for colour pages. It is 0 for 1-bit and 4-bit pages, which never reach the loop
    // that uses it.
    const size_t srcBytesPerPixel = v.bitCount / 8u;
    for (int y = 0; y < v.height; ++y) {
        // The view counts rows from the bottom, so the top line of the page is row height - 1.
        const uint8_t* src = v.Row(v.height - 1 - y);
        uint8_t* dst = line.data();
        if (p.spp == 3) {
            for (int x = 0; x < v.width; ++x, src += srcBytesPerPixel, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        } else if (p.greyThroughPalette) {
            // In a grey palette the three channels are equal, so blue stands for all of them. An
            // index past the palette is written as black.
            for (int x = 0; x < v.width; ++x) dst[x] = src[x] < v.paletteEntries ? v.palette[src[x]].rgbBlue : 0;
        } else {
            // The line has the TIFF row's length, which leaves out the DIB's padding: ten 4-bit
            // pixels copy 5 bytes of an 8-byte row.
            std::memcpy(dst, src, line.size());
        }
        if (TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    // Only this links the page into the file; the rows written before it belong to no page until
    // then.
    return TIFFWriteDirectory(tif) != 0;
}

}  // namespace

bool LoadTiff(const std::string& path, int pageIndex, Decoded* out) {
    TiffPtr tif = OpenTiff(path, "r");
    if (!tif) return false;
    const tdir_t count = TIFFNumberOfDirectories(tif.get());
    // A negative pageIndex wraps to a huge unsigned number and is refused by the same comparison.
    if (count < 1 || static_cast<tdir_t>(pageIndex) >= count) return false;
    if (!TIFFSetDirectory(tif.get(), static_cast<tdir_t>(pageIndex))) return false;
    platform::ScopedGlobal dib(ReadPage(tif.get()));
    if (!dib) return false;
    // Called only after the page has decoded, so a failed load leaves out untouched.
    ReadResolution(tif.get(), out);
    out->pageCount = static_cast<int>(count);
    out->dib = std::move(dib);
    return true;
}

// Appends in place when asked to and the file exists; otherwise writes a new file through
// SaveTarget, which is committed only after every step has succeeded. Appending to a path with no
// regular file thus creates a file of one page.
bool WriteTiff(const SourcePage& page, const TImageRec& rec, const std::string& path, int compression, bool append,
               SaveTo to) {
    WritePlan plan;
    if (!Plan(page.view(), compression, &plan)) return false;
    if (append && IsRegularFile(path)) {
        // Only a TIFF is ever extended; any other file is left alone.
        if (Recognise(ReadHead(path, 8)) != Format::kTiff) return false;
        TiffPtr tif = OpenTiff(path, "a");
        if (!tif) return false;
        if (!WritePage(tif.get(), page.view(), rec, plan)) return false;
        // Taken out of the pointer so that it is closed exactly once, here, after the flush has
        // reported whether the data was written; TIFFClose returns nothing.
        TIFF* raw = tif.release();
        const bool flushed = TIFFFlush(raw) != 0;
        TIFFClose(raw);
        return flushed;
    }
    SaveTarget temp(path, to);
    if (!temp.ok()) return false;
    TiffPtr tif = OpenTiff(temp.path(), "w");
    if (!tif) return false;
    if (!WritePage(tif.get(), page.view(), rec, plan)) return false;
    TIFF* raw = tif.release();
    const bool flushed = TIFFFlush(raw) != 0;
    // The file must be closed before Commit, so that nothing is still held back when it takes its
    // final place.
    TIFFClose(raw);
    return flushed && temp.Commit();
}

}  // namespace docketeer::imageio
