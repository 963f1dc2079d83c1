// The call log and handle lists shared by both fake DLLs' sources.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bracken::fakes {

class CallLog {
public:
    void Add(const char* format, ...) {
        char line[2048];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text_ += line;
        text_ += '\n';
    }
    int Read(char* buffer, int size) const {
        if (buffer && size > 0) {
            size_t n = std::min(text_.size(), static_cast<size_t>(size - 1));
            std::memcpy(buffer, text_.data(), n);
            buffer[n] = '\0';
        }
        return static_cast<int>(text_.size());
    }
    void Clear() { text_.clear(); }

private:
    std::string text_;
};

/// Marks DIBs made by a fake: biXPelsPerMeter holds the mark, biYPelsPerMeter
/// the DIB's serial, so a block freed and reused by someone else is not
/// counted as the fake's.
constexpr LONG kDibMark = 0x4B56;

/// DIBs and bitmaps handed out; counted while still alive.
class HandleList {
public:
    void AddDib(HGLOBAL dib) {
        if (!dib) return;
        auto* header = static_cast<BITMAPINFOHEADER*>(static_cast<void*>(dib));
        header->biXPelsPerMeter = kDibMark;
        header->biYPelsPerMeter = ++serial_;
        dibs_.push_back({dib, serial_});
    }
    void AddBitmap(HBITMAP bitmap) {
        if (bitmap && std::find(bitmaps_.begin(), bitmaps_.end(), bitmap) == bitmaps_.end()) {
            bitmaps_.push_back(bitmap);
        }
    }
    int LiveDibs() const {
        int live = 0;
        for (const Dib& dib : dibs_) {
            if (GlobalSize(dib.handle) < sizeof(BITMAPINFOHEADER)) continue;
            auto* header = static_cast<const BITMAPINFOHEADER*>(static_cast<void*>(dib.handle));
            live += header->biXPelsPerMeter == kDibMark && header->biYPelsPerMeter == dib.serial;
        }
        return live;
    }
    int LiveBitmaps() const {
        return static_cast<int>(
            std::count_if(bitmaps_.begin(), bitmaps_.end(), [](HBITMAP h) { return GetObjectType(h) == OBJ_BITMAP; }));
    }
    void Clear() {
        dibs_.clear();
        bitmaps_.clear();
    }

private:
    struct Dib {
        HGLOBAL handle;
        LONG serial;
    };
    std::vector<Dib> dibs_;
    std::vector<HBITMAP> bitmaps_;
    LONG serial_ = 0;
};

}  // namespace bracken::fakes
