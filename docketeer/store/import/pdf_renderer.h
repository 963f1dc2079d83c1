// PDF pages as page images for import: each page rendered at 200 dpi, 24
// bits on white, straight into a packed DIB carrying that resolution. One
// page is in memory at a time and nothing is written to disk.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/global_memory.h"

namespace docketeer::import {

class PdfRenderer {
public:
    static constexpr int kDpi = 200;

    virtual ~PdfRenderer() = default;
    /// Opens a document. False for a file that is missing, corrupt,
    /// truncated past repair or locked by a password.
    virtual bool Open(const std::string& path) = 0;
    virtual int PageCount() const = 0;
    /// Page `index` (from 0) as a new bottom-up 24-bit DIB of 200 dpi, the
    /// caller's to free; null when the page cannot be rendered or would be
    /// larger than the decoded-page limit.
    virtual DibHandle RenderPage(int index) = 0;
};

/// The renderer over poppler-cpp.
std::unique_ptr<PdfRenderer> MakePopplerRenderer();

}  // namespace docketeer::import
