/*
 * Reads a compiled gettext catalogue into a hash map from original to translated text. Parse
 * settles the byte order from the magic number, then walks the two parallel string tables with
 * every read checked against the size of the input. Translate afterwards only looks up the map,
 * and gives its input back when there is no entry.
 */
#include "docketeer/store/capture/sane/message_catalog.h"

#include <cstdint>

#include "platform/fs/read_file.h"

namespace docketeer::capture {

namespace {
constexpr uint32_t kMagic = 0x950412de;
}  // namespace

bool MessageCatalog::Parse(const std::string& bytes) {
    texts_.clear();
    bool swap = false;
    // Captures swap by reference, so setting it below changes the order of every later read.
    // Positions are 64-bit, so adding to a 32-bit offset from the input cannot wrap past the
    // check.
    const auto word = [&](uint64_t at, uint32_t& out) {
        if (at + 4 > bytes.size()) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        out = swap ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        return true;
    };
    uint32_t magic = 0;
    if (!word(0, magic)) return false;
    if (magic != kMagic) {
        swap = true;
        if (!word(0, magic) || magic != kMagic) return false;
    }
    uint32_t count = 0, originals = 0, translations = 0;
    if (!word(8, count) || !word(12, originals) || !word(16, translations)) return false;
    // Each entry is a length and an offset; the string ends with a NUL past its length.
    const auto text = [&](uint32_t table, uint32_t i, std::string& out) {
        uint32_t length = 0, offset = 0;
        const uint64_t entry = uint64_t(table) + uint64_t(i) * 8;
        if (!word(entry, length) || !word(entry + 4, offset)) return false;
        // Equality fails too, which leaves room for the closing NUL: offset 95 with length 5 needs
        // at least 101 bytes.
        if (uint64_t(offset) + length >= bytes.size()) return false;
        out.assign(bytes, offset, length);
        return true;
    };
    // Filled apart from the member, so a bad entry halfway leaves the catalogue empty, not half
    // loaded.
    std::unordered_map<std::string, std::string> texts;
    for (uint32_t i = 0; i < count; ++i) {
        std::string from, to;
        if (!text(originals, i, from) || !text(translations, i, to)) return false;
        // The header (empty original), plural entries (two originals joined
        // by a NUL) and texts left untranslated are not looked up.
        if (from.empty() || to.empty() || from.find('\0') != std::string::npos) continue;
        texts.emplace(std::move(from), std::move(to));
    }
    texts_ = std::move(texts);
    return true;
}

bool MessageCatalog::Load(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes)) {
        texts_.clear();
        return false;
    }
    return Parse(bytes);
}

std::string MessageCatalog::Translate(const std::string& text) const {
    auto it = texts_.find(text);
    return it == texts_.end() ? text : it->second;
}

std::string SaneCatalogPath(const std::string& lang) {
    return "/usr/share/locale/" + lang + "/LC_MESSAGES/sane-backends.mo";
}

}  // namespace docketeer::capture
