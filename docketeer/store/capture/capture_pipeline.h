// The capture pipeline without widgets or devices: every image the scanner
// delivers during a scan command comes in through Acquire; folded halves are
// joined, the colour mode may be decided, a double sheet may be split, and
// each page is cleaned, tested for blankness and separators, written to the
// work folder, and handed to the sink as a command (place page, remove the
// last page, new file). The scan panel owns one instance and calls it on the
// user-interface thread; the sink's commands run synchronously.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/barcode/barcode_reader.h"
#include "docketeer/store/capture/page_imaging.h"
#include "docketeer/store/capture/scan_options.h"
#include "docketeer/store/imageio/imageio.h"
#include "platform/dib/dib.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::capture {

/// An archive file by ids: it stays valid when the tree is rebuilt and is
/// looked up again when a page is placed.
struct FileRef {
    int32_t typeId = 0;
    int32_t folderId = 0;
    int32_t fileId = 0;
    bool operator==(const FileRef&) const = default;
};

/// One processed page to move from the work folder into the archive.
struct PagePlacement {
    ScanMode mode = ScanMode::kAppend;
    /// Append: the page number in the file; insert and replace: the page-list index.
    int target = 0;
    int bitsPerPixel = 0;
    int workNumber = 0;           ///< n of the work files
    std::optional<FileRef> file;  ///< append: the file receiving the page, none until known
    std::string insertName;       ///< insert: full page path without extension
    /// Replace: the page this one takes the place of, as the list showed it
    /// when the command began; empty past the end of the list.
    std::string replacing;
};

/// What became of a placed page.
struct PlaceResult {
    /// The page stands in the archive. False: it could not be stored (the
    /// operator has been told where the scanned page was kept) and the scan stops.
    bool stored = false;
    /// Append scans and replace scans past the end of the list: the file the
    /// page went into.
    std::optional<FileRef> file;
};

/// Where the pipeline's commands go (the panel's placement handler).
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    /// Removes the page placed last in this scan, wherever it is shown; a
    /// page of any other file is never touched.
    virtual void RemoveLastPage() = 0;
    /// A new file in the folder of the tree's selected node, named `name`
    /// (empty: the default name; made unique). `indexValues`, when given,
    /// holds a value per index field after the first (file name) field, to
    /// be written over the new file's values where not empty. None when no
    /// file could be made.
    virtual std::optional<FileRef> NewFile(const std::string& name, const std::vector<std::string>* indexValues) = 0;
    /// Moves the work files into place and shows the page. The result names
    /// the file of an appended page (a new default-named one when the
    /// placement named none), which later pages of the scan go to as well.
    virtual PlaceResult PlacePage(const PagePlacement& placement) = 0;
};

/// The work folder ("temp/" of the archive): page n as n.tif below 8 bits
/// per pixel, else n.jpg, and its thumbnail "thumb" + n + ".bmp".
class WorkFiles {
public:
    virtual ~WorkFiles() = default;
    /// The folder, with "/".
    virtual std::string Dir() const = 0;
    virtual std::string PagePath(int n, int bitsPerPixel) const = 0;
    virtual std::string ThumbnailPath(int n) const = 0;
    /// True when the page was written whole.
    virtual bool SavePage(int n, const imageio::TImageRec& page) = 0;
    virtual bool SaveThumbnail(int n, DibHandle page) = 0;
};

/// The real work folder; `dir` ends with "/". Pages are written whole or
/// not at all through `steps`.
class WorkFolder final : public WorkFiles {
public:
    explicit WorkFolder(std::string dir, const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps())
        : dir_(std::move(dir)), steps_(steps) {}
    std::string Dir() const override { return dir_; }
    std::string PagePath(int n, int bitsPerPixel) const override;
    std::string ThumbnailPath(int n) const override;
    bool SavePage(int n, const imageio::TImageRec& page) override;
    bool SaveThumbnail(int n, DibHandle page) override;

private:
    std::string dir_;
    const platform::fs::FileSteps& steps_;
};

/// Thumbnails of work pages fit this square.
inline constexpr int kWorkThumbnailPx = 736;
inline constexpr const char* kNoBarcodeName = "无条码";

/// The index fields of the shown file type as the pipeline reads them when a
/// file is named from barcodes: the list (file-name field first) and its two
/// flags. Empty and false until the index panel fills them.
struct BarcodeFields {
    archive::FieldList fields;
    bool hasBarcodeField = false;
    bool barcodeFieldNotFirst = false;
};

/// Picks the text of the barcode that belongs to a field, "" for none.
using FieldValuePicker = std::function<std::string(const archive::FieldRecord&, const barcode::BarcodeResults&)>;

/// The resolution the device reports for the batch, in dots per inch; none
/// when it cannot be asked.
struct Resolution {
    double x = 0;
    double y = 0;
};
using ResolutionQuery = std::function<std::optional<Resolution>()>;

