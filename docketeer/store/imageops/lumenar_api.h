// The Lumenar exports the dispatcher calls, behind an interface so that the
// dispatch table can be checked against a recording fake. RealLumenar
// forwards to the library; every call keeps Lumenar's contract (inputs are
// only read, each result is a new handle the caller frees, null or -1 for a
// page it does not take).
#pragma once

#include <cstdint>

#include "lumenar/lumenar.h"

namespace docketeer::imageops {

// One method for each library function the dispatcher uses. ProcessImage takes this type by
// reference, so a test can pass its own implementation in place of RealLumenar. A new command that
// needs another export requires a method here and a forwarder below.
class LumenarApi {
public:
    virtual ~LumenarApi() = default;
    virtual DibHandle Mirror(DibHandle h) = 0;
    virtual DibHandle Flip(DibHandle h) = 0;
    virtual DibHandle Invert(DibHandle h) = 0;
    // The dispatcher passes half the page width and height as the centre, and 1 for interpolation.
    virtual DibHandle Rotate(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation) = 0;
    // Takes no centre. The dispatcher uses it for turns of 90 and 180 degrees, with zeros for the
    // last three arguments.
    virtual DibHandle RotateExpand(DibHandle h, double degrees, int32_t u1, int32_t u2, int32_t u3) = 0;
    // The rectangle pointer is not const, so the dispatcher passes a local copy of the selection.
    virtual DibHandle Fill(DibHandle h, PageRect* rect, int32_t value) = 0;
    virtual DibHandle FillOutside(DibHandle h, PageRect* rect, int32_t value) = 0;
    // The dispatcher gives a real threshold when going down to 1 bit and 0 when converting to a
    // greater depth.
    virtual DibHandle ConvertMode(DibHandle h, int32_t bitsPerPixel, int32_t threshold) = 0;
    // Takes two images: the untouched colour page and the 8-bit mask RedHead builds from it.
    // Neither is freed by the call, so RedHead still releases its mask.
    virtual DibHandle ConvertHongTou(DibHandle colour, DibHandle grey, int32_t r, int32_t g, int32_t b,
                                     int32_t difference) = 0;
    virtual DibHandle ImageOr(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                              int32_t height) = 0;
    // Returns an angle in degrees, not an image. Deskew passes its negative to Rotate.
    virtual double GetObliquity(DibHandle h) = 0;
    // Returns a level that RedHead and Background pass on to ConvertMode as its threshold.
    virtual int32_t GetBinaryThresholdByRidCal(DibHandle h) = 0;
    // The last argument is a fraction, while the setting behind it is a percentage.
    virtual DibHandle RemoveHole(DibHandle h, BOOL left, BOOL top, BOOL right, BOOL bottom, int32_t band,
                                 int32_t minCount, int32_t maxCount, int32_t minSize, int32_t maxSize,
                                 double minFill) = 0;
    virtual DibHandle TextEffect(DibHandle h, int32_t strength) = 0;
    // The rectangle is both input and output, since the kept part is written back into it.
    virtual DibHandle Crop(DibHandle h, PageRect* rect, int32_t mode, int32_t margin) = 0;
    virtual DibHandle RemoveBorder(DibHandle h, int32_t threshold, int32_t percent, int32_t unused) = 0;
    // Returns an ink amount rather than a yes or no; SearchBlank compares it with its own limit.
    virtual int32_t IsBlankPage(DibHandle h, int32_t threshold) = 0;
    virtual DibHandle Denoise(DibHandle h, int32_t level) = 0;
};

/// The library itself.
class RealLumenar final : public LumenarApi {
public:
    // The leading :: is essential in these forwarders: without it the name would resolve to the
    // member itself and the call would recurse without end.
    DibHandle Mirror(DibHandle h) override { return ::Mirror(h); }
    DibHandle Flip(DibHandle h) override { return ::Flip(h); }
    DibHandle Invert(DibHandle h) override { return ::Invert(h); }
    DibHandle Rotate(DibHandle h, double d, int32_t cx, int32_t cy, int32_t i) override {
        return ::Rotate(h, d, cx, cy, i);
    }
    DibHandle RotateExpand(DibHandle h, double d, int32_t a, int32_t b, int32_t c) override {
        return ::RotateExpand(h, d, a, b, c);
    }
    DibHandle Fill(DibHandle h, PageRect* r, int32_t v) override { return ::Fill(h, r, v); }
    DibHandle FillOutside(DibHandle h, PageRect* r, int32_t v) override { return ::FillOutside(h, r, v); }
    DibHandle ConvertMode(DibHandle h, int32_t bits, int32_t t) override { return ::ConvertMode(h, bits, t); }
    DibHandle ConvertHongTou(DibHandle c, DibHandle g, int32_t r, int32_t gr, int32_t b, int32_t d) override {
        return ::ConvertHongTou(c, g, r, gr, b, d);
    }
    DibHandle ImageOr(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                      int32_t hh) override {
        return ::ImageOr(h1, h2, x1, y1, x2, y2, w, hh);
    }
    double GetObliquity(DibHandle h) override { return ::GetObliquity(h); }
    int32_t GetBinaryThresholdByRidCal(DibHandle h) override { return ::GetBinaryThresholdByRidCal(h); }
    DibHandle RemoveHole(DibHandle h, BOOL l, BOOL t, BOOL r, BOOL b, int32_t band, int32_t minCount, int32_t maxCount,
                         int32_t minSize, int32_t maxSize, double minFill) override {
        return ::RemoveHole(h, l, t, r, b, band, minCount, maxCount, minSize, maxSize, minFill);
    }
    DibHandle TextEffect(DibHandle h, int32_t s) override { return ::TextEffect(h, s); }
    DibHandle Crop(DibHandle h, PageRect* r, int32_t mode, int32_t margin) override {
        return ::Crop(h, r, mode, margin);
    }
    DibHandle RemoveBorder(DibHandle h, int32_t t, int32_t p, int32_t u) override { return ::RemoveBorder(h, t, p, u); }
    int32_t IsBlankPage(DibHandle h, int32_t t) override { return ::IsBlankPage(h, t); }
    DibHandle Denoise(DibHandle h, int32_t level) override { return ::Denoise(h, level); }
};

/// The one library instance of the program (stateless).
LumenarApi& Library();

}  // namespace docketeer::imageops
