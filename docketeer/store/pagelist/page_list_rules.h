// Rules that tie the page list to the page files: captions, and the block
// of items of one file that a renumbering brings up to date.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/progress.h"

namespace docketeer::pagelist {

/// file name + "-" + page when a whole folder is shown, else the page.
std::string PageCaption(const std::string& fileName, int page, bool wholeFolder);

/// The items of one file: `count` items from `start` on.
struct FileBlock {
    bool found = false;  ///< the list shows the file's directory
    std::string fileName;
    std::string order;  ///< file-order sub-item for new items
    int start = 0;
    int count = 0;
    /// Page file name -> image index, for the items that have a thumbnail.
    std::unordered_map<std::string, int> images;
};

/// The file's block is the run of items that carry `fileName`. A file
/// without items gets an empty block before the first item whose file order
/// is larger than `fileOrder` (when it is 0 or more), else at the end.
FileBlock FindFileBlock(const PageListModel& list, const std::string& fileName, int fileOrder,
                        const std::string& prefix);

/// Brings the block to one item per page (removing or inserting items at
/// its start) and sets each item's page number, extension, caption and the
/// image it had under its former name (-1 when none).
/// \param names       the pages' names before renumbering, in page order
/// \param extensions  their extensions, lower case
void RebuildFileBlock(PageListModel& list, const FileBlock& block, const std::vector<std::string>& names,
                      const std::vector<std::string>& extensions, bool wholeFolder, pages::Progress* progress);

}  // namespace docketeer::pagelist