struct PipelineDeps {
    PageImaging& imaging;
    WorkFiles& work;
    CaptureSink& sink;
    const barcode::BarcodeReader* reader = nullptr;  ///< none: no barcode cut
    std::function<BarcodeFields()> barcodeFields;    ///< none: empty list, flags false
    FieldValuePicker fieldValue;                     ///< none: the dispatcher's BarcodeFieldValue (a
                                                     ///< field with an area is read only in BarcodeFieldZone)
    ResolutionQuery resolution;                      ///< none: the frame's own resolution
};

/// The scan state of one scan command.
struct ScanState {
    int FCutMode = kCutManual;
    int FRotateMode = kRotateNone;
    std::optional<FileRef> FTargetNode;
    int FXDpi = -1;
    int FYDpi = -1;
    bool FPageBlank = false;
    bool FPrevPageBlank = false;
    bool FNewFilePending = false;
    ScanMode FScanMode = ScanMode::kAppend;
    int FPageNo = 1;
    int FPagesPerFile = kNoPageLimit;
    int FScanCount = 0;     ///< pages handed to the per-page steps in this batch; numbers the work files
    int FAcquireCount = 0;  ///< images delivered in this scan command
    int FBackSide = 0;
    // Insert scans: the folder and page number after which pages go, and how
    // many have been placed so far in the command (names sort in batch order).
    std::string FInsertDir;
    std::string FPagePrefix = "P";
    int FInsertAfterPage = 0;
    int FInsertedInBatch = 0;
    int FInsertSequence = 0;
    int FSidesInBatch = 0;   ///< images of the batch that reached the page steps
    int FStoredInBatch = 0;  ///< pages of the batch that stand in the archive
    // Replace scans: the pages from the chosen one to the end of the list
    // when the command began, by path, and the list index of the first.
    std::vector<std::string> FReplacePages;
    int FReplaceBase = 0;
};

class CapturePipeline {
public:
    explicit CapturePipeline(PipelineDeps deps) : deps_(std::move(deps)) {}
    ~CapturePipeline() { EndCommand(); }
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // ---- Scan commands (before the first batch) ----------------------------
    /// Append: to `selectedFile` (with `pagesInList` pages shown) or, with
    /// none or with the blank-page cut, to a new file from page 1.
    /// `cutPages` > 0 sets the fixed page count per file.
    void BeginAppend(std::optional<FileRef> selectedFile, int pagesInList, int cutMode, int cutPages);
    /// Insert before the page-list item `index`, which shows page `pageNumber`
    /// of the file whose folder is `fileDir` (ends with "/").
    void BeginInsert(int index, const std::string& fileDir, int pageNumber, const std::string& pagePrefix);
    /// Replace from the page-list item `index` on; `pages` are the paths of
    /// that item and every later one.
    void BeginReplace(int index, std::vector<std::string> pages);

    /// Start of a batch: work numbers restart and the resolution is read
    /// again. A waiting folded half stays for the batch's first image.
    void StartBatch(int cutMode, int rotateMode);
    /// One delivered image; the pipeline takes it over and frees it.
    void Acquire(DibHandle image, const PipelineOptions& options);
    /// The source was disabled after a batch: insert names go on after the
    /// pages this batch inserted (the caller renumbers the file's pages).
    void BatchEnded();
    /// The scan command ends: a waiting folded half is freed.
    void EndCommand();

    /// A page could not be stored: the scan must stop, and later images are
    /// not taken. The reason is empty when the operator was told already.
    bool Stopped() const { return stopped_; }
    const std::string& StopReason() const { return stopReason_; }

    const ScanState& State() const { return s_; }
    ScanState& MutableState() { return s_; }
    bool HasPendingHalf() const { return static_cast<bool>(pendingHalf_); }

    /// The per-page steps for one page (TForm3::DigiScan1PageDone; exposed
    /// for tests and benchmarks).
    void DigiScan1PageDone(DibHandle page, const PipelineOptions& options, int backSide);

private:
    bool IsBlank(DibHandle page, const PipelineOptions& o) const;
    BarcodeFields Fields() const;
    std::string Pick(const archive::FieldRecord& f, const barcode::BarcodeResults& r) const;
    /// The page's barcodes as far as the fields' values need them: read only
    /// near the fields' areas when every barcode field has one, and then the
    /// whole page as well when none is found there and `anyCounts` (a
    /// barcode anywhere would change what happens).
    barcode::BarcodeResults ReadBarcodes(DibHandle page, const BarcodeFields& fields, bool anyCounts) const;

    PipelineDeps deps_;
    void Stop(std::string reason);

    ScanState s_;
    platform::ScopedGlobal pendingHalf_;
    bool stopped_ = false;
    std::string stopReason_;
};

/// True when the image is judged two pages side by side (wider than tall)
/// or one above the other, at the batch resolution. See the .cpp for the rule.
bool IsDoubleSheet(int width, int height, int xDpi, int yDpi);
/// True when the sheet is wider than tall on paper (pixel counts without a
/// resolution).
bool IsWideSheet(int width, int height, int xDpi, int yDpi);

}  // namespace docketeer::capture
