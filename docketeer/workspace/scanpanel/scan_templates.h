// "Scan.xml": the named scan templates of the panel. Root `ScanSettings`
// (version "1.0"); one `template` element per template (attribute `text`),
// new ones appended; inside, one `chkbox`, `combobox` or `spinedit` element
// per control (attributes `name` and `value`) in the panel's component
// order. The reserved template "CurrentFormScanSettings" holds the panel as
// it was at start-up and is the only one that also holds the template combo.
#pragma once

#include <string>
#include <vector>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/workspace/scanpanel/panel_controls.h"
#include "platform/xml/xml_document.h"

namespace docketeer::workspace::scanpanel {

inline constexpr const char* kScanXml = "Scan.xml";
inline constexpr const char* kCurrentSettings = "CurrentFormScanSettings";
inline constexpr const char* kBuiltInScanXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ScanSettings version=\"1.0\">\n</ScanSettings>\n";

class ScanTemplates {
public:
    /// `path`: the program folder's "Scan.xml".
    ScanTemplates(std::string path, common::MessageSink& ui) : path_(std::move(path)), ui_(ui) {}

    /// Reads the file, or starts from the built-in document when there is
    /// none. A file that cannot be read or parsed is renamed out of the way
    /// (to "Scan.xml.bad", numbered when that exists) and reported; the
    /// built-in document is used. When it cannot even be renamed, nothing is
    /// ever written over it this run.
    void Load();

    /// Template names in file order, the reserved one left out.
    std::vector<std::string> Names() const;
    bool Has(const std::string& name) const;

    /// Sets the controls from the template (see TForm3's apply rules):
    /// check boxes and combo boxes only when the control is visible; a combo
    /// value that matches no item selects the first item. False when there
    /// is no such template.
    bool Apply(const std::string& name, PanelControls& controls) const;

    /// Finds or appends the template and rewrites its children from the
    /// controls, then writes the file. The template combo is written only
    /// into the reserved template. False, with a message, when the file
    /// could not be written (the document keeps the change).
    bool Save(const std::string& name, const PanelControls& controls);

    /// Removes the first template of that name and writes the file.
    bool Delete(const std::string& name);

    const platform::xml::Document& Document() const { return doc_; }
    /// Where a corrupt file was moved to ("" when none was).
    const std::string& SetAsidePath() const { return setAside_; }

private:
    bool Write();

    std::string path_;
    common::MessageSink& ui_;
    platform::xml::Document doc_;
    std::string setAside_;
    bool writable_ = true;
};

}  // namespace docketeer::workspace::scanpanel
