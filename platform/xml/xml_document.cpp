/*
 * Wraps libxml2 trees in an owning Document and light Element handles that point into it. Bytes
 * enter through Parse, which turns away document type declarations and input that is not
 * well-formed; Load adds the file reading and puts the path into the messages. Edits go through
 * Element, which checks the names of new nodes and attributes and filters text before libxml2
 * stores it, so that Serialize can produce bytes that parse again. Save hands those bytes over to
 * replace the file. A handle does not keep its tree alive, so it must not be used once its node or
 * document is freed.
 */
#include "platform/xml/xml_document.h"

#include "platform/fs/atomic_write.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::xml {
namespace {

// The pointer borrows the string's buffer. A temporary passed here lives until the end of the full
// expression, which is enough for a libxml2 call that copies its argument but not for keeping the
// pointer.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
// Null becomes an empty string, because building a std::string from a null pointer is undefined.
std::string S(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Takes ownership of a libxml2 string.
std::string Take(xmlChar* s) {
    std::string out = S(s);
    if (s) xmlFree(s);
    return out;
}

// Both Parse and the Document constructor come through here, possibly on different threads.
// call_once runs the libxml2 set-up a single time and makes latecomers wait until it has finished.
void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Names are refused, not repaired: an empty one or one like "a b" throws. The 0 given to
// xmlValidateName means that blanks around the name are not tolerated either.
std::string CheckedName(std::string_view name) {
    std::string n(name);
    if (n.empty() || xmlValidateName(X(n), 0) != 0)
        throw XmlError(XmlError::Kind::kRefused, "不是有效的 XML 名称: " + n);
    return n;
}

// Keeps the characters an XML 1.0 file can hold; a control character or a
// broken UTF-8 sequence would otherwise be written into a file that no
// parser reads back.
std::string XmlSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // Each turn moves i forward by at least one byte, so the loop ends on any input.
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The high bits of the lead byte give the length of the sequence. Length 0 marks a byte
        // that cannot start one, such as a stray continuation byte or 0xFF.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For E5 90 88 the length is 3 and the
        // mask 0x0F, so cp goes from 0x5 to 0x150 to 0x5408.
        char32_t cp = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs so many bytes. A smaller
        // value is an overlong form, such as C0 80 for zero, which is not valid UTF-8. Surrogates,
        // 0xFFFE and 0xFFFF are dropped because XML 1.0 does not allow them as characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF)
            out.append(text.substr(i, len));
        // A well-shaped sequence is passed over whole even if its code point was refused. After a
        // broken one only the lead byte is skipped, so the letters in E4 'a' 'b' survive.
        i += ok ? len : 1;
    }
    return out;
}

// Null counts as not an element, so a parent pointer can be tested without a check of its own.
bool IsElement(xmlNodePtr n) { return n && n->type == XML_ELEMENT_NODE; }

// SAX hook: a document type declaration stops the parse before any entity
// is declared or any subset is fetched.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    // Parse stored the address of its local flag in _private. Setting the flag lets Parse tell
    // this stop from a syntax error.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}

}  // namespace

// --- Element -------------------------------------------------------------

std::string Element::Name() const { return node_ ? S(node_->name) : std::string(); }

bool Element::HasAttr(std::string_view name) const {
    return node_ && xmlHasProp(node_, X(std::string(name))) != nullptr;
}

// Keeps a missing attribute (none) apart from an empty one (an empty string). AttrOr with its
// default gives an empty string for both.
std::optional<std::string> Element::Attr(std::string_view name) const {
    if (!node_) return std::nullopt;
    xmlChar* v = xmlGetProp(node_, X(std::string(name)));
    if (!v) return std::nullopt;
    return Take(v);
}

std::string Element::AttrOr(std::string_view name, std::string_view def) const {
    auto v = Attr(name);
    return v ? *v : std::string(def);
}

// A none handle makes this a no-op before the name is looked at. Otherwise a bad name throws while
// the element is still unchanged.
void Element::SetAttr(std::string_view name, std::string_view value) {
    if (!node_) return;
    std::string n = CheckedName(name);
    // xmlSetProp stores the value as plain text: "&" stays "&", escaped on output.
    xmlSetProp(node_, X(n), X(XmlSafe(value)));
}

void Element::RemoveAttr(std::string_view name) {
    if (!node_) return;
    if (xmlAttrPtr a = xmlHasProp(node_, X(std::string(name)))) xmlRemoveProp(a);
}

std::string Element::Text() const { return node_ ? Take(xmlNodeGetContent(node_)) : std::string(); }

// The old children are freed first, so handles to them are invalid afterwards, even when the new
// text is empty and no text node is added.
void Element::SetText(std::string_view text) {
    if (!node_) return;
    RemoveChildren();
    // Not xmlNodeSetContent: it would read "&...;" in the text as references.
    std::string t = XmlSafe(text);
    if (!t.empty()) xmlAddChild(node_, xmlNewDocTextLen(node_->doc, X(t), static_cast<int>(t.size())));
}

