// XML documents for the program's own files ("Scan.xml", "Bookmarks.xml" and
// the template export files), over libxml2.
//
// What the layer keeps:
//  (1) The encoding the file declares (GBK included): a saved document is
//      written in it again when the written bytes read back as the same
//      document, else in UTF-8; a document without a declaration is UTF-8.
//  (2) Strings in and out are UTF-8, whatever the file's encoding.
//  (3) Element and attribute order as read; new children go where asked.
//  (4) Blank-only text between elements is dropped on reading and the saved
//      file is indented, so edited and untouched parts look alike.
// What it refuses:
//  (5) No network access and no external entities; a document with a
//      document type declaration is refused (none of our files has one, and
//      it is the door to entity expansion).
// Threads: a document and its elements belong to one thread at a time;
// different documents may be used on different threads.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

/// One message for the operator, plus what went wrong.
class XmlError : public std::runtime_error {
public:
    enum class Kind { kMissing, kUnreadable, kMalformed, kRefused, kWrite };
    XmlError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

/// A non-owning handle to one element of a Document. Valid while its
/// document lives and the element has not been removed; a default handle is
/// "none" and tests false.
class Element {
public:
    Element() = default;
    explicit Element(xmlNodePtr node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const Element& other) const { return node_ == other.node_; }

    std::string Name() const;

    bool HasAttr(std::string_view name) const;
    /// The attribute's value, none when the element has no such attribute.
    std::optional<std::string> Attr(std::string_view name) const;
    /// The value, or `def` when the attribute is missing.
    std::string AttrOr(std::string_view name, std::string_view def = {}) const;
    void SetAttr(std::string_view name, std::string_view value);
    void RemoveAttr(std::string_view name);

    /// The text content of the element and all its descendants.
    std::string Text() const;
    /// Replaces the element's content (children included) by one text.
    void SetText(std::string_view text);

    Element Parent() const;  ///< none for the root
    /// Child elements in document order (text and comments passed over).
    std::vector<Element> Children() const;
    /// The first child element with this name, none when there is none.
    Element FirstChild(std::string_view name) const;
    Element FirstChild() const;
    Element NextSibling() const;  ///< next sibling element

    /// Appends a new element as the last child.
    Element AppendChild(std::string_view name);
    /// Inserts a new element before `before`, which must be a child of this element;
    /// none as `before` appends.
    Element InsertChild(std::string_view name, Element before);
    /// Appends a deep copy of `source` (of this or another document) as the last child.
    Element AppendCopy(Element source);
    /// Moves `child` (an element of the same document, not this one nor an
    /// ancestor of it) to stand before `before`, or last when `before` is none.
    Element MoveChild(Element child, Element before);

    /// Removes every child node (elements, text, comments).
    void RemoveChildren();
    /// Unlinks and frees this element and everything below it; the handle
    /// and every handle to its descendants become invalid.
    void Remove();

    xmlNodePtr node() const { return node_; }

private:
    xmlNodePtr node_ = nullptr;
};

/// `FindChildByAttr`: the first child element of `parent`, in document order,
/// that has the attribute `name` with exactly the value `value` (bytes
/// compared: case-sensitive). None when no child matches or `parent` is none.
Element FindChildByAttr(Element parent, std::string_view name, std::string_view value);

/// An owned document.
class Document {
public:
    Document();  ///< an empty document: no root, UTF-8
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// Parses the bytes of a whole file. Throws XmlError (kMalformed, kRefused).
    static Document Parse(std::string_view bytes);
    /// Reads and parses a file. Throws XmlError: kMissing when the file does
    /// not exist, kUnreadable when it cannot be read, kMalformed or kRefused.
    static Document Load(const std::string& path);

    /// The root element, none for an empty document.
    Element Root() const;
    /// Makes a new root element, replacing (and freeing) any old one.
    Element SetRoot(std::string_view name);
    /// Makes a deep copy of `source` (of any document) the root.
    Element SetRootCopy(Element source);
    /// Drops everything: an empty document, UTF-8.
    void Clear();

    /// The encoding named by the XML declaration ("UTF-8", "GBK", ...);
    /// "UTF-8" when none was declared.
    std::string Encoding() const;

    /// The document as file bytes in its declared encoding, with declaration;
    /// in UTF-8 when the declared encoding would not read back. Throws XmlError (kWrite) when the content cannot be
    /// written in that encoding.
    std::string Serialize() const;
    /// Writes the file whole or not at all (temporary file and rename).
    /// Throws XmlError (kWrite) naming the file when it cannot be written.
    void Save(const std::string& path) const;

private:
    struct FreeDoc {
        void operator()(xmlDocPtr doc) const;
    };
    explicit Document(xmlDocPtr doc);
    std::unique_ptr<xmlDoc, FreeDoc> doc_;
};

}  // namespace platform::xml
