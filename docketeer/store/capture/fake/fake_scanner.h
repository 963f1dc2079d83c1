// A scripted scanner for tests: sources as given, every capability set is
// recorded, and a test delivers images and ends batches itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "docketeer/store/capture/scanner.h"
#include "platform/win32/global_memory.h"

namespace docketeer::capture {

class FakeScanner final : public Scanner {
public:
    std::vector<SourceInfo> sources{{"fake:0", "Fake Scanner"}};
    bool openFails = false;
    bool enableFails = false;
    std::vector<std::pair<Capability, double>> sets;  ///< every Set, in order
    std::map<Capability, double> values;
    std::vector<Capability> unsupported;
    int enables = 0;
    int cancels = 0;  ///< Cancel calls while a batch ran

    std::vector<SourceInfo> Sources() override { return sources; }
    int DefaultSource() override { return sources.empty() ? -1 : 0; }
    bool Open(int index) override {
        open_ = !openFails && index >= 0 && index < static_cast<int>(sources.size());
        return open_;
    }
    bool IsOpen() const override { return open_; }
    void Close() override {
        open_ = false;
        enabled_ = false;
    }
    CapResult Set(Capability cap, double value) override {
        sets.emplace_back(cap, value);
        for (Capability c : unsupported)
            if (c == cap) return CapResult::kUnsupported;
        values[cap] = value;
        return CapResult::kOk;
    }
    std::optional<double> Get(Capability cap) override {
        auto it = values.find(cap);
        return it == values.end() ? std::nullopt : std::optional<double>(it->second);
    }
    bool Enable(ScannerEvents events) override {
        if (!open_ || enableFails) return false;
        ++enables;
        events_ = std::move(events);
        enabled_ = true;
        return true;
    }
    bool IsEnabled() const override { return enabled_; }
    /// Recorded only: the test delivers what the device still sends, then disables.
    void Cancel() override {
        if (enabled_) ++cancels;
    }

    std::vector<OptionDesc> options;
    std::map<std::string, std::string> optionValues;
    std::vector<std::string> optionSets;  ///< every SetOption as "name=value", in order
    /// Runs after each SetOption; answers whether the options changed with it.
    std::function<bool(const std::string& name, const std::string& value)> onSetOption;
    std::vector<OptionDesc> Options() override { return options; }
    std::map<std::string, std::string> OptionValues() override { return optionValues; }
    CapResult SetOption(const std::string& name, const std::string& value, bool* reload = nullptr) override {
        optionSets.push_back(name + "=" + value);
        optionValues[name] = value;
        const bool changed = onSetOption && onSetOption(name, value);
        if (reload) *reload = changed;
        return CapResult::kOk;
    }

    /// Hands an image to the acquire event; true when the handler asked to cancel.
    bool Deliver(DibHandle image) {
        bool cancel = false;
        if (enabled_ && events_.acquire)
            events_.acquire(image, cancel);
        else
            GlobalFree(image);
        return cancel;
    }
    /// Ends the batch as the device would.
    void Disable(const std::string& error = {}) {
        if (!enabled_) return;
        enabled_ = false;
        if (events_.sourceDisabled) events_.sourceDisabled(error);
    }

private:
    bool open_ = false;
    bool enabled_ = false;
    ScannerEvents events_;
};

}  // namespace docketeer::capture
