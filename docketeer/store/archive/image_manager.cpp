/*
 * Builds the archive model from a catalogue and the page-list controller that works on it, shows
 * the controller's recovery notes once both exist, and hands page clean-up to the image
 * dispatcher.
 */
#include "docketeer/store/archive/image_manager.h"

#include "docketeer/store/imageops/dispatcher.h"
#include "docketeer/store/pagelist/thumbnails.h"

namespace docketeer::archive {

TImageManager::TImageManager(ArchiveTree& tree, pagelist::PageListModel& list, database::Connection& connection,
                             common::MessageSink& ui, const database::ProgramPaths& paths,
                             const platform::fs::FileSteps& steps)
    : catalog_(tree, connection, ui, paths.archiveRoot),
      pages_(catalog_, list, paths.appDir + pagelist::kFallbackPicture, steps) {
    // The operator learns what became of an operation a stopped run left.
    for (const std::string& note : pages_.RecoveryNotes()) ui.Info(note);
}

DibHandle TImageManager::ProcessImage(const std::string& opName, imageio::TImageRec& rec, const PageRect& selection,
                                      double angleDeg, int itemIndex) {
    // Used while no settings pointer is set; being static, it is built once, on the first call.
    static const imageops::ImageProcessSettings kDefaults;
    pagelist::PageListModel& list = pages_.List();
    auto markBlank = [&] {
        // The default index of -1, or one past the end of the list, selects nothing.
        if (itemIndex >= 0 && itemIndex < list.Count()) list.SetSelected(itemIndex, true);
    };
    return imageops::ProcessImage(opName, rec, selection, angleDeg, processSettings_ ? *processSettings_ : kDefaults,
                                  markBlank);
}

}  // namespace docketeer::archive
