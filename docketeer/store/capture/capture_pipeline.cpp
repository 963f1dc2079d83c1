#include "docketeer/store/capture/capture_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "docketeer/store/archive/archive_names.h"
#include "docketeer/store/imageops/dispatcher.h"
#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/dib/dib.h"

namespace docketeer::capture {
namespace {

using platform::ScopedGlobal;

// Nearest integer, an exact half going to the even neighbour.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Replaces the working page when a step returned an image.
void Take(ScopedGlobal& page, DibHandle result) {
    if (result) page.reset(result);
}

}  // namespace

// ---- Work folder -------------------------------------------------------------

std::string WorkFolder::PagePath(int n, int bits) const {
    return dir_ + std::to_string(n) + pages::PageExtensionFor(bits);
}

std::string WorkFolder::ThumbnailPath(int n) const { return dir_ + "thumb" + std::to_string(n) + ".bmp"; }

bool WorkFolder::SavePage(int n, const imageio::TImageRec& page) {
    // Written beside its name and renamed when whole: the placement never
    // moves half a page, and a stopped write leaves only a hidden file. A
    // scanned page still under the name (one that could not be placed or
    // kept aside) is never written over.
    const std::string path = PagePath(n, imageio::DibBitCount(page.Dib));
    platform::fs::PendingFile file(path, steps_);
    if (!file.ok()) return false;
    return imageio::SaveImageAs(&page, file.path(), path, imageio::SaveTo::kInPlace) == 1 && file.Commit(false, false);
}

bool WorkFolder::SaveThumbnail(int n, DibHandle page) {
    return pagelist::MakeThumbnail(std::string(), ThumbnailPath(n), page, kWorkThumbnailPx, kWorkThumbnailPx,
                                   std::string(), steps_);
}

// ---- Double sheets -----------------------------------------------------------

// Two A4 pages on one A3 sheet, either way round. The sheet's short side is
// near an A4 page's long side (29.7 cm), and its long side is well above an
// A4 page's: the ratio of the sides, taken against A4's 70:99, passes 1.7 (A3
// gives 2, a single A4 page 1). Both orientations use the short side and the
// A4 ratio: comparing a landscape sheet's height with 42 cm, or a portrait
// sheet's sides with 99:70, would let no A3 sheet pass. Sides are measured in
// centimetres, each at its own resolution: a device may scan across and
// along the paper at different resolutions, and pixel counts then misstate
// both the orientation and the ratio (a 29.7 x 35 cm sheet at 300 x 150 dpi
// is twice as many pixels wide as tall).
bool IsDoubleSheet(int width, int height, int xDpi, int yDpi) {
    if (width <= 0 || height <= 0 || xDpi <= 0 || yDpi <= 0) return false;
    const double w = width * 2.54 / xDpi, h = height * 2.54 / yDpi;
    const double shortSide = std::min(w, h), longSide = std::max(w, h);
    const double fit = shortSide / 29.7;
    return fit > 0.75 && fit < 1.25 && (longSide / shortSide) / (70.0 / 99.0) > 1.7;
}

bool IsWideSheet(int width, int height, int xDpi, int yDpi) {
    if (xDpi <= 0 || yDpi <= 0) return width > height;
    return static_cast<double>(width) / xDpi > static_cast<double>(height) / yDpi;
}

// ---- Scan commands -------------------------------------------------------------

void CapturePipeline::BeginAppend(std::optional<FileRef> selectedFile, int pagesInList, int cutMode, int cutPages) {
    EndCommand();
    s_ = ScanState{};
    stopped_ = false;
    stopReason_.clear();
    s_.FScanMode = ScanMode::kAppend;
    s_.FPagesPerFile = cutMode == kCutFixedCount && cutPages > 0 ? cutPages : kNoPageLimit;
    if (selectedFile) {
        s_.FTargetNode = selectedFile;
        s_.FPageNo = pagesInList + 1;
    } else {
        s_.FNewFilePending = true;
        s_.FPageNo = 1;
    }
    if (cutMode == kCutBlankPage) {
        s_.FNewFilePending = true;
        s_.FPageNo = 1;
    }
}

void CapturePipeline::BeginInsert(int index, const std::string& fileDir, int pageNumber,
                                  const std::string& pagePrefix) {
    EndCommand();
    s_ = ScanState{};
    stopped_ = false;
    stopReason_.clear();
    s_.FScanMode = ScanMode::kInsert;
    s_.FPageNo = index;
    s_.FInsertDir = fileDir;
    s_.FPagePrefix = pagePrefix;
    s_.FInsertAfterPage = pageNumber - 1 < 0 ? 0 : pageNumber - 1;
}

void CapturePipeline::BeginReplace(int index, std::vector<std::string> pages) {
    EndCommand();
    s_ = ScanState{};
    stopped_ = false;
    stopReason_.clear();
    s_.FScanMode = ScanMode::kReplace;
    s_.FPageNo = index;
    s_.FReplaceBase = index;
    s_.FReplacePages = std::move(pages);
}

void CapturePipeline::Stop(std::string reason) {
    stopped_ = true;
    stopReason_ = std::move(reason);
}

void CapturePipeline::StartBatch(int cutMode, int rotateMode) {
    s_.FScanCount = 0;
    s_.FSidesInBatch = 0;
    s_.FStoredInBatch = 0;
    s_.FInsertedInBatch = 0;
    s_.FCutMode = cutMode;
    s_.FRotateMode = rotateMode;
    s_.FXDpi = -1;
    s_.FYDpi = -1;
}

void CapturePipeline::BatchEnded() {
    // The caller renumbers the file after an insert batch: the pages placed
    // now hold the numbers after the insertion point, so the next batch goes
    // after them.
    if (s_.FScanMode == ScanMode::kInsert) {
        s_.FInsertAfterPage += s_.FInsertedInBatch;
        s_.FInsertedInBatch = 0;
        s_.FInsertSequence = 0;
    }
}

void CapturePipeline::EndCommand() { pendingHalf_.reset(); }

// ---- Per delivered image -------------------------------------------------------

void CapturePipeline::Acquire(DibHandle image, const PipelineOptions& o) {
    ScopedGlobal img(image);
    if (stopped_) return;  // images the device sent before it heard the stop
    ++s_.FAcquireCount;
    auto size = platform::ReadDibShape(img.get());
    if (!size) return;  // not a page: nothing to keep

    if (o.folded) {
        // A half waits for its partner, across batches too; the second of a
        // pair is joined to it. A half with no partner is freed at the end.
        if (!pendingHalf_) {
            pendingHalf_.reset(img.release());
            return;
        }
        ScopedGlobal first(pendingHalf_.release());
        auto firstSize = platform::ReadDibShape(first.get());
        const bool vertical =
            firstSize && std::max(firstSize->width, size->width) > std::max(firstSize->height, size->height);
        DibHandle joined = deps_.imaging.Combine(first.get(), img.get(), vertical);
        if (!joined) {
            // Halves that cannot be joined (different depths) go on as pages of their own.
            PipelineOptions single = o;
            single.folded = false;
            single.autoDivide = false;
            --s_.FAcquireCount;  // each counts again below
            Acquire(first.release(), single);
            Acquire(img.release(), single);
            --s_.FAcquireCount;
            return;
        }
        img.reset(joined);
        size = platform::ReadDibShape(img.get());
        if (!size) return;
    }

    if (s_.FXDpi == -1 && deps_.resolution) {
        if (auto r = deps_.resolution(); r && r->x > 0 && r->y > 0) {
            s_.FXDpi = RoundHalfEven(r->x);
            s_.FYDpi = RoundHalfEven(r->y);
        }
    }

    if (o.image == kImageAuto && size->bitCount >= 24) {
        const int r = deps_.imaging.IsBlankPage(img.get(), o.settings.BlankPage_Threshold);
        DibHandle converted = nullptr;
        if (r >= 0 && r < o.settings.BlankPage_MaxBlack) {
            converted = deps_.imaging.ConvertMode(img.get(), 1, 150);
        } else if (deps_.imaging.JudgeColorMode(img.get(), o.settings.AutoBinary_MaxColor) == 1) {
            converted = deps_.imaging.ConvertMode(img.get(), 1, deps_.imaging.GetBinaryThresholdByRidCal(img.get()));
        }
        Take(img, converted);
    }

    // Front or back is a property of the scanned side: both halves of a
    // split sheet share it.
    ++s_.FSidesInBatch;
    const int backSide = o.duplex && s_.FSidesInBatch % 2 == 0 ? 1 : 0;

    const int xDpi = s_.FXDpi > 0 ? s_.FXDpi : size->xDpi;
    const int yDpi = s_.FYDpi > 0 ? s_.FYDpi : size->yDpi;
    if (o.autoDivide && !o.folded && IsDoubleSheet(size->width, size->height, xDpi, yDpi)) {
        const int w = size->width, h = size->height;
        const bool wide = IsWideSheet(w, h, xDpi, yDpi);
        PageRect first = wide ? PageRect{0, 0, w / 2, h} : PageRect{0, 0, w, h / 2};
        PageRect second = wide ? PageRect{w / 2, 0, w, h} : PageRect{0, h / 2, w, h};
        ScopedGlobal a(deps_.imaging.Crop(img.get(), &first, 0, 0));
        ScopedGlobal b(deps_.imaging.Crop(img.get(), &second, 0, 0));
        if (a && b) {
            img.reset();
            DigiScan1PageDone(a.release(), o, backSide);
            DigiScan1PageDone(b.release(), o, backSide);
            return;
        }
    }
    DigiScan1PageDone(img.release(), o, backSide);
}

// ---- Per page ---------------------------------------------------------------------

bool CapturePipeline::IsBlank(DibHandle page, const PipelineOptions& o) const {
    const int r = deps_.imaging.IsBlankPage(page, o.settings.BlankPage_Threshold);
    return r >= 0 && r < o.settings.BlankPage_MaxBlack;  // -1: unreadable, never blank
}

BarcodeFields CapturePipeline::Fields() const { return deps_.barcodeFields ? deps_.barcodeFields() : BarcodeFields{}; }

std::string CapturePipeline::Pick(const archive::FieldRecord& f, const barcode::BarcodeResults& r) const {
    return deps_.fieldValue ? deps_.fieldValue(f, r) : imageops::BarcodeFieldValue(f, r);
}

namespace {

bool HasRequiredBarcodeField(const BarcodeFields& f) {
    return f.hasBarcodeField && std::any_of(f.fields.begin(), f.fields.end(), [](const archive::FieldRecord& r) {
               return r.RecogModule == 1 && r.IsRequired == 1;
           });
}

// The parts of the page that decide the barcode fields' values: near their
// areas, or none (the whole page) when a barcode field has no area.
std::optional<std::vector<barcode::BarcodeRect>> BarcodeZones(const BarcodeFields& f) {
    if (!f.hasBarcodeField) return std::nullopt;
    std::vector<barcode::BarcodeRect> zones;
    for (const archive::FieldRecord& r : f.fields) {
        if (r.RecogModule != 1) continue;
        const auto zone = imageops::BarcodeFieldZone(r);
        if (!zone) return std::nullopt;
        zones.push_back(*zone);
    }
    return zones;
}

}  // namespace

barcode::BarcodeResults CapturePipeline::ReadBarcodes(DibHandle page, const BarcodeFields& fields,
                                                      bool anyCounts) const {
    const auto zones = BarcodeZones(fields);
    if (!zones) return deps_.reader->Read(page);
    barcode::BarcodeResults codes = deps_.reader->ReadZones(page, *zones);
    if (codes.empty() && anyCounts) codes = deps_.reader->Read(page);
    return codes;
}

void CapturePipeline::DigiScan1PageDone(DibHandle delivered, const PipelineOptions& o, int backSide) {
    ScopedGlobal original(delivered);
    ScopedGlobal work;  // the cleaned page once a step replaced it
    auto page = [&] { return work ? work.get() : original.get(); };
    auto take = [&](DibHandle r) {
        if (r) work.reset(r);
    };

    if (stopped_) return;
    ++s_.FScanCount;
    s_.FBackSide = backSide;
    const bool append = s_.FScanMode == ScanMode::kAppend;

    if (o.cropBlackBorder) take(deps_.imaging.RemoveBorder(page(), o.settings.RemoveBlackBorder_Threshold));

    bool blank = false;
    if (!append) {
        if (o.deleteBlank) blank = IsBlank(page(), o);
    } else if (s_.FCutMode == kCutBlankPage || o.deleteBlank) {
        s_.FPrevPageBlank = s_.FPageBlank;
        blank = IsBlank(page(), o);
    }
    s_.FPageBlank = blank;

    if (append && s_.FPageNo > s_.FPagesPerFile) s_.FNewFilePending = true;

    if (blank && append && s_.FCutMode == kCutBlankPage) {
        if (!o.duplex) {
            s_.FNewFilePending = true;
        } else if (backSide == 1 && s_.FPrevPageBlank) {
            // Both sides of the sheet blank: a separator sheet. Its front
            // was placed unless blank pages are deleted anyway.
            if (!o.deleteBlank) {
                deps_.sink.RemoveLastPage();
                if (s_.FStoredInBatch > 0) --s_.FStoredInBatch;
                --s_.FPageNo;
            }
            s_.FNewFilePending = true;
            return;
        }
    }
    if (blank && (o.deleteBlank || (s_.FCutMode == kCutBlankPage && !o.duplex))) return;

    if (o.autoCrop) {
        PageRect none{0, 0, 0, 0};
        take(deps_.imaging.Crop(page(), &none, 2, o.settings.AutoCrop_EdgeWidth));
    }
    if (o.deskew) {
        const double a = deps_.imaging.GetObliquity(page());
        if (std::fabs(a) > imageops::kDeskewMinDeg) {
            if (auto sz = platform::ReadDibShape(page()))
                take(deps_.imaging.Rotate(page(), -a, sz->width / 2, sz->height / 2));
        }
    }
    if (o.smoothBackground) take(deps_.imaging.SmoothBackground(page(), o.settings));
    switch (s_.FRotateMode) {
        case kRotateLeft90:
            take(deps_.imaging.RotateExpand(page(), backSide ? 90.0 : -90.0));
            break;
        case kRotateRight90:
            take(deps_.imaging.RotateExpand(page(), backSide ? -90.0 : 90.0));
            break;
        case kRotate180:
            take(deps_.imaging.RotateExpand(page(), 180.0));
            break;
        default:
            break;
    }

    // Barcode separators (append scans only).
    barcode::BarcodeResults codes;
    bool decoded = false;
    bool defaultName = false;
    BarcodeFields fields;
    bool fieldsRead = false;
    if (append && s_.FCutMode == kCutBarcode && deps_.reader) {
        fields = Fields();
        fieldsRead = true;
        // Whether a barcode outside the fields' areas still counts: it
        // starts a file unless one is pending, or one is open and a required
        // barcode field (found only in its area) vetoes the cut anyway.
        const bool anyCounts = !s_.FNewFilePending && !(s_.FTargetNode && HasRequiredBarcodeField(fields));
        codes = ReadBarcodes(page(), fields, anyCounts);
        decoded = true;
        if (!codes.empty() && !s_.FNewFilePending) {
            s_.FNewFilePending = true;
            if (fields.hasBarcodeField) {
                for (const archive::FieldRecord& f : fields.fields) {
                    if (f.RecogModule == 1 && f.IsRequired == 1 && Pick(f, codes).empty()) {
                        // A separator without its required field does not
                        // start a file while one is open; with none open the
                        // page still needs one, under the default name.
                        if (s_.FTargetNode)
                            s_.FNewFilePending = false;
                        else
                            defaultName = true;
                        break;
                    }
                }
            }
        }
    }

    // Work files.
    auto size = platform::ReadDibShape(page());
    if (!size) return;
    const int bits = size->bitCount;
    const int n = s_.FScanCount;
    imageio::TImageRec rec;
    rec.XDpi = s_.FXDpi > 0 ? s_.FXDpi : size->xDpi;
    rec.YDpi = s_.FYDpi > 0 ? s_.FYDpi : size->yDpi;
    rec.Dib = page();
    if (!deps_.work.SavePage(n, rec)) {
        Stop("扫描的页面无法写入临时文件夹 " + deps_.work.Dir() +
             "（磁盘已满、不可写，或留有未存入的页面），扫描已停止。已存入的页面不受影响。");
        return;
    }
    deps_.work.SaveThumbnail(n, page());

    if (s_.FNewFilePending) {
        s_.FNewFilePending = false;
        s_.FPageNo = 1;
        if (!fieldsRead) fields = Fields();
        std::string name;
        std::vector<std::string> values;
        bool withValues = false;
        if (fields.hasBarcodeField && !defaultName) {
            if (!decoded && deps_.reader) {
                codes = ReadBarcodes(page(), fields, false);
                decoded = true;
            }
            if (!codes.empty() && !fields.fields.empty()) name = Pick(fields.fields.front(), codes);
            if (name.empty()) name = kNoBarcodeName;
            // Barcode text is outside input: it names a folder only once it passed the name check.
            name = archive::UsableArchiveName(name);
            if (fields.barcodeFieldNotFirst && !fields.fields.empty() && fields.fields.front().RecogModule == 1) {
                withValues = true;
                for (size_t i = 1; i < fields.fields.size(); ++i) values.push_back(Pick(fields.fields[i], codes));
            }
        }
        auto made = deps_.sink.NewFile(name, withValues ? &values : nullptr);
        if (made) s_.FTargetNode = made;
    }

    PagePlacement p;
    p.mode = s_.FScanMode;
    p.target = s_.FPageNo;
    p.bitsPerPixel = bits;
    p.workNumber = n;
    p.file = s_.FTargetNode;
    if (s_.FScanMode == ScanMode::kInsert) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%5.5d", ++s_.FInsertSequence);
        char number[16];
        std::snprintf(number, sizeof number, "%7.7d", s_.FInsertAfterPage);
        p.insertName = s_.FInsertDir + s_.FPagePrefix + number + suffix;
        ++s_.FInsertedInBatch;
    }
    if (s_.FScanMode == ScanMode::kReplace) {
        const int k = s_.FPageNo - s_.FReplaceBase;
        if (k >= 0 && k < static_cast<int>(s_.FReplacePages.size())) p.replacing = s_.FReplacePages[k];
    }
    const PlaceResult placed = deps_.sink.PlacePage(p);
    if (!placed.stored) {
        Stop(std::string());  // the sink has told the operator where the page was kept
        return;
    }
    ++s_.FStoredInBatch;
    // Pages past the end of a replaced list go into one file, as appended ones do.
    if (placed.file && s_.FScanMode != ScanMode::kInsert) s_.FTargetNode = placed.file;
    ++s_.FPageNo;
}

}  // namespace docketeer::capture
