/*
 * Answers the export's requests for pages, index fields and the folder directory out of the
 * archive model. FieldCaptions must run before IndexValues, because it loads the field list for
 * the type shown at that moment and IndexValues reads with that same list.
 */
#include "docketeer/workspace/exporting/image_manager_archive.h"

namespace docketeer::indexing::exporter {

int ImageManagerArchive::PageCount() const { return manager_.PageList().Count(); }

ExportPage ImageManagerArchive::Page(int item) const {
    return {manager_.ItemFileName(item), manager_.ItemFileIndex(item), manager_.ItemFileId(item),
            manager_.PagePath(item)};
}

std::vector<std::string> ImageManagerArchive::FieldCaptions() {
    fields_.clear();
    manager_.LoadFieldDefs(manager_.Shown().FCurTypeID, fields_, false);
    std::vector<std::string> captions;
    for (const archive::FieldRecord& f : fields_) captions.push_back(f.OutName);
    return captions;
}

std::vector<std::string> ImageManagerArchive::IndexValues(int fileId) {
    std::vector<std::string> values;
    const archive::ShownPages& shown = manager_.Shown();
    manager_.ReadIndexValues(fields_, values, shown.FCurTypeID, shown.FCurFolderID, fileId);
    return values;
}

std::string ImageManagerArchive::FolderDir() const {
    // A selected file contributes its folder's directory.
    const archive::TreeNode* node = selected_;
    // Goes up one level at most, and only from kind 3; a null node or any other kind reaches
    // NodeDir unchanged.
    if (node != nullptr && archive::NodeKind(node) == 3) node = node->Parent();
    return manager_.NodeDir(node, false);
}

}  // namespace docketeer::indexing::exporter
