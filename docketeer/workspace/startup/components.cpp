#include "docketeer/workspace/startup/components.h"

namespace docketeer::workspace::startup {

ComponentFactories DefaultComponentFactories() {
    return {[] { return std::unique_ptr<BarcodeReader>(); }, [] { return std::unique_ptr<OcrDocument>(); }};
}

Components CreateComponents(const ComponentFactories& factories, common::MessageSink& ui) {
    Components c;
    try {
        if (factories.barcodeReader) c.barcodeReader = factories.barcodeReader();
        if (c.barcodeReader) c.barcodeReader->Apply(BarcodeReaderSettings{});
    } catch (...) {
        c.barcodeReader.reset();
    }
    if (!c.barcodeReader)
        ui.Show(common::MessageIcon::Information, common::kCaptionError, kMsgBarcodeUnavailable);
    try {
        if (factories.ocrDocument) c.ocrDocument = factories.ocrDocument();
    } catch (...) {
        c.ocrDocument.reset();
    }
    return c;
}

}  // namespace docketeer::workspace::startup
