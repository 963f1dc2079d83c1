// Scripted barcode results for tests: one list per call, in order; pages
// after the script ran out read as without barcodes.
#pragma once

#include <deque>

#include "docketeer/store/barcode/barcode_reader.h"

namespace docketeer::barcode {

class FakeBarcodeReader final : public BarcodeReader {
public:
    void Script(BarcodeResults results) { script_.push_back(std::move(results)); }
    BarcodeResults Read(DibHandle) const override {
        ++calls;
        if (script_.empty()) return {};
        BarcodeResults r = std::move(script_.front());
        script_.pop_front();
        return r;
    }
    mutable int calls = 0;

private:
    mutable std::deque<BarcodeResults> script_;
};

}  // namespace docketeer::barcode
