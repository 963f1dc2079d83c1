// A fake of the Lumenar interface for tests: records every call with its
// arguments as text, answers each image call with a fresh small page (named
// r1, r2, ... in the record; the input page is "page") and can be told what
// the measuring calls answer, which image calls fail and which call throws.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "docketeer/store/imageops/lumenar_api.h"
#include "platform/dib/dib.h"

namespace docketeer::imageops::testing {

// Image calls go through Image() and measuring calls through Record(), so a call is written down
// before it fails or throws. The pages handed out belong to the code under test; this class frees
// none of them, which lets a test count live handles to find leaks.
class RecordingLumenar final : public LumenarApi {
public:
    // A null page is registered as "page" as well, so Name(nullptr) then answers "page" instead of
    // "null".
    explicit RecordingLumenar(DibHandle page) { names_[page] = "page"; }

    std::vector<std::string> calls;
    double obliquity = 0.0;
    // Seen in the records of the dispatcher tests: ConvertMode(r1,1,128) carries this value, and
    // an offset of 10 turns it into 138.
    int32_t ridCal = 128;
    int32_t blank = 5000;
    // Holds bare function names such as "ConvertMode", without arguments. Every call of that name
    // fails, so a chain that uses it twice stops at the first.
    std::set<std::string> failing;  // image calls that answer null
    // Compared with the bare function name; while it is empty it matches no call.
    std::string throwing;           // a call that throws
    // Entries stay after a page is freed. When a later page gets the same handle value, Image()
    // overwrites the old name.
    std::map<DibHandle, std::string> names_;
    // The page made by the latest successful image call. A failed or throwing call leaves it as it
    // was.
    DibHandle last = nullptr;

    std::string Name(DibHandle h) const {
        auto it = names_.find(h);
        return it == names_.end() ? (h ? "?" : "null") : it->second;
    }

    DibHandle Mirror(DibHandle h) override { return Image("Mirror(" + Name(h) + ")", "Mirror"); }
    DibHandle Flip(DibHandle h) override { return Image("Flip(" + Name(h) + ")", "Flip"); }
    DibHandle Invert(DibHandle h) override { return Image("Invert(" + Name(h) + ")", "Invert"); }
    DibHandle Rotate(DibHandle h, double d, int32_t cx, int32_t cy, int32_t i) override {
        return Image("Rotate(" + Name(h) + "," + Num(d) + "," + Int(cx) + "," + Int(cy) + "," + Int(i) + ")", "Rotate");
    }
    DibHandle RotateExpand(DibHandle h, double d, int32_t a, int32_t b, int32_t c) override {
        return Image("RotateExpand(" + Name(h) + "," + Num(d) + "," + Int(a) + "," + Int(b) + "," + Int(c) + ")",
                     "RotateExpand");
    }
    // The text is built from the rectangle before Image() overwrites it, so the record shows the
    // values the caller passed.
    DibHandle Fill(DibHandle h, PageRect* r, int32_t v) override {
        return Image("Fill(" + Name(h) + "," + Rect(r) + "," + Int(v) + ")", "Fill", r);
    }
    DibHandle FillOutside(DibHandle h, PageRect* r, int32_t v) override {
        return Image("FillOutside(" + Name(h) + "," + Rect(r) + "," + Int(v) + ")", "FillOutside", r);
    }
    DibHandle ConvertMode(DibHandle h, int32_t bits, int32_t t) override {
        return Image("ConvertMode(" + Name(h) + "," + Int(bits) + "," + Int(t) + ")", "ConvertMode");
    }
    DibHandle ConvertHongTou(DibHandle c, DibHandle g, int32_t r, int32_t gr, int32_t b, int32_t d) override {
        return Image("ConvertHongTou(" + Name(c) + "," + Name(g) + "," + Int(r) + "," + Int(gr) + "," + Int(b) + "," +
                         Int(d) + ")",
                     "ConvertHongTou");
    }
    DibHandle ImageOr(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                      int32_t hh) override {
        return Image("ImageOr(" + Name(h1) + "," + Name(h2) + "," + Int(x1) + "," + Int(y1) + "," + Int(x2) + "," +
                         Int(y2) + "," + Int(w) + "," + Int(hh) + ")",
                     "ImageOr");
    }
    // The call is recorded even when it then throws, so a test can still see that it was reached.
    double GetObliquity(DibHandle h) override {
        Record("GetObliquity(" + Name(h) + ")", "GetObliquity");
        return obliquity;
    }
    int32_t GetBinaryThresholdByRidCal(DibHandle h) override {
        Record("GetBinaryThresholdByRidCal(" + Name(h) + ")", "GetBinaryThresholdByRidCal");
        return ridCal;
    }
    DibHandle RemoveHole(DibHandle h, BOOL l, BOOL t, BOOL r, BOOL b, int32_t band, int32_t minCount, int32_t maxCount,
                         int32_t minSize, int32_t maxSize, double minFill) override {
        // The four edge flags are printed as numbers, not as true or false, so a caller passing -1
        // for true shows up as -1.
        return Image("RemoveHole(" + Name(h) + "," + Int(l) + "," + Int(t) + "," + Int(r) + "," + Int(b) + "," +
                         Int(band) + "," + Int(minCount) + "," + Int(maxCount) + "," + Int(minSize) + "," +
                         Int(maxSize) + "," + Num(minFill) + ")",
                     "RemoveHole");
    }
    DibHandle TextEffect(DibHandle h, int32_t s) override {
        return Image("TextEffect(" + Name(h) + "," + Int(s) + ")", "TextEffect");
    }
    DibHandle Crop(DibHandle h, PageRect* r, int32_t mode, int32_t margin) override {
        return Image("Crop(" + Name(h) + "," + Rect(r) + "," + Int(mode) + "," + Int(margin) + ")", "Crop", r);
    }
    DibHandle RemoveBorder(DibHandle h, int32_t t, int32_t p, int32_t u) override {
        return Image("RemoveBorder(" + Name(h) + "," + Int(t) + "," + Int(p) + "," + Int(u) + ")", "RemoveBorder");
    }
    int32_t IsBlankPage(DibHandle h, int32_t t) override {
        Record("IsBlankPage(" + Name(h) + "," + Int(t) + ")", "IsBlankPage");
        return blank;
    }
    DibHandle Denoise(DibHandle h, int32_t level) override {
        return Image("Denoise(" + Name(h) + "," + Int(level) + ")", "Denoise");
    }

