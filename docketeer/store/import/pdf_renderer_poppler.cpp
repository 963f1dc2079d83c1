#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <cstring>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/import/pdf_renderer.h"
#include "platform/dib/dib.h"

namespace docketeer::import {

namespace {

void QuietPoppler(const std::string&, void*) {}

class PopplerRenderer : public PdfRenderer {
public:
    PopplerRenderer() { poppler::set_debug_error_function(QuietPoppler, nullptr); }

    bool Open(const std::string& path) override {
        doc_.reset(poppler::document::load_from_file(path));
        if (doc_ && doc_->is_locked()) doc_.reset();
        return doc_ != nullptr;
    }

    int PageCount() const override { return doc_ ? doc_->pages() : 0; }

    DibHandle RenderPage(int index) override {
        if (!doc_ || index < 0 || index >= doc_->pages()) return nullptr;
        std::unique_ptr<poppler::page> page(doc_->create_page(index));
        if (!page) return nullptr;
        // Refuse a page too large before any pixel is made.
        const poppler::rectf box = page->page_rect(poppler::media_box);
        const double w = std::ceil(std::abs(box.width()) * kDpi / 72.0);
        const double h = std::ceil(std::abs(box.height()) * kDpi / 72.0);
        if (!(w >= 1 && h >= 1) || w > platform::kMaxDibSide || h > platform::kMaxDibSide ||
            platform::DibStride(24, static_cast<int64_t>(w)) * h > imageio::kMaxDecodedBytes)
            return nullptr;

        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_paper_color(0xFFFFFFFF);
        renderer.set_image_format(poppler::image::format_bgr24);
        poppler::image img = renderer.render_page(page.get(), kDpi, kDpi);
        if (!img.is_valid() || img.width() <= 0 || img.height() <= 0 || img.format() != poppler::image::format_bgr24)
            return nullptr;

        BITMAPINFOHEADER proto{};
        proto.biWidth = img.width();
        proto.biHeight = img.height();
        proto.biBitCount = 24;
        proto.biPlanes = 1;
        proto.biXPelsPerMeter = proto.biYPelsPerMeter = platform::DpiToPpm(kDpi);
        DibHandle dib = platform::AllocDib(proto, nullptr, 0, false);
        if (!dib) return nullptr;
        auto* p = static_cast<uint8_t*>(GlobalLock(dib));
        const int64_t stride = platform::DibStride(24, img.width());
        const size_t rowBytes = static_cast<size_t>(img.width()) * 3;
        const char* src = img.const_data();
        for (int y = 0; y < img.height(); ++y) {
            uint8_t* row = p + 40 + static_cast<size_t>(img.height() - 1 - y) * stride;
            std::memcpy(row, src + static_cast<size_t>(y) * img.bytes_per_row(), rowBytes);
            std::memset(row + rowBytes, 0, stride - rowBytes);
        }
        GlobalUnlock(dib);
        return dib;
    }

private:
    std::unique_ptr<poppler::document> doc_;
};

}  // namespace

std::unique_ptr<PdfRenderer> MakePopplerRenderer() { return std::make_unique<PopplerRenderer>(); }

}  // namespace docketeer::import
