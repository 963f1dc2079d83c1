// Our own image-processing layer: the primitive operations the exports are
// written in. Images are headers over pixel memory that is either owned (made
// by iplAllocateImage) or borrowed (a view into a locked DIB).
//
// Conventions shared by every function:
//  - data order pixel, origin bottom-left (row 0 is the bottom stored row),
//    rows aligned to 4 bytes: widthStep = ((channels+alpha)*depth*width+31)/32*4.
//  - depth is 1 (one channel, bits packed MSB first, leftmost pixel in the most
//    significant bit) or 8 (8-bit samples, 1, 3 or 3+alpha channels).
//  - A region (roi) selects the part of an image a function reads or writes;
//    rows of a region are counted from the bottom. Without a region the whole
//    image is meant. Binary operations work on the intersection size of the
//    source and destination regions, each at its own offset. 1-bit regions are
//    handled at bit granularity (any x offset).
//  - Functions that take src and dst accept src == dst (in place) unless noted.
//  - No function allocates on the hot path except where it says so; all loops
//    run row by row.
#pragma once

#include <cstdint>

namespace lumenar {

struct IplROI {
    int coi = 0;  // channel of interest: 0 = all
    int xOffset = 0;
    int yOffset = 0;
    int width = 0;
    int height = 0;
};

struct IplImage {
    int nChannels = 1;     // colour channels, alpha not counted
    int alphaChannel = 0;  // 0 none, else the alpha is one more channel
    int depth = 8;         // bits per sample: 1 or 8
    char colorModel[4] = {'G', 'R', 'A', 'Y'};
    char channelSeq[4] = {'G', 'R', 'A', 'Y'};
    int dataOrder = 0;  // always pixel
    int origin = 1;     // always bottom-left
    int align = 4;
    int width = 0;
    int height = 0;
    IplROI* roi = nullptr;  // not owned by the header
    int64_t imageSize = 0;  // widthStep * height
    int64_t widthStep = 0;
    uint8_t* imageData = nullptr;
    bool ownsData = false;

    /// Samples per pixel including alpha.
    int SamplesPerPixel() const { return nChannels + (alphaChannel ? 1 : 0); }
    uint8_t* Row(int y) const { return imageData + static_cast<int64_t>(y) * widthStep; }
};

enum : int { IPL_IMAGE_HEADER = 1, IPL_IMAGE_DATA = 2, IPL_IMAGE_ALL = 3 };
enum : int { IPL_INTER_NN = 0, IPL_INTER_LINEAR = 1, IPL_INTER_CUBIC = 2, IPL_INTER_SUPER = 3 };
enum : int { IPL_GAUSSIAN_3x3 = 6, IPL_GAUSSIAN_5x5 = 7 };

/// A header with widthStep and imageSize computed; no pixels. Null for an
/// unsupported depth/channel combination or a size that does not fit.
IplImage* iplCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                               const char* channelSeq, int dataOrder, int origin, int align, int width, int height);
/// Allocates the pixels with every sample set to `value` (1-bit: non-zero
/// sets every bit) when doFill is non-zero. False when memory is short.
bool iplAllocateImage(IplImage* image, int doFill, int value);
/// Frees header and owned pixels.
void iplDeallocateImage(IplImage* image);
/// flag IPL_IMAGE_HEADER frees the header alone (views), IPL_IMAGE_ALL both.
void iplDeallocate(IplImage* image, int flag);

IplROI* iplCreateROI(int coi, int xOffset, int yOffset, int width, int height);
void iplSetROI(IplROI* roi, int coi, int xOffset, int yOffset, int width, int height);
void iplDeleteROI(IplROI* roi);

/// src region into dst region; same depth and channels.
void iplCopy(const IplImage* src, IplImage* dst);
/// 3/4-channel 8-bit to 1-channel 8-bit grey:
/// (77 R + 150 G + 29 B + 128) >> 8 (alpha ignored).
void iplColorToGray(const IplImage* src, IplImage* dst);
/// 1-channel 8-bit grey spread to the colour channels with the factors.
void iplGrayToColor(const IplImage* src, IplImage* dst, float fr, float fg, float fb);
/// 1-bit to 8-bit: 0-bits become zeroValue, 1-bits oneValue.
void iplBitonalToGray(const IplImage* src, IplImage* dst, int zeroValue, int oneValue);
/// Samples >= level become the maximum (1 or 255), below become 0; 8-bit to
/// 1-bit, or 8-bit to 8-bit (in place allowed).
void iplThreshold(const IplImage* src, IplImage* dst, int level);

