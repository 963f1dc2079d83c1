// The OCR layer: what the program asks of a text recogniser. Automatic
// rotation asks which way up a page is; the export's PDF text layer asks for
// the page's words with their boxes and sizes. Backends: tesseract/ (the
// real one) and fake/ (tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windef.h"

namespace docketeer::ocr {

/// Language ids as the settings give them.
inline constexpr int32_t kLanguageChinese = 2052;
inline constexpr int32_t kLanguageEnglish = 9;

/// One recognised word. Boxes are page pixels, row 0 on top, right and
/// bottom exclusive.
struct Word {
    std::string text;  ///< UTF-8
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    /// Height of the word's text line in pixels, and the same as a font size
    /// in points at the page's resolution.
    int32_t fontSizePx = 0;
    double fontSizePt = 0;
    float confidence = 0;  ///< 0..100
};

/// Any thread; calls may run at once (the export recognises pages on
/// several threads).
class OcrEngine {
public:
    virtual ~OcrEngine() = default;

    /// The clockwise turn, in degrees (0, 90, 180 or 270), that sets the
    /// page's text upright; none when the page holds too little text to
    /// tell. The page is only read.
    /// \param page  packed DIB, 1/4/8/24/32 bits
    virtual std::optional<int> UprightTurn(DibHandle page, int32_t languageId) = 0;

    /// The page's words in reading order; empty for a blank or unreadable
    /// page. `dpi` of 0 counts as 300. `cancel` (may be null) is watched
    /// while the page is recognised, word by word: once another thread sets
    /// it, recognition gives up and the words are none.
    virtual std::vector<Word> Words(DibHandle page, int32_t dpi, int32_t languageId,
                                    const std::atomic<bool>* cancel) = 0;
};

/// The tesseract language of a language id: 9 "eng", anything else
/// "chi_sim" (the settings' rule: only English is told apart).
std::string TesseractLanguage(int32_t languageId);

/// The page turned upright as a new handle the caller frees, or 0 when it
/// already is upright, its orientation cannot be told or turning failed.
/// The page itself is never changed.
DibHandle TurnUpright(OcrEngine& engine, DibHandle page, int32_t languageId);

}  // namespace docketeer::ocr
