#include "docketeer/store/capture/sane/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "docketeer/store/capture/sane/message_catalog.h"
#include "docketeer/store/capture/sane/sane_frame.h"
#include "platform/dib/dib.h"

namespace docketeer::capture {
namespace {

// Frames handed to the user-interface thread and not yet handled: the
// worker waits rather than fill memory with pages ahead of the pipeline.
constexpr int kMaxFramesAhead = 2;

bool SaneReady() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        SANE_Int version = 0;
        ok = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    });
    return ok;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Contains(const std::string& haystack, const char* needle) {
    return Lower(haystack).find(needle) != std::string::npos;
}

// What a batch shares between the worker, the posted closures and the
// scanner object. `alive` and `enabled` are touched on the UI thread only.
struct Batch {
    std::mutex m;
    std::condition_variable cv;
    int inFlight = 0;
    /// Frames not yet handled are dropped as well (an image asked to end the batch).
    std::atomic<bool> cancel{false};
    /// No further frame is read; frames read whole are still delivered.
    std::atomic<bool> stop{false};
    std::atomic<bool> deviceCancelled{false};
    /// When the batch was stopped, by the operator or by closing (UI thread
    /// only): closing waits for the worker at most the bound counted from
    /// then, so a close that follows an unanswered stop adds no second bound.
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    /// Held around each cancel: the stop's and the batch's own closing one
    /// may otherwise meet, and a backend that ends its reader in its cancel
    /// may then wait for ever.
    std::mutex cancelling;
    bool closed = false;    ///< guarded by cancelling: the worker left to the device closed it
    bool finished = false;  ///< guarded by m: the worker has posted its last closure
    bool orphaned = false;  ///< guarded by m: nobody waits for the worker; it posts nothing more
    /// Guarded by m: the worker is in a call to the device since `callSince`.
    bool inCall = false;
    std::chrono::steady_clock::time_point callSince;
    bool sheetBegun = false;  ///< guarded by m: part of the sheet under way came
    bool alive = true;
    bool enabled = true;
    ScannerEvents events;
};

// Wakes whoever waits on the batch, also one about to wait.
void Wake(Batch& batch) {
    { std::lock_guard lock(batch.m); }
    batch.cv.notify_all();
}

// Tells the device to end the batch, once; SANE allows this while the worker reads.
void CancelOnce(Batch& batch, SANE_Handle h, const SaneCalls& calls) {
    if (batch.deviceCancelled.exchange(true)) return;
    Wake(batch);  // a stopped batch's watch has nothing more to wait for
    std::lock_guard lock(batch.cancelling);
    if (!batch.closed) calls.cancel(h);
}

// One call of the worker to the device, watched after a stop.
template <class Call>
SANE_Status Watched(Batch& batch, Call call) {
    {
        std::lock_guard lock(batch.m);
        batch.inCall = true;
        batch.callSince = std::chrono::steady_clock::now();
    }
    if (batch.stop) batch.cv.notify_all();
    const SANE_Status st = call();
    std::lock_guard lock(batch.m);
    batch.inCall = false;
    return st;
}

// After a stop: the worker ends the sheet under way, begins no other and
// cancels the device itself; a call to the device that has not returned
// for kStalledSheetWait is cancelled from here, and so is one still under
// way at `deadline`. Cancelling only a device that stalls keeps a sheet it
// is delivering, and keeps the cancel away from a call under way, which
// some backends do not survive (SANE's test device ends its reader thread
// in both, and ending it twice at once may hang). The operator's stop
// watches from a thread of its own without a deadline; closing watches
// until its bound. True once the worker has finished.
bool WatchStoppedBatch(Batch& batch, SANE_Handle h, const SaneCalls& calls,
                       std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(batch.m);
    while (!batch.finished) {
        const auto now = std::chrono::steady_clock::now();
        const bool late = deadline && now >= *deadline;
        const auto stalledAt = batch.callSince + kStalledSheetWait;
        if (!batch.deviceCancelled && (late || (batch.inCall && now >= stalledAt))) {
            lock.unlock();
            CancelOnce(batch, h, calls);
            lock.lock();
            continue;
        }
        if (late || (!deadline && batch.deviceCancelled)) return false;
        auto until = deadline.value_or(std::chrono::steady_clock::time_point::max());
        if (!batch.deviceCancelled && batch.inCall) until = std::min(until, stalledAt);
        if (until == std::chrono::steady_clock::time_point::max())
            batch.cv.wait(lock);
        else
            batch.cv.wait_until(lock, until);
    }
    return true;
}

