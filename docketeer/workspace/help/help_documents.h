// The operator's guide "help.pdf" and the release notes "版本升级说明.txt"
// that F1 and the help menu open from the program folder. Both are ours and
// made at the first start when the folder lacks them: the guide is written
// with our own PDF writer, so it needs no tool at build time.
#pragma once

#include <string>
#include <vector>

#include "docketeer/indexing/pdf/pdf_api.h"

namespace docketeer::workspace::help {

/// One chapter of the guide: its title and its paragraphs.
struct GuideSection {
    const char* title;
    std::vector<const char*> paragraphs;
};

/// The guide's chapters in order.
const std::vector<GuideSection>& GuideSections();
/// The release notes' text (UTF-8, CR LF line ends for any editor).
std::string ReleaseNotesText();

/// Writes the guide to `path` through `pdf`: A4 pages, one outline entry per
/// chapter, paragraphs wrapped to the page. False when any call failed.
bool WriteGuidePdf(indexing::pdf::PdfApi& pdf, const std::string& path);

/// Makes "help.pdf" and "版本升级说明.txt" in `appDir` (ends with "/") when
/// they are missing, each through a temporary file renamed into place. An
/// existing file is left as it is. False when one could not be written.
bool EnsureHelpDocuments(const std::string& appDir);

/// Splits `text` into lines no wider than `widthPt` at `sizePt`: Chinese
/// characters count one em, other characters half an em; a line breaks
/// before a character that would pass the width (never before closing
/// punctuation such as "，"), Latin words are kept whole where they fit.
std::vector<std::string> WrapText(const std::string& text, double sizePt, double widthPt);

}  // namespace docketeer::workspace::help
