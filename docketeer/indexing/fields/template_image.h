// The template image of a file type, on which the designer draws the field
// areas: "AppPic/<APPID>.dat" under the program folder. Its content is an
// ordinary image file whatever the name says: as imported, or JPEG (above
// 8 bits per pixel) or TIFF when scanned or turned, at 200 dpi.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dib/dib.h"

namespace docketeer::fields {

inline constexpr const char* kTemplateFolder = "AppPic";
inline constexpr int kTemplateDpi = 200;
inline constexpr const char* kMsgTemplateUnreadable = "无法读取图像文件：";
inline constexpr const char* kMsgTemplateNotSaved = "模板图像保存失败：";

/// `appDir` (ends with "/") + "AppPic/" + id + ".dat".
std::string TemplatePath(const std::string& appDir, int32_t appId);

/// Owns the shown template page. Every change is written to the template
/// file at once; a change that cannot be written leaves the old page and file.
class TemplateImage {
public:
    TemplateImage(std::string appDir, int32_t appId);

    /// The page shown; null when there is none. Owned here.
    DibHandle Dib() const { return dib_.get(); }
    int Width() const;
    int Height() const;
    const std::string& Path() const { return path_; }

    /// Loads page 0 of the template file; false (nothing shown) when it is
    /// missing or unreadable.
    bool Load();
    /// Reads `file` first; only a readable image replaces the template, by a
    /// copy that never leaves a half-written file. False with `error` set.
    bool Import(const std::string& file, std::string& error);
    /// A scanned page (taken over, freed on failure too): saved at 200 dpi,
    /// then shown. Null changes nothing.
    bool TakeScan(DibHandle page, std::string& error);
    /// A quarter turn (-90 left, 90 right) of the shown page, saved at once.
    /// Field areas are not turned: they keep their numbers.
    bool Turn(int degrees, std::string& error);

private:
    bool SaveAndShow(platform::ScopedGlobal page, std::string& error);

    std::string appDir_;
    std::string path_;
    platform::ScopedGlobal dib_;
};

}  // namespace docketeer::fields
