#include "docketeer/store/import/import_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/imageio/jpeg_rows.h"
#include "docketeer/store/pagelist/page_list_rules.h"
#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/store/pages/ordered_work.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::import {

namespace {

std::string LowerExt(const std::string& path) {
    size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string Question(const std::string& what) { return "无法识别的图像格式: " + what + ",是否继续?"; }

// A page read well that could not be stored (a full disk): why, from errno.
std::string WriteQuestion(const std::string& what, int error) {
    return "无法写入页面: " + what + " (" + std::strerror(error ? error : EIO) + "),是否继续?";
}

struct FreeDib {
    DibHandle h;
    ~FreeDib() {
        if (h) GlobalFree(h);
    }
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// One PDF page as a worker made it: rendered, tested for blankness and
/// encoded into a hidden work file in the page folder, which goes away
/// with the result unless the page is placed. A page found blank that may
/// lead the document is dropped unencoded; should it turn out to follow a
/// page with content, it is rendered again, so no picture waits in memory
/// beyond the workers' pixel budget. Only a page that may lead is ever
/// whole in memory; the others are encoded band by band as they render.
struct RenderedPage {
    bool rendered = false;
    bool blank = false;
    std::string ext;
    std::unique_ptr<platform::fs::PendingFile> file;
    bool encoded = false;
    int error = 0;  ///< why it was not encoded
    /// Its cached thumbnail, made from the rendered picture, so the list
    /// does not decode the page again on the window's thread.
    std::unique_ptr<platform::fs::PendingFile> thumb;
    bool thumbMade = false;
};

// sums[i] += row[i] for n bytes, in runs of a fixed length the compiler
// turns into vector adds.
void AddRow(uint32_t* __restrict sums, const uint8_t* __restrict row, size_t n) {
    constexpr size_t kRun = 32;
    size_t i = 0;
    for (; i + kRun <= n; i += kRun)
        for (size_t k = 0; k < kRun; ++k) sums[i + k] += row[i + k];
    for (; i < n; ++i) sums[i] += row[i];
}

// A new 24-bit picture of width x height at `dpi`, its rows zeroed or not.
DibHandle NewColourPage(int width, int height, int dpi, bool zeroRows) {
    BITMAPINFOHEADER h{};
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biPlanes = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = platform::DpiToPpm(dpi);
    return platform::AllocDib(h, nullptr, 0, zeroRows);
}

// Page `index` whole, as RenderPage makes it, put together from bands of
// at most `bandPixels`: only the page itself is whole in memory, not the
// renderer's own pictures of it. Null when it cannot be rendered.
DibHandle WholeFromBands(PdfRenderer& r, int index, int64_t bandPixels) {
    platform::ScopedGlobal dib;
    std::optional<platform::ScopedGlobalLock> lock;
    platform::DibView v;
    int filled = 0;
    const bool rendered = r.RenderBands(index, bandPixels, [&](const PageBand& band) {
        if (band.top == 0) {
            dib.reset(NewColourPage(band.width, band.height, band.dpi, false));
            if (!dib.get()) return false;
            lock.emplace(dib.get());
            if (!v.Open(lock->get(), lock->size())) return false;
        }
        if (!lock || band.width != v.width || band.top != filled || band.rows > v.height - filled) return false;
        filled += band.rows;
        const size_t rowBytes = static_cast<size_t>(band.width) * 3;
        for (int y = 0; y < band.rows; ++y) {
            auto* row = const_cast<uint8_t*>(v.Row(v.height - 1 - (band.top + y)));  // bottom up
            std::memcpy(row, band.first + y * band.stride, rowBytes);
            std::memset(row + rowBytes, 0, static_cast<size_t>(v.stride) - rowBytes);
        }
        return true;
    });
    lock.reset();
    return rendered && filled == v.height ? static_cast<DibHandle>(dib.release()) : nullptr;
}

// A rendered page written as its bands come: the page's JPEG work file
// and a picture reduced by a whole factor, of at least the thumbnail's
// size, from which the thumbnail is made once the last band is in. So a
// page in bands is never whole in memory; a whole page goes through the
// same steps, as one band.
class PageFromBands {
public:
    PageFromBands(RenderedPage& out, const std::string& pagePath, const std::string& thumbPath,
                  const platform::fs::FileSteps& steps)
        : out_(out), pagePath_(pagePath), thumbPath_(thumbPath), steps_(steps) {}

    /// False once the page cannot be written; the reason is in the result.
    bool Take(const PageBand& band) {
        if (band.top == 0 && !Start(band)) return false;
        if (out_.error) return false;
        if (!out_.file || band.width != width_ || band.top != done_) return Failed(EIO);
        errno = 0;
        if (!jpeg_.Write(band.first, band.stride, band.rows)) return Failed(errno);
        for (int y = 0; y < band.rows; ++y) Reduce(band.first + y * band.stride);
        return true;
    }

    /// Ends the page once RenderBands is done, `rendered` as it said: a
    /// page that could not be written was rendered all the same.
    void Finish(bool rendered) {
        out_.rendered = rendered || out_.error != 0;
        if (!rendered) return;
        errno = 0;
        if (done_ != height_ || !jpeg_.Finish()) {
            Failed(errno);
            return;
        }
        out_.encoded = true;
        out_.thumb = std::make_unique<platform::fs::PendingFile>(thumbPath_, steps_);
        out_.thumbMade = out_.thumb->ok() &&
                         pagelist::WriteThumbnailInPlace(out_.thumb->path(), static_cast<DibHandle>(reduced_.get()),
                                                         pages::kThumbnailCacheSide, pages::kThumbnailCacheSide);
    }

private:
    bool Start(const PageBand& band) {
        width_ = band.width;
        height_ = band.height;
        out_.ext = pages::PageExtensionFor(24);
        out_.file = std::make_unique<platform::fs::PendingFile>(pagePath_ + out_.ext, steps_);
        if (!out_.file->ok()) return Failed(out_.file->error());
        errno = 0;
        if (!jpeg_.Start(out_.file->path(), band.width, band.height, band.dpi, band.dpi)) return Failed(errno);
        // The largest whole factor that keeps the picture as large as the
        // thumbnail fitted into its square.
        const double fit = std::min(1.0, static_cast<double>(pages::kThumbnailCacheSide) / std::max(width_, height_));
        factor_ = std::max(1, static_cast<int>(std::min(width_ / std::max(1.0, std::floor(width_ * fit)),
                                                        height_ / std::max(1.0, std::floor(height_ * fit)))));
        // The page's own resolution, as a thumbnail of the whole page has.
        reduced_.reset(
            NewColourPage((width_ + factor_ - 1) / factor_, (height_ + factor_ - 1) / factor_, band.dpi, true));
        if (!reduced_.get()) return Failed(ENOMEM);
        sums_.assign(static_cast<size_t>(width_) * 3, 0);
        return true;
    }

    // Adds the next row of the page to the sums of the reduced picture's
    // current row, which is written out once its last page row is in. Rows
    // are summed down first, pixel by pixel, and across once per reduced row.
    void Reduce(const uint8_t* row) {
        AddRow(sums_.data(), row, sums_.size());
        ++done_;
        const int rowsIn = (done_ - 1) % factor_ + 1;
        if (rowsIn < factor_ && done_ < height_) return;
        platform::ScopedGlobalLock lock(reduced_.get());
        platform::DibView v;
        if (v.Open(lock.get(), lock.size())) {
            auto* dst = const_cast<uint8_t*>(v.Row(v.height - 1 - (done_ - 1) / factor_));
            const uint32_t* sum = sums_.data();
            for (int bx = 0, x = 0; bx < v.width; ++bx, dst += 3) {
                const int cols = std::min(factor_, width_ - x);
                uint32_t b = 0, g = 0, r = 0;
                for (int k = 0; k < cols; ++k, sum += 3) {
                    b += sum[0];
                    g += sum[1];
                    r += sum[2];
                }
                x += cols;
                const uint32_t n = static_cast<uint32_t>(cols * rowsIn);
                dst[0] = static_cast<uint8_t>((b + n / 2) / n);
                dst[1] = static_cast<uint8_t>((g + n / 2) / n);
                dst[2] = static_cast<uint8_t>((r + n / 2) / n);
            }
        }
        std::fill(sums_.begin(), sums_.end(), 0);
    }

    bool Failed(int error) {
        if (!out_.error) out_.error = error ? error : EIO;
        return false;
    }

    RenderedPage& out_;
    const std::string& pagePath_;
    const std::string& thumbPath_;
    const platform::fs::FileSteps& steps_;
    imageio::JpegRows jpeg_;
    platform::ScopedGlobal reduced_{nullptr};
    std::vector<uint32_t> sums_;
    int width_ = 0, height_ = 0, factor_ = 1, done_ = 0;
};

}  // namespace

// Shows the bar for one import and hides it however the import ends.
class FileImporter::ProgressRun {
public:
    /// `units`: the sources, none of them opened yet.
    ProgressRun(pages::Progress* bar, int units) : bar_(bar), max_(units), more_(units > 0) {
        if (!bar_) return;
        bar_->Reset(max_);
        if (more_) bar_->SetMoreToCome(true);
        bar_->Show();
    }
    ~ProgressRun() {
        if (bar_) bar_->Hide();
    }
    void Add(int units) {
        max_ += units;
        if (bar_) bar_->SetMaximum(max_);
    }
    /// A source was opened and holds `pages` pages: they take the place of
    /// the one unit it was counted as. While sources are left unopened the
    /// total is a least count.
    void Opened(int pages, bool moreToOpen) {
        if (pages != 1) Add(pages - 1);
        if (moreToOpen == more_) return;
        more_ = moreToOpen;
        if (bar_) bar_->SetMoreToCome(more_);
    }
    void Step() {
        if (bar_) bar_->Step();
    }
    void Text(const std::string& what) {
        if (bar_) bar_->SetText(what);
    }
    /// At a page boundary: the window is served; true when the job is to stop.
    bool StopHere() {
        if (!bar_) return false;
        bar_->KeepAlive();
        return bar_->StopRequested();
    }
    pages::Progress* Bar() { return bar_; }

private:
    pages::Progress* bar_;
    int max_;
    bool more_;
};

int HighestPageNumber(const std::vector<std::string>& names, const std::string& prefix) {
    int top = 0;
    for (const std::string& name : names) {
        if (name.size() < prefix.size() + 7) continue;
        bool match = true;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(name[i])) !=
                std::tolower(static_cast<unsigned char>(prefix[i])))
                match = false;
        const std::string digits = name.substr(prefix.size(), 7);
        if (!match || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        top = std::max(top, std::stoi(digits));
    }
    return top;
}

FileImporter::FileImporter(archive::Catalog& catalog, pagelist::PageListController& pages, common::MessageSink& ui,
                           RendererFactory makeRenderer, const platform::fs::FileSteps& steps)
    : catalog_(catalog), pages_(pages), ui_(ui), makeRenderer_(std::move(makeRenderer)), steps_(steps) {}

int FileImporter::InsertPosition(const std::string& typeName, const std::string& folderName,
                                 const std::string& fileName, int fileOrder, int lastPage) const {
    const pagelist::ShownPages& shown = pages_.Shown();
    const bool onShow = shown.FCurTypeName == typeName && shown.FCurFolderName == folderName &&
                        (shown.FCurFileName == fileName || shown.FCurFileID == 0);
    if (!onShow) return -1;
    const pagelist::PageListModel& list = pages_.List();
    if (lastPage > 0) {
        int at = pages_.FindPageItem(fileName, std::to_string(lastPage), 0);
        if (at >= 0) return at + 1;
    }
    for (int i = list.Count() - 1; i >= 0; --i) {
        const pagelist::PageItem& item = list.Item(i);
        const int order = std::atoi(item.Sub(2).c_str());
        const int page = std::atoi(item.Sub(1).c_str());
        if (order < fileOrder || (item.Sub(0) == fileName && page < lastPage + 1)) return i + 1;
    }
    return 0;
}

int FileImporter::StorePage(const imageio::TImageRec& page, const std::string& copyFrom, int& nextNumber, int& position,
                            int fileOrder, const std::string& fileName) {
    const std::string ext = pages::PageExtensionFor(imageio::DibBitCount(page.Dib));
    std::string path = dir_ + pages_.PageFileName(nextNumber) + ext;
    // Never over a file: a stray page of another case or extension keeps its place.
    while (pages::FileExists(path)) path = dir_ + pages_.PageFileName(++nextNumber) + ext;
    if (!copyFrom.empty()) {
        if (!platform::fs::CopyFile(copyFrom, path, false, steps_)) return errno ? errno : EIO;
    } else {
        platform::fs::PendingFile file(path, steps_);
        if (!file.ok()) return file.error();
        errno = 0;
        if (imageio::SaveImageAs(&page, file.path(), path, imageio::SaveTo::kInPlace) != 1) return errno ? errno : EIO;
        if (!file.Commit(false, false)) return file.error();
    }
    Listed(path, ext, nextNumber, position, fileOrder, fileName);
    return 0;
}

bool FileImporter::PlacePage(const std::string& encoded, const std::string& ext, const std::string& thumb,
                             int& nextNumber, int& position, int fileOrder, const std::string& fileName) {
    // Never over a file: a stray page of another case or extension keeps its place.
    for (;;) {
        std::string path = dir_ + pages_.PageFileName(nextNumber) + ext;
        if (pages::FileExists(path)) {
            ++nextNumber;
            continue;
        }
        if (steps_.RenameNoReplace(encoded, path) == 0) {
            // A stale thumbnail of that name would show another page.
            const std::string thumbPath = pages_.ThumbnailPath(path);
            if (thumb.empty() || steps_.Rename(thumb, thumbPath) != 0) steps_.Unlink(thumbPath);
            Listed(path, ext, nextNumber, position, fileOrder, fileName);
            return true;
        }
        if (errno != EEXIST) return false;
        ++nextNumber;
    }
}

void FileImporter::Listed(const std::string& path, const std::string& ext, int& nextNumber, int& position,
                          int fileOrder, const std::string& fileName) {
    // The operator may edit the page later: owner write permission at least.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IRUSR);
    ++stored_;
    if (position >= 0) {
        pagelist::PageItem item;
        item.SubItems = {fileName, std::to_string(nextNumber), std::to_string(fileOrder), ext};
        item.Caption = pagelist::PageCaption(fileName, nextNumber, pages_.Shown().FCurFileID == 0);
        item.ImageIndex = pagelist::kImageNone;
        item.Selected = true;
        // Laid out as it comes, so that each page shows in its own place
        // while the import runs.
        pagelist::PageListModel& list = pages_.List();
        list.BeginUpdate();
        list.InsertItem(position, std::move(item));
        list.ArrangeThumbnails(position++);
        list.EndUpdate();
    }
    ++nextNumber;
}

bool FileImporter::ImportPdf(const std::string& source, int& next, int& position, int fileOrder,
                             const std::string& fileName, ProgressRun& progress, bool moreToOpen) {
    // However it ends, the memory the import freed goes back once its
    // workers and documents are gone (this is made first, so it goes last).
    struct ReturnedAtEnd {
        ~ReturnedAtEnd() { ReturnImportMemory(); }
    } returnedAtEnd;
    std::unique_ptr<PdfRenderer> probe = makeRenderer_();
    if (!probe->Open(source) || probe->PageCount() < 1) {
        progress.Opened(1, moreToOpen);
        progress.Step();
        return ui_.Ask(Question(probe->Locked() ? source + " (文档受密码保护)" : source));
    }
    const int count = probe->PageCount();
    progress.Opened(count, moreToOpen);
    const std::string what = "导入 " + BaseName(source);
    progress.Text(what);
    const int asked = threads_ > 0 ? threads_ : pages::IdleCores();
    // The pixels rendered at once over all workers stay within one budget.
    // A page that may lead is rendered whole, for its blank test; any other
    // renders in bands of its worker's part of the budget. A part is a third
    // of a page at least (each band costs the renderer the page's drawing
    // again), so only as many workers start as the budget has parts for.
    const bool inBands = probe->RendersInBands();
    const int64_t bandPixels =
        std::max(kPixelsInFlight / asked, (std::max<int64_t>(1, probe->PagePixels(0)) + kMostBands - 1) / kMostBands);
    const int threads = inBands ? static_cast<int>(std::clamp<int64_t>(kPixelsInFlight / bandPixels, 1, asked)) : asked;
    // Each worker renders from a document of its own; the probe serves the first.
    std::vector<std::unique_ptr<PdfRenderer>> renderers(static_cast<size_t>(threads));
    renderers[0] = std::move(probe);
    const std::string workName = dir_ + pages_.PageFileName(next);
    const std::string thumbWorkName = pages_.ThumbnailPath(workName + ".jpg");
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(thumbWorkName).parent_path(), ec);
    }
    // Only leading blank pages are passed over: a page after one known to
    // hold something needs no blank test.
    std::atomic<int> firstContent{count};
    pages::SharedBudget pixels(kPixelsInFlight);
    auto make = [&](PdfRenderer& r, int k, bool mayLead) {
        RenderedPage out;
        const int64_t size = r.PagePixels(k);
        struct Returned {
            int64_t size;
            ~Returned() { ReturnLargePageMemory(size); }
        } returned{size};
        PageFromBands writer(out, workName, thumbWorkName, steps_);
        const PdfRenderer::TakeBand take = [&](const PageBand& band) { return writer.Take(band); };
        if (mayLead && k < firstContent) {
            const pages::SharedBudget::Share share = pixels.Take(size);
            // Asked again: a page before it may have been found to hold
            // something while this one waited.
            if (k < firstContent) {
                FreeDib page{WholeFromBands(r, k, bandPixels)};
                if (!page.h) return out;
                if (IsBlankPage(page.h, 250) == 0) {
                    out.rendered = out.blank = true;
                    return out;
                }
                int seen = firstContent;
                while (k < seen && !firstContent.compare_exchange_weak(seen, k)) {
                }
                writer.Finish(TakeWholePage(page.h, take));
                // The whole page's block goes back now, not with the import.
                GlobalFree(page.h);
                page.h = nullptr;
                GlobalTrim();
                return out;
            }
        }
        const pages::SharedBudget::Share share = pixels.Take(inBands ? std::min(size, bandPixels) : size);
        writer.Finish(r.RenderBands(k, bandPixels, take));
        return out;
    };
    // As a worker ends, its heap lets go of the page-sized blocks it kept.
    pages::OrderedWork<RenderedPage> work(
        count, threads, 2 * threads,
        [&](int worker, int k) {
            std::unique_ptr<PdfRenderer>& r = renderers[static_cast<size_t>(worker)];
            if (!r) {
                r = makeRenderer_();
                if (!r->Open(source)) return RenderedPage();
            }
            return make(*r, k, true);
        },
        ReturnWorkerPageMemory);
    std::unique_ptr<PdfRenderer> again;  // for blank pages found to follow content
    bool skipping = true;
    // Each page stands alone: one that cannot be stored costs only itself.
    for (int k = 0; k < count; ++k) {
        if (progress.StopHere()) {
            stopped_ = true;
            work.Finish(progress.Bar());
            return false;
        }
        RenderedPage page = work.Take(progress.Bar());
        progress.Step();
        const std::string where = source + " (第" + std::to_string(k + 1) + "页)";
        if (page.rendered && page.blank) {
            if (skipping) continue;
            // Blank, but after a page with content: made again, on a worker
            // while the window stays alive.
            page = pages::RunAside(progress.Bar(), [&] {
                if (!again) {
                    again = makeRenderer_();
                    if (!again->Open(source)) again.reset();
                }
                return again ? make(*again, k, false) : RenderedPage();
            });
        }
        if (page.rendered) skipping = false;
        if (!page.rendered) {
            if (!ui_.Ask(Question(where))) return false;
        } else if (!page.encoded) {
            if (!ui_.Ask(WriteQuestion(where, page.error))) return false;
        } else if (!PlacePage(page.file->path(), page.ext, page.thumbMade ? page.thumb->path() : "", next, position,
                              fileOrder, fileName)) {
            if (!ui_.Ask(WriteQuestion(where, errno))) return false;
        }
    }
    return true;
}

