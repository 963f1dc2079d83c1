/*
 * Keeps an INI file as a list of lines, each with its raw text and the section or key parsed from
 * it. Lookups find a section's header first and then search up to the next header, ignoring ASCII
 * case. Edits change, insert or erase single lines and Text() joins the raw text again, so
 * comments, blank lines and order survive a rewrite. The profile functions at the end load the
 * file anew on each call, and those that change it go through LoadForUpdate, so that a file that
 * cannot be read is not replaced by a nearly empty one.
 */
#include "platform/ini/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fs/atomic_write.h"

namespace platform {
namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Folds A to Z only, whatever the locale, so the bytes of a UTF-8 name outside ASCII must match
// exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ProfileNameEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

IniFile IniFile::Parse(const std::string& textIn) {
    IniFile ini;
    std::string text = textIn;
    // The mark has to go before the lines are split, or a header on the first line would not start
    // with "[". Text() puts it back.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        ini.bom_ = true;
        text.erase(0, 3);
    }
    // One CRLF anywhere decides for the whole file: Text() ends each line the same way, so mixed
    // endings come out uniform.
    if (text.find("\r\n") != std::string::npos) ini.eol_ = "\r\n";
    std::string current;
    size_t pos = 0;
    // A final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines, and Text() ends
    // both with a line end.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string raw = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Every CR before the line end goes: a CR left in a value could never be written back.
        while (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line;
        line.raw = raw;
        std::string t = Trim(raw);
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            line.header = true;
            // "[ Main ] x" has its bracket at 7, so the six characters from 1 are taken and
            // trimmed to "Main". Without a closing bracket the rest of the line is the name.
            line.section = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = line.section;
        } else if (!t.empty() && t[0] != ';') {
            // A line without "=" is still an entry, with the whole line as its key; Find gives it
            // an empty value.
            size_t eq = t.find('=');
            line.entry = true;
            line.section = current;
            line.key = Trim(eq == std::string::npos ? t : t.substr(0, eq));
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened looks like an empty one here, so readers get their defaults.
    // Saving such a result could lose the real content, hence LoadForUpdate.
    if (!in) return IniFile();
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str());
}

std::optional<IniFile> IniFile::LoadForUpdate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // Only a file known not to exist may start out empty. If it exists but does not open, or
        // the check itself fails, the caller gets nullopt and must not save.
        const bool missing = !std::filesystem::exists(path, ec) && !ec;
        return missing ? std::optional<IniFile>(IniFile()) : std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // Streaming a buffer that yields no characters sets the fail bit on `ss`, so an empty file
    // lands here as well as a failed read.
    if (in.bad() || ss.fail()) {
        // An empty file reads as nothing at all, which is not a failure.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
            return IniFile();
        return std::nullopt;
    }
    return Parse(ss.str());
}

std::string IniFile::Text() const {
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (const Line& l : lines_) out += l.raw + eol_;
    return out;
}

bool IniFile::Save(const std::string& path) const { return static_cast<bool>(platform::fs::ReplaceFile(path, Text())); }

// Returns the index just after the header, so the header itself is at the result minus one, and
// sets `end` to the next header or the end of the file. An empty section gives begin == end. Of
// several sections with the same name, the first is found.
int IniFile::FindSection(const std::string& section, int* end) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].header || !ProfileNameEquals(lines_[i].section, section)) continue;
        size_t j = i + 1;
        while (j < lines_.size() && !lines_[j].header) ++j;
        if (end) *end = static_cast<int>(j);
        return static_cast<int>(i + 1);
    }
    return -1;
}

int IniFile::FindKey(const std::string& section, const std::string& key) const {
    int end = 0;
    int begin = FindSection(section, &end);
    if (begin < 0) return -1;
    for (int i = begin; i < end; ++i)
        if (lines_[i].entry && ProfileNameEquals(lines_[i].key, key)) return i;
    return -1;
}

