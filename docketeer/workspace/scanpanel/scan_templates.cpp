/*
 * Keeps the scan templates as one XML document in memory and copies values between it and the
 * panel's controls. Load has to run first, since the other methods work on the document's root.
 * Names, Has and Apply only read the document; Save and Delete change it and then call Write,
 * which puts the whole document on disk unless Load has barred writing.
 */
#include "docketeer/workspace/scanpanel/scan_templates.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace docketeer::workspace::scanpanel {

namespace xml = platform::xml;

void ScanTemplates::Load() {
    setAside_.clear();
    writable_ = true;
    try {
        doc_ = xml::Document::Load(path_);
        if (doc_.Root()) return;
    } catch (const xml::XmlError& e) {
        // A missing file is the normal first start: no message, and writing stays allowed.
        if (e.kind() != xml::XmlError::Kind::kMissing) {
            // Never write the built-in document over templates we could not read.
            std::string target = path_ + ".bad";
            std::error_code ec;
            // Tries "Scan.xml.bad", then "Scan.xml.bad1", "Scan.xml.bad2" and so on, so an earlier
            // set-aside file is kept. With `ec` the check does not throw; an error counts as "not
            // there" and ends the search.
            for (int n = 1; std::filesystem::exists(target, ec); ++n) target = path_ + ".bad" + std::to_string(n);
            if (std::rename(path_.c_str(), target.c_str()) == 0) {
                setAside_ = target;
                ui_.Error(std::string("扫描模板文件无法读取，已改名为 ") + target + "，使用默认设置。\n" + e.what());
            } else {
                writable_ = false;
                ui_.Error(std::string("扫描模板文件无法读取，本次运行不会保存扫描模板。\n") + e.what());
            }
        }
    }
    // Reached whenever no document with a root was loaded, so the other methods have a root to
    // work on.
    doc_ = xml::Document::Parse(kBuiltInScanXml);
}

std::vector<std::string> ScanTemplates::Names() const {
    std::vector<std::string> out;
    for (xml::Element t : doc_.Root().Children()) {
        // An element without a name cannot be chosen: Apply finds templates by it.
        std::optional<std::string> name = t.Attr("text");
        if (t.Name() != "template" || !name) continue;
        if (*name != kCurrentSettings) out.push_back(*name);
    }
    return out;
}

// The reserved template counts here too, although Names leaves it out.
bool ScanTemplates::Has(const std::string& name) const {
    return static_cast<bool>(xml::FindChildByAttr(doc_.Root(), "text", name));
}

bool ScanTemplates::Apply(const std::string& name, PanelControls& controls) const {
    xml::Element t = xml::FindChildByAttr(doc_.Root(), "text", name);
    if (!t) return false;
    for (xml::Element e : t.Children()) {
        Control* c = controls.Find(e.AttrOr("name"));
        if (!c) continue;  // a control this panel does not have
        const std::string value = e.AttrOr("value");
        const std::string kind = e.Name();
        if (kind == "chkbox" && c->kind == ControlKind::kCheck && c->visible) {
            // Only the exact spelling "True", as Save writes it, checks the box; anything else
            // clears it.
            c->checked = value == "True";
        } else if (kind == "combobox" && c->kind == ControlKind::kCombo && c->visible) {
            if (c->editable) {
                c->text = value;
                continue;
            }
            // With items A, B, C the value "C" gives index 2 and an unknown one gives 0; an empty
            // list keeps its index.
            auto it = std::find(c->items.begin(), c->items.end(), value);
            if (it != c->items.end())
                c->index = static_cast<int>(it - c->items.begin());
            else if (!c->items.empty())
                c->index = 0;
        } else if (kind == "spinedit" && c->kind == ControlKind::kSpin) {
            // Spin boxes are set even when hidden. stoi throws on text without a leading number
            // and on one too large for an int.
            try {
                c->SetValue(std::stoi(value));
            } catch (const std::exception&) {
                // not a number: the control keeps its value
            }
        }
    }
    return true;
}

bool ScanTemplates::Save(const std::string& name, const PanelControls& controls) {
    if (name.empty()) return false;
    xml::Element root = doc_.Root();
    xml::Element t = xml::FindChildByAttr(root, "text", name);
    // An existing template is refilled in place, so it keeps its position in the list.
    if (!t) {
        t = root.AppendChild("template");
        t.SetAttr("text", name);
    }
    // Cleared first, or each save would add a second set of entries.
    t.RemoveChildren();
    const bool reserved = name == kCurrentSettings;
    for (const Control& c : controls.All()) {
        if (c.kind == ControlKind::kEdit) continue;
        if (c.name == kTypeName && !reserved) continue;
        xml::Element e;
        switch (c.kind) {
            case ControlKind::kCheck:
                e = t.AppendChild("chkbox");
                e.SetAttr("name", c.name);
                e.SetAttr("value", c.checked ? "True" : "False");
                break;
            case ControlKind::kCombo:
                e = t.AppendChild("combobox");
                e.SetAttr("name", c.name);
                // The text is stored, not the index, so the choice survives a reordering of the
                // items.
                e.SetAttr("value", c.Text());
                break;
            case ControlKind::kSpin:
                e = t.AppendChild("spinedit");
                e.SetAttr("name", c.name);
                e.SetAttr("value", std::to_string(c.value));
                break;
            case ControlKind::kEdit:
                break;
        }
    }
    return Write();
}

// False means either that no such template exists or that writing failed; in the second case it is
// already gone from the document in memory.
bool ScanTemplates::Delete(const std::string& name) {
    xml::Element t = xml::FindChildByAttr(doc_.Root(), "text", name);
    if (!t) return false;
    t.Remove();
    return Write();
}

bool ScanTemplates::Write() {
    // No message here, as Load has already told the operator that nothing will be saved.
    if (!writable_) return false;
    try {
        doc_.Save(path_);
        return true;
    } catch (const xml::XmlError& e) {
        ui_.Error(e.what());
        return false;
    }
}

}  // namespace docketeer::workspace::scanpanel
