// Printing the pages of the list: the print dialog and the job behind an
// interface tests can answer, and the run that places each page on its
// sheet (PlanPrint, PrintPlacement).
#pragma once

#include <QImage>
#include <QPrinter>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace docketeer::pagecmds {

struct PrintOptions {
    enum class Range { All, Selection, PageNumbers };
    int minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
    bool selectionOffered = false;  ///< at least one page is selected
    Range range = Range::All;
};

/// A running print job: sheets drawn in printer pixels from the top left
/// of the printable area.
class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;  ///< ends the job
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    virtual QSize Printable() const = 0;
    virtual void NewSheet() = 0;
    virtual void Draw(const QImage& image, const QRect& target) = 0;
};

class PagePrinter {
public:
    virtual ~PagePrinter() = default;
    /// The print dialog: true when confirmed, `options` then holding the range.
    virtual bool Ask(PrintOptions& options) = 0;
    /// Starts the job on the chosen printer; null when it cannot start.
    virtual std::unique_ptr<PrintCanvas> Begin() = 0;
};

/// QPrinter behind QPrintDialog. `dialog` replaces the dialog (tests print
/// to a PDF file without one).
class QtPagePrinter : public PagePrinter {
public:
    using Dialog = std::function<bool(QPrinter&, PrintOptions&)>;
    explicit QtPagePrinter(QWidget* owner = nullptr, Dialog dialog = {});
    bool Ask(PrintOptions& options) override;
    std::unique_ptr<PrintCanvas> Begin() override;
    QPrinter& Printer() { return printer_; }

private:
    QWidget* owner_;
    Dialog dialog_;
    QPrinter printer_{QPrinter::HighResolution};
};

/// Prints pages 1..count (`path(i)` the file of item i, `selected(i)` its
/// selection) as `options` say. A page that cannot be read draws nothing;
/// after a drawn page its sheet stays blank. Answers the paths of the
/// pages that could not be read.
std::vector<std::string> PrintPages(int count, const std::function<std::string(int)>& path,
                                    const std::function<bool(int)>& selected, const PrintOptions& options,
                                    PrintCanvas& canvas);

}  // namespace docketeer::pagecmds
