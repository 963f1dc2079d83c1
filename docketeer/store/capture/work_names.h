// The names of the files of ours in the work folder, which both the start-up
// clean-up and the page replacement's journal check go by.
#pragma once

#include <string>

namespace docketeer::capture {

/// True for the names of our own work files: scanned pages ("n.tif",
/// "n.jpg", pages kept aside as "未存入-…"), their thumbnails
/// ("thumbN.bmp"), half-written files, and the export's work files
/// ("tmppdf….pdf", "tmptif.tif").
bool IsWorkFileName(const std::string& bareName);
/// True for the scanned pages among them.
bool IsScannedPageName(const std::string& bareName);
/// True for a scanned page's thumbnail ("thumbN.bmp").
bool IsWorkThumbnailName(const std::string& bareName);

}  // namespace docketeer::capture
