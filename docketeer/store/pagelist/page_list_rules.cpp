#include "docketeer/store/pagelist/page_list_rules.h"

#include <cstdlib>

#include "docketeer/store/pages/page_names.h"

namespace docketeer::pagelist {

std::string PageCaption(const std::string& fileName, int page, bool wholeFolder) {
    return wholeFolder ? fileName + "-" + std::to_string(page) : std::to_string(page);
}

FileBlock FindFileBlock(const PageListModel& list, const std::string& fileName, int fileOrder,
                        const std::string& prefix) {
    FileBlock b;
    b.found = true;
    b.fileName = fileName;
    if (fileOrder >= 0) b.order = std::to_string(fileOrder);
    // The file's items are the run that carries its name: orders alone can
    // be shared by two files (edited rows), and a block must never take in
    // another file's items.
    int i = 0;
    while (i < list.Count() && list.Item(i).Sub(kSubFileName) != fileName) ++i;
    if (i < list.Count()) {
        b.start = i;
        for (; i < list.Count() && list.Item(i).Sub(kSubFileName) == fileName; ++i) {
            const PageItem& it = list.Item(i);
            ++b.count;
            if (b.order.empty()) b.order = it.Sub(kSubFileOrder);
            if (it.ImageIndex >= 0)
                b.images[pages::PageFileName(prefix, std::atoi(it.Sub(kSubPageNumber).c_str())) +
                         it.Sub(kSubExtension)] = it.ImageIndex;
        }
        return b;
    }
    // No items yet: the block starts before the first file of a larger order.
    for (i = 0; i < list.Count(); ++i)
        if (fileOrder >= 0 && std::atoi(list.Item(i).Sub(kSubFileOrder).c_str()) > fileOrder) break;
    b.start = i;
    return b;
}

void RebuildFileBlock(PageListModel& list, const FileBlock& block, const std::vector<std::string>& names,
                      const std::vector<std::string>& extensions, bool wholeFolder, pages::Progress* progress) {
    if (!block.found) return;
    const int n = static_cast<int>(names.size());
    list.BeginUpdate();
    if (block.count > n) list.RemoveItems(block.start, block.count - n);
    for (int k = block.count; k < n; ++k) {
        PageItem item;
        item.SubItems = {block.fileName, "", block.order, ""};
        list.InsertItem(block.start, std::move(item));
    }
    for (int i = 0; i < n; ++i) {
        list.Change(block.start + i, [&](PageItem& it) {
            it.SubItems.resize(4);  // an insert scan's work image is gone now
            it.SubItems[kSubFileName] = block.fileName;
            it.SubItems[kSubPageNumber] = std::to_string(i + 1);
            if (it.SubItems[kSubFileOrder].empty()) it.SubItems[kSubFileOrder] = block.order;
            it.SubItems[kSubExtension] = extensions[static_cast<size_t>(i)];
            auto img = block.images.find(names[static_cast<size_t>(i)]);
            it.ImageIndex = img == block.images.end() ? kImageNone : img->second;
            it.Caption = PageCaption(block.fileName, i + 1, wholeFolder);
        });
        if (progress) progress->Step();
    }
    list.EndUpdate();
}

}  // namespace docketeer::pagelist
