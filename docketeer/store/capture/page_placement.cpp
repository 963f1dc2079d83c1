#include "docketeer/store/capture/page_placement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "docketeer/store/database/connection.h"
#include "docketeer/store/pagelist/page_list_rules.h"

namespace docketeer::capture {

namespace fs = std::filesystem;
using archive::TreeNode;

PagePlacer::PagePlacer(archive::TImageManager& archive, WorkFiles& work, common::MessageSink& ui,
                       std::function<BarcodeFields()> fields, std::function<void(TreeNode*)> selectNode)
    : archive_(archive), work_(work), ui_(ui), fields_(std::move(fields)), selectNode_(std::move(selectNode)) {}

TreeNode* PagePlacer::FindFile(const FileRef& ref) const {
    TreeNode* root = archive_.Tree().Root();
    if (!root) return nullptr;
    TreeNode* type = archive_.FindChildById(root, ref.typeId);
    TreeNode* folder = type ? archive_.FindChildById(type, ref.folderId) : nullptr;
    TreeNode* file = folder ? archive_.FindChildById(folder, ref.fileId) : nullptr;
    return archive::NodeKind(file) == archive::kFileKind ? file : nullptr;
}

FileRef PagePlacer::RefOf(const TreeNode* file) {
    const TreeNode* folder = file->Parent();
    const TreeNode* type = folder->Parent();
    return FileRef{type->Data()->Id, folder->Data()->Id, file->Data()->Id};
}

bool PagePlacer::MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without the no-replace rename: a hard link fails on an existing name too.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
    }
    if (errno == EXDEV || errno == EPERM) {
        std::error_code ec;
        if (fs::copy_file(from, to, fs::copy_options::none, ec)) {  // fails on an existing target
            fs::remove(from, ec);
            return true;
        }
    }
    return false;
}

void PagePlacer::KeepUnplaced(const std::string& workPage, const std::string& workThumb, const std::string& why) {
    const fs::path page(workPage);
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string kept;
    for (int tries = 0; tries < 100; ++tries) {
        kept = (page.parent_path() /
                ("未存入-" + std::string(stamp) + "-" + std::to_string(++kept_) + page.extension().string()))
                   .string();
        if (MoveNoReplace(workPage, kept)) break;
        kept.clear();
    }
    std::error_code ec;
    fs::remove(workThumb, ec);
    ui_.Error("扫描的页面未能存入档案（" + why + "）" +
              (kept.empty() ? std::string("。") : "，图像保留在 " + kept + "。"));
}

void PagePlacer::RemoveLastPage() {
    pagelist::PageListModel& list = archive_.PageList();
    if (list.Count() == 0) return;
    const int last = list.Count() - 1;
    const std::string path = archive_.PagePath(last);
    list.RemoveItem(last);
    archive_.DeletePage(path);
}

std::optional<FileRef> PagePlacer::NewFile(const std::string& name, const std::vector<std::string>* values) {
    TreeNode* selected = archive_.Tree().Selected();
    if (!selected) return std::nullopt;
    const bool fileSelected = archive::NodeKind(selected) == archive::kFileKind;
    TreeNode* node = archive_.NewFile(selected, name, true, true);
    if (archive::NodeKind(node) != archive::kFileKind) return std::nullopt;
    const FileRef ref = RefOf(node);
    if (values && fields_) {
        try {
            const archive::FieldList fields = fields_().fields;
            std::vector<std::string> current;
            archive_.ReadIndexValues(fields, current, ref.typeId, ref.folderId, ref.fileId);
            for (size_t i = 1; i < current.size() && i - 1 < values->size(); ++i) current[i] = (*values)[i - 1];
            archive_.WriteIndexValues(fields, current, ref.typeId, ref.folderId, ref.fileId);
        } catch (const std::exception&) {
            // Index values from barcodes are a convenience: the page is placed without them.
        }
    }
    if (fileSelected) {
        if (selectNode_) {
            selectNode_(node);
        } else {
            archive_.Tree().SetSelected(node);
            archive_.ShowNode(node, nullptr);
        }
    }
    return ref;
}

std::optional<FileRef> PagePlacer::PlacePage(const PagePlacement& p) {
    const std::string workPage = work_.PagePath(p.workNumber, p.bitsPerPixel);
    const std::string workThumb = work_.ThumbnailPath(p.workNumber);
    const std::string ext = p.bitsPerPixel < 8 ? ".tif" : ".jpg";
    std::optional<FileRef> file;
    if (p.mode == ScanMode::kInsert) {
        PlaceInsert(p, workPage, workThumb, ext);
    } else if (p.mode == ScanMode::kReplace && p.target < archive_.PageList().Count()) {
        PlaceReplace(p, workPage, workThumb, ext);
    } else {
        file = PlaceAppend(p, workPage, workThumb, ext);
    }
    std::error_code ec;
    fs::remove(workPage, ec);
    fs::remove(workThumb, ec);
    return file;
}

