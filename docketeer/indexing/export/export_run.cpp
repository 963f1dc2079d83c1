#include "docketeer/indexing/export/export_run.h"

#include <libxml/tree.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pages/ordered_work.h"
#include "docketeer/store/pages/progress.h"
#include "platform/codepage/codepage.h"
#include "platform/dib/dib.h"
#include "platform/fs/atomic_write.h"
#include "platform/xml/xml_document.h"

namespace docketeer::indexing::exporter {

namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;

constexpr const char* kWorkTiffName = "tmptif.tif";
// The size estimate of a page in a compressed TIFF other than JPEG.
constexpr int64_t kCompressedTiffFactor = 11;
constexpr size_t kListedFilesInMessage = 20;

int64_t FileSizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(n);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

/// Creates the folder with its parents; true when it exists afterwards.
bool ForceDirectories(const std::string& dir, std::string* why) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir)) return true;
    *why = ec ? ec.message() : "不是文件夹";
    return false;
}

/// Moves a finished work file to its final name, replacing an old file
/// whole: a rename on one file system, else a whole copy that replaces it.
bool PlaceFile(const std::string& work, const std::string& target, std::string* why,
               const platform::fs::FileSteps& steps) {
    if (steps.Rename(work, target) == 0) return true;
    if (errno != EXDEV || !platform::fs::CopyFile(work, target, true, steps)) {
        *why = std::strerror(errno);
        return false;
    }
    RemoveQuietly(work);
    return true;
}

/// Puts a page written under a work name in place: renamed, or copied whole
/// where its work folder lies on another file system after all. 0, or the
/// errno of the step that failed.
int PlacePage(platform::fs::PendingFile& page, const std::string& target, const platform::fs::FileSteps& steps) {
    if (page.Commit()) return 0;
    if (page.error() != EXDEV) return page.error();
    return platform::fs::CopyFile(page.path(), target, true, steps) ? 0 : errno;
}

/// True when both folders exist on one file system.
bool SameFileSystem(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

/// Our words for a failure, then the system's reason when it gave one.
std::string WithReason(const std::string& what, int err) { return err != 0 ? what + "：" + std::strerror(err) : what; }

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string TrimSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

DepthList DepthListOf(int bits) { return bits <= 1 ? kDepth1 : bits <= 8 ? kDepth8 : kDepth24; }

/// Loaded page: frees its handle on every path.
struct LoadedPage {
    imageio::TImageRec rec;
    ~LoadedPage() {
        if (rec.Dib) GlobalFree(rec.Dib);
    }
    void Free() {
        if (rec.Dib) GlobalFree(rec.Dib);
        rec.Dib = nullptr;
    }
};

/// Hidden work files that a killed export left in temp/ or beside its
/// targets (pages written on another disk than temp/'s, or an index copied
/// there): those in `dir` whose writing process is gone. Those of a running
/// export are kept.
void RemoveLeftovers(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!platform::fs::IsPendingName(name)) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + name.rfind(".pending-") + 9));
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM) continue;
        std::error_code gone;
        fs::remove(e.path(), gone);
    }
}

/// What was written, for the operator: the number and the first files, or
/// that there is none.
std::string WrittenFiles(const std::vector<std::string>& files) {
    if (files.empty()) return "\n\n未导出任何文件。";
    std::string m = "\n\n已写出的文件（" + std::to_string(files.size()) + "个）：";
    for (size_t i = 0; i < files.size() && i < kListedFilesInMessage; ++i) m += "\n" + files[i];
    if (files.size() > kListedFilesInMessage) m += "\n……";
    return m;
}

bool IsXmlName(const std::string& name) {
    return !name.empty() && xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

}  // namespace

std::string IndexTextHeader(const std::vector<std::string>& captions) {
    std::string line = "文件名称,文件序号";
    for (const std::string& c : captions) line += "," + c;
    return cp::Utf8ToGbk(line, cp::OnInvalid::Replace) + "\r\n";
}

std::string IndexTextLine(const std::string& fileName, const std::string& serial,
                          const std::vector<std::string>& values) {
    std::string line = fileName + "," + serial;
    for (const std::string& v : values) line += "," + v;
    return cp::Utf8ToGbk(line, cp::OnInvalid::Replace) + "\r\n";
}

