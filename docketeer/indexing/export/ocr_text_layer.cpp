/*
 * Turns one page file into words with pixel boxes for the PDF export, which calls it from worker
 * threads ahead of writing; nothing is kept between calls except the engine reference.
 */
#include "docketeer/indexing/export/ocr_text_layer.h"

#include <exception>

#include "docketeer/store/imageio/imageio.h"
#include "platform/dib/dib.h"

namespace docketeer::indexing::exporter {

std::optional<OcrPage> OcrTextLayer::Recognize(const std::string& pagePath, int languageId,
                                               const std::atomic<bool>* cancel) {
    imageio::TImageRec rec;
    if (imageio::LoadFileEx(pagePath, &rec, 0, 0) == 0 || rec.Dib == nullptr) return std::nullopt;
    platform::ScopedGlobal owner(rec.Dib);
    const auto shape = platform::ReadDibShape(rec.Dib);
    if (!shape) return std::nullopt;
    OcrPage page;
    page.heightPx = shape->height;
    // The PDF writer places the image at the file's resolution, so the
    // words are placed by the same one.
    page.dpi = rec.XDpi;
    std::vector<ocr::Word> words;
    try {
        words = engine_.Words(rec.Dib, rec.XDpi, languageId, cancel);
    } catch (const std::exception&) {
        // Without a result the exporter skips the text layer and the page keeps its image alone.
        return std::nullopt;
    }
    if (words.empty()) return std::nullopt;
    // Boxes stay in image pixels; WriteOcrTextLayer flips and scales them, so at 144 dpi a left of
    // 200 lands at 100 points.
    for (const ocr::Word& w : words) page.words.push_back({w.text, w.left, w.top, w.right, w.bottom, w.fontSizePt});
    return page;
}

}  // namespace docketeer::indexing::exporter
