/*
 * Carries a print job from the user's choices to the drawn sheets. Ask puts the page range into
 * the options and the printer settings into the QPrinter member, Begin opens a painter on that
 * same printer, and PrintPages decodes, scales and draws the pages in range through the canvas.
 * Ask therefore has to come before Begin for the settings to count. The canvas refers to the
 * printer, so it must be destroyed first, which also ends the job.
 */
#include "docketeer/workspace/pagecmds/page_print.h"

#include <QPainter>
#include <QPrintDialog>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/workspace/pagecmds/page_rules.h"
#include "docketeer/workspace/viewer/dib_qimage.h"
#include "platform/win32/global_memory.h"

namespace docketeer::pagecmds {

namespace {

class PainterCanvas : public PrintCanvas {
public:
    // Constructing the painter on the printer starts the job; if that fails the painter is
    // inactive, which is what Begin tests.
    explicit PainterCanvas(QPrinter& printer) : printer_(printer), painter_(&printer) {}
    ~PainterCanvas() override { painter_.end(); }
    bool Active() const { return painter_.isActive(); }
    int DpiX() const override { return printer_.logicalDpiX(); }
    int DpiY() const override { return printer_.logicalDpiY(); }
    QSize Printable() const override { return printer_.pageLayout().paintRectPixels(printer_.resolution()).size(); }
    void NewSheet() override { printer_.newPage(); }
    void Draw(const QImage& image, const QRect& target) override { painter_.drawImage(target, image); }

private:
    QPrinter& printer_;
    QPainter painter_;
};

// Owns the DIB that LoadFile leaves in rec, so it is freed on each way out of a loop pass,
// including the continue for an unreadable page.
struct LoadedPage {
    imageio::TImageRec rec;
    ~LoadedPage() {
        if (rec.Dib) GlobalFree(rec.Dib);
    }
};

}  // namespace

QtPagePrinter::QtPagePrinter(QWidget* owner, Dialog dialog) : owner_(owner), dialog_(std::move(dialog)) {}

bool QtPagePrinter::Ask(PrintOptions& o) {
    if (dialog_) return dialog_(printer_, o);
    QPrintDialog dlg(&printer_, owner_);
    QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintPageRange;
    if (o.selectionOffered) opts |= QAbstractPrintDialog::PrintSelection;
    dlg.setOptions(opts);
    dlg.setMinMax(o.minPage, o.maxPage);
    dlg.setFromTo(o.fromPage, o.toPage);
    // A PageNumbers request also opens on all pages, with its from and to already filled in.
    dlg.setPrintRange(o.range == PrintOptions::Range::Selection ? QAbstractPrintDialog::Selection
                                                                : QAbstractPrintDialog::AllPages);
    // Cancelling leaves the options as they were.
    if (dlg.exec() != QDialog::Accepted) return false;
    switch (dlg.printRange()) {
        case QAbstractPrintDialog::Selection:
            o.range = PrintOptions::Range::Selection;
            break;
        case QAbstractPrintDialog::PageRange:
            o.range = PrintOptions::Range::PageNumbers;
            o.fromPage = dlg.fromPage();
            o.toPage = dlg.toPage();
            break;
        default:
            o.range = PrintOptions::Range::All;
    }
    return true;
}

std::unique_ptr<PrintCanvas> QtPagePrinter::Begin() {
    auto canvas = std::make_unique<PainterCanvas>(printer_);
    if (!canvas->Active()) return nullptr;
    return canvas;
}

std::vector<std::string> PrintPages(int count, const std::function<std::string(int)>& path,
                                    const std::function<bool(int)>& selected, const PrintOptions& o,
                                    PrintCanvas& canvas) {
    std::vector<bool> inRange(static_cast<size_t>(count), true);
    for (int i = 0; i < count; ++i) {
        if (o.range == PrintOptions::Range::Selection) inRange[i] = selected(i);
        // Items count from 0 and dialog pages from 1: pages 2 to 4 select items 1, 2 and 3.
        if (o.range == PrintOptions::Range::PageNumbers) inRange[i] = i + 1 >= o.fromPage && i + 1 <= o.toPage;
    }
    // Pages are read once, as they are printed: the plan needs to know which
    // can be read, so each is decoded just before its sheet.
    std::vector<std::string> unreadable;
    bool drawn = false;
    const QSize area = canvas.Printable();
    for (int i = 0; i < count; ++i) {
        if (!inRange[i]) continue;
        // Declared before the image so that it is destroyed after it: the DIB outlives a QImage
        // that might still refer to its pixels.
        LoadedPage page;
        const std::string file = path(i);
        const bool loaded = imageio::LoadFile(file, &page.rec, 0) >= 1 && page.rec.Dib;
        QImage image = loaded ? workspace::viewer::DibToQImage(page.rec.Dib) : QImage();
        const bool ok = !image.isNull();
        if (drawn) canvas.NewSheet();  // a sheet even for a page that cannot be read
        if (!ok) {
            unreadable.push_back(file);
            continue;
        }
        const PrintSize s = PrintPlacement(image.width(), image.height(), page.rec.XDpi, page.rec.YDpi, canvas.DpiX(),
                                           canvas.DpiY(), area.width(), area.height());
        canvas.Draw(image, QRect(0, 0, static_cast<int>(s.width), static_cast<int>(s.height)));
        // Set only after a real draw, so unreadable pages at the start use no sheet. Bad, good,
        // bad, good gives three sheets: the first good page, a blank, then the second good page.
        drawn = true;
    }
    return unreadable;
}

}  // namespace docketeer::pagecmds