// The parent of the root is the document node, which is not an element, so a walk upwards ends in
// none.
Element Element::Parent() const { return node_ && IsElement(node_->parent) ? Element(node_->parent) : Element(); }

// The result is a snapshot: inserting or removing elements while walking it does not disturb the
// walk, but a handle to a removed element must not be used.
std::vector<Element> Element::Children() const {
    std::vector<Element> out;
    if (!node_) return out;
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (IsElement(c)) out.emplace_back(c);
    return out;
}

Element Element::FirstChild(std::string_view name) const {
    if (!node_) return {};
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (IsElement(c) && S(c->name) == name) return Element(c);
    return {};
}

Element Element::FirstChild() const {
    if (!node_) return {};
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (IsElement(c)) return Element(c);
    return {};
}

Element Element::NextSibling() const {
    if (!node_) return {};
    for (xmlNodePtr c = node_->next; c; c = c->next)
        if (IsElement(c)) return Element(c);
    return {};
}

Element Element::AppendChild(std::string_view name) { return InsertChild(name, Element()); }

Element Element::InsertChild(std::string_view name, Element before) {
    if (!node_) return {};
    // CheckedName throws before a node exists, so a bad name leaves nothing to free.
    xmlNodePtr n = xmlNewDocNode(node_->doc, nullptr, X(CheckedName(name)), nullptr);
    if (!n) throw std::bad_alloc();
    // A target that is not a direct child of this element is treated like none, and the new
    // element goes last.
    if (before && before.node_->parent == node_)
        xmlAddPrevSibling(before.node_, n);
    else
        xmlAddChild(node_, n);
    return Element(n);
}

Element Element::AppendCopy(Element source) {
    if (!node_ || !source) return {};
    // Copies attributes and all descendants into this element's document. The copy is complete
    // before it is linked, so even this element or one above it can be the source.
    xmlNodePtr n = xmlDocCopyNode(source.node_, node_->doc, 1);
    if (!n) throw std::bad_alloc();
    xmlAddChild(node_, n);
    return Element(n);
}

Element Element::MoveChild(Element child, Element before) {
    if (!node_ || !child || child.node_->doc != node_->doc) return {};
    // Climbs from this element to the top of the tree. Meeting child on the way means it is this
    // element or an ancestor, and linking it below itself would cut a loop off from the document.
    for (xmlNodePtr p = node_; p; p = p->parent)
        if (p == child.node_) return {};  // would move an element into itself
    // Has to come before the unlink: that clears child's parent, so the test below would fail and
    // child would land last instead of staying where it is.
    if (before == child) return child;
    xmlUnlinkNode(child.node_);
    if (before && before.node_->parent == node_)
        xmlAddPrevSibling(before.node_, child.node_);
    else
        xmlAddChild(node_, child.node_);
    return child;
}

void Element::RemoveChildren() {
    if (!node_) return;
    xmlNodePtr c = node_->children;
    while (c) {
        // The link is read first because it is gone once the node is freed.
        xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
}

// Only this handle becomes none; other copies of it still hold the freed pointer.
void Element::Remove() {
    if (!node_) return;
    xmlUnlinkNode(node_);
    xmlFreeNode(node_);
    node_ = nullptr;
}

Element FindChildByAttr(Element parent, std::string_view name, std::string_view value) {
    if (!parent) return {};
    std::string n(name);
    for (xmlNodePtr c = parent.node()->children; c; c = c->next) {
        if (!IsElement(c)) continue;
        xmlChar* v = xmlGetProp(c, X(n));
        // A child without the attribute is passed over here, so a search for an empty value finds
        // an attribute that is present and empty, not a missing one.
        if (!v) continue;
        bool match = Take(v) == value;
        if (match) return Element(c);
    }
    return {};
}

// --- Document ------------------------------------------------------------

void Document::FreeDoc::operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }

Document::Document() : Document(nullptr) {}

// Takes ownership of doc; null asks for a new, empty document. The set-up call is needed here for
// documents that never went through Parse.
Document::Document(xmlDocPtr doc) {
    InitOnce();
    if (!doc) doc = xmlNewDoc(X("1.0"));
    if (!doc) throw std::bad_alloc();
    doc_.reset(doc);
}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::Parse(std::string_view bytes) {
    InitOnce();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw std::bad_alloc();
    bool doctype = false;
    ctxt->_private = &doctype;
    // Changes the handler table of this context alone, and before reading starts, so the hook sees
    // the declaration in time.
    ctxt->sax->internalSubset = RefuseDoctype;
    // No NOENT and no DTDLOAD: entities are never substituted or fetched.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The null encoding leaves the choice to the declaration in the bytes.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    std::string message;
    // The error record belongs to the context, so its message is copied, and wellFormed is read,
    // before the context is freed.
    if (const xmlError* e = xmlCtxtGetLastError(ctxt); e && e->message) {
        message = e->message;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        message = "第 " + std::to_string(e->line) + " 行: " + message;
    }
    bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    // Tested first, since a parse stopped by the hook can also look malformed and would then be
    // reported with the wrong kind.
    if (doctype) {
        if (doc) xmlFreeDoc(doc);
        throw XmlError(XmlError::Kind::kRefused, "不接受带文档类型声明(DOCTYPE)的 XML 文件");
    }
    if (!doc || !wellFormed || !xmlDocGetRootElement(doc)) {
        if (doc) xmlFreeDoc(doc);
        throw XmlError(XmlError::Kind::kMalformed,
                       "XML 格式不正确" + (message.empty() ? std::string() : " (" + message + ")"));
    }
    return Document(doc);
}

