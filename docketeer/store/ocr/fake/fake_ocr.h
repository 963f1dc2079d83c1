// An OCR engine for tests: answers what it is told and records the calls.
#pragma once

#include <stdexcept>

#include "docketeer/store/ocr/ocr.h"

namespace docketeer::ocr {

class FakeOcr final : public OcrEngine {
public:
    std::optional<int> turn = 0;
    std::vector<Word> words;
    bool throws = false;
    int orientationCalls = 0;
    int32_t lastLanguage = 0;

    std::optional<int> UprightTurn(DibHandle, int32_t languageId) override {
        ++orientationCalls;
        lastLanguage = languageId;
        if (throws) throw std::runtime_error("recogniser failed");
        return turn;
    }
    std::vector<Word> Words(DibHandle, int32_t, int32_t languageId) override {
        lastLanguage = languageId;
        if (throws) throw std::runtime_error("recogniser failed");
        return words;
    }
};

}  // namespace docketeer::ocr
