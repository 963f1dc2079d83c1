// "Bookmarks.xml" in the program folder: the common bookmark captions (for
// all folders and per archive folder), their barcode codes and the bookmark
// templates. The main window holds one for the whole run; the editors change
// it and save or revert it when they close.
#pragma once

#include <string>
#include <vector>

#include "platform/xml/xml_document.h"

namespace docketeer::bookmarks {

class CommonBookmarks {
public:
    /// Section names under the root.
    static constexpr const char* kDefault = "Default";
    static constexpr const char* kFolders = "Folders";
    static constexpr const char* kBarCode = "BarCode";
    static constexpr const char* kTemplates = "Templates";

    /// Nothing is read yet: the built-in document.
    explicit CommonBookmarks(std::string appDir);

    /// Reads the file ("Bookmarks.xml" in any letter case) or, when there is
    /// none, starts from the built-in document.
    /// \return empty, or a message for the operator when the file exists but
    ///  cannot be read or parsed. The built-in document is used then, and the
    ///  damaged file is never written over: the next Save moves it aside under
    ///  the name the message gives.
    std::string Load();

    /// Writes the whole document, through a temporary file and a rename, to
    /// the file found by Load (else "Bookmarks.xml"). Throws
    /// platform::xml::XmlError naming the file; the old file then stays whole.
    void Save();

    /// Drops every change since the last save: reloads the file when it
    /// exists (and was readable), else empties the root.
    void Revert();

    platform::xml::Document& Doc() { return doc_; }
    const platform::xml::Document& Doc() const { return doc_; }
    platform::xml::Element Root() const { return doc_.Root(); }

    /// The root's first child of this name, or none.
    platform::xml::Element Section(const char* name) const;
    /// The section, appended empty at the end of the root when missing.
    platform::xml::Element EnsureSection(const char* name);

    /// Text content of every child of `Default`, unchanged.
    std::vector<std::string> DefaultCaptions() const;
    /// Replaces `Default`'s children by one `BookMark` per line, trimmed,
    /// empty lines left out.
    void StoreDefault(const std::vector<std::string>& lines);

    /// Gives every caption of `Default` and of each folder entry, in that
    /// order, a code entry in `BarCode` when it has none. Entries are only
    /// added; a code already taken gets 1, 2, ... appended.
    /// \return the captions left without a code because GBK cannot hold
    ///  them (a code is made of the caption's GBK bytes), in that order.
    std::vector<std::string> SyncBarcodeBookmarks();

    /// Where Save writes.
    std::string FilePath() const;
    /// The name a damaged file is moved to before the first save, or empty.
    const std::string& AsidePath() const { return asidePath_; }

private:
    void SetBuiltIn();

    std::string appDir_;
    std::string filePath_;   ///< the file found by Load (any case), else "Bookmarks.xml"
    std::string asidePath_;  ///< set while a damaged file waits to be moved aside
    platform::xml::Document doc_;
};

/// Trims spaces and control characters at both ends, as captions are stored.
std::string TrimCaption(const std::string& text);

/// Empty when every character of `text` has a GBK form, else a message for
/// the operator naming the first one that has not.
std::string CheckGbk(const std::string& text);

/// The rules of the common-bookmark editor ("设置常用书签"): one caption per
/// line of the list; OK stores them in `Default`, makes the barcode codes and
/// saves; Cancel reverts the whole document.
class EditBookmarksModel {
public:
    explicit EditBookmarksModel(CommonBookmarks& bookmarks);

    /// Creates `Default` and `Folders` when missing and loads the list.
    void Show();
    const std::vector<std::string>& Lines() const { return lines_; }
    /// The list was edited by the operator.
    void SetLines(std::vector<std::string> lines);
    bool Modified() const { return modified_; }

    /// OK: stores the list, syncs the codes and saves. Answers empty on
    /// success, else a message; the dialog then stays open with its list (a
    /// line GBK cannot hold is named, nothing is stored).
    std::string Ok();
    /// After a successful Ok: a message naming the folder captions that got
    /// no barcode code because GBK cannot hold them, else empty.
    const std::string& Notice() const { return notice_; }
    /// Cancel or closing the window: every change since the last save goes.
    void Cancel();

private:
    CommonBookmarks& bookmarks_;
    std::vector<std::string> lines_;
    std::string notice_;
    bool modified_ = false;
};

}  // namespace docketeer::bookmarks