Document Document::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved at once, because building the message could change errno.
        int err = errno;
        if (err == ENOENT) throw XmlError(XmlError::Kind::kMissing, "文件不存在: " + path);
        throw XmlError(XmlError::Kind::kUnreadable, "无法读取文件 " + path + ": " + std::strerror(err));
    }
    // A folder opens like a file and reads as empty.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw XmlError(XmlError::Kind::kUnreadable, "无法读取文件 " + path + ": " + std::strerror(EISDIR));
    std::stringstream buf;
    // Cleared so that a value found after the read comes from the read; EIO is used when the
    // stream failed without setting one. An empty file does not set badbit on the input, so it
    // goes on to Parse and is refused there as malformed.
    errno = 0;
    buf << in.rdbuf();
    if (in.bad())
        throw XmlError(XmlError::Kind::kUnreadable, "无法读取文件 " + path + ": " + std::strerror(errno ? errno : EIO));
    // The kind is passed on unchanged and the path put in front, which Parse could not name.
    try {
        return Parse(buf.str());
    } catch (const XmlError& e) {
        throw XmlError(e.kind(), path + ": " + e.what());
    }
}

Element Document::Root() const {
    xmlNodePtr r = xmlDocGetRootElement(doc_.get());
    return r ? Element(r) : Element();
}

Element Document::SetRoot(std::string_view name) {
    xmlNodePtr n = xmlNewDocNode(doc_.get(), nullptr, X(CheckedName(name)), nullptr);
    if (!n) throw std::bad_alloc();
    // libxml2 returns the old root unlinked but not freed. Handles into that tree end here.
    if (xmlNodePtr old = xmlDocSetRootElement(doc_.get(), n)) xmlFreeNode(old);
    return Element(n);
}

Element Document::SetRootCopy(Element source) {
    if (!source) return {};
    // The copy is made before the old root is freed, so source may lie in this same document, and
    // the root can be replaced by a copy of its own child. In that case the source handle is
    // invalid afterwards.
    xmlNodePtr n = xmlDocCopyNode(source.node(), doc_.get(), 1);
    if (!n) throw std::bad_alloc();
    if (xmlNodePtr old = xmlDocSetRootElement(doc_.get(), n)) xmlFreeNode(old);
    return Element(n);
}

// Handles into the old tree become invalid. The new document records no encoding, so Encoding
// reports UTF-8 from here on.
void Document::Clear() { doc_.reset(xmlNewDoc(X("1.0"))); }

std::string Document::Encoding() const { return doc_->encoding ? S(doc_->encoding) : std::string("UTF-8"); }

namespace {

std::optional<std::string> Dump(xmlDocPtr doc, const std::string& enc) {
    xmlChar* mem = nullptr;
    int size = 0;
    // The last argument asks for indented output. No buffer comes back when libxml2 cannot write
    // the encoding, and the returned size is used because encodings such as UTF-16 have zero bytes
    // within the text.
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, enc.c_str(), 1);
    if (!mem) return std::nullopt;
    std::string out(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
    xmlFree(mem);
    return out;
}

}  // namespace

std::string Document::Serialize() const {
    std::string enc = Encoding();
    std::optional<std::string> out = Dump(doc_.get(), enc);
    if (out && enc != "UTF-8") {
        // Some encodings libxml2 reads (UTF-7 among them) write a declaration
        // no parser finds again; such a file is kept in UTF-8 instead.
        bool readsBack = false;
        try {
            // Both sides are dumped as UTF-8, so content is compared and not the declared
            // encoding. A parse that throws counts as not reading back, and the temporary document
            // lives until the comparison is done.
            readsBack = Dump(Parse(*out).doc_.get(), "UTF-8") == Dump(doc_.get(), "UTF-8");
        } catch (const XmlError&) {
        }
        if (!readsBack) out = Dump(doc_.get(), "UTF-8");
    }
    // The fallback applies only to bytes that were produced but do not read back. When the first
    // dump yields nothing, no UTF-8 attempt is made and the call ends here.
    if (!out) throw XmlError(XmlError::Kind::kWrite, "无法以 " + enc + " 编码写出 XML 文档");
    return *out;
}

void Document::Save(const std::string& path) const {
    // Runs before the file is touched, so a document that cannot be serialized leaves the old file
    // as it was.
    std::string bytes = Serialize();
    if (auto r = platform::fs::ReplaceFile(path, bytes); !r)
        throw XmlError(XmlError::Kind::kWrite, "无法写入文件 " + path + ": " + std::strerror(r.error));
}

}  // namespace platform::xml
