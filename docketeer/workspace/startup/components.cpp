/*
 * Turns factories into the two optional components, a barcode reader and an OCR document. Each is
 * made in its own try block, so a failure in one does not stop the other from being tried.
 */
#include "docketeer/workspace/startup/components.h"

#include <stdexcept>

#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"

namespace docketeer::workspace::startup {

namespace {

// The reader component over zxing-cpp: it reads the symbologies it is set to.
class ZxingComponent final : public BarcodeReader {
public:
    void Apply(const BarcodeReaderSettings& s) override {
        reader_ =
            barcode::MakeBarcodeReader({s.readCode128, s.readCode39, s.readCode39Extended, s.readCode25Interleaved});
        // CreateComponents catches this and drops the reader, so no component without a decoder is
        // kept.
        if (!reader_) throw std::runtime_error("no symbology to read");
    }
    const barcode::BarcodeReader* Decoder() const override { return reader_.get(); }

private:
    std::unique_ptr<barcode::BarcodeReader> reader_;
};

}  // namespace

ComponentFactories DefaultComponentFactories() {
    return {[] { return std::unique_ptr<BarcodeReader>(std::make_unique<ZxingComponent>()); },
            [] {
                std::unique_ptr<ocr::OcrEngine> engine = ocr::CreateTesseractOcr();
                // A missing engine becomes a missing document, so callers can test the document
                // pointer alone.
                return engine ? std::make_unique<OcrDocument>(std::move(engine)) : std::unique_ptr<OcrDocument>();
            },
            nullptr};
}

Components CreateComponents(const ComponentFactories& factories, common::MessageSink& ui) {
    Components c;
    try {
        if (factories.barcodeReader) c.barcodeReader = factories.barcodeReader();
        if (c.barcodeReader) c.barcodeReader->Apply(BarcodeReaderSettings{});
    } catch (...) {
        // The reader already exists when Apply throws; clearing it lets the check below report
        // both failures alike.
        c.barcodeReader.reset();
    }
    if (!c.barcodeReader) ui.Error(kMsgBarcodeUnavailable);
    try {
        if (factories.ocrDocument) c.ocrDocument = factories.ocrDocument();
    } catch (...) {
        c.ocrDocument.reset();
    }
    return c;
}

}  // namespace docketeer::workspace::startup
