// The export itself ("导出"): the pages of the page list, file by file, as
// single-page files, one multi-page TIFF or one multi-page PDF per archive
// file, with "Index.txt" or "Index.xml" and the list of files over the size
// limit. Plain C++ over the archive (ExportArchive), the image library and
// the PDF export; the dialog calls Run and shows what it returns.
//
// Output files are never left half-written under their final names: a
// multi-page file and the index file are built as work files in the
// archive's "temp/" folder and moved into place when complete; single pages
// are written through a temporary file beside the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docketeer/indexing/export/export_options.h"
#include "docketeer/indexing/export/pdf_export.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/pages/progress.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::indexing::exporter {

/// One item of the page list as the export sees it.
struct ExportPage {
    std::string fileName;  ///< the archive file that owns the page
    int fileIndex = 0;     ///< the file's position in its folder, from 0
    int fileId = 0;
    std::string pagePath;
};

/// What the export reads from the archive model.
class ExportArchive {
public:
    virtual ~ExportArchive() = default;
    virtual int PageCount() const = 0;
    virtual ExportPage Page(int item) const = 0;
    /// Captions of the shown type's index fields in field order, without the
    /// file-name field.
    virtual std::vector<std::string> FieldCaptions() = 0;
    /// The file's values of those fields, in the same order.
    virtual std::vector<std::string> IndexValues(int fileId) = 0;
    /// The archive root, ending with "/"; work files go to its "temp/".
    virtual std::string ArchiveRoot() const = 0;
    /// Archive-relative directory (type/folder) that the folder-structure
    /// option reproduces.
    virtual std::string FolderDir() const = 0;
};

inline constexpr const char* kIndexTextName = "Index.txt";
inline constexpr const char* kIndexXmlName = "Index.xml";

struct ExportOutcome {
    /// False when the export did not start (bad prefix, no export folder);
    /// the dialog then stays open. The message was shown.
    bool started = false;
    /// Every output file written, in the order written (final names).
    std::vector<std::string> exportedFiles;
    /// Files over the limit (only with a limit and no failure).
    std::vector<std::string> overLimit;
    /// Pages that could not be read (skipped, or blank pages in a PDF).
    std::vector<std::string> unreadablePages;
    /// What failed, one line each; empty when everything was written.
    std::vector<std::string> failures;
    /// The operator stopped the export: the archive file being written was
    /// left out (no part of it under a final name, no index entry).
    bool stopped = false;
    /// That archive file.
    std::string stoppedAt;
};

class ExportRun {
public:
    /// `steps` writes the single-page files (tests record or fail them).
    ExportRun(ExportArchive& archive, PdfExporter& pdf, common::MessageSink& ui, pages::Progress* progress,
              const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps())
        : archive_(archive), pdf_(pdf), ui_(ui), progress_(progress), steps_(steps) {}

    /// Runs the export with the dialog's choices. Messages for a refused
    /// start are shown through `ui`; failures are returned, not shown.
    /// Between pages the progress keeps the dialog alive and may stop the
    /// export; the index file then lists the archive files written whole.
    ExportOutcome Run(const ExportChoices& choices, bool prefixValid);

    /// The message the dialog shows after a failed export (empty when none).
    static std::string FailureMessage(const ExportOutcome& outcome);
    /// What a stopped export wrote, for the operator (empty when not stopped).
    static std::string StoppedMessage(const ExportOutcome& outcome);

private:
    ExportArchive& archive_;
    PdfExporter& pdf_;
    common::MessageSink& ui_;
    pages::Progress* progress_;
    const platform::fs::FileSteps& steps_;
};

/// "Index.txt": GBK, CR LF, comma-separated and unquoted.
std::string IndexTextHeader(const std::vector<std::string>& captions);
std::string IndexTextLine(const std::string& fileName, const std::string& serial,
                          const std::vector<std::string>& values);

}  // namespace docketeer::indexing::exporter
