/*
 * Holds one page at a time for the viewer: loads it, keeps the image before the last edit for
 * undo, and writes the page back when it changed. ShowPage runs Leave, Clear and Load in that
 * order, so a failed write stops the change of page before anything is freed. An edit enters
 * through SetCurrentImage, which moves the shown image to the undo slot and marks the page
 * modified; applied brightness and contrast take the same way. The view, pageDib_ and undoDib_ may
 * share a handle, so images are freed through Release after the slots have changed.
 */
#include "docketeer/workspace/viewer/page_state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/dib/dib.h"

namespace docketeer::workspace::viewer {

namespace {

std::string Lower(std::string s) {
    // The cast matters for bytes above 127: as a negative char they would be outside the range
    // std::tolower accepts.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Fills the first %s by plain replacement, so a percent sign inside a path is not read as another
// placeholder.
std::string Format(const char* pattern, const std::string& arg) {
    std::string out = pattern;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

// The error_code overload keeps a missing file or a failed delete from throwing; the outcome is
// dropped.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

std::string WithExtension(const std::string& path, const std::string& ext) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: with ".tif", "/a.b/p" becomes "/a.b/p.tif",
    // while "/a/p.jpg" becomes "/a/p.tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string ExtensionFor(DibHandle dib) { return pages::PageExtensionFor(imageio::DibBitCount(dib)); }

bool WriteBackPage(const imageio::TImageRec& rec, std::string& pagePath, int index, pagelist::PageListModel& list,
                   const PagePaths& paths) {
    if (pagePath.empty() || rec.Dib == nullptr) return false;
    const std::string ext = ExtensionFor(rec.Dib);
    // The item is only touched while it still stands for this file: the
    // list may have been refilled or renumbered since the page was loaded.
    const bool haveItem = index >= 0 && index < list.Count() && paths.PagePath(index) == pagePath;
    // Lower case on this side lets ".TIF" match ".tif"; otherwise a page of unchanged depth would
    // take the branch that deletes its old file.
    const std::string itemExt = haveItem ? Lower(list.Item(index).Sub(pagelist::kSubExtension))
                                         : Lower(std::filesystem::path(pagePath).extension().string());
    bool ok = false;
    if (ext != itemExt) {
        // The new file first: the old one goes only once the page is safe.
        const std::string newPath = WithExtension(pagePath, ext);
        ok = imageio::SaveImage(&rec, newPath) == 1;
        if (ok) {
            RemoveFile(pagePath);
            // The old thumbnail has to go before pagePath changes, because its path is derived
            // from pagePath.
            RemoveFile(paths.ThumbnailPath(pagePath));
            pagePath = newPath;
            if (haveItem)
                list.Change(index, [&](pagelist::PageItem& it) {
                    // An item may carry fewer columns than the extension's index, so the list is
                    // grown before the write.
                    if (it.SubItems.size() <= pagelist::kSubExtension) it.SubItems.resize(pagelist::kSubExtension + 1);
                    it.SubItems[pagelist::kSubExtension] = ext;
                });
        }
    } else {
        ok = imageio::SaveImage(&rec, pagePath) == 1;
    }
    if (ok) {
        RemoveFile(paths.ThumbnailPath(pagePath));
        if (haveItem) list.Change(index, [](pagelist::PageItem& it) { it.ImageIndex = pagelist::kImageNone; });
    }
    return ok;
}

PageState::PageState(PageView& view, pagelist::PageListModel& list, const PagePaths& paths, common::MessageSink& ui)
    : view_(view), list_(list), paths_(paths), ui_(ui) {}

PageState::~PageState() {
    // Leaving without writing: the frame settles the page before it goes.
    saveOnLeave_ = false;
    // Clear still calls the view, so the view must outlive this object.
    Clear();
}

// Callers first move the view and the slots to their new images, then pass the old handle; one
// still in use is left alone. The red-letterhead mark is dropped with its image, so a later image
// given the same handle value does not inherit it.
void PageState::Release(DibHandle h) {
    if (h == nullptr || h == view_.Image() || h == pageDib_ || h == undoDib_) return;
    if (h == redheadDib_) redheadDib_ = nullptr;
    GlobalFree(h);
}

bool PageState::ShowPage(int index) {
    if (!Leave()) return false;
    Clear();
    // Set even when Load then fails, so the page buttons still count from this item.
    pageIndex_ = index;
    if (index >= 0) Load(index);
    return true;
}

std::optional<PageState::FileStamp> PageState::StampOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Widened before multiplying so that nanoseconds fit: 5 s and 20 ns become 5000000020.
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool PageState::Leave() {
    DibHandle cur = view_.Image();
    // An untouched page leaves without a question; moved bars alone are enough to go on, since the
    // operator may want them applied.
    if (cur == nullptr || (!modified_ && cur == pageDib_ && Neutral())) return true;
    try {
        if (!Neutral()) EndBrightContrast(ui_.Ask(kAskSaveBrightContrast));
        if (closeBrightContrast) closeBrightContrast();
        // Read again because applying the bars puts a new image in the view and sets modified_.
        cur = view_.Image();
        // Bars dropped on an unchanged page: the file stays as it was.
        if (!saveOnLeave_ || pagePath_.empty() || cur == nullptr || !modified_) return true;
        if (StampOf(pagePath_) != stamp_) {
            // Another command renamed, replaced or deleted the file: writing
            // would put this page over another one.
            ui_.Error(Format(kMsgPageReplaced, pagePath_));
            return true;
        }
        imageio::TImageRec rec{xDpi_, yDpi_, cur};
        platform::ScopedGlobal reduced;
        // The reduced copy lives in this block and rec merely borrows it. With 4 bits the page
        // gets ".tif", so one loaded from ".jpg" changes its file name in WriteBackPage.
        if (cur == redheadDib_) {
            // A red-letterhead page is kept as a 16-colour page.
            reduced.reset(imageio::DecreaseBit(cur, 4));
            if (reduced) rec.Dib = reduced.get();
        }
        if (WriteBackPage(rec, pagePath_, pageIndex_, list_, paths_)) return true;
        ui_.Error(Format(kMsgWriteBackFailed, pagePath_));
        return false;
    } catch (...) {
        return true;
    }
}

void PageState::Clear() {
    if (view_.Image() != nullptr) {
        zoom_ = view_.Zoom();
        scrollX_ = view_.ScrollX();
        scrollY_ = view_.ScrollY();
    }
    modified_ = false;
    // The handles are copied and the slots emptied first, since Release skips what a slot still
    // holds. Right after loading all three are one handle, and the comparisons below let just the
    // first call free it.
    DibHandle cur = view_.Image(), page = pageDib_, undo = undoDib_;
    view_.SetImage(nullptr);
    pageDib_ = undoDib_ = nullptr;
    redheadDib_ = nullptr;
    Release(cur);
    if (page != cur) Release(page);
    if (undo != cur && undo != page) Release(undo);
    undoEnabled_ = reloadEnabled_ = false;
    pagePath_.clear();
    stamp_.reset();
    brightness_ = kNeutralBrightness;
    contrast_ = kNeutralContrast;
    selection_ = {};
}

void PageState::Load(int index) {
    pagePath_ = paths_.PagePath(index);
    imageio::TImageRec rec;
    if (!pagePath_.empty() && imageio::LoadFile(pagePath_, &rec, 0) > 0) {
        xDpi_ = rec.XDpi;
        yDpi_ = rec.YDpi;
        // Both slots share the loaded image until the first edit.
        pageDib_ = undoDib_ = rec.Dib;
        stamp_ = StampOf(pagePath_);
        view_.SetImage(pageDib_);
        view_.FitTo(0);
    } else {
        ui_.Error(Format(kMsgUnknownFormat, pagePath_));
        pagePath_.clear();
    }
}

imageio::TImageRec PageState::GetCurrentImage() const { return {xDpi_, yDpi_, view_.Image()}; }

bool PageState::SetCurrentImage(DibHandle dib, bool redLetterhead) {
    // Cleared before the checks, so a refused image also loses the selection.
    selection_ = {};
    view_.ClearSelection();
    DibHandle cur = view_.Image();
    if (dib == nullptr || cur == nullptr) return false;
    const double zoom = view_.Zoom();
    const int sx = view_.ScrollX(), sy = view_.ScrollY();
    undoEnabled_ = reloadEnabled_ = true;
    modified_ = true;
    // With A loaded, edit B keeps A for undo; edit C then keeps B and frees A, which no slot holds
    // any more.
    DibHandle oldPage = pageDib_, oldUndo = undoDib_;
    undoDib_ = cur;
    pageDib_ = dib;
    // The mark follows the handle: after a later plain edit and an undo, Leave still stores this
    // image in 16 colours.
    if (redLetterhead) redheadDib_ = dib;
    view_.SetImage(dib);
    Release(oldPage);
    if (oldUndo != oldPage) Release(oldUndo);
    view_.SetZoom(zoom);
    view_.SetScroll(sx, sy);
    return true;
}

void PageState::Undo() {
    DibHandle cur = view_.Image();
    if (undoDib_ != nullptr && undoDib_ != cur) {
        const double zoom = view_.Zoom();
        const int sx = view_.ScrollX(), sy = view_.ScrollY();
        view_.SetImage(undoDib_);
        // A swap, nothing freed: the undone image waits here until the next edit or Clear.
        // modified_ stays set, so the restored image is written on leaving.
        undoDib_ = cur;
        // What is shown is the page from now on: a later brightness and
        // contrast change starts from it, and it is what leaving writes.
        pageDib_ = view_.Image();
        view_.SetZoom(zoom);
        view_.SetScroll(sx, sy);
    }
    undoEnabled_ = false;
}

void PageState::Reload() {
    saveOnLeave_ = false;
    const int index = pageIndex_;
    ShowPage(index);
    // With the flag off, Leave returns before the write, so the file's own content is what Load
    // reads.
    saveOnLeave_ = true;
}

void PageState::SetBrightContrast(int brightness, int contrast) {
    brightness_ = std::clamp(brightness, 0, 2 * kNeutralBrightness);
    contrast_ = std::clamp(contrast, 0, 2 * kNeutralContrast);
}

void PageState::EndBrightContrast(bool apply) {
    DibHandle img = nullptr;
    if (apply && !Neutral() && pageDib_ != nullptr)
        img = AdjustBrightnessAndContrast(pageDib_, brightness_ - kNeutralBrightness, contrast_ - kNeutralContrast);
    // The bars return to neutral before the new image is shown; a preview built from moved bars
    // would adjust it a second time.
    brightness_ = kNeutralBrightness;
    contrast_ = kNeutralContrast;
    if (img != nullptr) {
        // A refused image still belongs to this method.
        if (!SetCurrentImage(img)) GlobalFree(img);
    } else if (DibHandle cur = view_.Image()) {
        view_.SetImage(cur);  // redrawn without the preview
    }
}

DibHandle PageState::PreviewOf(DibHandle display) const {
    if (display == nullptr) return nullptr;
    try {
        // An active turn takes precedence and the two previews are not combined. Null, also after
        // an exception, keeps the plain display copy.
        if (rotation_ && rotation_->Active() && rotation_->AngleDeg() != 0) {
            const auto shape = platform::ReadDibShape(display);
            if (!shape) return nullptr;
            return Rotate(display, rotation_->AngleDeg(), shape->width / 2, shape->height / 2, 1);
        }
        if (!Neutral())
            return AdjustBrightnessAndContrast(display, brightness_ - kNeutralBrightness, contrast_ - kNeutralContrast);
    } catch (...) {
    }
    return nullptr;
}

void PageState::SelectionDrawn(int32_t l, int32_t t, int32_t r, int32_t b) {
    // Corners are ordered whatever the drag direction: (30, 40) to (10, 5) gives 10, 5, 30, 40.
    if (r - l != 0 && b - t != 0)
        selection_ = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    else
        selection_ = {};
}

void PageState::ZoomBy(bool in) {
    // The flag turns away a zoom command that arrives while the view is still handling this one.
    if (zooming_ || view_.Image() == nullptr) return;
    zooming_ = true;
    view_.SetZoom(in ? ZoomIn(view_.Zoom()) : ZoomOut(view_.Zoom()));
    zooming_ = false;
}

void PageState::Fit(int mode) {
    if (zooming_ || view_.Image() == nullptr) return;
    zooming_ = true;
    view_.FitTo(mode);
    zooming_ = false;
}

void PageState::ActualSize(int screenDpi) { view_.SetZoom(ActualSizeZoom(screenDpi, xDpi_, yDpi_)); }

bool PageState::ApplyZoomText(const std::string& text) {
    const std::optional<double> z = ParseZoomText(text);
    if (!z) return false;
    view_.SetZoom(*z);
    return true;
}

ViewerStatus PageState::Status(bool shown) const {
    ViewerStatus s;
    s.shown = shown;
    s.pageIndex = pageIndex_;
    s.hasImage = view_.Image() != nullptr;
    s.bitCount = s.hasImage ? imageio::DibBitCount(view_.Image()) : 0;
    s.hasSelection = !selection_.Empty();
    s.undoEnabled = undoEnabled_;
    s.reloadEnabled = reloadEnabled_;
    s.pages = Pages();
    return s;
}

PageTargets PageState::Pages() const {
    // The explicit return type makes the lambda return a reference; without it each file name
    // would be copied.
    return PageNavigation(list_.Count(), pageIndex_,
                          [this](int i) -> const std::string& { return list_.Item(i).Sub(pagelist::kSubFileName); });
}

}  // namespace docketeer::workspace::viewer
