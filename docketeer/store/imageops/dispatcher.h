// The image-operation dispatcher: a page clean-up command's menu-item name
// mapped to one Lumenar call, or a short chain of them, with the current
// image-processing settings. Every page-image command of the workspace
// ends here.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/imageops/barcode_result.h"
#include "docketeer/store/imageops/lumenar_api.h"
#include "docketeer/store/imageops/process_settings.h"

namespace docketeer::imageops {

/// Deskew turns a page only when its measured skew is larger than this.
inline constexpr double kDeskewMinDeg = 0.05;
/// Resolution given to a page stored without one.
inline constexpr int32_t kDefaultDpi = 200;

/// The names the dispatcher knows, in table order.
std::span<const char* const> OperationNames();

/// The page processed by the command `opName` (a main-menu item's name,
/// compared exactly).
/// \param rec  the page; rec.Dib is only read. XDpi below 10 sets both
///        resolutions to 200 first, whatever the command.
/// \param selection  the viewer's selection in page pixels; never changed
///        (the library gets a copy)
/// \param angleDeg  used by MN_IMAGE_ROTATE_CUSTOM only
/// \param markBlank  called by MN_IMAGE_SEARCHBLANKPAGE when the page is
///        blank (its page-list item is to be selected)
/// \return a new page the caller frees, or 0 when the page is to stay as it
///         was: an unknown name, a command that does not apply, a null or
///         malformed page, a failed library call or an exception inside
///         the command.
/// Notes: (1) Settings are read at the call. (2) Every intermediate image
/// is freed before the return, also when a library call throws. (3) Deskew
/// turns by the measured angle only: nothing random is added.
DibHandle ProcessImage(const std::string& opName, imageio::TImageRec& rec, const PageRect& selection, double angleDeg,
                       const ImageProcessSettings& settings, const std::function<void()>& markBlank = {},
                       LumenarApi& library = Library());

/// The text of the barcode that belongs to an index field, from the results
/// of the last page's scan; empty when the field is typed by hand or no
/// result fits.
/// Notes: (1) Type fit: RecogType 0 any, 1 Code 128 (3), 2 Code 39 (6, 7).
/// (2) Without an area the first fitting result wins. (3) With an area a
/// result counts when its overlap with the area is more than a third of its
/// height and of its width (integer thirds); the largest overlap wins, the
/// earlier result a tie.
std::string BarcodeFieldValue(const archive::FieldRecord& field, const BarcodeResults& results);

/// The part of the page that holds every barcode BarcodeFieldValue can take
/// for the field: its area widened by twice its width to either side and
/// twice its height above and below (a barcode overlapping the area by more
/// than a third of its own size reaches less than twice the overlap past
/// it); none, meaning the whole page, for a field without an area.
std::optional<BarcodeRect> BarcodeFieldZone(const archive::FieldRecord& field);

}  // namespace docketeer::imageops
