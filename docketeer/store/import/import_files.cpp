#include "docketeer/store/import/import_files.h"

#include <sys/stat.h>

#include <cctype>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_rules.h"
#include "docketeer/store/pages/page_files.h"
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

// Shows the bar for one import and hides it however the import ends.
class ProgressRun {
public:
    ProgressRun(pages::Progress* bar, int units) : bar_(bar), max_(units) {
        if (!bar_) return;
        bar_->Reset(max_);
        bar_->Show();
    }
    ~ProgressRun() {
        if (bar_) bar_->Hide();
    }
    void Add(int units) {
        max_ += units;
        if (bar_) bar_->SetMaximum(max_);
    }
    void Step() {
        if (bar_) bar_->Step();
    }

private:
    pages::Progress* bar_;
    int max_;
};

struct FreeDib {
    DibHandle h;
    ~FreeDib() {
        if (h) GlobalFree(h);
    }
};

}  // namespace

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
                           RendererFactory makeRenderer)
    : catalog_(catalog), pages_(pages), ui_(ui), makeRenderer_(std::move(makeRenderer)) {}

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

bool FileImporter::StorePage(DibHandle dib, const std::string& copyFrom, int& nextNumber, int& position, int fileOrder,
                             const std::string& fileName) {
    const std::string ext = imageio::DibBitCount(dib) < 8 ? ".tif" : ".jpg";
    std::string path = dir_ + pages_.PageFileName(nextNumber) + ext;
    // Never over a file: a stray page of another case or extension keeps its place.
    while (pages::FileExists(path)) path = dir_ + pages_.PageFileName(++nextNumber) + ext;
    bool stored;
    if (!copyFrom.empty()) {
        stored = platform::fs::CopyFile(copyFrom, path, false);
    } else {
        imageio::TImageRec rec;
        rec.Dib = dib;
        platform::ScopedGlobalLock lock(dib);
        const auto* h = static_cast<const BITMAPINFOHEADER*>(lock.get());
        rec.XDpi = platform::PpmToDpi(h->biXPelsPerMeter);
        rec.YDpi = platform::PpmToDpi(h->biYPelsPerMeter);
        stored = imageio::SaveImage(&rec, path) == 1;
    }
    if (!stored) return false;
    // The operator may edit the page later: owner write permission at least.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IRUSR);
    if (position >= 0) {
        pagelist::PageItem item;
        item.SubItems = {fileName, std::to_string(nextNumber), std::to_string(fileOrder), ext};
        item.Caption = pagelist::PageCaption(fileName, nextNumber, pages_.Shown().FCurFileID == 0);
        item.ImageIndex = pagelist::kImageNone;
        item.Selected = true;
        pages_.List().InsertItem(position++, std::move(item));
    }
    ++nextNumber;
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
    ProgressRun progress(progress_, static_cast<int>(sources.size()));

    for (const std::string& source : sources) {
        progress.Step();
        const std::string ext = LowerExt(source);
        if (ext == ".pdf") {
            std::unique_ptr<PdfRenderer> renderer = makeRenderer_();
            if (!renderer->Open(source) || renderer->PageCount() < 1) {
                if (!ui_.Ask(Question(source))) return first;
                continue;
            }
            progress.Add(renderer->PageCount());
            bool skipping = true;
            for (int k = 0; k < renderer->PageCount(); ++k) {
                progress.Step();
                FreeDib page{renderer->RenderPage(k)};
                if (!page.h) {
                    if (!ui_.Ask(Question(source + " (第" + std::to_string(k + 1) + "页)"))) return first;
                    break;
                }
                if (skipping && IsBlankPage(page.h, 250) == 0) continue;
                skipping = false;
                if (!StorePage(page.h, {}, next, position, fileOrder, fileName)) {
                    if (!ui_.Ask(Question(source + " (第" + std::to_string(k + 1) + "页)"))) return first;
                    break;
                }
            }
            continue;
        }
        if (ext != ".tif" && ext != ".jpg" && ext != ".bmp") continue;
        imageio::TImageRec rec;
        const int n = imageio::LoadFile(source, &rec, 0);
        FreeDib firstImage{rec.Dib};
        if (n < 1 || !rec.Dib) {
            if (!ui_.Ask(Question(source))) return first;
            continue;
        }
        for (int k = 0; k < n; ++k) {
            DibHandle dib = rec.Dib;
            imageio::TImageRec more;
            FreeDib other{nullptr};
            if (k > 0) {
                imageio::LoadFile(source, &more, k);
                other.h = more.Dib;
                dib = more.Dib;
            }
            // A single image is copied byte for byte; pages of a multi-page
            // file are written one by one.
            const bool ok = dib && StorePage(dib, n == 1 ? source : std::string(), next, position, fileOrder, fileName);
            if (!ok) {
                if (!ui_.Ask(Question(source))) return first;
                break;
            }
        }
    }
    return first;
}

}  // namespace docketeer::import