/// Turn by `angle` degrees (positive: clockwise as displayed) about the
/// origin, then shift: dst(x', y') takes src(x, y) with
/// x' = x cos a + y sin a + xShift, y' = -x sin a + y cos a + yShift.
/// Destination pixels that no source pixel maps to are left as they were.
/// interpolate: IPL_INTER_NN, anything else linear. 1-bit images are always
/// sampled nearest. src and dst must be different images.
void iplRotate(const IplImage* src, IplImage* dst, double angle, double xShift, double yShift, int interpolate);
/// As iplRotate, with the destination pixels no source pixel maps to set to
/// `fill` (every sample; 1-bit: non-zero sets the bits) as they are passed,
/// so the destination needs no filling beforehand. fill < 0: left as they were.
void iplRotateFilled(const IplImage* src, IplImage* dst, double angle, double xShift, double yShift, int interpolate,
                     int fill);
/// The shifts that make iplRotate turn about (xCenter, yCenter).
void iplGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift);
/// axis 1 exchanges left and right, 0 top and bottom.
void iplMirror(const IplImage* src, IplImage* dst, int axis);
/// src region scaled by xDst/xSrc and yDst/ySrc into dst's region.
/// interpolate: IPL_INTER_CUBIC (Catmull-Rom) or IPL_INTER_SUPER (area
/// average), also NN and LINEAR. 1-bit sources are read as 0/255 grey (0-bits
/// 0, 1-bits 255): an 8-bit dst gets that grey, a 1-bit dst is set where it
/// is >= 128. Otherwise same depth. src and dst must be different images.
void iplResize(const IplImage* src, IplImage* dst, int xDst, int xSrc, int yDst, int ySrc, int interpolate);

void iplNot(const IplImage* src, IplImage* dst);
void iplAnd(const IplImage* src1, const IplImage* src2, IplImage* dst);
void iplOr(const IplImage* src1, const IplImage* src2, IplImage* dst);
/// src1 - src2 saturating at 0.
void iplSubtract(const IplImage* src1, const IplImage* src2, IplImage* dst);
/// dst = maximum where src1 > src2, else 0 (per sample; dst may be 1-bit).
void iplGreater(const IplImage* src1, const IplImage* src2, IplImage* dst);

/// The region set to value (every channel).
void iplSet(IplImage* image, int value);
/// Signed constant added, saturating at 0 and 255.
void iplAddS(const IplImage* src, IplImage* dst, int value);

/// Brightest / darkest sample of the cols x rows window anchored at
/// (anchorX, anchorY): pixel (x, y) looks at columns x - anchorX ..
/// x - anchorX + cols - 1 and rows y - anchorY .. (rows from the bottom); the
/// window is clipped at the region border. 8-bit only.
void iplMaxFilter(const IplImage* src, IplImage* dst, int cols, int rows, int anchorX, int anchorY);
void iplMinFilter(const IplImage* src, IplImage* dst, int cols, int rows, int anchorX, int anchorY);
/// IPL_GAUSSIAN_3x3 ([1 2 1] squared, /16) or IPL_GAUSSIAN_5x5 ([1 4 6 4 1]
/// squared, /256) smoothing, rounded half up, edges repeated. 8-bit only.
void iplFixedFilter(const IplImage* src, IplImage* dst, int filter);

/// Calls fn(srcSamples, dstSamples) for every pixel of the regions (8-bit
/// images); in place when src == dst. A template so the call inlines.
template <class Fn>
void iplUserProcessPixel(const IplImage* src, IplImage* dst, Fn&& fn);

/// One lookup record: keys[0..num] bound the bins, counts[i] counts samples
/// in [keys[i], keys[i+1]).
struct IplLUT {
    int num = 256;
    int keys[257] = {};
    int64_t counts[256] = {};
    int factors[256] = {};
    int interpolateType = 1;
};
/// Fills lut->counts from the image's region (8-bit, one channel, or the
/// channel of interest).
void iplComputeHisto(const IplImage* src, IplLUT* lut);

// ---- region helpers ---------------------------------------------------------

/// The part of an image a function works on.
struct IplRect {
    int x = 0, y = 0, width = 0, height = 0;
};
inline IplRect RegionOf(const IplImage* img) {
    if (img->roi != nullptr) return {img->roi->xOffset, img->roi->yOffset, img->roi->width, img->roi->height};
    return {0, 0, img->width, img->height};
}
/// RegionOf clipped to the image (width/height 0 when nothing is left).
IplRect ClippedRegion(const IplImage* img);

template <class Fn>
void iplUserProcessPixel(const IplImage* src, IplImage* dst, Fn&& fn) {
    const IplRect rs = RegionOf(src), rd = RegionOf(dst);
    const int w = rs.width < rd.width ? rs.width : rd.width;
    const int h = rs.height < rd.height ? rs.height : rd.height;
    const int ns = src->SamplesPerPixel(), nd = dst->SamplesPerPixel();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src->Row(rs.y + y) + static_cast<int64_t>(rs.x) * ns;
        uint8_t* d = dst->Row(rd.y + y) + static_cast<int64_t>(rd.x) * nd;
        for (int x = 0; x < w; ++x) fn(s + x * ns, d + x * nd);
    }
}

}  // namespace lumenar
