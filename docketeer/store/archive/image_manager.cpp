#include "docketeer/store/archive/image_manager.h"

#include "docketeer/store/pagelist/thumbnails.h"

namespace docketeer::archive {

TImageManager::TImageManager(ArchiveTree& tree, pagelist::PageListModel& list, database::Connection& connection,
                             common::MessageSink& ui, const database::ProgramPaths& paths,
                             const platform::fs::FileSteps& steps)
    : catalog_(tree, connection, ui, paths.archiveRoot),
      pages_(catalog_, list, paths.appDir + pagelist::kFallbackPicture, steps) {}

}  // namespace docketeer::archive