int FileImporter::ImportFiles(const std::vector<std::string>& sources, const std::string& typeName,
                              const std::string& folderName, const std::string& fileName, int fileOrder) {
    dir_ = catalog_.ImagesRoot() + typeName + "/" + folderName + "/" + fileName + "/";
    const int last = HighestPageNumber(pages::CollectPages(dir_, pages_.PagePrefix()), pages_.PagePrefix());
    int position = InsertPosition(typeName, folderName, fileName, fileOrder, last);
    const int first = position;
    if (position >= 0) pages_.List().ClearSelection();
    int next = last + 1;
    stored_ = 0;
    stopped_ = false;
    // The bar counts pages; a source not yet opened counts as one.
    auto accepted = [](const std::string& path) {
        const std::string ext = LowerExt(path);
        return ext == ".pdf" || ext == ".tif" || ext == ".jpg" || ext == ".bmp";
    };
    int unopened = static_cast<int>(std::count_if(sources.begin(), sources.end(), accepted));
    ProgressRun progress(progress_, unopened);

    for (const std::string& source : sources) {
        if (progress.StopHere()) {
            stopped_ = true;
            return first;
        }
        if (!accepted(source)) continue;
        progress.Text("导入 " + BaseName(source));
        const bool moreToOpen = --unopened > 0;
        if (LowerExt(source) == ".pdf") {
            if (!ImportPdf(source, next, position, fileOrder, fileName, progress, moreToOpen)) return first;
            continue;
        }
        imageio::TImageRec rec;
        const int n = imageio::LoadFile(source, &rec, 0);
        FreeDib firstImage{rec.Dib};
        if (n < 1 || !rec.Dib) {
            progress.Opened(1, moreToOpen);
            progress.Step();
            if (!ui_.Ask(Question(source))) return first;
            continue;
        }
        progress.Opened(n, moreToOpen);
        for (int k = 0; k < n; ++k) {
            if (k > 0 && progress.StopHere()) {
                stopped_ = true;
                return first;
            }
            imageio::TImageRec page = rec;
            FreeDib other{nullptr};
            if (k > 0) {
                page = {};
                imageio::LoadFile(source, &page, k);
                other.h = page.Dib;
            }
            // A single image is copied byte for byte; pages of a multi-page
            // file are written one by one, each with its own resolution.
            const int error =
                page.Dib ? StorePage(page, n == 1 ? source : std::string(), next, position, fileOrder, fileName) : 0;
            progress.Step();
            if (!page.Dib || error) {
                const std::string what = n > 1 ? source + " (第" + std::to_string(k + 1) + "页)" : source;
                if (!ui_.Ask(page.Dib ? WriteQuestion(what, error) : Question(source))) return first;
                progress.Add(k + 1 - n);  // the pages left out of this source
                break;
            }
        }
    }
    return first;
}

}  // namespace docketeer::import
