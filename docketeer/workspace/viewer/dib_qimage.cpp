/*
 * Turns a packed DIB into a QImage: the bit depth picks the QImage format, then the rows are
 * filled in one by one while the handle stays locked. Depths of 2 and 4 bits are unpacked to a
 * byte per pixel, the others copied as raw rows. A DIB that cannot be opened or has another depth
 * yields a null QImage.
 */
#include "docketeer/workspace/viewer/dib_qimage.h"

#include <cstring>

#include "platform/dib/dib.h"

namespace docketeer::workspace::viewer {

namespace {

// Entries past the DIB's own palette stay black, so a short palette still leaves a colour for each
// index of the depth.
QList<QRgb> ColourTable(const platform::DibView& v, int size) {
    QList<QRgb> table(size, qRgb(0, 0, 0));
    for (int i = 0; i < size && i < static_cast<int>(v.paletteEntries); ++i)
        table[i] = qRgb(v.palette[i].rgbRed, v.palette[i].rgbGreen, v.palette[i].rgbBlue);
    return table;
}

}  // namespace

QImage DibToQImage(DibHandle dib) {
    if (dib == nullptr) return {};
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return {};
    QImage img;
    switch (v.bitCount) {
        case 1:
            img = QImage(v.width, v.height, QImage::Format_Mono);
            img.setColorTable(ColourTable(v, 2));
            break;
        case 2:
        case 4:
        case 8:
            img = QImage(v.width, v.height, QImage::Format_Indexed8);
            img.setColorTable(ColourTable(v, 1 << v.bitCount));
            break;
        case 16:
            img = QImage(v.width, v.height, QImage::Format_RGB555);
            break;
        case 24:
            img = QImage(v.width, v.height, QImage::Format_BGR888);
            break;
        case 32:
            img = QImage(v.width, v.height, QImage::Format_RGB32);
            break;
        default:
            return {};
    }
    if (img.isNull()) return {};
    const size_t rowBytes = static_cast<size_t>(platform::DibStride(v.bitCount, v.width));
    // The smaller of the two row lengths bounds the copy, so neither the source row nor the scan
    // line is overrun.
    const size_t copy = std::min(rowBytes, static_cast<size_t>(img.bytesPerLine()));
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* src = v.Row(v.height - 1 - y);
        uchar* dst = img.scanLine(y);
        if (v.bitCount == 2 || v.bitCount == 4) {
            const int per = 8 / v.bitCount, mask = (1 << v.bitCount) - 1;
            // The leftmost pixel sits in the highest bits: at 4 bits the byte 0x3A gives 3 for x =
            // 0 (shift 4) and 10 for x = 1 (shift 0).
            for (int x = 0; x < v.width; ++x)
                dst[x] = static_cast<uchar>((src[x / per] >> ((per - 1 - x % per) * v.bitCount)) & mask);
        } else {
            std::memcpy(dst, src, copy);
        }
    }
    return img;
}

}  // namespace docketeer::workspace::viewer
