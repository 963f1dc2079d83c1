// INI text, and one write into it, from any bytes. Rules: a document reads
// the same after it is written out and read again; a write that is accepted
// reads back, before and after the round trip.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ini/ini_file.h"

namespace {

using platform::IniFile;

void ExpectSameReads(const IniFile& a, const IniFile& b) {
    if (a.Sections() != b.Sections()) fuzz::Broken("sections changed in a round trip");
    for (const std::string& section : a.Sections()) {
        const std::vector<std::string> keys = a.Keys(section);
        if (keys != b.Keys(section)) fuzz::Broken("keys changed in a round trip");
        for (const std::string& key : keys)
            if (a.Find(section, key) != b.Find(section, key)) fuzz::Broken("a value changed in a round trip");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(32);
    const std::string key = input.ConsumeRandomLengthString(32);
    const std::string value = input.ConsumeRandomLengthString(64);
    IniFile ini = IniFile::Parse(input.ConsumeRemainingBytesAsString());
    ExpectSameReads(ini, IniFile::Parse(ini.Text()));

    if (!ini.WriteString(section, key, value)) return 0;
    const std::optional<std::string> written = ini.Find(section, key);
    if (!written) fuzz::Broken("an accepted write cannot be found");
    // A plain value (no blanks around it, no quotes around it) reads as written.
    const bool plain = !value.empty() && value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
                       value.back() != '\t' && value.front() != '"' && value.front() != '\'';
    if (plain && *written != value) fuzz::Broken("a plain value reads back as another");
    const IniFile again = IniFile::Parse(ini.Text());
    if (again.Find(section, key) != written) fuzz::Broken("an accepted write reads back differently");
    ExpectSameReads(ini, again);
    return 0;
}
