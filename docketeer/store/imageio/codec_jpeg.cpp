// JPEG files through libjpeg-turbo. Errors unwind by longjmp to the call that
// started the work; no message is printed.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "docketeer/store/imageio/image_common.h"

namespace docketeer::imageio {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated = false;
};

[[noreturn]] void OnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

void OnMessage(j_common_ptr cinfo, int level) {
    // libjpeg pads image data that ends early (at the end of the file, or at
    // a marker such as the end of image) with grey and only warns; such a page
    // has lost data, so it counts as unreadable.
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
}

void Silent(j_common_ptr) {}

void InstallErrors(ErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = OnError;
    err->pub.emit_message = OnMessage;
    err->pub.output_message = Silent;
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Everything the decoder allocates lives outside the setjmp frame so that a
// longjmp skips no destructor.
struct DecodeState {
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    FilePtr file;
    platform::ScopedGlobal dib;
    uint8_t* block = nullptr;  // dib locked while rows are decoded
    std::vector<uint8_t> line;
};

bool Decode(DecodeState& s, Decoded* out) {
    s.cinfo.err = &s.err.pub;
    if (setjmp(s.err.jump)) return false;
    jpeg_create_decompress(&s.cinfo);
    // A progressive file buffers every coefficient of the image while it is
    // read: no more than a page may take, whatever size the file declares.
    s.cinfo.mem->max_memory_to_use = kMaxDecodedBytes;
    jpeg_stdio_src(&s.cinfo, s.file.get());
    jpeg_read_header(&s.cinfo, TRUE);
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    s.cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(&s.cinfo);
    const int width = static_cast<int>(s.cinfo.output_width);
    const int height = static_cast<int>(s.cinfo.output_height);
    if (PagePixelBytes(grey ? 8 : 24, width, height) < 0) return false;
    // The page is made only once decompression has started: a progressive
    // file has then been read whole, so a truncated one costs no page.
    jpeg_start_decompress(&s.cinfo);
    if (s.err.truncated) return false;
    static const std::vector<RGBQUAD> ramp = GreyRamp(256);  // no destructor to skip on longjmp
    s.dib.reset(grey ? NewDib(width, height, 8, ramp.data(), 256) : NewDib(width, height, 24, nullptr, 0));
    if (!s.dib) return false;
    const int comps = s.cinfo.output_components;
    s.line.resize(static_cast<size_t>(width) * comps);
    s.block = static_cast<uint8_t*>(GlobalLock(s.dib.get()));
    {
        uint8_t* block = s.block;
        while (s.cinfo.output_scanline < s.cinfo.output_height) {
            const int y = static_cast<int>(s.cinfo.output_scanline);
            JSAMPROW row = s.line.data();
            if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1 || s.err.truncated) return false;
            uint8_t* dst = RowFromTop(block, y);
            const uint8_t* src = s.line.data();
            if (grey) {
                std::memcpy(dst, src, static_cast<size_t>(width));
            } else if (cmyk) {
                // Adobe writes CMYK inverted: the stored value is 255 - ink.
                for (int x = 0; x < width; ++x, src += 4, dst += 3) {
                    const int k = src[3];
                    dst[0] = static_cast<uint8_t>(src[2] * k / 255);
                    dst[1] = static_cast<uint8_t>(src[1] * k / 255);
                    dst[2] = static_cast<uint8_t>(src[0] * k / 255);
                }
            } else {
                for (int x = 0; x < width; ++x, src += 3, dst += 3) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                }
            }
        }
    }
    jpeg_finish_decompress(&s.cinfo);
    GlobalUnlock(s.dib.get());
    s.block = nullptr;
    if (s.err.truncated) return false;
    double scale = 0;
    if (s.cinfo.saw_JFIF_marker && s.cinfo.density_unit == 1) scale = 1.0;
    if (s.cinfo.saw_JFIF_marker && s.cinfo.density_unit == 2) scale = 2.54;
    out->xDpi = RoundDpi(s.cinfo.X_density * scale);
    out->yDpi = RoundDpi(s.cinfo.Y_density * scale);
    out->pageCount = 1;
    out->dib = std::move(s.dib);
    return true;
}

