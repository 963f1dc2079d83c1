// The export's view of the archive model: the page list shown in the main
// window and the shown type's index fields, through TImageManager.
#pragma once

#include <string>

#include "docketeer/indexing/export/export_run.h"
#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/archive/image_manager.h"

namespace docketeer::indexing::exporter {

class ImageManagerArchive : public ExportArchive {
public:
    /// `archiveRoot` ends with "/"; `selected` is the tree's selected node
    /// (its type/folder directory is what the folder-structure option adds).
    ImageManagerArchive(archive::TImageManager& manager, std::string archiveRoot, const archive::TreeNode* selected)
        : manager_(manager), root_(std::move(archiveRoot)), selected_(selected) {}

    int PageCount() const override;
    ExportPage Page(int item) const override;
    std::vector<std::string> FieldCaptions() override;
    std::vector<std::string> IndexValues(int fileId) override;
    std::string ArchiveRoot() const override { return root_; }
    std::string FolderDir() const override;

private:
    archive::TImageManager& manager_;
    std::string root_;
    const archive::TreeNode* selected_;
    archive::FieldList fields_;
};

}  // namespace docketeer::indexing::exporter
