// The scan panel's placement of processed pages (its WM_USER handler): the
// capture pipeline's commands carried out on the archive. Pages move from the
// work folder into their file's folder under their page name and appear in
// the page list; a new file is made in the selected folder.
//
// What it keeps:
//  (1) A move never replaces a file. A page whose target exists, or that
//      cannot be moved, stays in the work folder under a name of its own
//      that later batches do not reuse; no list item is added for it, and
//      the operator is told where it is.
//  (2) A replacement is all or nothing, through a journal in the work
//      folder (page_replace.h); a failed one puts the old page back.
//  (3) Files are found by id at every placement, never held as pointers.
//  (4) Pages are addressed by path, never by what the list shows now: the
//      operator may open another file while a scan runs.
//  (5) A page that cannot be stored is reported and stops the scan.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/capture/capture_pipeline.h"
#include "docketeer/store/common/message_sink.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::capture {

class PagePlacer final : public CaptureSink {
public:
    /// `fields`: the index fields written from barcodes into a new file.
    /// `selectNode`: makes a node the tree's selected one (and shows it).
    /// `steps` makes every change to the work files and to the pages they become.
    PagePlacer(archive::TImageManager& archive, WorkFiles& work, common::MessageSink& ui,
               std::function<BarcodeFields()> fields = nullptr,
               std::function<void(archive::TreeNode*)> selectNode = nullptr,
               const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

    void RemoveLastPage() override;
    std::optional<FileRef> NewFile(const std::string& name, const std::vector<std::string>* indexValues) override;
    PlaceResult PlacePage(const PagePlacement& placement) override;

    /// The file node of a reference, null when it is gone.
    archive::TreeNode* FindFile(const FileRef& ref) const;
    static FileRef RefOf(const archive::TreeNode* fileNode);

private:
    // Moves without ever replacing; false when the target exists or the move fails.
    bool MoveNoReplace(const std::string& from, const std::string& to) const;
    // Keeps a work file that could not be placed under a name no batch reuses; reports it.
    void KeepUnplaced(const std::string& workPage, const std::string& workThumb, const std::string& why);
    // The page-list item showing `path`, -1 when none does.
    int ItemOf(const std::string& path);
    bool PlaceInsert(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                     const std::string& ext);
    bool PlaceReplace(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                      const std::string& ext);
    PlaceResult PlaceAppend(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                            const std::string& ext);

    archive::TImageManager& archive_;
    WorkFiles& work_;
    common::MessageSink& ui_;
    std::function<BarcodeFields()> fields_;
    std::function<void(archive::TreeNode*)> selectNode_;
    const platform::fs::FileSteps& steps_;
    int kept_ = 0;
    std::string lastPlaced_;  ///< the page placed last, until the next placement
};

}  // namespace docketeer::capture
