// A gettext message catalogue (.mo) read by itself: the SANE backends ship
// their option titles, descriptions and values translated this way, and the
// program shows them in Chinese whatever the system's locale is, which
// gettext itself would follow.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace docketeer::capture {

class MessageCatalog {
public:
    /// Empty: every look-up falls back.
    MessageCatalog() = default;
    /// Reads the catalogue in `bytes` (either byte order). False, leaving
    /// the catalogue empty, when they are not a whole catalogue.
    bool Parse(const std::string& bytes);
    /// Reads the file at `path`; false when it is missing or not a catalogue.
    bool Load(const std::string& path);

    /// The translation of `text`, or `text` itself where the catalogue has
    /// none (or an empty one).
    std::string Translate(const std::string& text) const;
    bool Empty() const { return texts_.empty(); }

private:
    std::unordered_map<std::string, std::string> texts_;
};

/// Where Debian's libsane-common keeps the backends' catalogue for `lang`.
std::string SaneCatalogPath(const std::string& lang);

}  // namespace docketeer::capture
