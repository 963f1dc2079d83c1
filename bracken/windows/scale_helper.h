// CScaleHelper: design units to pixels, and images to bitmaps at a window's
// scale. Every value of a record in design units becomes pixels here.
//
// Notes:
// (1) Images travel as packed DIBs: a fixed global block (handle = address)
//     with a 40-byte header, colour table and rows, made by the common-service
//     library and freed with GlobalFree. A caller's DIB (source 5) and a
//     caller's bitmap (source 6) stay the caller's: never freed here.
// (2) `scale` arguments are false for controls with the unscaled-images flag:
//     then images and shapes keep their design size.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "bracken/bracken.h"

namespace bracken {

/// True for a caller's DIB the library can read: a fixed packed DIB with a
/// 40-byte header, positive width and height, and rows that fit its block.
bool IsReadableDib(HGLOBAL dib);
/// Width and height of a readable DIB (0, 0 otherwise).
SIZE DibSize(HGLOBAL dib);

/// A shape placed in pixels: its region with the bounding box at 0, 0, and
/// the bounding box in the coordinates of the shape's own numbers.
struct PlacedShape {
    HRGN region = nullptr;  ///< owned by the caller
    RECT bounds = {};
};

/// A copy of a shape that owns its polygon points.
class OwnedShape {
public:
    OwnedShape() = default;
    explicit OwnedShape(const ShapeDesc& shape);
    OwnedShape(const OwnedShape& other) : OwnedShape(other.shape_) {}
    OwnedShape& operator=(const OwnedShape& other);
    const ShapeDesc& shape() const { return shape_; }

private:
    ShapeDesc shape_ = {};
    std::vector<POINT> points_;
};

/// A PictureDesc whose six images are DIBs owned by the library (source 5),
/// with its own copy of the shape; the DIBs die with it.
class PreparedPicture {
public:
    PreparedPicture() = default;
    ~PreparedPicture();
    PreparedPicture(const PreparedPicture&) = delete;
    PreparedPicture& operator=(const PreparedPicture&) = delete;
    const PictureDesc& picture() const { return picture_; }

private:
    friend class CScaleHelper;
    PictureDesc picture_ = {};
    OwnedShape shape_;
};

class CScaleHelper {
public:
    /// `folder` NULL: file names are used as given; otherwise a backslash is
    /// appended when the folder does not end with one. No length limit.
    CScaleHelper(double factor, const char* folder);

    double factor() const { return factor_; }
    bool hasFolder() const { return hasFolder_; }
    const std::string& folder() const { return folder_; }
    /// The full name of an image file: the folder in front when there is one.
    std::string FilePath(const char* name) const;

    /// v times the factor, rounded half away from zero.
    int Scale(int v) const;
    /// Each edge scaled; unchanged when the factor is 1 or `scale` is false.
    RECT ScaleRect(const RECT& rect, bool scale = true) const;
    /// Rectangle and both corner sizes scaled (kind 1 shapes).
    void ScaleRoundRect(const ShapeDesc& shape, RECT* rect, SIZE* corner, bool scale = true) const;
    /// Every point scaled; false for no points.
    bool ScalePolygon(const POINT* points, int count, std::vector<POINT>* out, bool scale = true) const;
    /// Width and height (and top-left corner when asked) of a point list;
    /// false for no points.
    static bool BoundingBox(const POINT* points, int count, SIZE* size, POINT* topLeft = nullptr);
    /// Kinds 0 to 2: size of the scaled rectangle; kind 3: bounding box of
    /// the unscaled points, width and height scaled. 0 for other kinds.
    int MeasureShape(const ShapeDesc& shape, SIZE* size) const;
    /// The region of the scaled shape: kind 1 round rectangle, 3 polygon
    /// (winding), 0 rectangle, 2 ellipse; any other kind `otherKind` (-1:
    /// failure). The bounding box starts at 0, 0. Empty region on failure.
    PlacedShape PlaceShape(const ShapeDesc& shape, bool scale = true, int otherKind = -1) const;

    /// A DIB of width and height times the factor (truncated) through
    /// ScaleDib; `dib` itself when the factor is 1 or `scale` is false. The
    /// source is freed unless `callerOwned` (also on failure). NULL on failure.
    HGLOBAL ScaledImage(HGLOBAL dib, bool callerOwned, bool scale = true) const;
    /// The scaled DIB as a bitmap (DibToBitmap); intermediate DIBs freed.
    HBITMAP ImageToBitmap(HGLOBAL dib, bool callerOwned, bool scale = true) const;
    /// An unscaled DIB by source kind: 4 file, 2 resource of `module`,
    /// 5 the caller's DIB itself (*callerOwned set), 6 the caller's bitmap
    /// made a DIB. `fileKinds` lists the kinds read as files. NULL on failure.
    HGLOBAL LoadDib(int source, ImageRef ref, HMODULE module, bool* callerOwned) const;
    /// A bitmap at the window's scale by source kind (2, 4, 5, 6; 11 as 4);
    /// NULL on failure or for a zero reference.
    HBITMAP LoadBitmap(int source, ImageRef ref, HMODULE module, bool scale = true) const;
    /// Draws `bitmap` at 0, 0 of `dc` at its own size.
    static void Blit(HDC dc, HBITMAP bitmap);

    /// The six references of `picture` as library-owned DIBs (unscaled);
    /// false, with nothing left over, on any failure.
    bool LoadPictureDibs(const PictureDesc& picture, HMODULE module, PreparedPicture* out) const;
    /// Fits a strip piece to `width` and/or `height` (mode 0 width, 1 height,
    /// 2 both): shape resized, images fetched and scaled to the new size and
    /// left in the piece as the host's DIBs (source 5). On failure the piece
    /// is unchanged and nothing made is left. `size` gets the new size.
    bool FitPicture(PictureDesc* piece, int width, int height, int mode, SIZE* size, HMODULE module) const;
    /// Moves a shape so that its top-left corner (polygons: of the bounding
    /// box) is at `to`. Polygon points are moved in place.
    static void MovePicture(ShapeDesc* shape, POINT to);

private:
    double factor_;
    bool hasFolder_;
    std::string folder_;
};

}  // namespace bracken
