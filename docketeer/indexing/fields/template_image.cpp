/*
 * Keeps a file type's template page in memory in step with its file on disk. Import copies a
 * readable file as it is, while TakeScan and Turn hand a new page to SaveAndShow, which encodes
 * it. In each case the file is replaced first and dib_ after it, so a failure on the way leaves
 * the page shown as it was. Load is the exception: when it fails, the view is emptied.
 */
#include "docketeer/indexing/fields/template_image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "docketeer/store/imageio/imageio.h"
#include "lumenar/lumenar.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::fields {

namespace fs = std::filesystem;

std::string TemplatePath(const std::string& appDir, int32_t appId) {
    return appDir + kTemplateFolder + "/" + std::to_string(appId) + ".dat";
}

TemplateImage::TemplateImage(std::string appDir, int32_t appId)
    : appDir_(std::move(appDir)), path_(TemplatePath(appDir_, appId)) {}

namespace {
int Side(DibHandle dib, bool width) {
    const auto shape = platform::ReadDibShape(dib);
    return !shape ? 0 : width ? shape->width : shape->height;
}
}  // namespace

int TemplateImage::Width() const { return Side(dib_.get(), true); }
int TemplateImage::Height() const { return Side(dib_.get(), false); }

bool TemplateImage::Load() {
    imageio::TImageRec rec;
    if (imageio::LoadFile(path_, &rec, 0) == 0) {
        dib_.reset();
        return false;
    }
    dib_.reset(rec.Dib);
    return true;
}

bool TemplateImage::Import(const std::string& file, std::string& error) {
    imageio::TImageRec rec;
    if (imageio::LoadFile(file, &rec, 0) == 0) {
        error = kMsgTemplateUnreadable + file;
        return false;
    }
    // Takes the decoded page over at once, so the failure return below frees it.
    platform::ScopedGlobal page(rec.Dib);
    std::error_code ec;
    // The result in ec is not looked at: if the folder is missing, the copy below fails and
    // reports it.
    fs::create_directories(appDir_ + kTemplateFolder, ec);
    if (!platform::fs::CopyFile(file, path_, true)) {
        error = kMsgTemplateNotSaved + path_ + " (" + std::strerror(errno) + ")";
        return false;
    }
    dib_ = std::move(page);
    return true;
}

bool TemplateImage::TakeScan(DibHandle page, std::string& error) {
    if (!page) return false;
    return SaveAndShow(platform::ScopedGlobal(page), error);
}

bool TemplateImage::Turn(int degrees, std::string& error) {
    if (!dib_ || (degrees != 90 && degrees != -90)) return false;
    // The turn makes a new page; dib_ keeps the old one until the save has succeeded.
    platform::ScopedGlobal turned(RotateExpand(dib_.get(), degrees, 0, 0, 0));
    if (!turned) {
        error = kMsgTemplateNotSaved + path_;
        return false;
    }
    return SaveAndShow(std::move(turned), error);
}

bool TemplateImage::SaveAndShow(platform::ScopedGlobal page, std::string& error) {
    std::error_code ec;
    fs::create_directories(appDir_ + kTemplateFolder, ec);
    imageio::TImageRec rec;
    rec.XDpi = rec.YDpi = kTemplateDpi;
    // Only lent to the encoder: page stays the owner and is moved into dib_ at the end.
    rec.Dib = page.get();
    // Written beside the template and renamed over it: a failed save keeps
    // the old one. The work file is already a temporary: written in place.
    platform::fs::PendingFile pending(path_);
    constexpr auto kTo = imageio::SaveTo::kInPlace;
    // The pixel depth picks the format: a 24-bit page becomes JPEG, an 8-bit or 1-bit page TIFF.
    // Commit below runs only after a complete write.
    const bool written =
        pending.ok() && (imageio::DibBitCount(page.get()) > 8 ? imageio::SaveJPG(&rec, pending.path(), kTo) == 1
                                                              : imageio::SaveTIF(&rec, pending.path(), 0, 0, kTo) == 1);
    if (!written || !pending.Commit()) {
        error = kMsgTemplateNotSaved + path_;
        return false;
    }
    dib_ = std::move(page);
    return true;
}

}  // namespace docketeer::fields
