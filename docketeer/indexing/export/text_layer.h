// The OCR engine as the PDF export sees it: the words of one page with their
// pixel boxes, so that a searchable text layer can lie under the picture.
// The OCR layer fills it; tests use a fake.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace docketeer::indexing::exporter {

/// OCR language ids the export passes on: Simplified Chinese and English.
inline constexpr int kOcrChinese = 2052;
inline constexpr int kOcrEnglish = 9;

struct OcrWord {
    std::string text;  ///< UTF-8
    /// First box of the word in image pixels, y growing downward.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double fontSizePt = 0;  ///< 0 when the engine reports no font
};

struct OcrPage {
    int heightPx = 0;            ///< the image's height in pixels
    double dpi = 0;              ///< one value for both axes; below 10 means the file names none
    std::vector<OcrWord> words;  ///< in layout order
};

class TextLayerSource {
public:
    virtual ~TextLayerSource() = default;
    /// Recognises page 0 of the image file (no automatic turning or
    /// straightening). None when the file holds no image, the page has no
    /// layout or the engine failed: the page then keeps its image only.
    /// May block for seconds; setting `cancel` (may be null) from another
    /// thread ends it early, with none.
    virtual std::optional<OcrPage> Recognize(const std::string& pagePath, int languageId,
                                             const std::atomic<bool>* cancel) = 0;
};

}  // namespace docketeer::indexing::exporter
