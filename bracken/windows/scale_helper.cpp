/*
 * Turns design units into pixels and loads, scales and fits the images that go with them, passing
 * images between the steps as packed DIBs. LoadDib fetches one from a file, a resource or the
 * caller, ScaledImage resizes it through the common-service table, and ImageToBitmap turns the
 * result into an HBITMAP. A callerOwned flag goes along with the DIB and decides who frees it.
 * LoadPictureDibs and FitPicture collect up to six images in a local array and touch their target
 * only when all of them have been made.
 */
#include "windows/scale_helper.h"

#include <algorithm>
#include <cmath>

#include "core/library.h"

namespace bracken {

namespace {

// Accepts null, so the six-slot image arrays can be freed whole, empty slots included.
void FreeDib(HGLOBAL dib) {
    if (dib) GlobalFree(dib);
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Checks the block size before the header is read, and the header before the rows are measured.
// Example: 10 by 10 pixels at 24 bits need a 40-byte header, no colour table and 10 rows of 32
// bytes, 360 bytes in all; a smaller block is refused.
bool IsReadableDib(HGLOBAL dib) {
    if (!dib) return false;
    SIZE_T blockSize = GlobalSize(dib);
    if (blockSize < sizeof(BITMAPINFOHEADER)) return false;
    // Fixed memory: the handle is the address.
    void* data = GlobalLock(dib);
    if (!data) return false;
    GlobalUnlock(dib);
    // A moveable block locks to an address other than its handle. It is refused because DibSize
    // reads the header straight through the handle.
    if (data != static_cast<void*>(dib)) return false;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(data);
    if (header->biSize != sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight <= 0) {
        return false;
    }
    int bits = header->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    uint64_t colours = header->biClrUsed;
    // With bit fields, three 4-byte masks follow the 40-byte header; they are counted as three
    // colours in place of biClrUsed.
    if (header->biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)) {
        colours = 3;
    } else if (header->biCompression != BI_RGB) {
        return false;
    } else if (colours == 0 && bits <= 8) {
        // Zero stands for a full table at the low depths: 4 bits give 16 entries, 64 bytes.
        colours = uint64_t{1} << bits;
    }
    // Rows are padded to 4 bytes: 5 pixels of 8 bits are 40 bits, rounded up to two 32-bit units,
    // 8 bytes. The width is widened first because width times depth can exceed 32 bits.
    uint64_t stride = (static_cast<uint64_t>(header->biWidth) * bits + 31) / 32 * 4;
    uint64_t need = sizeof(BITMAPINFOHEADER) + colours * 4 + stride * static_cast<uint64_t>(header->biHeight);
    return need <= blockSize;
}

// Reads the header without the other checks of IsReadableDib. A negative height, which marks
// top-down rows, comes back positive.
SIZE DibSize(HGLOBAL dib) {
    if (!dib || GlobalSize(dib) < sizeof(BITMAPINFOHEADER)) return {0, 0};
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    return {header->biWidth, std::abs(header->biHeight)};
}

// ---- OwnedShape, PreparedPicture ----

OwnedShape::OwnedShape(const ShapeDesc& shape) : shape_(shape) {
    // The member copy of a polygon still points at the source's points, so it is re-pointed at
    // points_. A null list or a count of zero or less ends as a null pointer with count 0.
    if (shape.kind == kShapePolygon) {
        if (shape.polygon.points && shape.polygon.count > 0) {
            points_.assign(shape.polygon.points, shape.polygon.points + shape.polygon.count);
        }
        shape_.polygon.points = points_.empty() ? nullptr : points_.data();
        shape_.polygon.count = static_cast<int32_t>(points_.size());
    }
}

// The copy is built first, so running out of memory leaves this object unchanged; then its buffer
// is taken over. The pointer in shape_ has to be set again whenever points_ changes, as it must
// name this object's own storage.
OwnedShape& OwnedShape::operator=(const OwnedShape& other) {
    if (this != &other) {
        OwnedShape copy(other.shape_);
        shape_ = copy.shape_;
        points_ = std::move(copy.points_);
        if (shape_.kind == kShapePolygon) shape_.polygon.points = points_.empty() ? nullptr : points_.data();
    }
    return *this;
}

// The references are blocks that LoadPictureDibs loaded or duplicated for this object, never the
// caller's own DIBs.
PreparedPicture::~PreparedPicture() {
    for (ImageRef ref : picture_.images) FreeDib(reinterpret_cast<HGLOBAL>(ref));
}

// ---- CScaleHelper ----

CScaleHelper::CScaleHelper(double factor, const char* folder) : factor_(factor), hasFolder_(folder != nullptr) {
    if (folder) {
        folder_ = folder;
        // An empty folder gets the backslash too, so names then start at the root of the current
        // drive.
        if (folder_.empty() || folder_.back() != '\\') folder_ += '\\';
    }
}

std::string CScaleHelper::FilePath(const char* name) const { return hasFolder_ ? folder_ + name : std::string(name); }

int CScaleHelper::Scale(int v) const { return RoundHalfAway(v * factor_); }

// Scales edges, not widths, so rectangles that share an edge in design units still share it in
// pixels. Equal widths may come out a pixel apart: at 1.5, edges 1 and 2 become 2 and 3, while
// edges 2 and 3 become 3 and 5.
RECT CScaleHelper::ScaleRect(const RECT& rect, bool scale) const {
    if (!scale || factor_ == 1.0) return rect;
    return {Scale(rect.left), Scale(rect.top), Scale(rect.right), Scale(rect.bottom)};
}

void CScaleHelper::ScaleRoundRect(const ShapeDesc& shape, RECT* rect, SIZE* corner, bool scale) const {
    *rect = ScaleRect(shape.rect, scale);
    bool on = scale && factor_ != 1.0;
    corner->cx = on ? Scale(shape.cornerWidth) : shape.cornerWidth;
    corner->cy = on ? Scale(shape.cornerHeight) : shape.cornerHeight;
}

bool CScaleHelper::ScalePolygon(const POINT* points, int count, std::vector<POINT>* out, bool scale) const {
    if (!points || count <= 0) return false;
    out->assign(points, points + count);
    if (scale && factor_ != 1.0) {
        for (POINT& p : *out) p = {Scale(p.x), Scale(p.y)};
    }
    return true;
}

// The size is the distance between the outermost points with no pixel added: x from 2 to 10 gives
// 8, and a single point gives 0 by 0. Either output may be null.
bool CScaleHelper::BoundingBox(const POINT* points, int count, SIZE* size, POINT* topLeft) {
    if (!points || count <= 0) return false;
    LONG left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    if (size) *size = {right - left, bottom - top};
    if (topLeft) *topLeft = {left, top};
    return true;
}

// A polygon's box is measured first and scaled afterwards, so it can differ by a pixel from
// PlaceShape, which scales each point: x from 1 to 2 at 1.5 gives a width of 2 here and 1 there.
int CScaleHelper::MeasureShape(const ShapeDesc& shape, SIZE* size) const {
    if (shape.kind >= kShapeRect && shape.kind <= kShapeEllipse) {
        RECT r = ScaleRect(shape.rect);
        *size = {r.right - r.left, r.bottom - r.top};
        return 1;
    }
    if (shape.kind == kShapePolygon) {
        SIZE box;
        if (!BoundingBox(shape.polygon.points, shape.polygon.count, &box)) return 0;
        *size = {Scale(box.cx), Scale(box.cy)};
        return 1;
    }
    return 0;
}

PlacedShape CScaleHelper::PlaceShape(const ShapeDesc& shape, bool scale, int otherKind) const {
    PlacedShape placed;
    // otherKind stands in for a kind outside the four known ones. Left at -1, it matches neither
    // test below and the result stays empty.
    int kind = shape.kind >= kShapeRect && shape.kind <= kShapePolygon ? shape.kind : otherKind;
    if (kind == kShapePolygon) {
        std::vector<POINT> points;
        SIZE size;
        POINT topLeft;
        if (!ScalePolygon(shape.polygon.points, shape.polygon.count, &points, scale) ||
            !BoundingBox(points.data(), static_cast<int>(points.size()), &size, &topLeft) || size.cx <= 0 ||
            size.cy <= 0) {
            return placed;
        }
        // The shift comes after scaling, so region and bounds share the same rounding: x values 30
        // and 50 become 0 and 20, with bounds from 30 to 50.
        for (POINT& p : points) p = {p.x - topLeft.x, p.y - topLeft.y};
        placed.region = CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING);
        placed.bounds = {topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy};
        return placed;
    }
    if (kind < kShapeRect || kind > kShapeEllipse) return placed;
    RECT r;
    SIZE corner = {0, 0};
    if (kind == kShapeRoundRect) {
        ScaleRoundRect(shape, &r, &corner, scale);
    } else {
        r = ScaleRect(shape.rect, scale);
    }
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return placed;
    switch (kind) {
        case kShapeRect:
            placed.region = CreateRectRgn(0, 0, width, height);
            break;
        case kShapeRoundRect:
            placed.region = CreateRoundRectRgn(0, 0, width, height, corner.cx, corner.cy);
            break;
        default:
            placed.region = CreateEllipticRgn(0, 0, width, height);
            break;
    }
    placed.bounds = r;
    return placed;
}

HGLOBAL CScaleHelper::ScaledImage(HGLOBAL dib, bool callerOwned, bool scale) const {
    if (!dib) return nullptr;
    // The same handle comes back here, so whoever frees the result must first compare it with the
    // DIB passed in, as ImageToBitmap does.
    if (!scale || factor_ == 1.0) return dib;
    const CommonServiceTable* service = Services();
    SIZE size = DibSize(dib);
    // Truncated, unlike Scale: 15 at 1.5 gives 22 here and 23 there. A side that drops to 0 counts
    // as a failure.
    int width = static_cast<int>(size.cx * factor_);
    int height = static_cast<int>(size.cy * factor_);
    HGLOBAL scaled = service && width > 0 && height > 0 ? service->ScaleDib(dib, width, height) : nullptr;
    if (!callerOwned) FreeDib(dib);
    return scaled;
}

HBITMAP CScaleHelper::ImageToBitmap(HGLOBAL dib, bool callerOwned, bool scale) const {
    const CommonServiceTable* service = Services();
    HGLOBAL scaled = ScaledImage(dib, callerOwned, scale);
    if (!scaled) return nullptr;
    HBITMAP bitmap = service ? service->DibToBitmap(scaled) : nullptr;
    // The one block to keep is the caller's DIB that came through unscaled; a scaled copy or a DIB
    // loaded here is finished with once the bitmap exists.
    if (!(scaled == dib && callerOwned)) FreeDib(scaled);
    return bitmap;
}

// Only a caller's DIB is handed back as it is, with callerOwned set. Every other source yields a
// block that the receiver has to free.
HGLOBAL CScaleHelper::LoadDib(int source, ImageRef ref, HMODULE module, bool* callerOwned) const {
    *callerOwned = false;
    const CommonServiceTable* service = Services();
    if (!ref || !service) return nullptr;
    switch (source) {
        case kImageFile:
        case kImageFileAlt:
            return service->LoadFileImage(FilePath(reinterpret_cast<const char*>(ref)).c_str());
        case kImageResource: {
            ResourceImageRef resource = {module, 1, static_cast<int32_t>(ref)};
            return service->LoadResourceImage(&resource);
        }
        case kImageCallerDib:
            if (!IsReadableDib(reinterpret_cast<HGLOBAL>(ref))) return nullptr;
            *callerOwned = true;
            return reinterpret_cast<HGLOBAL>(ref);
        case kImageCallerBitmap:
            // The reference is a plain number until the source gives it a type, so a handle that
            // is no bitmap is refused before the service gets it.
            if (GetObjectType(reinterpret_cast<HGDIOBJ>(ref)) != OBJ_BITMAP) return nullptr;
            return service->BitmapToDib(reinterpret_cast<HBITMAP>(ref));
        default:
            return nullptr;
    }
}

HBITMAP CScaleHelper::LoadBitmap(int source, ImageRef ref, HMODULE module, bool scale) const {
    bool callerOwned = false;
    HGLOBAL dib = LoadDib(source, ref, module, &callerOwned);
    return dib ? ImageToBitmap(dib, callerOwned, scale) : nullptr;
}

void CScaleHelper::Blit(HDC dc, HBITMAP bitmap) {
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before the DC is deleted; while selected it could not
    // be deleted or selected into another DC.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// Everything is loaded before the old images of out are freed, so a failed load leaves out as it
// was. Zero references are skipped and stay zero.
bool CScaleHelper::LoadPictureDibs(const PictureDesc& picture, HMODULE module, PreparedPicture* out) const {
    const CommonServiceTable* service = Services();
    HGLOBAL made[6] = {};
    bool ok = service != nullptr;
    for (int i = 0; ok && i < 6; ++i) {
        if (!picture.images[i]) continue;
        bool callerOwned = false;
        HGLOBAL dib = LoadDib(picture.source, picture.images[i], module, &callerOwned);
        // out frees its images when it dies, so a caller's DIB must be duplicated rather than
        // shared.
        if (dib && callerOwned) dib = service->DuplicateDib(dib);
        made[i] = dib;
        ok = dib != nullptr;
    }
    if (!ok) {
        for (HGLOBAL dib : made) FreeDib(dib);
        return false;
    }
    for (ImageRef ref : out->picture_.images) FreeDib(reinterpret_cast<HGLOBAL>(ref));
    out->shape_ = OwnedShape(picture.shape);
    out->picture_ = picture;
    // The assignment above brought in the caller's point pointer; this swaps in the owned copy, so
    // the picture does not depend on the caller's array.
    out->picture_.shape = out->shape_.shape();
    out->picture_.source = kImageCallerDib;
    for (int i = 0; i < 6; ++i) out->picture_.images[i] = reinterpret_cast<ImageRef>(made[i]);
    return true;
}

// Works on local copies of the shape and points and writes to the piece at the very end. In mode
// 1, a 20 by 40 rectangle fitted to height 60 gets the ratio 1.5 on both axes and becomes 30 by
// 60.
bool CScaleHelper::FitPicture(PictureDesc* piece, int width, int height, int mode, SIZE* size, HMODULE module) const {
    const CommonServiceTable* service = Services();
    if (!piece || !service || mode < 0 || mode > 2) return false;
    ShapeDesc shape = piece->shape;
    std::vector<POINT> points;
    SIZE newSize;
    double rx = 1.0, ry = 1.0;
    auto ratios = [&](LONG oldWidth, LONG oldHeight) {
        if (oldWidth <= 0 || oldHeight <= 0) return false;
        // Modes 0 and 1 use one ratio for both axes and so keep the proportions; mode 2 gives the
        // height its own.
        rx = ry = mode == 1 ? double(height) / oldHeight : double(width) / oldWidth;
        if (mode == 2) ry = double(height) / oldHeight;
        return true;
    };
    if (shape.kind == kShapePolygon) {
        SIZE box;
        POINT topLeft;
        if (!BoundingBox(shape.polygon.points, shape.polygon.count, &box, &topLeft) || !ratios(box.cx, box.cy)) {
            return false;
        }
        CScaleHelper sx(rx, nullptr);
        points.assign(shape.polygon.points, shape.polygon.points + shape.polygon.count);
        for (POINT& p : points) {
            // Offsets from the corner are scaled, not positions, so the corner stays where it is.
            p.x = topLeft.x + sx.Scale(p.x - topLeft.x);
            p.y = topLeft.y + static_cast<LONG>((p.y - topLeft.y) * ry + 0.5);
        }
        BoundingBox(points.data(), static_cast<int>(points.size()), &newSize);
    } else if (shape.kind >= kShapeRect && shape.kind <= kShapeEllipse) {
        LONG oldWidth = shape.rect.right - shape.rect.left, oldHeight = shape.rect.bottom - shape.rect.top;
        if (!ratios(oldWidth, oldHeight)) return false;
        CScaleHelper sx(rx, nullptr), sy(ry, nullptr);
        // A requested side is taken as given, and only the side that follows from the ratio is
        // computed.
        newSize.cx = mode == 1 ? sx.Scale(oldWidth) : width;
        newSize.cy = mode == 0 ? sy.Scale(oldHeight) : height;
        shape.rect.right = shape.rect.left + newSize.cx;
        shape.rect.bottom = shape.rect.top + newSize.cy;
        if (shape.kind == kShapeRoundRect) {
            shape.cornerWidth = sx.Scale(shape.cornerWidth);
            shape.cornerHeight = sy.Scale(shape.cornerHeight);
        }
    } else {
        return false;
    }
    if (newSize.cx <= 0 || newSize.cy <= 0) return false;

    HGLOBAL made[6] = {};
    bool ok = true;
    try {
        for (int i = 0; ok && i < 6; ++i) {
            if (!piece->images[i]) continue;
            bool callerOwned = false;
            int source =
                piece->source == kImageFile || piece->source == kImageCallerDib || piece->source == kImageCallerBitmap
                    ? piece->source
                    : kImageResource;
            HGLOBAL dib = LoadDib(source, piece->images[i], module, &callerOwned);
            made[i] = dib ? service->ScaleDib(dib, newSize.cx, newSize.cy) : nullptr;
            // Only an intermediate DIB is freed. A caller's DIB survives, although the piece will
            // no longer refer to it.
            if (dib && !callerOwned) FreeDib(dib);
            ok = made[i] != nullptr;
        }
    } catch (...) {  // a file's path without memory: the images made so far go
        ok = false;
    }
    if (!ok) {
        for (HGLOBAL dib : made) FreeDib(dib);
        return false;
    }
    // Nothing below can fail, so points, shape and images change together.
    if (shape.kind == kShapePolygon) {
        // The piece is the host's output record: its points are fitted in place.
        std::copy(points.begin(), points.end(), const_cast<POINT*>(shape.polygon.points));
    }
    piece->shape = shape;
    piece->source = kImageCallerDib;
    for (int i = 0; i < 6; ++i) piece->images[i] = reinterpret_cast<ImageRef>(made[i]);
    if (size) *size = newSize;
    return true;
}

void CScaleHelper::MovePicture(ShapeDesc* shape, POINT to) {
    if (shape->kind == kShapePolygon) {
        POINT topLeft;
        // The corner is taken before the loop, because the points it is derived from change while
        // the loop runs.
        if (!BoundingBox(shape->polygon.points, shape->polygon.count, nullptr, &topLeft)) return;
        auto* points = const_cast<POINT*>(shape->polygon.points);
        for (int i = 0; i < shape->polygon.count; ++i) {
            points[i].x += to.x - topLeft.x;
            points[i].y += to.y - topLeft.y;
        }
        return;
    }
    OffsetRect(&shape->rect, to.x - shape->rect.left, to.y - shape->rect.top);
}

}  // namespace bracken
