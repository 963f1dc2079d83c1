// The scanner over SANE. Each batch runs on a worker thread (sane_read
// blocks); frames become packed DIBs there and are handed to the
// user-interface thread through the poster, at most two ahead of it.
//
// A stop (Cancel) begins no further sheet and lets the one under way end;
// the device is cancelled then, or earlier where it stalls.
// Close (and so the end of the program) ends a running batch as a stop
// does, but delivers nothing more: the device is cancelled once its call
// under way returns, from the closing thread only where that call stalls or
// is still unanswered at the bound. Close waits for the batch's thread at
// most kDeviceEndWait from the batch's stop (the operator's, when one came
// before). A device
// that ignores the cancel keeps that thread, which then delivers nothing
// more, never touches the poster, and closes the device when it answers.
//
// Capabilities: pixel type -> options "mode" and "depth"; resolution ->
// "resolution" (dots per inch; SANE has no other unit); paper source ->
// "source"; duplex -> a "duplex" option or a duplex source where the backend
// has one; page count -> our own loop. Units other than inches, and whatever
// the backend lacks, answer kUnsupported.
// Frames: grey 1 bit -> 1-bit DIB with entry 0 black and entry 1 white;
// grey 8 bits -> 8-bit grey; colour 8 bits, in one frame or in a red, a
// green and a blue one (a three-pass device) -> 24-bit BGR; bottom-up rows,
// the resolution in the header. Other frames end the batch with a message.
#pragma once

#include <chrono>
#include <memory>

#include "docketeer/store/capture/sane/sane_calls.h"
#include "docketeer/store/capture/scanner.h"

namespace docketeer::capture {

/// After a stop, how long a call to the device may go unanswered before
/// the device is cancelled; a sheet it had begun to deliver is then named
/// in kMsgSheetCutShort.
inline constexpr std::chrono::milliseconds kStalledSheetWait{2000};
/// The sheet of the batch (its number among the batch's frames) that a
/// stop cut short: the operator scans it again.
inline constexpr const char* kMsgSheetCutShort = "本批第 %d 页没有读完，未能存入，请重新扫描这一页。";

class SaneScanner final : public Scanner {
public:
    /// `calls` and `endWait` are the device's calls and the wait of Close;
    /// tests give their own.
    explicit SaneScanner(UiPost post, SaneCalls calls = {}, std::chrono::milliseconds endWait = kDeviceEndWait);
    ~SaneScanner() override;
    SaneScanner(const SaneScanner&) = delete;
    SaneScanner& operator=(const SaneScanner&) = delete;

    std::vector<SourceInfo> Sources() override;
    int DefaultSource() override;
    bool Open(int index) override;
    bool IsOpen() const override;
    void Close() override;
    CapResult Set(Capability cap, double value) override;
    std::optional<double> Get(Capability cap) override;
    bool Enable(ScannerEvents events) override;
    bool IsEnabled() const override;
    void Cancel() override;
    std::vector<OptionDesc> Options() override;
    std::map<std::string, std::string> OptionValues() override;
    CapResult SetOption(const std::string& name, const std::string& value, bool* reload = nullptr) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace docketeer::capture
