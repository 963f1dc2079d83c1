// "Export.ini" in any bytes. Rules: reading keeps every control within its
// range; what was read is written and reads back the same at the next start.
#include <cstdint>
#include <string>

#include "docketeer/indexing/export/export_options.h"
#include "fuzz/fuzz_support.h"

namespace {

using docketeer::indexing::exporter::ControlKind;
using docketeer::indexing::exporter::ExportOptions;

// Flattens the controls into one string so that two option sets compare with a single test. Bytes
// 1 and 2 mark the end of a name and of a control.
std::string State(const ExportOptions& options) {
    std::string out;
    for (const auto& c : options.Controls())
        out += c.name + '\x01' + std::to_string(c.checked) + ',' + std::to_string(c.itemIndex) + ',' +
               std::to_string(c.value) + ',' + c.text + '\x02';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFolder folder;
    const std::string path = folder.Reset("Export.ini", data, size);
    ExportOptions options;
    // Input the reader refuses breaks no rule, so the run just ends.
    if (!options.LoadExportSettings(path)) return 0;
    for (const auto& c : options.Controls()) {
        if (c.kind == ControlKind::kSpin && (c.value < c.minimum || c.value > c.maximum))
            fuzz::Broken("a spin value read outside its range");
        // -1 is allowed, and is the sole index an empty list permits. The cast to int matters:
        // compared with an unsigned size, -1 would become a huge number and be reported.
        if ((c.kind == ControlKind::kRadioGroup || c.kind == ControlKind::kCombo) &&
            (c.itemIndex < -1 || c.itemIndex >= static_cast<int>(c.items.size())))
            fuzz::Broken("an item index read outside its list");
    }
    // A second name leaves the input file as it was; the next Reset removes both.
    const std::string saved = folder.path() + "again.ini";
    if (!options.SaveExportSettings(saved)) fuzz::Broken("settings that were read cannot be written");
    ExportOptions again;
    if (!again.LoadExportSettings(saved)) fuzz::Broken("written settings cannot be read");
    if (State(again) != State(options)) fuzz::Broken("settings read back differently after a write");
    return 0;
}
