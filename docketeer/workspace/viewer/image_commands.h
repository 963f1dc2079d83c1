// The page-image commands of the main window (TForm1::ImageProc) without
// widgets: in thumbnail view every selected page is loaded, processed and
// written back; in single-page view the viewer's page is processed and the
// result handed to the viewer, which writes it when it leaves the page.
// Automatic rotation asks the OCR layer which way up the page is; the
// blank-page search leaves exactly the blank pages selected.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/ocr/ocr.h"
#include "docketeer/store/pages/progress.h"
#include "docketeer/workspace/viewer/page_state.h"
#include "lumenar/lumenar.h"

namespace docketeer::pagelist {
class PageListModel;
}

namespace docketeer::workspace::viewer {

inline constexpr const char* kMsgPagesNotWritten = "%d 个页面无法保存，原文件保持不变。";

/// The dispatcher as the commands call it: the processed page or 0; for
/// the blank-page search `item` is the page-list item to select when blank.
using Dispatch = std::function<DibHandle(const std::string& opName, imageio::TImageRec& rec, const PageRect& selection,
                                         double angleDeg, int item)>;

/// What the commands need of the viewer in single-page view.
class SinglePageView {
public:
    virtual ~SinglePageView() = default;
    virtual bool Shown() const = 0;
    virtual imageio::TImageRec CurrentImage() const = 0;
    /// False when not taken (the caller keeps the image).
    virtual bool TakeImage(DibHandle dib, bool redLetterhead) = 0;
    virtual Selection CurrentSelection() const = 0;
    /// The view fitted whole, drawing held back meanwhile (quarter turns).
    virtual void FitWhole() = 0;
    virtual void HoldDrawing(bool hold) = 0;
};

struct ImageCommandServices {
    pagelist::PageListModel* list = nullptr;
    const PagePaths* paths = nullptr;
    Dispatch dispatch;
    SinglePageView* viewer = nullptr;
    common::MessageSink* ui = nullptr;
    /// The OCR engine, or null: automatic rotation then does nothing.
    ocr::OcrEngine* ocr = nullptr;
    std::function<int32_t()> ocrLanguage;
    /// The custom angle in degrees; none for Cancel or 0.
    std::function<std::optional<double>()> askAngle;
    /// Hourglass on and off.
    std::function<void(bool)> busy;
    /// The list's selection handler for the one selected item at the end.
    std::function<void(int item)> selectItem;
    /// A job's progress in thumbnail view, or null: it keeps the window
    /// alive between pages and may stop the command before its next page
    /// (the pages not reached stay as they were, still selected).
    pages::Progress* progress = nullptr;
    /// Threads that recognise pages for automatic rotation; 0: the idle cores.
    int ocrThreads = 0;
};

class ImageCommands {
public:
    explicit ImageCommands(ImageCommandServices s) : s_(std::move(s)) {}
    /// Runs the command `name` (a main-menu item's name; the caller maps
    /// pop-up twins to it).
    void Run(const std::string& name);

private:
    bool ThumbnailPage(const std::string& name, int item, double angle, int* unwritten);
    /// Automatic rotation of the selected pages: recognised on worker
    /// threads, written back in list order on this thread.
    void AutoRotatePages(int* unwritten);
    /// Writes a command's result back as the item's page and selects the item again.
    bool WriteBack(const std::string& name, DibHandle result, const imageio::TImageRec& rec, std::string& path,
                   int item);
    void SinglePage(const std::string& name, double angle);
    void Deselect(int item);

    ImageCommandServices s_;
};

/// The despeckle size the tool button and Ctrl+D run: small or large when
/// checked, else medium.
std::string DespeckleCommand(bool smallChecked, bool largeChecked);

}  // namespace docketeer::workspace::viewer
