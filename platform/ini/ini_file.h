// INI files with the semantics of Windows profile files: section and key names
// compare without regard to case, a written key replaces its line in place (file
// order, comments and unknown lines stay), a missing file reads as empty.
// Files are UTF-8 (a leading byte-order mark is kept); writes replace the file
// atomically so a crash never leaves half a settings file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;

    /// Reads `path`; a missing or unreadable file gives an empty document.
    static IniFile Load(const std::string& path);
    /// Reads `path` for changing it: a missing file gives an empty document,
    /// a file that exists but cannot be read whole gives none, so that a
    /// save never replaces settings that were not read.
    static std::optional<IniFile> LoadForUpdate(const std::string& path);

    /// Writes the document to `path` through a temporary file and a rename.
    /// \return false when the file could not be written (the old file stays).
    bool Save(const std::string& path) const;

    /// The value of `key` in `section`: blanks around it removed, one pair of
    /// matching quotes around the whole value removed; `def` when missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def = "") const;
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;
    /// Decimal integer value; `def` when missing or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;

    bool HasSection(const std::string& section) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;

    /// Replaces the key's line in place, or adds the key after the section's
    /// last entry, or adds the section at the end. False, and the document
    /// unchanged, when the text cannot stand in one line of its kind (a line
    /// break anywhere, "=" in the key, "]" in the section, an empty key, blanks
    /// around a key or section name, a key starting with ";" or "["): it would
    /// read back as other keys or sections, or not at all.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    /// Removes the key's line; nothing when it is missing.
    void DeleteKey(const std::string& section, const std::string& key);
    /// Removes the section header and every line up to the next section.
    void EraseSection(const std::string& section);

    /// The document as it would be written.
    std::string Text() const;
    static IniFile Parse(const std::string& text);

private:
    struct Line {
        std::string raw;      // the line as read or written, without line end
        std::string section;  // section header name, for header lines
        std::string key;      // key name, for entry lines
        bool header = false;
        bool entry = false;
    };
    // First and one-past-last line of a section's body (after its header);
    // -1 when the section is missing.
    int FindSection(const std::string& section, int* end) const;
    int FindKey(const std::string& section, const std::string& key) const;

    std::vector<Line> lines_;
    bool bom_ = false;
    std::string eol_ = "\n";
};

// One-call helpers in the manner of the profile API: each reads the file,
// and the writers save it at once.
std::string GetProfileString(const std::string& path, const std::string& section, const std::string& key,
                             const std::string& def = "");
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);
bool DeleteProfileKey(const std::string& path, const std::string& section, const std::string& key);

/// ASCII case-insensitive equality, the comparison of profile names.
bool ProfileNameEquals(const std::string& a, const std::string& b);

}  // namespace platform
