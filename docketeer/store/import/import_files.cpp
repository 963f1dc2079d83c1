#include "docketeer/store/import/import_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "docketeer/store/imageio/imageio.h"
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

/// A rendered PDF page with the resolution its header carries.
imageio::TImageRec WithHeaderDpi(DibHandle dib) {
    platform::ScopedGlobalLock lock(dib);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(lock.get());
    return {platform::PpmToDpi(h->biXPelsPerMeter), platform::PpmToDpi(h->biYPelsPerMeter), dib};
}

/// One PDF page as a worker made it: rendered, tested for blankness and
/// encoded into a hidden work file in the page folder, which goes away
/// with the result unless the page is placed. A page found blank that may
/// lead the document is dropped unencoded; should it turn out to follow a
/// page with content, it is rendered again, so no picture waits in memory
/// beyond the workers' pixel budget.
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
    ImportMemory memory;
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
    const int threads = threads_ > 0 ? threads_ : pages::IdleCores();
    // Each worker renders from a document of its own; the probe serves the first.
    std::vector<std::unique_ptr<PdfRenderer>> renderers(static_cast<size_t>(threads));
    renderers[0] = std::move(probe);
    const std::string workName = dir_ + pages_.PageFileName(next);
    const std::string thumbWorkName = pages_.ThumbnailPath(workName + ".jpg");
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(thumbWorkName).parent_path(), ec);
    }
    // The page's file and thumbnail, encoded into work files; any thread.
    auto encode = [&](RenderedPage& out, DibHandle page) {
        out.ext = pages::PageExtensionFor(imageio::DibBitCount(page));
        out.file = std::make_unique<platform::fs::PendingFile>(workName + out.ext, steps_);
        const imageio::TImageRec rec = WithHeaderDpi(page);
        errno = 0;
        out.encoded = out.file->ok() &&
                      imageio::SaveImageAs(&rec, out.file->path(), workName + out.ext, imageio::SaveTo::kInPlace) == 1;
        if (!out.encoded) out.error = out.file->ok() ? errno : out.file->error();
        out.thumb = std::make_unique<platform::fs::PendingFile>(thumbWorkName, steps_);
        out.thumbMade =
            out.thumb->ok() && pagelist::WriteThumbnailInPlace(out.thumb->path(), page, pages::kThumbnailCacheSide,
                                                               pages::kThumbnailCacheSide);
    };
    // Only leading blank pages are passed over: a page after one known to
    // hold something needs no blank test.
    std::atomic<int> firstContent{count};
    // The pixels rendered at once over all workers stay within one page's
    // budget: a worker waits for room before rendering a large page.
    pages::SharedBudget pixels(PdfRenderer::kMaxPagePixels);
    auto make = [&](PdfRenderer& r, int k, bool mayLead) {
        RenderedPage out;
        const int64_t size = r.PagePixels(k);
        struct Returned {
            int64_t size;
            ~Returned() { ReturnLargePageMemory(size); }
        } returned{size};
        const pages::SharedBudget::Share share = pixels.Take(size);
        FreeDib page{r.RenderPage(k)};
        if (!page.h) return out;
        out.rendered = true;
        if (mayLead && k < firstContent && IsBlankPage(page.h, 250) == 0) {
            out.blank = true;
            return out;
        }
        int seen = firstContent;
        while (k < seen && !firstContent.compare_exchange_weak(seen, k)) {
        }
        encode(out, page.h);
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
        [&memory] { memory.WorkerEnds(); });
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
                RenderedPage made = again ? make(*again, k, false) : RenderedPage();
                memory.RenderedAside();
                return made;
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