struct EncodeState {
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    FilePtr file;
    std::vector<uint8_t> line;
    std::vector<uint8_t> indices;
};

uint16_t Density(int dpi) { return static_cast<uint16_t>(dpi < 1 ? 1 : dpi > 65535 ? 65535 : dpi); }

bool Encode(EncodeState& s, const platform::DibView& v, const TImageRec& rec) {
    s.cinfo.err = &s.err.pub;
    if (setjmp(s.err.jump)) return false;
    jpeg_create_compress(&s.cinfo);
    jpeg_stdio_dest(&s.cinfo, s.file.get());
    const bool palette = v.bitCount <= 8;
    const bool grey = palette && PaletteIsGrey(v);
    s.cinfo.image_width = static_cast<JDIMENSION>(v.width);
    s.cinfo.image_height = static_cast<JDIMENSION>(v.height);
    // Colour rows go in as the DIB holds them (blue first, 32-bit with a
    // spare byte): the library's own colour conversion reads them, the same
    // sums as from red-first rows, without a copy of every row.
    s.cinfo.input_components = grey ? 1 : palette ? 3 : v.bitCount == 32 ? 4 : 3;
    s.cinfo.in_color_space = grey ? JCS_GRAYSCALE : palette ? JCS_RGB : v.bitCount == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, kJpegQuality, TRUE);
    s.cinfo.write_JFIF_header = TRUE;
    if (rec.XDpi > 0 && rec.YDpi > 0) {
        s.cinfo.density_unit = 1;
        s.cinfo.X_density = Density(rec.XDpi);
        s.cinfo.Y_density = Density(rec.YDpi);
    } else {
        s.cinfo.density_unit = 0;
        s.cinfo.X_density = s.cinfo.Y_density = 1;
    }
    jpeg_start_compress(&s.cinfo, TRUE);
    s.line.resize(static_cast<size_t>(v.width) * 3);
    s.indices.resize(static_cast<size_t>(v.width));
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* src = v.Row(v.height - 1 - y);
        JSAMPROW row = const_cast<uint8_t*>(src);
        if (palette) {
            // Palette pages (1-bit included) are written as the colours they show.
            uint8_t* dst = s.line.data();
            UnpackIndices(src, v.bitCount, v.width, s.indices.data());
            for (int x = 0; x < v.width; ++x) {
                const uint8_t i = s.indices[x];
                const RGBQUAD q = i < v.paletteEntries ? v.palette[i] : RGBQUAD{0, 0, 0, 0};
                if (grey) {
                    dst[x] = q.rgbBlue;
                } else {
                    dst[3 * x] = q.rgbRed;
                    dst[3 * x + 1] = q.rgbGreen;
                    dst[3 * x + 2] = q.rgbBlue;
                }
            }
            row = dst;
        }
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

}  // namespace

bool LoadJpeg(const std::string& path, Decoded* out) {
    DecodeState s;
    InstallErrors(&s.err);
    s.file.reset(std::fopen(path.c_str(), "rb"));
    if (!s.file) return false;
    const bool ok = Decode(s, out);
    if (s.block != nullptr) GlobalUnlock(s.dib.get());
    jpeg_destroy_decompress(&s.cinfo);
    return ok;
}

bool WriteJpeg(const SourcePage& page, const TImageRec& rec, const std::string& path, SaveTo to) {
    const platform::DibView& v = page.view();
    if (v.bitCount != 1 && v.bitCount != 4 && v.bitCount != 8 && v.bitCount != 24 && v.bitCount != 32) return false;
    SaveTarget temp(path, to);
    if (!temp.ok()) return false;
    EncodeState s;
    InstallErrors(&s.err);
    s.file.reset(std::fopen(temp.path().c_str(), "wb"));
    if (!s.file) return false;
    const bool ok = Encode(s, v, rec);
    jpeg_destroy_compress(&s.cinfo);
    const bool flushed = std::fflush(s.file.get()) == 0 && !std::ferror(s.file.get());
    const bool closed = std::fclose(s.file.release()) == 0;
    return ok && flushed && closed && temp.Commit();
}

}  // namespace docketeer::imageio
