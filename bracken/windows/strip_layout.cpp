// Picture_LayoutStrip: fits picture pieces into a target rectangle and leaves
// them in the pieces, for the host to create controls from.
#include <array>
#include <vector>

#include "core/library.h"
#include "windows/main_window.h"
#include "windows/scale_helper.h"

namespace bracken {

namespace {

enum FitMode { kFitWidth = 0, kFitHeight = 1, kFitBoth = 2 };

// The pieces as they were, so that a failure leaves the host's records as
// given and frees every image made on the way.
class StripTransaction {
public:
    // Must run before the piece is moved or fitted. The record holds only a pointer to the host's
    // points, so their values are copied as well. A piece given in two roles is saved once.
    void Keep(PictureDesc* piece) {
        if (!piece) return;
        for (const Saved& saved : saved_) {
            if (saved.piece == piece) return;
        }
        Saved saved{piece, *piece, {}};
        if (piece->shape.kind == kShapePolygon && piece->shape.polygon.points && piece->shape.polygon.count > 0) {
            saved.points.assign(piece->shape.polygon.points, piece->shape.polygon.points + piece->shape.polygon.count);
        }
        saved_.push_back(std::move(saved));
    }
    // Takes no memory: a piece holding new images is always known.
    void Fitted(PictureDesc* piece) noexcept { fitted_[fittedCount_++] = piece; }
    // Images are freed before the records are restored: until then a fitted piece refers to the
    // new DIBs, afterwards to the host's own images, which must not be freed.
    ~StripTransaction() {
        if (committed_) return;
        for (size_t i = 0; i < fittedCount_; ++i) {
            for (ImageRef& ref : fitted_[i]->images) {
                if (ref) GlobalFree(reinterpret_cast<HGLOBAL>(ref));
                // Clearing the reference keeps a piece that was registered twice from freeing the
                // same block again.
                ref = 0;
            }
        }
        for (Saved& saved : saved_) {
            *saved.piece = saved.original;
            // Restoring the record brings back only the pointer; coordinates changed in the host's
            // array have to be written back separately.
            if (!saved.points.empty()) {
                std::copy(saved.points.begin(), saved.points.end(),
                          const_cast<POINT*>(saved.original.shape.polygon.points));
            }
        }
    }
    void Commit() { committed_ = true; }

private:
    struct Saved {
        PictureDesc* piece;
        PictureDesc original;
        std::vector<POINT> points;
    };
    std::vector<Saved> saved_;
    // Fitted stores without a bounds check, so there must be an entry for each Fit of one
    // transaction. LayoutLine makes up to four.
    std::array<PictureDesc*, 4> fitted_ = {};  // a strip has at most four pieces
    size_t fittedCount_ = 0;
    bool committed_ = false;
};

// The piece is registered only after success. A failed FitPicture leaves the host's references in
// it, and the transaction would free those.
bool Fit(const CScaleHelper& helper, StripTransaction& transaction, PictureDesc* piece, int width, int height, int mode,
         SIZE* size, HMODULE module) {
    if (!helper.FitPicture(piece, width, height, mode, size, module)) return false;
    transaction.Fitted(piece);
    return true;
}

// Example, horizontal: in a target from 10, 20 to 210, 60, two caps of 10 by 20 are fitted to
// height 40 and become 20 wide each. The middle gets 200 - 20 - 20 = 160. The pieces then start at
// x 10, 30 and 190, and the end cap closes at 210.
int LayoutLine(const CScaleHelper& helper, const StripLayout& layout, const StripPieces& pieces, bool horizontal) {
    const RECT& target = *layout.target;
    int width = target.right - target.left, height = target.bottom - target.top;
    // The end cap decides whether there are caps: without a start cap it is an error, while a
    // start cap alone is ignored and left untouched.
    bool caps = pieces.endCap != nullptr;
    if (!pieces.middle || (caps && !pieces.startCap)) return 0;

    StripTransaction transaction;
    PictureDesc* all[] = {pieces.middle, pieces.overlay, caps ? pieces.startCap : nullptr,
                          caps ? pieces.endCap : nullptr};
    for (PictureDesc* piece : all) transaction.Keep(piece);
    for (PictureDesc* piece : all) {
        if (piece) CScaleHelper::MovePicture(&piece->shape, {0, 0});
    }

    // Caps keep their proportions across the strip; the middle takes the rest.
    int capMode = horizontal ? kFitHeight : kFitWidth;
    SIZE startSize = {0, 0}, endSize = {0, 0}, middleSize = {0, 0}, overlaySize = {0, 0};
    if (caps && (!Fit(helper, transaction, pieces.startCap, width, height, capMode, &startSize, layout.module) ||
                 !Fit(helper, transaction, pieces.endCap, width, height, capMode, &endSize, layout.module))) {
        return 0;
    }
    int middleWidth = horizontal ? width - startSize.cx - endSize.cx : width;
    int middleHeight = horizontal ? height : height - startSize.cy - endSize.cy;
    // Caps that fill the target leave nothing for the middle; returning here also undoes their
    // fitting.
    if (middleWidth <= 0 || middleHeight <= 0) return 0;
    if (!Fit(helper, transaction, pieces.middle, middleWidth, middleHeight, kFitBoth, &middleSize, layout.module)) {
        return 0;
    }
    // The overlay is fitted across the strip like a cap, so its length follows from its own
    // proportions and not from the middle's. It later starts at the same point as the middle.
    if (pieces.overlay &&
        !Fit(helper, transaction, pieces.overlay, width, height, capMode, &overlaySize, layout.module)) {
        return 0;
    }

    POINT at = {target.left, target.top};
    if (caps) {
        CScaleHelper::MovePicture(&pieces.startCap->shape, at);
        (horizontal ? at.x : at.y) += horizontal ? startSize.cx : startSize.cy;
    }
    CScaleHelper::MovePicture(&pieces.middle->shape, at);
    if (pieces.overlay) CScaleHelper::MovePicture(&pieces.overlay->shape, at);
    if (caps) {
        (horizontal ? at.x : at.y) += horizontal ? middleSize.cx : middleSize.cy;
        CScaleHelper::MovePicture(&pieces.endCap->shape, at);
    }
    // Every return before this one rolls the pieces back, so this must stay after the last step
    // that can fail.
    transaction.Commit();
    return 1;
}

}  // namespace

// Returns 1 with all used pieces fitted and placed, or 0 with them as they were given. An empty or
// inverted target is refused before any piece is touched.
int WINAPI Picture_LayoutStrip(const StripLayout* layout) {
    if (!layout || !layout->target || !layout->pieces || !Services()) return 0;
    const RECT& target = *layout->target;
    if (target.right <= target.left || target.bottom <= target.top) return 0;
    // The target is used unscaled and the ratios come from the pieces, so the factor is 1. Without
    // a folder, file names are used as given.
    CScaleHelper helper(1.0, nullptr);
    const StripPieces& pieces = *layout->pieces;
    switch (layout->mode) {
        case kStripSingle: {
            if (!pieces.single) return 0;
            StripTransaction transaction;
            transaction.Keep(pieces.single);
            CScaleHelper::MovePicture(&pieces.single->shape, {0, 0});
            SIZE size;
            if (!Fit(helper, transaction, pieces.single, target.right - target.left, target.bottom - target.top,
                     kFitBoth, &size, layout->module)) {
                return 0;
            }
            CScaleHelper::MovePicture(&pieces.single->shape, {target.left, target.top});
            transaction.Commit();
            return 1;
        }
        case kStripHorizontal:
            return LayoutLine(helper, *layout, pieces, true);
        case kStripVertical:
            return LayoutLine(helper, *layout, pieces, false);
        default:
            return 0;
    }
}

}  // namespace bracken
