// The page viewer's state without widgets: which page is shown, the page
// image, one step of undo, the brightness and contrast positions, the
// selection, and writing a changed page back when the viewer leaves it.
// TForm5 binds it to the image-view widget, its tool bars and the page list.
//
// Ownership: the state owns every image it shows or keeps (the shown image,
// the page image and the undo image, any two of which may be one handle)
// and frees each exactly once. The view only shows the image it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/workspace/viewer/viewer_rules.h"
#include "lumenar/lumenar.h"

namespace docketeer::pagelist {
class PageListModel;
}

namespace docketeer::workspace::viewer {

inline constexpr const char* kMsgUnknownFormat = "无法识别的图像格式 %s！";
inline constexpr const char* kAskSaveBrightContrast = "是否保存亮度对比度的调整？";
inline constexpr const char* kMsgWriteBackFailed = "无法保存页面 %s，修改仍保留在屏幕上。";
inline constexpr const char* kMsgPageReplaced = "页面文件 %s 已被其他操作更改或移走，本页的修改没有保存。";

/// What the state needs of the view control.
class PageView {
public:
    virtual ~PageView() = default;
    virtual DibHandle Image() const = 0;
    /// Shows `dib` (null: nothing); the display copy is rebuilt, also for
    /// the same handle again.
    virtual void SetImage(DibHandle dib) = 0;
    virtual double Zoom() const = 0;
    virtual void SetZoom(double percent) = 0;
    virtual int ScrollX() const = 0;
    virtual int ScrollY() const = 0;
    virtual void SetScroll(int x, int y) = 0;
    /// 0 whole page, 1 width, 2 height.
    virtual void FitTo(int mode) = 0;
    /// Erases a drawn selection rectangle.
    virtual void ClearSelection() = 0;
};

/// Where a page-list item's files are.
class PagePaths {
public:
    virtual ~PagePaths() = default;
    virtual std::string PagePath(int itemIndex) const = 0;
    virtual std::string ThumbnailPath(const std::string& pagePath) const = 0;
};

/// The angle dialog's rotation preview: active while that dialog shows a
/// turn other than 0.
class RotationPreview {
public:
    virtual ~RotationPreview() = default;
    virtual bool Active() const = 0;
    virtual double AngleDeg() const = 0;
};

struct Selection {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

class PageState {
public:
    PageState(PageView& view, pagelist::PageListModel& list, const PagePaths& paths, common::MessageSink& ui);
    ~PageState();
    PageState(const PageState&) = delete;
    PageState& operator=(const PageState&) = delete;

    /// Leaves the shown page (writing it back when changed) and shows the
    /// page at `index`, or none for -1. False, with the changed page still
    /// shown, when writing it back failed (the operator was told). A page
    /// whose file was replaced, moved or deleted since it was shown is not
    /// written over: its changes are dropped and the operator told.
    bool ShowPage(int index);

    /// The shown page as a record; the image stays the viewer's.
    imageio::TImageRec GetCurrentImage() const;
    /// Takes `dib` over as the shown page image, keeping the previous one
    /// for undo. `redLetterhead`: the image is a red-letterhead result, to
    /// be stored as a 16-colour page. False (not taken: the caller still
    /// owns it) when `dib` is null or no page is shown.
    bool SetCurrentImage(DibHandle dib, bool redLetterhead = false);
    /// One step back; the shown image becomes the page image.
    void Undo();
    /// Drops the changes and reads the page from its file again.
    void Reload();

    // ---- Brightness and contrast ----------------------------------------------
    void SetBrightContrast(int brightness, int contrast);
    int Brightness() const { return brightness_; }
    int Contrast() const { return contrast_; }
    bool Neutral() const { return brightness_ == kNeutralBrightness && contrast_ == kNeutralContrast; }
    /// Applies (an undoable change from the page image) or drops the
    /// positions; the bars go back to neutral.
    void EndBrightContrast(bool apply);
    /// The display copy's replacement while a preview runs (brightness and
    /// contrast, or the angle dialog's turn), or null to keep it. The
    /// caller frees the old copy when a new one comes back.
    DibHandle PreviewOf(DibHandle displayCopy) const;
    void SetRotationPreview(const RotationPreview* p) { rotation_ = p; }
    /// Called when leaving a page with moved bars: hides the dialog.
    std::function<void()> closeBrightContrast;