std::optional<std::string> IniFile::Find(const std::string& section, const std::string& key) const {
    int i = FindKey(section, key);
    if (i < 0) return std::nullopt;
    const std::string& raw = lines_[i].raw;
    // The value is cut from the raw line at the first "=", so later ones belong to it. Quotes keep
    // outer blanks: k=" x " gives x with a space on each side. The size test spares a lone quote,
    // which is both front and back.
    size_t eq = raw.find('=');
    std::string v = eq == std::string::npos ? std::string() : Trim(raw.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    return Find(section, key).value_or(def);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    auto v = Find(section, key);
    if (!v || v->empty()) return def;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v->c_str(), &end, 10);
    // The whole value must be a number: "12px" gives the default. Where long has 64 bits,
    // 2147483648 parses without an error, so the int range is checked separately.
    if (end == v->c_str() || *end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return def;
    return static_cast<int>(n);
}

bool IniFile::HasSection(const std::string& section) const { return FindSection(section, nullptr) >= 0; }

bool IniFile::HasKey(const std::string& section, const std::string& key) const { return FindKey(section, key) >= 0; }

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const Line& l : lines_)
        if (l.header) out.push_back(l.section);
    return out;
}

std::vector<std::string> IniFile::Keys(const std::string& section) const {
    std::vector<std::string> out;
    int end = 0;
    int begin = FindSection(section, &end);
    // Testing `begin` in the condition keeps a missing section, where it is -1, from indexing the
    // lines at all.
    for (int i = begin; begin >= 0 && i < end; ++i)
        if (lines_[i].entry) out.push_back(lines_[i].key);
    return out;
}

namespace {

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Names are read trimmed, and a key line starting with ";" or "[" reads as a
// comment or a section: such names would never be found again.
bool NameReadsBackAsItself(const std::string& name) { return name == Trim(name); }
bool KeyReadsBackAsItself(const std::string& key) {
    // The emptiness test has to come first, since front() must not be called on an empty string.
    return !Trim(key).empty() && NameReadsBackAsItself(key) && key.front() != ';' && key.front() != '[' &&
           key.find('=') == std::string::npos;
}

}  // namespace

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // Everything is checked before a line is touched, so a refusal changes nothing. A line break
    // would split the entry in two at the next load, and a section "a]b" would read back as "a".
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || !KeyReadsBackAsItself(key) ||
        !NameReadsBackAsItself(section) || section.find(']') != std::string::npos)
        return false;
    int i = FindKey(section, key);
    if (i >= 0) {
        // The file's own spelling of the key stays, but blanks around "=" and old quotes go:
        // writing y to NAME turns Name = "x" into Name=y.
        lines_[i].raw = lines_[i].key + "=" + value;
        return true;
    }
    Line line;
    line.entry = true;
    line.section = section;
    line.key = key;
    line.raw = key + "=" + value;
    int end = 0;
    int begin = FindSection(section, &end);
    if (begin < 0) {
        Line header;
        header.header = true;
        header.section = section;
        header.raw = "[" + section + "]";
        lines_.push_back(header);
        lines_.push_back(line);
        return true;
    }
    // After the section's last non-blank line, so blank separators stay below it.
    int at = end;
    while (at > begin && Trim(lines_[at - 1].raw).empty()) --at;
    // Takes the section name as the header spells it. With [A], x=1, a blank line and [B], begin
    // is 1, end is 3 and `at` becomes 2, so the new entry lands right below x=1.
    line.section = lines_[begin - 1].section;
    lines_.insert(lines_.begin() + at, line);
    return true;
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    int i = FindKey(section, key);
    if (i >= 0) lines_.erase(lines_.begin() + i);
}

void IniFile::EraseSection(const std::string& section) {
    int end = 0;
    int begin = FindSection(section, &end);
    // Starts one before `begin` to take the header too; comments and blank lines up to the next
    // header go with it.
    if (begin >= 0) lines_.erase(lines_.begin() + (begin - 1), lines_.begin() + end);
}

std::string GetProfileString(const std::string& path, const std::string& section, const std::string& key,
                             const std::string& def) {
    return IniFile::Load(path).ReadString(section, key, def);
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    std::optional<IniFile> ini = IniFile::LoadForUpdate(path);
    // Each step runs only if the one before succeeded, so an unreadable file or a refused name or
    // value leaves the disk untouched.
    return ini && ini->WriteString(section, key, value) && ini->Save(path);
}

bool DeleteProfileKey(const std::string& path, const std::string& section, const std::string& key) {
    std::optional<IniFile> ini = IniFile::LoadForUpdate(path);
    if (!ini) return false;
    // A key that is already absent counts as deleted, and returning here avoids rewriting the
    // file, or creating it where there was none.
    if (!ini->HasKey(section, key)) return true;
    ini->DeleteKey(section, key);
    return ini->Save(path);
}

}  // namespace platform
