// Scripted barcode results for tests: one list per call, whole page or
// zones, in order; pages after the script ran out read as without barcodes.
// Each call's zones are kept (none for a whole-page read).
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "docketeer/store/barcode/barcode_reader.h"

namespace docketeer::barcode {

class FakeBarcodeReader final : public BarcodeReader {
public:
    void Script(BarcodeResults results) { script_.push_back(std::move(results)); }
    BarcodeResults Read(DibHandle) const override {
        zonesRead.emplace_back();
        return Next();
    }
    BarcodeResults ReadZones(DibHandle, const std::vector<BarcodeRect>& zones) const override {
        zonesRead.emplace_back(zones);
        return Next();
    }
    mutable int calls = 0;
    mutable std::vector<std::optional<std::vector<BarcodeRect>>> zonesRead;

private:
    BarcodeResults Next() const {
        ++calls;
        if (script_.empty()) return {};
        BarcodeResults r = std::move(script_.front());
        script_.pop_front();
        return r;
    }
    mutable std::deque<BarcodeResults> script_;
};

}  // namespace docketeer::barcode
