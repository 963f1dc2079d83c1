// An OCR engine for tests: answers what it is told and records the calls.
#pragma once

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "docketeer/store/ocr/ocr.h"

namespace docketeer::ocr {

class FakeOcr final : public OcrEngine {
public:
    std::optional<int> turn = 0;
    std::vector<Word> words;
    bool throws = false;
    std::atomic<int> orientationCalls{0};
    std::atomic<int32_t> lastLanguage{0};
    /// Each page's words take this long, as a real recogniser's do.
    int wordsDelayMs = 0;

    std::optional<int> UprightTurn(DibHandle, int32_t languageId) override {
        ++orientationCalls;
        lastLanguage = languageId;
        if (throws) throw std::runtime_error("recogniser failed");
        return turn;
    }
    std::vector<Word> Words(DibHandle, int32_t, int32_t languageId, const std::atomic<bool>*) override {
        if (wordsDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wordsDelayMs));
        lastLanguage = languageId;
        if (throws) throw std::runtime_error("recogniser failed");
        return words;
    }
};

}  // namespace docketeer::ocr