void PagePlacer::PlaceInsert(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                             const std::string& ext) {
    const std::string target = p.insertName + ext;
    if (!MoveNoReplace(workPage, target)) {
        KeepUnplaced(workPage, workThumb, "无法移到 " + target);
        return;
    }
    MoveNoReplace(workThumb, archive_.ThumbnailPath(target));
    pagelist::PageListModel& list = archive_.PageList();
    const int count = list.Count();
    const int at = std::clamp(p.target, 0, count);
    // The item takes its file from the page it now stands before.
    pagelist::PageItem item;
    if (count > 0) {
        const pagelist::PageItem& next = list.Item(at < count ? at : count - 1);
        int nextPage = 0;
        try {
            nextPage = std::stoi(next.Sub(pagelist::kSubPageNumber));
        } catch (const std::exception&) {
        }
        item.SubItems = {next.Sub(pagelist::kSubFileName), std::to_string(nextPage + p.workNumber - 1),
                         next.Sub(pagelist::kSubFileOrder), ext, target};
    } else {
        item.SubItems = {"", std::to_string(p.workNumber), "", ext, target};
    }
    item.Caption = std::string(pagelist::kInsertScanCaption) + std::to_string(p.workNumber);
    item.ImageIndex = pagelist::kImageNone;
    list.InsertItem(at, std::move(item));
    archive_.ArrangeThumbnails(at - 1);
    list.MakeVisible(at);
}

void PagePlacer::PlaceReplace(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                              const std::string& ext) {
    const std::string old = archive_.PagePath(p.target);
    const std::string target = fs::path(old).replace_extension(ext).string();
    const std::string oldThumb = archive_.ThumbnailPath(old);
    std::error_code ec;
    // The old page steps aside first and goes only once the new one stands in its place.
    std::string aside;
    if (fs::exists(old, ec)) {
        for (int n = 0; n < 100 && aside.empty(); ++n) {
            std::string candidate = old + ".old" + (n ? std::to_string(n) : "");
            if (MoveNoReplace(old, candidate)) aside = candidate;
        }
        if (aside.empty()) {
            KeepUnplaced(workPage, workThumb, "无法替换 " + old);
            return;
        }
    }
    if (!MoveNoReplace(workPage, target)) {
        if (!aside.empty()) MoveNoReplace(aside, old);
        KeepUnplaced(workPage, workThumb, "无法移到 " + target);
        return;
    }
    if (!aside.empty()) fs::remove(aside, ec);
    fs::remove(oldThumb, ec);  // a thumbnail is a cache: the new one takes its place
    fs::remove(archive_.ThumbnailPath(target), ec);
    MoveNoReplace(workThumb, archive_.ThumbnailPath(target));
    pagelist::PageListModel& list = archive_.PageList();
    list.Change(p.target, [&](pagelist::PageItem& item) {
        if (item.SubItems.size() <= pagelist::kSubExtension) item.SubItems.resize(pagelist::kSubExtension + 1);
        item.SubItems[pagelist::kSubExtension] = ext;
        item.ImageIndex = pagelist::kImageNone;
    });
    list.ClearSelection();
    list.SetSelected(p.target, true);
    list.MakeVisible(p.target);
}

std::optional<FileRef> PagePlacer::PlaceAppend(const PagePlacement& p, const std::string& workPage,
                                               const std::string& workThumb, const std::string& ext) {
    TreeNode* node = p.file ? FindFile(*p.file) : nullptr;
    if (!node) {
        TreeNode* selected = archive_.Tree().Selected();
        if (archive::NodeKind(selected) == archive::kFileKind)
            node = selected;
        else if (selected)
            node = archive_.NewFile(selected, "", true, false);
    }
    if (archive::NodeKind(node) != archive::kFileKind) {
        KeepUnplaced(workPage, workThumb, "没有可存入页面的文件");
        return std::nullopt;
    }
    const FileRef ref = RefOf(node);
    pagelist::PageListModel& list = archive_.PageList();
    int pageNo = p.target;
    if (p.mode == ScanMode::kReplace) {
        pageNo = 1;
        if (list.Count() > 0 && list.Item(list.Count() - 1).Sub(pagelist::kSubFileName) == node->Text()) {
            try {
                pageNo = std::stoi(list.Item(list.Count() - 1).Sub(pagelist::kSubPageNumber)) + 1;
            } catch (const std::exception&) {
            }
        }
    }
    const std::string dir = archive_.NodeDir(node, true);
    archive_.ForceDir(dir);
    const std::string target = dir + "/" + archive_.PageFileName(pageNo) + ext;
    if (!MoveNoReplace(workPage, target)) {
        KeepUnplaced(workPage, workThumb, "目标 " + target + " 已存在或无法写入");
        return ref;
    }
    const std::string thumb = archive_.ThumbnailPath(target);
    std::error_code ec;
    fs::remove(thumb, ec);  // a thumbnail left from an earlier page of that name
    MoveNoReplace(workThumb, thumb);

    // The list shows the page when it shows this file or its folder.
    const archive::ShownPages& shown = archive_.Shown();
    const bool fileShown = shown.FShownNode == node;
    const bool folderShown = shown.FShownNode == node->Parent();
    if (fileShown || folderShown) {
        pagelist::PageItem item;
        item.SubItems = {node->Text(), std::to_string(pageNo), std::to_string(node->Data() ? node->Data()->Order : 0),
                         ext};
        item.Caption = pagelist::PageCaption(node->Text(), pageNo, folderShown);
        item.ImageIndex = pagelist::kImageNone;
        const int at = list.AddItem(std::move(item));
        archive_.ArrangeThumbnails(at);
        archive_.DrawThumbnailItem(at);
        list.MakeVisible(at);
        list.Invalidate();
    }
    return ref;
}

}  // namespace docketeer::capture
