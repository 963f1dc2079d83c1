// Every Lumenar export through the shared library, on packed DIBs of any
// header and content. An input is one byte choosing the export, 32 bytes of
// arguments (eight little-endian words, folded into each argument's range),
// four bytes giving the length of the first DIB, then the DIB bytes (the
// rest after the first DIB is the second image of the two-image exports).
// Rules: no crash and no leak; inputs stay as they were (ImageAnd alone
// writes its first image); every handle returned is a DIB the page code can
// read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/lumenar_input.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace {

using fuzz::LumenarInput;

// The caller owns the handle. An empty vector skips the copy because its data() may be null.
DibHandle HandleOf(const std::vector<uint8_t>& bytes) {
    DibHandle h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (h == nullptr) return nullptr;
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size()), GlobalUnlock(h);
    return h;
}

// Compares the block's size as well as its bytes, so an export that resizes its input is noticed
// too.
bool Holds(DibHandle h, const std::vector<uint8_t>& bytes) {
    platform::ScopedGlobalLock lock(h);
    return lock.size() == bytes.size() && (bytes.empty() || std::memcmp(lock.get(), bytes.data(), bytes.size()) == 0);
}

// Null is an accepted answer, since an export may refuse its arguments. A result equal to an input
// has to stop the run here, because the cleanup would otherwise free the same handle twice.
void CheckResult(DibHandle result, DibHandle a, DibHandle b) {
    if (result == nullptr) return;
    if (result == a || result == b) fuzz::Broken("an input handle came back as the result");
    platform::ScopedGlobalLock lock(result);
    platform::DibView view;
    if (!view.Open(lock.get(), lock.size())) fuzz::Broken("a result is no readable DIB");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LumenarInput in = LumenarInput::Parse(data, size);
    // Taken before the inputs are allocated, so that after all frees the count must be back at
    // exactly this number.
    const size_t liveBefore = GlobalLiveCount();
    DibHandle a = HandleOf(in.first);
    DibHandle b = HandleOf(in.second);
    if (a == nullptr || b == nullptr) std::abort();
    auto arg = [&in](int i, int lo, int hi) { return in.Arg(i, lo, hi); };
    // The four sides are folded independently, so a rectangle may be empty, reversed or partly
    // negative, and may reach far past the page.
    PageRect rect{arg(0, -64, 4096), arg(1, -64, 4096), arg(2, -64, 4096), arg(3, -64, 4096)};
    // Gives -360.0 to 360.0 in steps of 0.1.
    const double angle = arg(4, -3600, 3600) / 10.0;
    DibHandle result = nullptr;
    double h = 0, v = 0;
    // Any byte selects an export: 40 % 36 is 4, which runs Mirror. The seed maker writes these
    // case numbers too, so moving a case changes what existing seeds test.
    switch (in.op % fuzz::kLumenarExports) {
        case 0:
            result = Rotate(a, angle, arg(5, -64, 4096), arg(6, -64, 4096), arg(7, 0, 3));
            break;
        case 1:
            result = RotateEx(a, angle, arg(5, -64, 4096), arg(6, -64, 4096), arg(7, 0, 3));
            break;
        case 2:
            result = RotateEx1(a, angle, arg(5, -64, 4096), arg(6, -64, 4096), arg(7, 0, 3));
            break;
        case 3:
            result = RotateExpand(a, angle, 0, 0, 0);
            break;
        case 4:
            result = Mirror(a);
            break;
        case 5:
            result = Flip(a);
            break;
        case 6:
            result = Invert(a);
            break;
        case 7:
            result = Thumbnail(a, arg(5, -8, 600), arg(6, -8, 600));
            break;
        case 8:
            result = Resize(a, arg(5, -8, 600), arg(6, -8, 600));
            break;
        case 9:
            result = Fill(a, &rect, arg(5, -1, 0x1000000));
            break;
        case 10:
            result = FillOutside(a, &rect, arg(5, -1, 0x1000000));
            break;
        case 11:
            result = Combine(a, b, arg(5, 0, 1));
            break;
        case 12:
            result = AdjustBrightness(a, arg(5, -300, 300));
            break;
        case 13:
            result = AdjustContrast(a, arg(5, -150, 150));
            break;
        case 14:
            result = AdjustBrightnessAndContrast(a, arg(5, -300, 300), arg(6, -150, 150));
            break;
        case 15:
            result = AddWaterMark(a, b);
            break;
        case 16:
            result = AddWaterMarkEx(a, b);
            break;
        case 17: {
            // Adds 0 and 16 to the five depths that the image loading fuzzer accepts, so that
            // unusual requests are tried as well.
            static const int32_t kDepths[] = {1, 4, 8, 24, 32, 0, 16};
            result = ConvertMode(a, kDepths[arg(5, 0, 6)], arg(6, -1, 256));
            break;
        }
        case 18:
            // Exports that return no handle leave `result` null. CheckResult then has nothing to
            // do, but the checks for changed inputs and leaked handles still apply.
            JudgeColorMode(a, arg(5, -10, 300));
            break;
        case 19:
            result = ConvertHongTou(a, b, 0, 0, 0, arg(5, -300, 300));
            break;
        case 20:
            result = ConvertHongTouEx(a, b, 0, 0, 0, arg(5, -300, 300), arg(6, -300, 300));
            break;
        case 21:
            result = GetLess(a, b);
            break;
        case 22:
        case 23: {
            // Both exports have the same signature, so one call serves the two cases; 22 is
            // ImageAnd and 23 is ImageOr.
            auto op = in.op % fuzz::kLumenarExports == 22 ? ImageAnd : ImageOr;
            result = op(a, b, rect.left, rect.top, rect.right, rect.bottom, arg(5, -64, 4096), arg(6, -64, 4096));
            break;
        }
        case 24:
            GetObliquity(a);
            break;
        case 25:
            GetBinaryThresholdByOtsu(a);
            break;
        case 26:
            GetBinaryThresholdByRidCal(a);
            break;
        case 27:
            TestPrecision(a, arg(5, -10, 500), &h, &v);
            break;
        case 28:
            // Ten values come from eight words, so words 5 and 6 are each read twice. The first
            // reading takes bit 0 and the second bit 1: a word of 2 gives 0, then 1. The last
            // argument runs from 0.00 to 1.50.
            result = RemoveHole(a, arg(5, 0, 1), arg(5, 0, 3) >> 1, arg(6, 0, 1), arg(6, 0, 3) >> 1, arg(7, -10, 2000),
                                arg(0, -1, 50), arg(1, -1, 50), arg(2, -10, 2000), arg(3, -10, 2000),
                                arg(4, 0, 150) / 100.0);
            break;
        case 29:
            result = TextEffect(a, arg(5, -10, 300));
            break;
        case 30:
            result = TextEffectRect(a, &rect, arg(5, -10, 300));
            break;
        case 31:
            result = Crop(a, &rect, arg(5, -1, 3), arg(6, -100, 1000));
            break;
        case 32:
            result = RemoveBorder(a, arg(5, -1, 300), arg(6, -10, 110), 0);
            break;
        case 33:
            IsBlankPage(a, arg(5, -10, 300));
            break;
        case 34:
            result = Denoise(a, arg(5, -1, 20));
            break;
        case 35:
            result = DenoiseRect(a, &rect, arg(5, -1, 20));
            break;
    }
    // The result is examined while both inputs still exist, as it is compared with their handles.
    CheckResult(result, a, b);
    // Must name the same case as ImageAnd in the switch, the one export allowed to write its first
    // input. Its second input is still compared.
    const bool writesFirst = in.op % fuzz::kLumenarExports == 22;
    if (!writesFirst && !Holds(a, in.first)) fuzz::Broken("an export changed its first input");
    if (!Holds(b, in.second)) fuzz::Broken("an export changed its second input");
    // The result belongs to the caller. It is freed with both inputs before the live count is
    // compared, so whatever remains was left by the export.
    if (result != nullptr) GlobalFree(result);
    GlobalFree(a);
    GlobalFree(b);
    if (GlobalLiveCount() != liveBefore) fuzz::Broken("an export left a handle behind");
    return 0;
}