ExportOutcome ExportRun::Run(const ExportChoices& c, bool prefixValid) {
    ExportOutcome out;
    if (!prefixValid) {
        ui_.Info(kMsgBadPrefix);
        return out;
    }
    const std::string exportPath = TrimSlashes(c.exportPath);
    std::string why;
    if (exportPath.empty() || !ForceDirectories(exportPath, &why)) {
        ui_.Error(kMsgExportDirFailed);
        return out;
    }
    out.started = true;
    auto fail = [&](const std::string& line) { out.failures.push_back(line); };
    // An output of the archive file being written failed: the file is not
    // whole, so it gets no index entry, and a multi-page TIFF that lost a
    // page is not put in place.
    bool fileFailed = false;
    auto failFile = [&](const std::string& line) {
        fail(line);
        fileFailed = true;
    };

    std::string root = exportPath;
    if (c.exportDir) {
        root = Join(exportPath, archive_.FolderDir());
        if (!ForceDirectories(root, &why)) fail("无法创建文件夹 " + root + "：" + why);
    }
    RemoveLeftovers(root);
    const std::string tempDir = archive_.ArchiveRoot() + "temp/";
    if (!ForceDirectories(tempDir, &why)) fail("无法创建临时文件夹 " + tempDir + "：" + why);
    RemoveLeftovers(tempDir);
    // Single pages are written once, in temp/, and renamed into place, so
    // that a killed export leaves nothing in the operator's folder. On
    // another disk a rename cannot place them: they are written beside
    // their targets instead.
    const std::string pageWorkDir = SameFileSystem(tempDir, root) ? tempDir : std::string();

    const int count = archive_.PageCount();
    if (progress_) {
        progress_->Reset(count);
        progress_->Show();
    }

    // Index file content, written at the end whatever happened in between.
    std::vector<std::string> captions;
    std::string indexText;
    platform::xml::Document indexXml;
    if (c.index != kIndexNone) captions = archive_.FieldCaptions();
    if (c.index == kIndexText) indexText = IndexTextHeader(captions);
    if (c.index == kIndexXml) {
        indexXml.SetRoot("Index");
        indexXml.Root().node()->doc->standalone = 0;
    }

    const bool single = c.exportType == kSinglePages;
    const bool tiff = c.exportType == kMultiPageTiff;
    const bool pdf = c.exportType == kMultiPagePdf;

    // State of the archive file being written.
    std::string fileName;
    std::string base;  // single pages: path up to the counter; multi: {root}/{file}
    int counter = 0;
    std::vector<std::string> pdfPages;
    std::string workTiff = tempDir + kWorkTiffName;
    bool workStarted = false;  // the work TIFF holds pages
    int partNo = 0;

    auto tiffTarget = [&](int part) {
        return part == 0 ? base + ".tif" : base + ".part" + std::to_string(part) + ".tif";
    };
    // A work file that cannot be put in place is not left in temp/. Across
    // file systems placing is a whole copy: beside the dialog's thread.
    auto place = [&](const std::string& work, const std::string& target) {
        if (pages::RunAside(progress_, [&] { return PlaceFile(work, target, &why, steps_); })) {
            out.exportedFiles.push_back(target);
            return true;
        }
        failFile("无法写出 " + target + "：" + why);
        RemoveQuietly(work);
        return false;
    };
    auto placeWorkTiff = [&]() {
        if (!workStarted) return;
        if (fileFailed)
            RemoveQuietly(workTiff);
        else
            place(workTiff, tiffTarget(partNo));
        workStarted = false;
    };
    // The index entry of the file being written, added once it is finished.
    struct IndexEntry {
        std::string fileName, serial;
        std::vector<std::string> values;
    };
    std::optional<IndexEntry> pendingEntry;
    auto addIndexEntry = [&]() {
        if (!pendingEntry) return;
        const IndexEntry& en = *pendingEntry;
        if (c.index == kIndexText) {
            indexText += IndexTextLine(en.fileName, en.serial, en.values);
        } else if (c.index == kIndexXml) {
            platform::xml::Element e = indexXml.Root().AppendChild("文件");
            e.SetAttr("名称", en.fileName);
            e.SetAttr("序号", en.serial);
            for (size_t f = 0; f < captions.size(); ++f) {
                const std::string value = f < en.values.size() ? en.values[f] : std::string();
                // A caption that cannot be an element name keeps its text in
                // an attribute of a fixed element.
                if (IsXmlName(captions[f])) {
                    e.AppendChild(captions[f]).SetText(value);
                } else {
                    platform::xml::Element field = e.AppendChild("字段");
                    field.SetAttr("名称", captions[f]);
                    field.SetText(value);
                }
            }
        }
        pendingEntry.reset();
    };
    // False when the operator stopped the export inside the file's PDF.
    auto finishFile = [&]() {
        if (fileName.empty()) return true;
        if (tiff) placeWorkTiff();
        if (pdf && !pdfPages.empty()) {
            const std::string tempPdf = tempDir + kTempPdfName + ".pdf";
            std::string joined;
            for (const std::string& p : pdfPages) joined += (joined.empty() ? "" : ",") + p;
            std::vector<std::string> parts;
            const PdfExportResult r = pdf_.ExportPdf(tempPdf, joined, static_cast<int>(pdfPages.size()), &pdfPages,
                                                     &parts, c.bookmarks, c.ocrLanguage, c.maxFileSize, progress_);
            out.unreadablePages.insert(out.unreadablePages.end(), r.unreadablePages.begin(), r.unreadablePages.end());
            if (!r.ok) {
                RemoveQuietly(tempPdf);
                for (const std::string& p : parts) RemoveQuietly(p);
                pdfPages.clear();
                if (r.stopped) return false;
                failFile("无法写出 " + base + ".pdf：" + r.error);
            } else if (parts.empty()) {
                place(tempPdf, base + ".pdf");
            } else {
                for (size_t k = 0; k < parts.size(); ++k)
                    place(parts[k], base + ".part" + std::to_string(k + 1) + ".pdf");
            }
        }
        pdfPages.clear();
        if (fileFailed) pendingEntry.reset();
        addIndexEntry();
        return true;
    };
    auto stopHere = [&]() {
        out.stopped = true;
        out.stoppedAt = fileName;
        RemoveQuietly(workTiff);
        pendingEntry.reset();
    };

    // Where each page goes, planned here before the workers start: its
    // archive file, whether it opens that file and, for single pages, its
    // output name without the extension and the folder of its own, if any.
    struct PlannedPage {
        ExportPage page;
        bool firstOfFile = false;
        std::string base, outPath, fileDir;
    };
    std::vector<PlannedPage> planned(static_cast<size_t>(count));
    for (int item = 0; item < count; ++item) {
        PlannedPage& p = planned[static_cast<size_t>(item)];
        p.page = archive_.Page(item);
        p.firstOfFile = item == 0 || p.page.fileName != planned[static_cast<size_t>(item) - 1].page.fileName;
        if (!p.firstOfFile) {
            p.base = planned[static_cast<size_t>(item) - 1].base;
            p.fileDir = planned[static_cast<size_t>(item) - 1].fileDir;
        } else if (!single) {
            p.base = Join(root, p.page.fileName);
        } else if (c.createFilePath) {
            p.fileDir = Join(root, p.page.fileName);
            p.base = Join(p.fileDir, c.customPrefix ? c.prefix : p.page.fileName + "_");
        } else {
            p.base = Join(root, p.page.fileName + "_");
        }
        counter = p.firstOfFile ? (single ? c.begin : 1) : counter + 1;
        if (single) p.outPath = p.base + FormatSerial(counter, c.digits);
    }

    // A page read, and for single pages also written to its work file, on a
    // worker thread. One not taken (after a stop) removes its work file as
    // it goes.
    struct Prepared {
        std::unique_ptr<LoadedPage> loaded = std::make_unique<LoadedPage>();
        bool read = false;
        int depth = kDepth1;
        int fileType = kFileTiff;
        std::string target;
        std::unique_ptr<platform::fs::PendingFile> pending;
        bool saved = false;
        int error = 0;  // errno of a failed save
    };
    auto prepare = [&](int item) {
        Prepared r;
        const PlannedPage& p = planned[static_cast<size_t>(item)];
        if (imageio::LoadFileEx(p.page.pagePath, &r.loaded->rec, 0, 0) == 0 || r.loaded->rec.Dib == nullptr) return r;
        r.read = true;
        r.depth = DepthListOf(imageio::DibBitCount(r.loaded->rec.Dib));
        r.fileType = tiff ? kFileTiff : c.fileType[r.depth];
        if (!single || r.fileType == kFilePdf) return r;
        r.target = p.outPath;
        if (r.fileType == kFileTiff && (r.target.size() < 4 || r.target.compare(r.target.size() - 4, 4, ".tif") != 0))
            r.target += ".tif";
        if (r.fileType == kFileBmp) r.target += ".bmp";
        if (r.fileType == kFileJpg) r.target += ".jpg";
        if (!p.fileDir.empty() && pageWorkDir.empty()) {
            // The file's folder is made when its first page is put in
            // place; a page read ahead may come first.
            std::error_code ec;
            fs::create_directories(p.fileDir, ec);
        }
        r.pending = std::make_unique<platform::fs::PendingFile>(r.target, steps_,
                                                                platform::fs::PendingFile::Open::kClosed, pageWorkDir);
        int saved = 0;
        if (r.pending->ok()) {
            // The work file is the one temporary name: the codec writes it
            // in place.
            constexpr auto to = imageio::SaveTo::kInPlace;
            const std::string& work = r.pending->path();
            errno = 0;
            if (r.fileType == kFileTiff) saved = imageio::SaveTIF(&r.loaded->rec, work, c.compression[r.depth], 0, to);
            if (r.fileType == kFileBmp) saved = imageio::SaveBMP(&r.loaded->rec, work, to);
            if (r.fileType == kFileJpg) saved = imageio::SaveJPG(&r.loaded->rec, work, to);
            r.error = errno;
        } else {
            r.error = r.pending->error();
        }
        r.saved = saved == 1;
        r.loaded->Free();
        return r;
    };
    // Reading and encoding run ahead on the idle cores; the pages are put
    // in place here, in order. A multi-page TIFF's pages wait decoded for
    // their turn to be appended, so only a couple are read ahead. A PDF's
    // pages go to the PDF export whole.
    std::optional<pages::OrderedWork<Prepared>> work;
    if (!pdf && count > 0) {
        const int threads = tiff ? 1 : pages::IdleCores();
        work.emplace(count, threads, 2 * threads, [&](int, int item) { return prepare(item); });
    }

    bool interrupted = false;
    try {
        RemoveQuietly(workTiff);
        for (int item = 0; item < count; ++item) {
            if (progress_) progress_->KeepAlive();
            if (pages::Stopped(progress_)) break;
            const PlannedPage& planPage = planned[static_cast<size_t>(item)];
            const ExportPage& page = planPage.page;
            if (planPage.firstOfFile) {
                if (!finishFile()) break;
                fileName = page.fileName;
                if (progress_) progress_->SetText("导出 " + fileName);
                const std::string serial = FormatSerial(page.fileIndex + 1, c.digits);
                base = planPage.base;
                partNo = 0;
                fileFailed = false;
                if (!planPage.fileDir.empty() && !ForceDirectories(planPage.fileDir, &why))
                    failFile("无法创建文件夹 " + planPage.fileDir + "：" + why);
                if (!planPage.fileDir.empty()) RemoveLeftovers(planPage.fileDir);
                if (c.index != kIndexNone)
                    pendingEntry = IndexEntry{fileName, serial, archive_.IndexValues(page.fileId)};
            }
            if (pdf) {
                pdfPages.push_back(page.pagePath);
                continue;
            }
            Prepared prepared = work->Take(progress_);
            if (!prepared.read) {
                out.unreadablePages.push_back(page.pagePath);
                continue;
            }
            // A multi-page TIFF that lost a page is not whole any more: the
            // rest of its pages are not written.
            if (tiff && fileFailed) continue;
            LoadedPage& loaded = *prepared.loaded;
            const int d = prepared.depth;
            const int fileType = prepared.fileType;
            bool written = false;
            if (fileType == kFileTiff && tiff) {
                const int code = c.compression[d];
                if (workStarted && c.maxFileSize > 0) {
                    int64_t estimate = FileSizeOf(page.pagePath);
                    if (code == imageio::kTiffNone)
                        estimate = static_cast<int64_t>(GlobalSize(loaded.rec.Dib));
                    else if (code != imageio::kTiffJpeg)
                        estimate *= kCompressedTiffFactor;
                    if (FileSizeOf(workTiff) + estimate > c.maxFileSize) {
                        if (partNo == 0) partNo = 1;
                        placeWorkTiff();
                        ++partNo;
                    }
                }
                // Appending encodes the page: beside the dialog's thread.
                int err = 0;
                written = pages::RunAside(progress_, [&] {
                              errno = 0;
                              const int r = imageio::SaveTIF(&loaded.rec, workTiff, code, workStarted ? 1 : 0);
                              err = errno;
                              return r;
                          }) == 1;
                if (written)
                    workStarted = true;
                else
                    failFile(WithReason("无法写入页面 " + page.pagePath + " 到 " + tiffTarget(partNo), err));
            } else if (fileType == kFilePdf) {
                loaded.Free();
                const std::string target = planPage.outPath + ".pdf";
                const std::string tempPdf = tempDir + kTempPdfName + ".pdf";
                const PdfExportResult r = pages::RunAside(progress_, [&] {
                    return pdf_.ExportPdf(tempPdf, page.pagePath, 1, nullptr, nullptr, false, c.ocrLanguage,
                                          c.maxFileSize, nullptr);
                });
                out.unreadablePages.insert(out.unreadablePages.end(), r.unreadablePages.begin(),
                                           r.unreadablePages.end());
                if (r.ok) {
                    written = place(tempPdf, target);
                } else {
                    RemoveQuietly(tempPdf);
                    failFile("无法写出 " + target + "：" + r.error);
                }
            } else {
                const int err = prepared.saved ? PlacePage(*prepared.pending, prepared.target, steps_) : prepared.error;
                written = err == 0 && prepared.saved;
                if (written)
                    out.exportedFiles.push_back(prepared.target);
                else
                    failFile(WithReason("无法写出 " + prepared.target, err));
            }
            if (written && progress_) progress_->Step();
        }
        // Pages read ahead past a stop are dropped with their work files.
        if (work) work->Finish(progress_);
        if (pages::Stopped(progress_) || out.stopped || !finishFile()) {
            stopHere();
            // A folder made for a page read ahead of the stop holds nothing.
            for (const PlannedPage& p : planned) {
                std::error_code ec;
                if (p.firstOfFile && !p.fileDir.empty() && fs::is_empty(p.fileDir, ec)) fs::remove(p.fileDir, ec);
            }
        }
    } catch (const std::exception& e) {
        interrupted = true;
        fail(std::string("导出中断：") + e.what());
        RemoveQuietly(workTiff);
        // The file being written when it broke off is not whole.
        pendingEntry.reset();
    }

    if (progress_) progress_->Hide();
    // A stop before any file was whole leaves no index either.
    if (c.index != kIndexNone && !(out.stopped && out.exportedFiles.empty())) {
        const std::string name = c.index == kIndexText ? kIndexTextName : kIndexXmlName;
        const std::string target = Join(root, name);
        try {
            // Written whole in temp/ and then put in place, like the pages:
            // a killed export leaves no work file in the operator's folder.
            const std::string work = tempDir + name;
            const std::string bytes = c.index == kIndexText ? indexText : indexXml.Serialize();
            if (platform::fs::ReplaceFile(work, bytes, steps_)) {
                if (!PlaceFile(work, target, &why, steps_)) {
                    fail("无法写出 " + target + "：" + why);
                    RemoveQuietly(work);
                }
            } else {
                // Whatever failed in temp/ (missing, full, read-only), the
                // index is still written, in place: its own disk may have room.
                RemoveQuietly(work);
                const auto r = platform::fs::ReplaceFile(target, bytes, steps_);
                if (!r) fail(WithReason("无法写出 " + target, r.error));
            }
        } catch (const std::exception& e) {
            fail("无法写出 " + target + "：" + e.what());
        }
    }

    if (c.maxFileSize > 0 && !interrupted && !out.stopped) {
        for (const std::string& f : out.exportedFiles) {
            if (FileExists(f) && FileSizeOf(f) > c.maxFileSize) out.overLimit.push_back(f);
        }
    }
    return out;
}

std::string ExportRun::StoppedMessage(const ExportOutcome& o) {
    if (!o.stopped) return {};
    std::string m = "导出已停止。";
    if (!o.stoppedAt.empty()) m += "文件“" + o.stoppedAt + "”未导出完整，已删除其未完成的输出。";
    return m + WrittenFiles(o.exportedFiles);
}

std::string ExportRun::FailureMessage(const ExportOutcome& o) {
    if (o.failures.empty() && o.unreadablePages.empty()) return {};
    std::string m = o.failures.empty() ? "导出已完成，但有页面无法读取：" : "导出未能全部完成：";
    for (const std::string& f : o.failures) m += "\n" + f;
    for (const std::string& p : o.unreadablePages) m += "\n无法读取的页面：" + p;
    return m + WrittenFiles(o.exportedFiles);
}

}  // namespace docketeer::indexing::exporter