    static std::string Int(int32_t v) { return std::to_string(v); }
    // "%g" drops trailing zeros: 12.5 is recorded as "12.5" and -90 as "-90", where std::to_string
    // would give "12.500000".
    static std::string Num(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
    // The sides are parted by spaces, so that commas in a record separate arguments alone: {3 4 20
    // 25}.
    static std::string Rect(const PageRect* r) {
        if (!r) return "null";
        return "{" + Int(r->left) + " " + Int(r->top) + " " + Int(r->right) + " " + Int(r->bottom) + "}";
    }

private:
    // The text is stored before the throw; the other order would lose the very call that failed.
    void Record(const std::string& text, const std::string& fn) {
        calls.push_back(text);
        if (fn == throwing) throw std::runtime_error(fn + " failed");
    }
    // The order matters: record or throw first, then overwrite the caller's rectangle, then fail.
    // The rectangle is thus spoilt even when null comes back, which exposes a caller that passes
    // its own selection instead of a copy.
    DibHandle Image(const std::string& text, const std::string& fn, PageRect* written = nullptr) {
        Record(text, fn);
        if (written) *written = PageRect{-7, -7, -7, -7};  // as the library may do
        if (failing.count(fn)) return nullptr;
        // The size and depth are fixed, whatever the call asked for: a conversion to 1 bit also
        // returns a 4 x 4 page of 8 bits. Tests must judge by the record, not by the pixels.
        BITMAPINFOHEADER h{};
        h.biWidth = 4;
        h.biHeight = 4;
        h.biPlanes = 1;
        h.biBitCount = 8;
        DibHandle d = platform::AllocDib(h, nullptr, 0);
        // The number rises only for pages really made, so a failed call leaves no gap between r1
        // and r2.
        names_[d] = "r" + std::to_string(++made_);
        last = d;
        return d;
    }
    int made_ = 0;
};

}  // namespace docketeer::imageops::testing