// Posts for the worker unless the scanner stopped waiting for it: the
// poster may then be gone with the window it posts to.
bool PostFromWorker(Batch& batch, const UiPost& post, std::function<void()> f) {
    std::lock_guard lock(batch.m);
    if (batch.orphaned) return false;
    post(std::move(f));
    return true;
}

}  // namespace

struct SaneScanner::Impl {
    UiPost post;
    SaneCalls calls;
    std::chrono::milliseconds endWait{kDeviceEndWait};
    // The backends' own translations: the program is Chinese whatever the system's locale.
    std::shared_ptr<MessageCatalog> texts = std::make_shared<MessageCatalog>();
    std::vector<SourceInfo> sources;
    bool listed = false;  // sources holds the last probe's answer
    SANE_Handle handle = nullptr;
    int pageCount = 0;
    bool duplex = false;
    std::thread worker;
    std::thread stopWatch;  // WatchStoppedBatch, after a stop
    std::shared_ptr<Batch> batch;
    double cachedXDpi = 0, cachedYDpi = 0;

    // ---- options ----------------------------------------------------------
    int Find(const char* name, const SANE_Option_Descriptor** out = nullptr) const {
        if (!handle) return -1;
        SANE_Int count = 0;
        if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
            if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) {
                if (out) *out = d;
                return i;
            }
        }
        return -1;
    }
    std::vector<std::string> StringList(const char* name) const {
        const SANE_Option_Descriptor* d = nullptr;
        std::vector<std::string> out;
        if (Find(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out.emplace_back(*s);
        return out;
    }
    std::optional<std::string> GetString(const char* name) const {
        const SANE_Option_Descriptor* d = nullptr;
        int i = Find(name, &d);
        if (i < 0 || d->type != SANE_TYPE_STRING) return std::nullopt;
        std::string buf(static_cast<size_t>(d->size) + 1, '\0');
        if (sane_control_option(handle, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        return std::string(buf.c_str());
    }
    CapResult SetString(const char* name, const std::string& value, SANE_Int* info = nullptr) {
        const SANE_Option_Descriptor* d = nullptr;
        int i = Find(name, &d);
        if (i < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return CapResult::kUnsupported;
        std::string buf = value;
        buf.resize(std::max<size_t>(static_cast<size_t>(d->size), value.size() + 1), '\0');
        return sane_control_option(handle, i, SANE_ACTION_SET_VALUE, buf.data(), info) == SANE_STATUS_GOOD
                   ? CapResult::kOk
                   : CapResult::kFailed;
    }
    std::optional<double> GetNumber(const char* name) const {
        const SANE_Option_Descriptor* d = nullptr;
        int i = Find(name, &d);
        // One word only: an array option (a gamma table) would overrun it.
        if (i < 0 || d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return std::nullopt;
        SANE_Word w = 0;
        if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL) return std::nullopt;
        if (sane_control_option(handle, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD) return std::nullopt;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    }
    CapResult SetNumber(const char* name, double value, SANE_Int* info = nullptr) {
        const SANE_Option_Descriptor* d = nullptr;
        int i = Find(name, &d);
        if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
            return CapResult::kUnsupported;
        SANE_Word w;
        switch (d->type) {
            case SANE_TYPE_FIXED:
                w = SANE_FIX(value);
                break;
            case SANE_TYPE_INT:
                w = static_cast<SANE_Word>(std::lround(value));
                break;
            case SANE_TYPE_BOOL:
                w = value != 0 ? SANE_TRUE : SANE_FALSE;
                break;
            default:
                return CapResult::kUnsupported;
        }
        return sane_control_option(handle, i, SANE_ACTION_SET_VALUE, &w, info) == SANE_STATUS_GOOD ? CapResult::kOk
                                                                                                   : CapResult::kFailed;
    }
    // The first item of a list option that contains one of the words and none of the excluded.
    std::optional<std::string> Pick(const char* name, std::initializer_list<const char*> words,
                                    const char* exclude = nullptr) const {
        for (const std::string& item : StringList(name)) {
            if (exclude && Contains(item, exclude)) continue;
            for (const char* w : words)
                if (Contains(item, w)) return item;
        }
        return std::nullopt;
    }
    bool Flatbed() const {
        auto s = GetString(SANE_NAME_SCAN_SOURCE);
        return !s || Contains(*s, "flatbed");
    }

    void JoinStopWatch() {
        if (stopWatch.joinable()) stopWatch.join();
    }
    // Ends the batch as the operator's stop does, without delivering what
    // is still on its way, and waits for its worker at most endWait from
    // the batch's stop. False when the device kept it: the worker is left
    // to it, with the handle.
    bool StopBatch() {
        if (batch) {
            if (!batch->stoppedAt) batch->stoppedAt = std::chrono::steady_clock::now();
            batch->cancel = true;
            batch->stop = true;
            Wake(*batch);
        }
        if (!worker.joinable()) {
            JoinStopWatch();
            return true;
        }
        if (!WatchStoppedBatch(*batch, handle, calls, *batch->stoppedAt + endWait)) {
            std::unique_lock lock(batch->m);
            if (!batch->finished) {
                batch->orphaned = true;
                lock.unlock();
                worker.detach();
                // Its cancel is made, so it is at most in the device's
                // cancel, which never comes after the worker closed the device.
                if (stopWatch.joinable()) stopWatch.detach();
                return false;
            }
        }
        worker.join();
        JoinStopWatch();
        return true;
    }
};

namespace {

// A device's answer that is news for the operator: not data, the end of
// a frame or the answer to a cancel.
bool IsFault(SANE_Status st) { return st != SANE_STATUS_GOOD && st != SANE_STATUS_EOF && st != SANE_STATUS_CANCELLED; }

std::string FaultText(SANE_Status st, const MessageCatalog& texts) {
    return StatusText(st, texts.Translate(sane_strstatus(st)));
}

// Reads one sheet into a new DIB; null with `error` set when it cannot.
// `status` is the device's last answer; the batch learns when part of the
// sheet came. A cancelled batch drops the sheet at its next read.
DibHandle ReadFrame(const SaneCalls& calls, SANE_Handle h, double xDpi, double yDpi, Batch& batch, SANE_Status& status,
                    std::string& error) {
    SANE_Parameters p{};
    status = Watched(batch, [&] { return calls.getParameters(h, &p); });
    if (status != SANE_STATUS_GOOD) {
        error = StatusText(status);
        return nullptr;
    }
    const auto read = [&](SANE_Byte* data, SANE_Int max, SANE_Int* got) {
        status = Watched(batch, [&] { return calls.read(h, data, max, got); });
        if (status == SANE_STATUS_GOOD && *got > 0) {
            std::lock_guard lock(batch.m);
            batch.sheetBegun = true;
        }
        return status;
    };
    if (IsThreePassFrame(p.format)) {
        // A three-pass device starts each further frame of the sheet as it starts a sheet.
        const NextFrame next = [&](SANE_Parameters* np) {
            status = Watched(batch, [&] { return calls.start(h); });
            if (status == SANE_STATUS_GOOD) status = Watched(batch, [&] { return calls.getParameters(h, np); });
            return status;
        };
        return ThreePassToDib(p, read, next, xDpi, yDpi, batch.cancel, error);
    }
    return FrameToDib(p, read, xDpi, yDpi, batch.cancel, error);
}

void RunBatch(SANE_Handle h, std::shared_ptr<Batch> batch, UiPost post, SaneCalls calls,
              std::shared_ptr<const MessageCatalog> texts, int pageLimit, bool onePage, double xDpi, double yDpi) {
    std::string error;
    int taken = 0;
    while (!batch->stop) {
        if (pageLimit > 0 && taken >= pageLimit) break;
        SANE_Status st = Watched(*batch, [&] { return calls.start(h); });
        if (st == SANE_STATUS_NO_DOCS) {
            if (taken == 0) error = "扫描仪中没有纸张";
            break;
        }
        if (st == SANE_STATUS_CANCELLED) break;
        if (st != SANE_STATUS_GOOD) {
            error = FaultText(st, *texts);
            break;
        }
        SANE_Status status = SANE_STATUS_GOOD;
        DibHandle frame = ReadFrame(calls, h, xDpi, yDpi, *batch, status, error);
        bool cutShort = false;
        {
            std::lock_guard lock(batch->m);
            cutShort = batch->sheetBegun && !frame;
            batch->sheetBegun = false;
        }
        if (!frame) {
            if (IsFault(status)) {
                error = FaultText(status, *texts);
            } else if (batch->stop) {
                error.clear();  // the device's answer to the stop, a frame it ended early among them
            }
            if (batch->stop && cutShort) {
                char note[160];
                std::snprintf(note, sizeof note, kMsgSheetCutShort, taken + 1);
                error += (error.empty() ? "" : "\n") + std::string(note);
            }
            break;
        }
        ++taken;
        {
            // A frame read whole goes on after a stop too: it waits for room only while the batch runs.
            std::unique_lock lock(batch->m);
            batch->cv.wait(lock, [&] { return batch->inFlight < kMaxFramesAhead || batch->stop; });
            ++batch->inFlight;
        }
        const bool posted = PostFromWorker(*batch, post, [batch, frame] {
            // A frame read ahead of a cancel is not delivered: cancel ends the batch at the image that asked.
            if (!batch->alive || batch->cancel) {
                GlobalFree(frame);
            } else {
                bool cancel = false;
                if (batch->events.acquire)
                    batch->events.acquire(frame, cancel);
                else
                    GlobalFree(frame);
                if (cancel) {
                    batch->cancel = true;
                    batch->stop = true;
                }
            }
            {
                std::lock_guard lock(batch->m);
                --batch->inFlight;
            }
            batch->cv.notify_all();
        });
        if (!posted) {
            GlobalFree(frame);
            break;
        }
        if (onePage) break;
    }
    // Ended by the program itself (an image that asked, or closing): the
    // device's answer is nobody's news.
    if (batch->cancel) error.clear();
    {
        std::lock_guard lock(batch->cancelling);
        calls.cancel(h);
    }
    PostFromWorker(*batch, post, [batch, error] {
        if (!batch->alive || !batch->enabled) return;
        batch->enabled = false;
        if (batch->events.sourceDisabled) batch->events.sourceDisabled(error);
    });
    bool left = false;
    {
        std::lock_guard lock(batch->m);
        batch->finished = true;
        left = batch->orphaned;
        batch->cv.notify_all();
    }
    // Left to the device, the worker owns the handle: the device is freed once it answered.
    if (left) {
        std::lock_guard lock(batch->cancelling);  // a stopped batch's watch may be about to cancel it
        batch->closed = true;
        sane_close(h);
    }
}

}  // namespace

SaneScanner::SaneScanner(UiPost post, SaneCalls calls, std::chrono::milliseconds endWait)
    : impl_(std::make_unique<Impl>()) {
    impl_->post = std::move(post);
    impl_->calls = std::move(calls);
    impl_->endWait = endWait;
    impl_->texts->Load(SaneCatalogPath("zh_CN"));  // without it the device's own words show
}

SaneScanner::~SaneScanner() {
    if (impl_->batch) impl_->batch->alive = false;
    Close();
}

std::vector<SourceInfo> SaneScanner::Sources() {
    if (!SaneReady()) return {};
    if (impl_->handle) return impl_->sources;  // the list is not asked again while a device is open
    const SANE_Device** list = nullptr;
    impl_->sources.clear();
    impl_->listed = true;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return {};
    for (const SANE_Device** d = list; *d; ++d) {
        std::string product = std::string((*d)->vendor ? (*d)->vendor : "") + " " + ((*d)->model ? (*d)->model : "");
        impl_->sources.push_back({(*d)->name ? (*d)->name : "", product});
    }
    return impl_->sources;
}

// Probing every backend takes seconds: the list just asked for is used.
int SaneScanner::DefaultSource() {
    if (!impl_->listed) Sources();
    return impl_->sources.empty() ? -1 : 0;
}

bool SaneScanner::Open(int index) {
    Close();
    if (index < 0 || index >= static_cast<int>(impl_->sources.size()) || !SaneReady()) return false;
    SANE_Handle h = nullptr;
    if (sane_open(impl_->sources[index].name.c_str(), &h) != SANE_STATUS_GOOD) return false;
    impl_->handle = h;
    impl_->pageCount = 0;
    impl_->duplex = false;
    return true;
}

bool SaneScanner::IsOpen() const { return impl_->handle != nullptr; }

void SaneScanner::Close() {
    const bool ended = impl_->StopBatch();
    if (impl_->batch) impl_->batch->enabled = false;
    // A handle the device still holds a read on is left open with its worker.
    if (impl_->handle && ended) sane_close(impl_->handle);
    impl_->handle = nullptr;
}

CapResult SaneScanner::Set(Capability cap, double value) {
    Impl& d = *impl_;
    if (!d.handle || IsEnabled()) return CapResult::kFailed;
    const int v = static_cast<int>(std::lround(value));
    switch (cap) {
        case Capability::kTransferMechanism:
            return v == 0 ? CapResult::kOk : CapResult::kUnsupported;
        case Capability::kUnits:
            return v == 0 ? CapResult::kOk : CapResult::kUnsupported;
        case Capability::kPixelType: {
            std::optional<std::string> mode;
            int depth = 8;
            if (v == 0) {
                mode = d.Pick(SANE_NAME_SCAN_MODE, {"lineart", "binary", "black"});
                if (!mode) {
                    mode = d.Pick(SANE_NAME_SCAN_MODE, {"gray", "grey"});
                    depth = 1;
                }
            } else if (v == 1) {
                mode = d.Pick(SANE_NAME_SCAN_MODE, {"gray", "grey"});
            } else if (v == 2) {
                mode = d.Pick(SANE_NAME_SCAN_MODE, {"color", "colour"});
            }
            if (!mode) return CapResult::kUnsupported;
            CapResult r = d.SetString(SANE_NAME_SCAN_MODE, *mode);
            if (r != CapResult::kOk) return r;
            if (d.Find(SANE_NAME_BIT_DEPTH) >= 0 && !Contains(*mode, "lineart") && !Contains(*mode, "binary"))
                return d.SetNumber(SANE_NAME_BIT_DEPTH, depth);
            return CapResult::kOk;
        }
        case Capability::kXResolution:
        case Capability::kYResolution:
            if (value <= 0) return CapResult::kFailed;
            if (d.Find(cap == Capability::kXResolution ? SANE_NAME_SCAN_X_RESOLUTION : SANE_NAME_SCAN_Y_RESOLUTION) >=
                0)
                return d.SetNumber(
                    cap == Capability::kXResolution ? SANE_NAME_SCAN_X_RESOLUTION : SANE_NAME_SCAN_Y_RESOLUTION, value);
            return d.SetNumber(SANE_NAME_SCAN_RESOLUTION, value);
        case Capability::kPaperSource: {
            if (v == 0) return CapResult::kOk;  // the device chooses
            auto item = v == 1 ? d.Pick(SANE_NAME_SCAN_SOURCE, {"adf", "feeder"}, "duplex")
                               : d.Pick(SANE_NAME_SCAN_SOURCE, {"flatbed"});
            if (!item) return CapResult::kUnsupported;
            return d.SetString(SANE_NAME_SCAN_SOURCE, *item);
        }
        case Capability::kDuplex: {
            // What the device answers is what the batch gets: a refused duplex scans one side.
            CapResult r = CapResult::kOk;
            if (d.Find("duplex") >= 0) {
                r = d.SetNumber("duplex", v != 0);
            } else if (v != 0) {
                auto current = d.GetString(SANE_NAME_SCAN_SOURCE);
                auto item = d.Pick(SANE_NAME_SCAN_SOURCE, {"duplex"});
                r = !item || !current || d.Flatbed() ? CapResult::kUnsupported
                                                     : d.SetString(SANE_NAME_SCAN_SOURCE, *item);
            }
            d.duplex = v != 0 && r == CapResult::kOk;
            return r;
        }
        case Capability::kPageCount:
            d.pageCount = std::clamp(v, 0, kMaxPageCount);
            return CapResult::kOk;
    }
    return CapResult::kUnsupported;
}

std::optional<double> SaneScanner::Get(Capability cap) {
    Impl& d = *impl_;
    if (!d.handle) return std::nullopt;
    if (IsEnabled()) {
        // The device is busy with the batch: answer what it was set to.
        if (cap == Capability::kXResolution) return d.cachedXDpi > 0 ? std::optional(d.cachedXDpi) : std::nullopt;
        if (cap == Capability::kYResolution) return d.cachedYDpi > 0 ? std::optional(d.cachedYDpi) : std::nullopt;
        if (cap == Capability::kPageCount) return d.pageCount;
        return std::nullopt;
    }
    switch (cap) {
        case Capability::kXResolution:
            if (auto x = d.GetNumber(SANE_NAME_SCAN_X_RESOLUTION)) return x;
            return d.GetNumber(SANE_NAME_SCAN_RESOLUTION);
        case Capability::kYResolution:
            if (auto y = d.GetNumber(SANE_NAME_SCAN_Y_RESOLUTION)) return y;
            return d.GetNumber(SANE_NAME_SCAN_RESOLUTION);
        case Capability::kPageCount:
            return d.pageCount;
        case Capability::kUnits:
            return 0;
        case Capability::kTransferMechanism:
            return 0;
        case Capability::kPixelType: {
            auto mode = d.GetString(SANE_NAME_SCAN_MODE);
            if (!mode) return std::nullopt;
            if (Contains(*mode, "color") || Contains(*mode, "colour")) return 2;
            if (Contains(*mode, "lineart") || Contains(*mode, "binary")) return 0;
            auto depth = d.GetNumber(SANE_NAME_BIT_DEPTH);
            return depth && *depth == 1 ? 0 : 1;
        }
        case Capability::kPaperSource: {
            auto s = d.GetString(SANE_NAME_SCAN_SOURCE);
            if (!s) return std::nullopt;
            return Contains(*s, "flatbed") ? 2 : (Contains(*s, "adf") || Contains(*s, "feeder")) ? 1 : 0;
        }
        case Capability::kDuplex:
            return d.duplex ? 1 : 0;
    }
    return std::nullopt;
}

bool SaneScanner::Enable(ScannerEvents events) {
    Impl& d = *impl_;
    if (!d.handle || IsEnabled()) return false;
    if (d.worker.joinable()) d.worker.join();
    d.JoinStopWatch();
    d.cachedXDpi = Get(Capability::kXResolution).value_or(0);
    d.cachedYDpi = Get(Capability::kYResolution).value_or(d.cachedXDpi);
    const bool onePage = d.Flatbed();
    d.batch = std::make_shared<Batch>();
    d.batch->events = std::move(events);
    d.worker = std::thread(RunBatch, d.handle, d.batch, d.post, d.calls, d.texts, d.pageCount, onePage, d.cachedXDpi,
                           d.cachedYDpi);
    return true;
}

bool SaneScanner::IsEnabled() const { return impl_->batch && impl_->batch->enabled; }

void SaneScanner::Cancel() {
    Impl& d = *impl_;
    if (!IsEnabled() || !d.worker.joinable()) return;
    if (!d.batch->stoppedAt) d.batch->stoppedAt = std::chrono::steady_clock::now();
    d.batch->stop = true;
    Wake(*d.batch);
    if (!d.stopWatch.joinable())
        d.stopWatch = std::thread(
            [batch = d.batch, h = d.handle, calls = d.calls] { WatchStoppedBatch(*batch, h, calls, std::nullopt); });
}

namespace {

OptionDesc Describe(const SANE_Option_Descriptor& d, const MessageCatalog& texts) {
    OptionDesc o;
    o.name = d.name ? d.name : "";
    o.title = d.title ? d.title : o.name;
    o.description = d.desc ? d.desc : "";
    o.titleShown = texts.Translate(o.title);
    o.descriptionShown = texts.Translate(o.description);
    switch (d.type) {
        case SANE_TYPE_BOOL:
            o.type = OptionDesc::Type::kBool;
            break;
        case SANE_TYPE_INT:
            o.type = OptionDesc::Type::kInt;
            break;
        case SANE_TYPE_FIXED:
            o.type = OptionDesc::Type::kFixed;
            break;
        case SANE_TYPE_STRING:
            o.type = OptionDesc::Type::kString;
            break;
        case SANE_TYPE_BUTTON:
            o.type = OptionDesc::Type::kButton;
            break;
        default:
            o.type = OptionDesc::Type::kGroup;
            break;
    }
    switch (d.unit) {
        case SANE_UNIT_PIXEL:
            o.unit = OptionDesc::Unit::kPixel;
            break;
        case SANE_UNIT_BIT:
            o.unit = OptionDesc::Unit::kBit;
            break;
        case SANE_UNIT_MM:
            o.unit = OptionDesc::Unit::kMm;
            break;
        case SANE_UNIT_DPI:
            o.unit = OptionDesc::Unit::kDpi;
            break;
        case SANE_UNIT_PERCENT:
            o.unit = OptionDesc::Unit::kPercent;
            break;
        case SANE_UNIT_MICROSECOND:
            o.unit = OptionDesc::Unit::kMicrosecond;
            break;
        default:
            o.unit = OptionDesc::Unit::kNone;
            break;
    }
    // Only single values are offered: arrays (gamma tables) stay as the device has them.
    o.settable = SANE_OPTION_IS_SETTABLE(d.cap) && !(d.cap & SANE_CAP_INACTIVE) &&
                 (d.type == SANE_TYPE_STRING || d.type == SANE_TYPE_BUTTON || d.type == SANE_TYPE_GROUP ||
                  d.size == static_cast<SANE_Int>(sizeof(SANE_Word)));
    o.active = SANE_OPTION_IS_ACTIVE(d.cap);
    const auto number = [&](SANE_Word w) { return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range)
        o.range = OptionDesc::Range{number(d.constraint.range->min), number(d.constraint.range->max),
                                    number(d.constraint.range->quant)};
    else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list)
        for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i)
            o.numbers.push_back(number(d.constraint.word_list[i]));
    else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list)
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s) {
            o.strings.emplace_back(*s);
            o.stringsShown.push_back(texts.Translate(*s));
        }
    return o;
}

}  // namespace

std::vector<OptionDesc> SaneScanner::Options() {
    std::vector<OptionDesc> out;
    if (!impl_->handle) return out;
    SANE_Int count = 0;
    if (sane_control_option(impl_->handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return out;
    for (SANE_Int i = 1; i < count; ++i)
        if (const SANE_Option_Descriptor* d = sane_get_option_descriptor(impl_->handle, i))
            out.push_back(Describe(*d, *impl_->texts));
    return out;
}

std::map<std::string, std::string> SaneScanner::OptionValues() {
    std::map<std::string, std::string> out;
    for (const OptionDesc& o : Options()) {
        if (!o.active || o.name.empty()) continue;
        if (o.type == OptionDesc::Type::kString) {
            if (auto s = impl_->GetString(o.name.c_str())) out[o.name] = *s;
        } else if (o.type != OptionDesc::Type::kButton && o.type != OptionDesc::Type::kGroup) {
            if (auto v = impl_->GetNumber(o.name.c_str())) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%g", *v);
                out[o.name] = buf;
            }
        }
    }
    return out;
}

CapResult SaneScanner::SetOption(const std::string& name, const std::string& value, bool* reload) {
    if (reload) *reload = false;
    const SANE_Option_Descriptor* d = nullptr;
    if (impl_->Find(name.c_str(), &d) < 0) return CapResult::kUnsupported;
    SANE_Int info = 0;
    CapResult r = CapResult::kFailed;
    if (d->type == SANE_TYPE_STRING) {
        r = impl_->SetString(name.c_str(), value, &info);
    } else {
        try {
            r = impl_->SetNumber(name.c_str(), std::stod(value), &info);
        } catch (const std::exception&) {
            return CapResult::kFailed;
        }
    }
    if (reload && r == CapResult::kOk) *reload = (info & SANE_INFO_RELOAD_OPTIONS) != 0;
    return r;
}

}  // namespace docketeer::capture
