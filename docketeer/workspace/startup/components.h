// The outside components the main window creates: the barcode reader and
// the OCR document. Both come from factories; a factory that answers none
// means the component is not available and the program runs without it.
// The factories also name the scan panel's device.
#pragma once

#include <functional>
#include <memory>

#include "docketeer/store/barcode/barcode_reader.h"
#include "docketeer/store/capture/scanner.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/ocr/ocr.h"

namespace docketeer::workspace::startup {

/// The reader settings the main window sets; the others keep the reader's
/// own defaults.
struct BarcodeReaderSettings {
    bool readCode128 = true;
    bool readCode39Extended = true;
    bool readCode39 = true;
    bool readCode25Interleaved = false;
};

class BarcodeReader {
public:
    virtual ~BarcodeReader() = default;
    /// May throw when the reader refuses a setting.
    virtual void Apply(const BarcodeReaderSettings& settings) = 0;
    /// What decodes pages once the settings are applied; none before.
    virtual const barcode::BarcodeReader* Decoder() const { return nullptr; }
};

/// The OCR component: the recogniser automatic rotation asks.
class OcrDocument {
public:
    OcrDocument() = default;
    explicit OcrDocument(std::unique_ptr<ocr::OcrEngine> engine) : engine_(std::move(engine)) {}
    virtual ~OcrDocument() = default;
    /// The recogniser; null for a document without one (nothing is turned,
    /// no text layer).
    virtual ocr::OcrEngine* Engine() const { return engine_.get(); }

private:
    std::unique_ptr<ocr::OcrEngine> engine_;
};

struct ComponentFactories {
    std::function<std::unique_ptr<BarcodeReader>()> barcodeReader;
    std::function<std::unique_ptr<OcrDocument>()> ocrDocument;
    /// The scan panel's device, posting through the poster given; unset: SANE.
    std::function<std::unique_ptr<capture::Scanner>(capture::UiPost)> scanner = nullptr;
};

/// The factories of this build: the zxing-cpp barcode reader and the
/// tesseract recogniser (none when tesseract or its models are missing).
ComponentFactories DefaultComponentFactories();

inline constexpr const char* kMsgBarcodeUnavailable = "初始化条码识别控件失败。";

struct Components {
    std::unique_ptr<BarcodeReader> barcodeReader;  // none: no barcode reading this run
    std::unique_ptr<OcrDocument> ocrDocument;      // none: auto-rotate disabled, OCR options hidden
};

/// Creates both. A barcode reader that cannot be made or set is dropped
/// with the information box "初始化条码识别控件失败。" (caption "错误"); a
/// missing OCR document is silent.
Components CreateComponents(const ComponentFactories& factories, common::MessageSink& ui);

}  // namespace docketeer::workspace::startup
