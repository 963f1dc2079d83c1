/*
 * Runs a named image command either on the viewer's page or on the selected pages of the list. Run
 * settles the preconditions and the custom angle, then picks the path: SinglePage,
 * AutoRotatePages, or a loop over ThumbnailPage. Both list paths end in WriteBack, which stores
 * the result and restores the selection. The list selection is therefore working state as well as
 * input: pages are deselected while in work and selected again afterwards, and the blank-page
 * search uses it as its answer.
 */
#include "docketeer/workspace/viewer/image_commands.h"

#include <cstdio>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/ordered_work.h"
#include "platform/dib/dib.h"

namespace docketeer::workspace::viewer {

namespace {

constexpr const char* kAutoRotate = "MN_IMAGE_AUTOROTATE";
constexpr const char* kBlankSearch = "MN_IMAGE_SEARCHBLANKPAGE";
constexpr const char* kRedHead = "MN_IMAGE_REDHEAD";
constexpr const char* kCustomRotate = "MN_IMAGE_ROTATE_CUSTOM";

bool QuarterTurn(const std::string& n) {
    return n == "MN_IMAGE_ROTATE_L90" || n == "MN_IMAGE_ROTATE_R90" || n == "MN_IMAGE_ROTATE_180";
}

// Reads the live selection, which changes while a command runs. Searching strictly after `after`
// keeps a page that was just selected again from being processed twice.
int NextSelected(const pagelist::PageListModel& list, int after) {
    for (int i = after + 1; i < list.Count(); ++i)
        if (list.Item(i).Selected) return i;
    return -1;
}

}  // namespace

std::string DespeckleCommand(bool smallChecked, bool largeChecked) {
    if (smallChecked) return "MN_IMAGE_DESPECLE_SMALL";
    if (largeChecked) return "MN_IMAGE_DESPECLE_LARGE";
    return "MN_IMAGE_DESPECLE_MEDIUM";
}

void ImageCommands::Deselect(int item) {
    s_.list->SetSelected(item, false);
    s_.list->MakeVisible(item);
    s_.list->Invalidate();
}

// An empty list, a missing OCR engine or a cancelled or zero angle ends the command before the
// hourglass shows or a page is touched.
void ImageCommands::Run(const std::string& name) {
    pagelist::PageListModel& list = *s_.list;
    if (list.Count() == 0) return;
    if (name == kAutoRotate && s_.ocr == nullptr) return;
    double angle = 0;
    if (name == kCustomRotate) {
        std::optional<double> a = s_.askAngle ? s_.askAngle() : std::nullopt;
        if (!a || *a == 0) return;
        angle = *a;
    }
    // The destructor switches the hourglass off on each way out, including the early return for
    // the viewer and an exception.
    struct Busy {
        const std::function<void(bool)>& f;
        explicit Busy(const std::function<void(bool)>& b) : f(b) {
            if (f) f(true);
        }
        ~Busy() {
            if (f) f(false);
        }
    } busy(s_.busy);

    if (s_.viewer && s_.viewer->Shown()) {
        // The viewer's one page; the list selection is the viewer's.
        SinglePage(name, angle);
        return;
    }
    // The search starts from a full selection. ThumbnailPage deselects each page in turn and the
    // dispatcher selects the blank ones again, so a stopped search leaves the pages it did not
    // reach selected.
    if (name == kBlankSearch) {
        list.BeginUpdate();
        for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
        list.EndUpdate();
    }
    int unwritten = 0;
    if (name == kAutoRotate) {
        AutoRotatePages(&unwritten);
    } else {
        if (s_.progress) s_.progress->Reset(static_cast<int>(list.SelectedIndices().size()));
        for (int item = NextSelected(list, -1); item >= 0; item = NextSelected(list, item)) {
            if (s_.progress) {
                s_.progress->KeepAlive();
                if (s_.progress->StopRequested()) break;
            }
            ThumbnailPage(name, item, angle, &unwritten);
            if (s_.progress) s_.progress->Step();
        }
    }
    if (unwritten > 0 && s_.ui) {
        char text[160];
        std::snprintf(text, sizeof text, kMsgPagesNotWritten, unwritten);
        s_.ui->Error(text);
    }
    // The selection is read afresh, since unreadable pages or the blank-page search may have
    // changed it.
    const std::vector<int> selected = list.SelectedIndices();
    if (selected.size() == 1 && s_.selectItem) s_.selectItem(selected[0]);
}

bool ImageCommands::ThumbnailPage(const std::string& name, int item, double angle, int* unwritten) {
    pagelist::PageListModel& list = *s_.list;
    // Counted before Deselect, which would otherwise lower the number: with two pages selected it
    // would read 1.
    const bool several = list.SelectedIndices().size() > 1;
    if (several || name == kBlankSearch) Deselect(item);
    std::string path = s_.paths->PagePath(item);
    imageio::TImageRec rec;
    // An unreadable page is skipped; among several it ends deselected.
    if (path.empty() || imageio::LoadFile(path, &rec, 0) == 0) return false;
    // The loaded page is owned here from now on; rec still carries the handle, but only as a loan
    // to the dispatcher.
    platform::ScopedGlobal page(rec.Dib);
    platform::ScopedGlobal result;
    try {
        if (name == kAutoRotate) {
            result.reset(ocr::TurnUpright(*s_.ocr, page.get(), s_.ocrLanguage ? s_.ocrLanguage() : 2052));
        } else {
            const PageRect none{0, 0, 0, 0};
            result.reset(s_.dispatch(name, rec, none, angle, item));
        }
    } catch (...) {
        // An exception counts as no result: the file stays as it was and the page is not added to
        // the unwritten count.
        result.reset();
    }
    // Frees the source before the write, so two full pages are not held longer than needed.
    // WriteBack may use rec for its resolution only, as rec.Dib is no longer valid.
    page.reset();
    const bool written = WriteBack(name, result.get(), rec, path, item);
    if (!written) ++*unwritten;
    return written;
}

// A null result means nothing to store and answers true; false is kept for a result that could not
// be reduced or written. The caller keeps ownership of `result`.
bool ImageCommands::WriteBack(const std::string& name, DibHandle result, const imageio::TImageRec& rec,
                              std::string& path, int item) {
    pagelist::PageListModel& list = *s_.list;
    bool written = true;
    if (result) {
        imageio::TImageRec out{rec.XDpi, rec.YDpi, result};
        platform::ScopedGlobal reduced;
        if (name == kRedHead) {
            // Stored as a 16-colour page.
            reduced.reset(imageio::DecreaseBit(result, 4));
            out.Dib = reduced.get();
        }
        written = out.Dib != nullptr && WriteBackPage(out, path, item, list, *s_.paths);
    }
    // For the blank-page search the selection is the dispatcher's answer and must not be
    // overwritten here.
    if (name != kBlankSearch) list.SetSelected(item, true);
    return written;
}

void ImageCommands::AutoRotatePages(int* unwritten) {
    pagelist::PageListModel& list = *s_.list;
    const std::vector<int> items = list.SelectedIndices();
    const bool several = items.size() > 1;
    // Paths and language are fetched on this thread beforehand, so the workers do not call the
    // list's path lookup or the language callback.
    std::vector<std::string> paths;
    for (int item : items) paths.push_back(s_.paths->PagePath(item));
    const int32_t language = s_.ocrLanguage ? s_.ocrLanguage() : 2052;
    // A page's recognition takes most of a second: pages are recognised
    // and turned ahead on the idle cores, and written here in list order.
    struct Turned {
        bool read = false;
        imageio::TImageRec rec;
        platform::ScopedGlobal result;
    };
    const int threads = s_.ocrThreads > 0 ? s_.ocrThreads : pages::IdleCores();
    // The lambda holds paths and language by reference; they are declared before `work` and so
    // outlive it.
    pages::OrderedWork<Turned> work(static_cast<int>(items.size()), threads, 2 * threads, [&](int, int i) {
        Turned t;
        const std::string& path = paths[static_cast<size_t>(i)];
        if (path.empty() || imageio::LoadFile(path, &t.rec, 0) == 0) return t;
        t.read = true;
        platform::ScopedGlobal page(t.rec.Dib);
        // `page` frees the DIB when the lambda returns, so the record handed back must not keep
        // the handle; its resolution is still needed for writing.
        t.rec.Dib = nullptr;
        t.result.reset(ocr::TurnUpright(*s_.ocr, page.get(), language));
        return t;
    });
    if (s_.progress) s_.progress->Reset(static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        if (s_.progress) {
            s_.progress->KeepAlive();
            if (s_.progress->StopRequested()) {
                work.Finish(s_.progress);
                return;
            }
        }
        // The i-th result belongs to items[i] and paths[i]; taking one per pass, unreadable pages
        // included, keeps them paired.
        Turned t = work.Take(s_.progress);
        if (several) Deselect(items[i]);
        // An unreadable page is skipped; among several it ends deselected.
        if (t.read && !WriteBack(kAutoRotate, t.result.get(), t.rec, paths[i], items[i])) ++*unwritten;
        if (s_.progress) s_.progress->Step();
    }
}

void ImageCommands::SinglePage(const std::string& name, double angle) {
    SinglePageView& v = *s_.viewer;
    // The image stays the viewer's: it is neither freed nor changed in ownership here, unlike a
    // page loaded from a file.
    imageio::TImageRec rec = v.CurrentImage();
    if (rec.Dib == nullptr) return;
    DibHandle result = nullptr;
    try {
        if (name == kAutoRotate) {
            result = ocr::TurnUpright(*s_.ocr, rec.Dib, s_.ocrLanguage ? s_.ocrLanguage() : 2052);
        } else {
            const Selection sel = v.CurrentSelection();
            // The item is -1 because no list item belongs to the viewer's page.
            result = s_.dispatch(name, rec, PageRect{sel.left, sel.top, sel.right, sel.bottom}, angle, -1);
        }
    } catch (...) {
        result = nullptr;
    }
    if (result == nullptr) return;
    const bool quarter = QuarterTurn(name);
    // Drawing is held before the new page goes in and released after the fit, so the turned page
    // is not shown at the old zoom. The release must run even when the viewer refuses the image.
    if (quarter) v.HoldDrawing(true);
    // A refused image is still ours and would leak without this.
    if (!v.TakeImage(result, name == kRedHead)) GlobalFree(result);
    if (quarter) {
        v.FitWhole();
        v.HoldDrawing(false);
    }
}

}  // namespace docketeer::workspace::viewer
