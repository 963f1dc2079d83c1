// Image files and PDF documents turned into pages of one archive file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/import/pdf_renderer.h"
#include "docketeer/store/pagelist/page_list_controller.h"
#include "docketeer/store/pages/progress.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::import {

class FileImporter {
public:
    using RendererFactory = std::function<std::unique_ptr<PdfRenderer>()>;

    /// `steps` writes the pages and the work files of PDF pages (tests
    /// count or fail them).
    FileImporter(
        archive::Catalog& catalog, pagelist::PageListController& pages, common::MessageSink& ui,
        RendererFactory makeRenderer = [] { return MakePopplerRenderer(); },
        const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

    /// Stores the sources (".tif", ".jpg", ".bmp", ".pdf", any case; others
    /// are passed over) as new pages of the file, numbered on from its highest
    /// page. A source or page that cannot be read asks
    /// "无法识别的图像格式: %s,是否继续?" (a PDF page or a locked PDF with the
    /// reason after the path), a page read that cannot be written (a full
    /// disk) "无法写入页面: %s (why),是否继续?" with the page of a multi-page
    /// source; No ends the import, keeping what was stored,
    /// Yes goes on with the next PDF page or the next source. Every page
    /// keeps its source's resolution. Leading blank pages of a PDF are
    /// dropped.
    /// \return the list index of the first imported page's item, or -1 when
    ///  the file's pages are not on show (the list is then left alone).
    /// Notes: (1) PDF pages are rendered and encoded on worker threads (as
    /// many as there are idle cores, the pixels they hold at once within
    /// one page's budget) and stored in page order on the calling thread,
    /// which alone changes the folder and the list. (2) When
    /// the progress asks to stop, the import ends before its next page:
    /// every page stored so far is whole, numbered and listed, and no work
    /// file is left.
    int ImportFiles(const std::vector<std::string>& sources, const std::string& typeName, const std::string& folderName,
                    const std::string& fileName, int fileOrder);
    /// A bar stepped once per source and once per page of a PDF; shown
    /// while an import runs, and the job's window kept alive and its stop
    /// asked through it. Null (the default): none.
    void SetProgress(pages::Progress* progress) { progress_ = progress; }
    /// Worker threads for PDF pages; 0 (the default): the idle cores.
    void SetThreads(int threads) { threads_ = threads; }

    /// What the last import did: pages stored, and whether it was stopped.
    int StoredPages() const { return stored_; }
    bool Stopped() const { return stopped_; }

private:
    class ProgressRun;
    int InsertPosition(const std::string& typeName, const std::string& folderName, const std::string& fileName,
                       int fileOrder, int lastPage) const;
    /// 0 when the page was stored, else errno of the step that failed.
    int StorePage(const imageio::TImageRec& page, const std::string& copyFrom, int& nextNumber, int& position,
                  int fileOrder, const std::string& fileName);
    /// Moves an encoded page file to the next free page name, and its
    /// thumbnail (when made) to the page's thumbnail name, and lists it.
    bool PlacePage(const std::string& encoded, const std::string& ext, const std::string& thumb, int& nextNumber,
                   int& position, int fileOrder, const std::string& fileName);
    /// Counts a stored page, opens it to its owner and lists it when shown.
    void Listed(const std::string& path, const std::string& ext, int& nextNumber, int& position, int fileOrder,
                const std::string& fileName);
    /// The pages of one PDF; false when the import is to end.
    /// `moreToOpen`: sources after this one are still to be opened.
    bool ImportPdf(const std::string& source, int& nextNumber, int& position, int fileOrder,
                   const std::string& fileName, ProgressRun& progress, bool moreToOpen);

    archive::Catalog& catalog_;
    pagelist::PageListController& pages_;
    common::MessageSink& ui_;
    RendererFactory makeRenderer_;
    const platform::fs::FileSteps& steps_;
    pages::Progress* progress_ = nullptr;
    int threads_ = 0;
    std::string dir_;
    int stored_ = 0;
    bool stopped_ = false;
};

/// Highest page number among the page names (any letter case), 0 for none.
int HighestPageNumber(const std::vector<std::string>& pageNames, const std::string& prefix);

}  // namespace docketeer::import
