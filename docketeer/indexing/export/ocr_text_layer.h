// The text layer of a PDF page from the OCR layer: the page file is loaded,
// its words recognised, and their boxes handed on with the page's height
// and resolution.
#pragma once

#include "docketeer/indexing/export/text_layer.h"
#include "docketeer/store/ocr/ocr.h"

namespace docketeer::indexing::exporter {

class OcrTextLayer : public TextLayerSource {
public:
    explicit OcrTextLayer(ocr::OcrEngine& engine) : engine_(engine) {}
    /// None when the page cannot be read or holds no words; an engine that
    /// throws counts as no words.
    std::optional<OcrPage> Recognize(const std::string& pagePath, int languageId,
                                     const std::atomic<bool>* cancel) override;

private:
    ocr::OcrEngine& engine_;
};

}  // namespace docketeer::indexing::exporter
