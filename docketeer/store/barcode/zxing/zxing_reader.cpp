#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <vector>

#include "docketeer/store/barcode/barcode_reader.h"
#include "platform/dib/dib.h"

namespace docketeer::barcode {
namespace {

constexpr int kMaxSymbols = 32;

// The page as top-down grey bytes, one per pixel.
bool GreyRows(DibHandle page, std::vector<uint8_t>& grey, int& width, int& height) {
    platform::ScopedGlobalLock lock(page);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return false;
    if (v.bitCount != 1 && v.bitCount != 8 && v.bitCount != 24 && v.bitCount != 32) return false;
    width = v.width;
    height = v.height;
    uint8_t level[256];
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < v.paletteEntries) {
            const RGBQUAD& q = v.palette[i];
            level[i] = static_cast<uint8_t>((q.rgbRed * 77 + q.rgbGreen * 150 + q.rgbBlue * 29) >> 8);
        } else {
            level[i] = static_cast<uint8_t>(i);
        }
    }
    grey.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = v.Row(height - 1 - y);
        uint8_t* dst = grey.data() + static_cast<size_t>(y) * width;
        switch (v.bitCount) {
            case 1:
                for (int x = 0; x < width; ++x) dst[x] = level[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 8:
                for (int x = 0; x < width; ++x) dst[x] = level[src[x]];
                break;
            default: {
                const int step = v.bitCount / 8;
                for (int x = 0; x < width; ++x, src += step)
                    dst[x] = static_cast<uint8_t>((src[2] * 77 + src[1] * 150 + src[0] * 29) >> 8);
            }
        }
    }
    return true;
}

// The reader reports the rows it read the symbol on; the bars usually reach
// further. Rows above and below that repeat the middle row's bar pattern
// belong to the symbol too.
void ExtendBars(const std::vector<uint8_t>& grey, int width, int height, int l, int r, int& t, int& b) {
    const int mid = (t + b) / 2;
    const uint8_t* ref = grey.data() + static_cast<size_t>(mid) * width;
    auto same = [&](int y) {
        const uint8_t* row = grey.data() + static_cast<size_t>(y) * width;
        int differ = 0;
        for (int x = l; x <= r; ++x) differ += (row[x] < 128) != (ref[x] < 128);
        return differ * 10 <= (r - l + 1);
    };
    while (t > 0 && same(t - 1)) --t;
    while (b + 1 < height && same(b + 1)) ++b;
}

class ZxingReader final : public BarcodeReader {
public:
    explicit ZxingReader(ZXing::DecodeHints hints) : hints_(std::move(hints)) {}

    BarcodeResults Read(DibHandle page) const override {
        std::vector<uint8_t> grey;
        int width = 0, height = 0;
        if (!GreyRows(page, grey, width, height)) return {};
        // One symbol per pass, then it is painted out and the page read again:
        // the reader's own multi-symbol search trips over its line merging.
        BarcodeResults out;
        for (int pass = 0; pass < kMaxSymbols; ++pass) {
            ZXing::Result r =
                ZXing::ReadBarcode(ZXing::ImageView(grey.data(), width, height, ZXing::ImageFormat::Lum), hints_);
            if (!r.isValid()) break;
            BarcodeResult b;
            b.text = r.text();
            b.type = r.format() == ZXing::BarcodeFormat::Code128  ? kTypeCode128
                     : r.format() == ZXing::BarcodeFormat::Code39 ? kTypeCode39
                                                                  : 0;
            const auto& pos = r.position();
            int l = pos[0].x, t = pos[0].y, rr = pos[0].x, bb = pos[0].y;
            for (int i = 1; i < 4; ++i) {
                l = std::min(l, pos[i].x);
                t = std::min(t, pos[i].y);
                rr = std::max(rr, pos[i].x);
                bb = std::max(bb, pos[i].y);
            }
            l = std::clamp(l, 0, width - 1);
            rr = std::clamp(rr, 0, width - 1);
            t = std::clamp(t, 0, height - 1);
            bb = std::clamp(bb, 0, height - 1);
            ExtendBars(grey, width, height, l, rr, t, bb);
            b.rectangle = {l, t, rr + 1, bb + 1};
            out.push_back(std::move(b));
            const int margin = 4;
            for (int y = std::max(t - margin, 0); y <= std::min(bb + margin, height - 1); ++y)
                std::fill(grey.begin() + static_cast<ptrdiff_t>(y) * width + std::max(l - margin, 0),
                          grey.begin() + static_cast<ptrdiff_t>(y) * width + std::min(rr + margin, width - 1) + 1,
                          uint8_t{255});
        }
        std::stable_sort(out.begin(), out.end(), [](const BarcodeResult& a, const BarcodeResult& b) {
            return a.rectangle.top != b.rectangle.top ? a.rectangle.top < b.rectangle.top
                                                      : a.rectangle.left < b.rectangle.left;
        });
        return out;
    }

private:
    ZXing::DecodeHints hints_;
};

}  // namespace

std::unique_ptr<BarcodeReader> MakeBarcodeReader(const ReaderSettings& settings) {
    ZXing::BarcodeFormats formats;
    if (settings.ReadCode128) formats |= ZXing::BarcodeFormat::Code128;
    if (settings.ReadCode39 || settings.ReadCode39Extended) formats |= ZXing::BarcodeFormat::Code39;
    if (settings.ReadCode25Interleaved) formats |= ZXing::BarcodeFormat::ITF;
    if (formats.empty()) return nullptr;
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryCode39ExtendedMode(settings.ReadCode39Extended);
    hints.setMaxNumberOfSymbols(1);
    return std::make_unique<ZxingReader>(hints);
}

}  // namespace docketeer::barcode
