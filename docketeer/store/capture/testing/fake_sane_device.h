// A SANE device in the test's hands, behind SaneCalls: a few grey sheets of
// text-like lines come at once (or a piece at a time, slowly), then the
// next read waits as a stalled device does, at the start of the next sheet
// or part of the way through it, until the device is cancelled or, for a
// device that ignores its cancel, until the test releases it. A cancel ends
// the sheet under way: its next read answers "cancelled", or the fault the
// test chose. Its state outlives the scanner, so a batch thread left to it
// never reads freed memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "docketeer/store/capture/sane/sane_calls.h"

namespace docketeer::capture::testing {

class FakeSaneDevice {
public:
    static constexpr int kWidth = 200;
    static constexpr int kLines = 280;

    /// `sheets` read whole, then a read that waits.
    /// A cancel takes `cancelTakes` to return, as a backend's that ends its reader first.
    explicit FakeSaneDevice(int sheets, bool ignoresCancel = false,
                            std::chrono::milliseconds cancelTakes = std::chrono::milliseconds(0))
        : s_(std::make_shared<State>()) {
        s_->sheets = sheets;
        s_->ignoresCancel = ignoresCancel;
        s_->cancelTakes = cancelTakes;
    }
    ~FakeSaneDevice() { Release(); }

    static constexpr int kSheetBytes = kWidth * kLines;
    /// Each read brings at most `bytes` and takes `delay`, as a device with
    /// a read delay does.
    void DeliverSlowly(int bytes, std::chrono::milliseconds delay) {
        std::lock_guard lock(s_->m);
        s_->chunk = bytes;
        s_->delay = delay;
    }
    /// The sheet after the whole ones stalls once `bytes` of it came.
    void StallAfter(int bytes) {
        std::lock_guard lock(s_->m);
        s_->stallAt = bytes;
    }
    /// What a read ended by a cancel answers (a jam found while stopping).
    void AnswerCancelWith(SANE_Status status) {
        std::lock_guard lock(s_->m);
        s_->cancelAnswer = status;
    }

    SaneCalls Calls() const {
        SaneCalls c;
        std::shared_ptr<State> s = s_;
        c.start = [s](SANE_Handle) {
            std::lock_guard lock(s->m);
            s->cancelled = false;  // a cancel ends the sheet under way only
            s->pos = 0;
            return SANE_STATUS_GOOD;
        };
        c.getParameters = [](SANE_Handle, SANE_Parameters* p) {
            *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, kWidth, kWidth, kLines, 8};
            return SANE_STATUS_GOOD;
        };
        c.read = [s](SANE_Handle, SANE_Byte* data, SANE_Int max, SANE_Int* got) {
            std::unique_lock lock(s->m);
            *got = 0;
            if (s->cancelled && !s->ignoresCancel) return s->cancelAnswer;
            const bool stalls = s->read >= s->sheets;
            if (stalls && s->pos >= s->stallAt) {
                s->waiting = true;
                s->cv.notify_all();
                s->cv.wait(lock, [&] { return s->released || (s->cancelled && !s->ignoresCancel); });
                s->waiting = false;
                return s->released ? SANE_STATUS_CANCELLED : s->cancelAnswer;
            }
            if (s->pos == kSheetBytes) {
                ++s->read;
                s->pos = 0;  // no byte of the next sheet has come: its start may still be far off
                s->cv.notify_all();
                return SANE_STATUS_EOF;
            }
            int n = std::min(max, kSheetBytes - s->pos);
            if (s->chunk > 0) n = std::min(n, s->chunk);
            if (stalls) n = std::min(n, s->stallAt - s->pos);
            for (int i = 0; i < n; ++i) {
                const int x = (s->pos + i) % kWidth, y = (s->pos + i) / kWidth;
                // Lines of "text" on white, as a page of a letter.
                data[i] = (y % 20 < 6 && x > 20 && x < 180) ? 0 : 255;
            }
            s->pos += n;
            *got = n;
            s->cv.notify_all();
            const std::chrono::milliseconds delay = s->delay;
            lock.unlock();
            std::this_thread::sleep_for(delay);
            return SANE_STATUS_GOOD;
        };
        c.cancel = [s](SANE_Handle) {
            {
                std::lock_guard lock(s->m);
                ++s->cancels;
                s->mostCancelsAtOnce = std::max(s->mostCancelsAtOnce, ++s->cancelling);
                s->cancelled = true;
                s->cv.notify_all();
            }
            std::this_thread::sleep_for(s->cancelTakes);
            std::lock_guard lock(s->m);
            --s->cancelling;
        };
        return c;
    }

    /// Sheets read to their end.
    int SheetsRead() const { return Get(&State::read); }
    int Cancels() const { return Get(&State::cancels); }
    /// The most cancels that ran at the same time.
    int MostCancelsAtOnce() const { return Get(&State::mostCancelsAtOnce); }
    /// True while a read waits.
    bool Waiting() const { return Get(&State::waiting); }
    /// Waits (from any thread) until a read waits; false when none did in time.
    bool WaitUntilWaiting(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(s_->m);
        return s_->cv.wait_for(lock, limit, [&] { return s_->waiting; });
    }
    /// Waits until `n` sheets were read whole.
    bool WaitUntilRead(int n, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(s_->m);
        return s_->cv.wait_for(lock, limit, [&] { return s_->read >= n; });
    }
    /// Waits until at least `bytes` of sheet `sheet` (from 1) came.
    bool WaitUntilInSheet(int sheet, int bytes, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(s_->m);
        return s_->cv.wait_for(lock, limit,
                               [&] { return s_->read > sheet - 1 || (s_->read == sheet - 1 && s_->pos >= bytes); });
    }
    /// Waits until the device was cancelled `n` times.
    bool WaitUntilCancels(int n, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::unique_lock lock(s_->m);
        return s_->cv.wait_for(lock, limit, [&] { return s_->cancels >= n; });
    }
    /// A device that ignored its cancel answers at last.
    void Release() {
        std::lock_guard lock(s_->m);
        s_->released = true;
        s_->cv.notify_all();
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        int sheets = 0;
        bool ignoresCancel = false;
        int read = 0;
        int pos = 0;
        int cancels = 0;
        int cancelling = 0;
        int mostCancelsAtOnce = 0;
        std::chrono::milliseconds cancelTakes{0};
        int chunk = 0;  ///< 0: as much as asked for
        std::chrono::milliseconds delay{0};
        int stallAt = 0;
        SANE_Status cancelAnswer = SANE_STATUS_CANCELLED;
        bool cancelled = false;
        bool released = false;
        bool waiting = false;
    };
    template <class T>
    T Get(T State::*field) const {
        std::lock_guard lock(s_->m);
        return s_.get()->*field;
    }
    std::shared_ptr<State> s_;
};

}  // namespace docketeer::capture::testing