    // ---- Selection ---------------------------------------------------------------
    /// A drawn rectangle; a zero width or height clears the selection.
    void SelectionDrawn(int32_t l, int32_t t, int32_t r, int32_t b);
    const Selection& FSelection() const { return selection_; }

    // ---- Zoom ----------------------------------------------------------------------
    /// Zoom commands; none runs without an image or while one runs.
    void ZoomBy(bool in);
    void Fit(int mode);
    void ActualSize(int screenDpi);
    /// The zoom box's text; false (zoom unchanged) for a refused text.
    bool ApplyZoomText(const std::string& text);
    std::string ZoomBoxText() const { return ZoomText(view_.Zoom()); }

    // ---- State read by the frame ------------------------------------------------
    int FPageIndex() const { return pageIndex_; }
    const std::string& FPagePath() const { return pagePath_; }
    bool FModified() const { return modified_; }
    bool UndoEnabled() const { return undoEnabled_; }
    bool ReloadEnabled() const { return reloadEnabled_; }
    int32_t FXDpi() const { return xDpi_; }
    int32_t FYDpi() const { return yDpi_; }
    DibHandle FPageDib() const { return pageDib_; }
    /// The viewer's part of the command states (navigation over the list).
    ViewerStatus Status(bool shown) const;
    /// The page buttons' targets for the shown page.
    PageTargets Pages() const;

private:
    /// Writes the shown image back when it changed; false when the write failed.
    bool Leave();
    void Clear();
    void Load(int index);
    /// Frees `h` unless the view or a kept slot still holds it.
    void Release(DibHandle h);

    /// Which file a path names, and its state: another file renamed into
    /// its place, or the same file rewritten, compares unequal.
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> StampOf(const std::string& path);

    PageView& view_;
    pagelist::PageListModel& list_;
    const PagePaths& paths_;
    common::MessageSink& ui_;
    const RotationPreview* rotation_ = nullptr;

    int pageIndex_ = -1;
    int32_t xDpi_ = 0, yDpi_ = 0;
    DibHandle pageDib_ = nullptr;
    DibHandle undoDib_ = nullptr;
    DibHandle redheadDib_ = nullptr;  // owned through the slots; cleared when freed
    bool modified_ = false;
    bool saveOnLeave_ = true;
    bool zooming_ = false;
    bool undoEnabled_ = false;
    bool reloadEnabled_ = false;
    std::string pagePath_;
    std::optional<FileStamp> stamp_;  // of the page file as loaded
    double zoom_ = 0;
    int scrollX_ = 0, scrollY_ = 0;
    int brightness_ = kNeutralBrightness;
    int contrast_ = kNeutralContrast;
    Selection selection_;
};

/// The path with its extension replaced by `ext` (with its dot).
std::string WithExtension(const std::string& path, const std::string& ext);

/// The extension a page image is stored with: ".tif" below 8 bits per
/// pixel, else ".jpg".
std::string ExtensionFor(DibHandle dib);

/// Writes `dib` as the page of list item `index` at `pagePath`: a depth
/// needing another extension writes the new file first and only then
/// deletes the old file and its thumbnail and changes the item's extension;
/// a written page loses its thumbnail (the list draws a new one). The
/// record's resolution is written. `pagePath` becomes the path written.
/// False when the write failed: the old file and thumbnail stay.
bool WriteBackPage(const imageio::TImageRec& rec, std::string& pagePath, int index, pagelist::PageListModel& list,
                   const PagePaths& paths);

}  // namespace docketeer::workspace::viewer
