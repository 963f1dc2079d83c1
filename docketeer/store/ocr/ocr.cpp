/*
 * Maps language ids to model names, and turns a page by the angle an engine reports, giving a new
 * page only for a quarter or half turn.
 */
#include "docketeer/store/ocr/ocr.h"

#include "lumenar/lumenar.h"

namespace docketeer::ocr {

std::string TesseractLanguage(int32_t languageId) { return languageId == kLanguageEnglish ? "eng" : "chi_sim"; }

DibHandle TurnUpright(OcrEngine& engine, DibHandle page, int32_t languageId) {
    if (page == nullptr) return nullptr;
    std::optional<int> turn;
    try {
        turn = engine.UprightTurn(page, languageId);
    } catch (...) {
        return nullptr;  // a recogniser's failure leaves the page as it is
    }
    if (!turn || *turn % 360 == 0) return nullptr;
    // Adding 360 brings a negative turn into range: -90 becomes 270 and so rotates by -90.
    switch ((*turn % 360 + 360) % 360) {
        case 90:
            return RotateExpand(page, 90.0, 0, 0, 0);
        case 180:
            return RotateExpand(page, 180.0, 0, 0, 0);
        case 270:
            return RotateExpand(page, -90.0, 0, 0, 0);
        default:
            return nullptr;
    }
}

}  // namespace docketeer::ocr
