// The scanner as the scan panel uses it: a list of sources with a default,
// opening and closing one, one-value capabilities, and a batch started by
// enabling the source. Images arrive one at a time through the acquire
// event, then the source-disabled event ends the batch. Both events run on
// the user-interface thread, in order, through the poster given to the
// backend; acquisition itself may run elsewhere. sane/ talks to SANE; fake/
// is scripted by tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docketeer/store/capture/scan_setup.h"
#include "platform/win32/windef.h"

namespace docketeer::capture {

/// Runs a closure later on the user-interface thread, in posting order.
using UiPost = std::function<void(std::function<void()>)>;

struct SourceInfo {
    std::string name;     ///< the device name the backend opens
    std::string product;  ///< what the operator sees
};

enum class Capability {
    kTransferMechanism,  ///< 0: native (each image as a packed DIB); the only one offered
    kPixelType,          ///< 0 black and white, 1 grey, 2 colour
    kUnits,              ///< 0 inches; resolutions are always dots per inch here
    kXResolution,        ///< dots per inch
    kYResolution,
    kPaperSource,  ///< 0 the device's choice, 1 document feeder, 2 flatbed
    kDuplex,       ///< 0 or 1
    kPageCount,    ///< pages per batch from the feeder, 0 for all
};

enum class CapResult { kOk, kUnsupported, kFailed };

/// How long the window's thread waits for a device that does not answer
/// (a cancel at close, a probe) before the device is left to its own thread.
inline constexpr std::chrono::milliseconds kDeviceEndWait{3000};

/// Largest page count a device takes (the count travels as 16 bits).
inline constexpr int kMaxPageCount = 65535;

struct ScannerEvents {
    /// One image; the handler takes it over. Setting `cancel` ends the batch
    /// after this image.
    std::function<void(DibHandle image, bool& cancel)> acquire;
    /// The batch is over. `error` is empty when it ended normally, else the
    /// operator's message (device gone, paper jam, a frame that could not be
    /// taken); images delivered before it stay delivered.
    std::function<void(const std::string& error)> sourceDisabled;
};

class Scanner {
public:
    virtual ~Scanner() = default;
    virtual std::vector<SourceInfo> Sources() = 0;
    /// Index of the default source, -1 when there is none.
    virtual int DefaultSource() = 0;
    virtual bool Open(int index) = 0;
    virtual bool IsOpen() const = 0;
    /// Ends a running batch first. Never fails.
    virtual void Close() = 0;
    virtual CapResult Set(Capability cap, double value) = 0;
    virtual std::optional<double> Get(Capability cap) = 0;
    /// Starts a batch on the open source. False when it could not start
    /// (no events come then).
    virtual bool Enable(ScannerEvents events) = 0;
    virtual bool IsEnabled() const = 0;
    /// The operator's stop: no further sheet is begun, and the sheet under
    /// way is read to its end, as the operator holds it as scanned. A
    /// device that stalls is told to end the batch, also in the middle of a
    /// read. Images delivered whole still arrive through the acquire event;
    /// the source-disabled event follows when the device has answered, with
    /// an empty error, or with the fault the device answered (a jam) and
    /// the sheet it left half read, which was dropped. Returns at once;
    /// without a running batch it does nothing.
    virtual void Cancel() = 0;

    /// The open device's options with their values as text, for the
    /// settings dialog; none where the backend describes none.
    virtual std::vector<OptionDesc> Options() { return {}; }
    virtual std::map<std::string, std::string> OptionValues() { return {}; }
    /// Sets one option by name; done before the capabilities, which win.
    /// `reload`, when given, tells whether the device's options changed with
    /// it (a switch made another settable): their descriptions are to be
    /// read again.
    virtual CapResult SetOption(const std::string& name, const std::string& value, bool* reload = nullptr) {
        return CapResult::kUnsupported;
    }
};

/// The settings dialog's hold on the open source's options.
inline OptionDevice OptionsOf(Scanner& scanner) {
    return {[&scanner] { return scanner.Options(); }, [&scanner] { return scanner.OptionValues(); },
            [&scanner](const std::string& name, const std::string& value) {
                bool reload = false;
                scanner.SetOption(name, value, &reload);
                return reload;
            }};
}

}  // namespace docketeer::capture
