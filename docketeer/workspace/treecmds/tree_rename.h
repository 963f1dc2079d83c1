// Renaming a file type, folder or file of the archive tree: the name rules,
// the duplicate check, and the row and the page directory kept in step.
#pragma once

#include <string>

#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/common/message_sink.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::treecmds {

/// Characters a name column holds (APPNAME, BATCHNAME, IMAGENAME).
inline constexpr int kNameColumnLength = 50;

class TreeRename {
public:
    /// `appTitle` captions the forbidden-name box, as the main window's title.
    TreeRename(archive::Catalog& catalog, common::MessageSink& ui, std::string appTitle,
               const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

    /// Renames `node` to `newName` (trimmed first). Answers the text the
    /// node keeps: the new name when every step succeeded, else its old text.
    /// A refused rename says why (forbidden name, duplicate, too long,
    /// directory not renamed). The row is updated in a transaction that is
    /// committed only after the page directory moved; a failure undoes the
    /// steps before it. The thumbnail directory follows, or is removed when
    /// it cannot (thumbnails are made again). Nothing replaces a directory.
    /// The node's text is set on success.
    std::string Rename(archive::TreeNode* node, const std::string& newName);

private:
    archive::Catalog& catalog_;
    common::MessageSink& ui_;
    std::string appTitle_;
    const platform::fs::FileSteps& steps_;
};

/// Leading and trailing blanks and control characters removed.
std::string TrimName(const std::string& name);

/// x's decimal digits with "," between groups of three from the right.
std::string Grouped(unsigned long long x);

/// OK of the copy/move picker: mode 0 a folder or file target, mode 1 a type
/// or folder; of the merge picker (mode 2): a file other than the source.
bool PickerOkEnabled(int mode, int level, int selectedIndex, int sourceIndex);

/// What the delete command does, by where the focus is.
enum class DeleteAction {
    None,
    Node,         ///< the tree's selected node, after the node question
    Pages,        ///< the list's selected pages, after the page question
    ViewerArea,   ///< the viewer clears its selection rectangle
    ViewerPages,  ///< the viewer's page, after the page question
};
DeleteAction ChooseDelete(bool treeFocused, int nodeLevel, bool listFocused, int selectedPages, bool viewerShown,
                          bool viewerHasImage, bool viewerHasSelection);
inline constexpr const char* kDeletePagesQuestion = "确定要删除选中图像吗?";

/// The delete question for a tree node of `level` named `name`.
std::string DeleteNodeQuestion(int level, const std::string& name);

}  // namespace docketeer::treecmds
