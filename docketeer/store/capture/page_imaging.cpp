/*
 * Passes each imaging call on to the page library's global function of the same name and hands its
 * result back unchanged, filling in the arguments the interface leaves out. Background smoothing
 * goes through the image command dispatcher instead. No state is kept, so the calls need no
 * particular order.
 */
#include "docketeer/store/capture/page_imaging.h"

#include "docketeer/store/imageops/dispatcher.h"

namespace docketeer::capture {

// The leading :: matters in each of these forwards: without it the name would find the member
// itself, not the library function.
DibHandle PageImaging::Combine(DibHandle a, DibHandle b, bool vertical) { return ::Combine(a, b, vertical ? 1 : 0); }
int32_t PageImaging::IsBlankPage(DibHandle p, int32_t t) { return ::IsBlankPage(p, t); }
int32_t PageImaging::JudgeColorMode(DibHandle p, int32_t s) { return ::JudgeColorMode(p, s); }
int32_t PageImaging::GetBinaryThresholdByRidCal(DibHandle p) { return ::GetBinaryThresholdByRidCal(p); }
DibHandle PageImaging::ConvertMode(DibHandle p, int32_t bits, int32_t t) { return ::ConvertMode(p, bits, t); }
DibHandle PageImaging::Crop(DibHandle p, PageRect* r, int32_t mode, int32_t margin) {
    return ::Crop(p, r, mode, margin);
}
DibHandle PageImaging::RemoveBorder(DibHandle p, int32_t t) { return ::RemoveBorder(p, t, 0, 0); }
double PageImaging::GetObliquity(DibHandle p) { return ::GetObliquity(p); }
DibHandle PageImaging::Rotate(DibHandle p, double d, int32_t cx, int32_t cy) { return ::Rotate(p, d, cx, cy, 1); }
DibHandle PageImaging::RotateExpand(DibHandle p, double d) { return ::RotateExpand(p, d, 0, 0, 0); }

DibHandle PageImaging::SmoothBackground(DibHandle page, const imageops::ImageProcessSettings& s) {
    imageio::TImageRec rec{200, 200, page};  // the command reads no resolution
    return imageops::ProcessImage("MN_IMAGE_BEIJING", rec, PageRect{0, 0, 0, 0}, 0.0, s);
}

}  // namespace docketeer::capture
