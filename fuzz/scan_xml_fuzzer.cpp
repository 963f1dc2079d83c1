// "Scan.xml" in any bytes. Rules: loading never fails (a damaged file is set
// aside and reported); every template named can be applied; a template saved
// over what was loaded reads back at the next start with the same names and
// the same control values.
#include <cstdint>
#include <string>
#include <vector>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/workspace/scanpanel/scan_templates.h"
#include "fuzz/fuzz_support.h"

namespace {

using docketeer::workspace::scanpanel::PanelControls;
using docketeer::workspace::scanpanel::ScanTemplates;

std::vector<std::string> Values(const PanelControls& controls) {
    std::vector<std::string> out;
    for (const auto& c : controls.All())
        out.push_back(c.name + "=" + std::to_string(c.checked) + "," + std::to_string(c.index) + "," + c.text + "," +
                      std::to_string(c.value));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFolder folder;
    const std::string path = folder.Reset("Scan.xml", data, size);
    docketeer::common::RecordingMessageSink ui;
    ScanTemplates templates(path, ui);
    templates.Load();
    for (const std::string& name : templates.Names()) {
        PanelControls controls;
        if (!templates.Apply(name, controls)) fuzz::Broken("a listed template cannot be applied");
    }
    PanelControls saved;
    saved.All().front().checked = !saved.All().front().checked;
    if (!templates.Save("fuzz", saved)) return 0;

    ScanTemplates again(path, ui);
    again.Load();
    if (again.Names() != templates.Names()) fuzz::Broken("a saved Scan.xml reads back with other templates");
    PanelControls back;
    if (!again.Apply("fuzz", back)) fuzz::Broken("a saved template cannot be applied after a restart");
    PanelControls expected;
    templates.Apply("fuzz", expected);
    if (Values(back) != Values(expected)) fuzz::Broken("a saved template reads back with other values");
    return 0;
}
