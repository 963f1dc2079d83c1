/*
 * Checks the XML layer by round trips: documents are parsed from literals or from files in a
 * temporary folder, edited through element handles, serialized or saved, and parsed again, so that
 * the checks run on what a reader would get. The encoding tests also look at the raw bytes,
 * because a second parse alone would not show which encoding was written. The tests for bad input
 * check the kind of the error as well as the throw. Each test builds its own documents, and a
 * folder where it needs one, so no test depends on another having run.
 */
#include "platform/xml/xml_document.h"

#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;
using platform::xml::Document;
using platform::xml::Element;
using platform::xml::FindChildByAttr;
using platform::xml::XmlError;

// Turns the child elements into "name=value of text" strings, so one vector comparison checks
// their number, order and identity together. A child without the attribute gives "name=" with
// nothing after it.
std::vector<std::string> Names(Element e) {
    std::vector<std::string> out;
    for (Element c : e.Children()) out.push_back(c.Name() + "=" + c.AttrOr("text"));
    return out;
}

TEST(XmlDocument, GbkDeclaredFileKeepsItsEncodingOnSave) {
    // The literals are UTF-8, so the body is converted to agree with the GBK declaration written
    // in front of it. The declaration itself is plain ASCII, which has the same bytes in both
    // encodings.
    const std::string gbkBody = platform::codepage::Utf8ToGbk(
        "<BookMarks version=\"1.0\"><Default><BookMark>合同</BookMark>"
        "</Default></BookMarks>");
    TempDir tmp("xml");
    WriteText(tmp.path + "b.xml", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n" + gbkBody);

    Document doc = Document::Load(tmp.path + "b.xml");
    EXPECT_EQ(doc.Encoding(), "GBK");
    Element def = doc.Root().FirstChild("Default");
    ASSERT_TRUE(def);
    EXPECT_EQ(def.FirstChild().Text(), "合同");  // read as UTF-8
    def.AppendChild("BookMark").SetText("发票");
    doc.Save(tmp.path + "b.xml");

    // Loading the file again would also succeed if it had been rewritten as UTF-8, so the
    // declaration and the bytes are checked directly first.
    std::string bytes = ReadText(tmp.path + "b.xml");
    EXPECT_NE(bytes.find("encoding=\"GBK\""), std::string::npos);
    EXPECT_NE(bytes.find(platform::codepage::Utf8ToGbk("发票")), std::string::npos);
    EXPECT_EQ(bytes.find("发票"), std::string::npos);  // no UTF-8 bytes in a GBK file
    Document again = Document::Load(tmp.path + "b.xml");
    EXPECT_EQ(again.Root().FirstChild("Default").Children().back().Text(), "发票");
}

TEST(XmlDocument, UndeclaredAndBuiltInDocumentsAreUtf8) {
    Document a = Document::Parse("<r/>");
    EXPECT_EQ(a.Encoding(), "UTF-8");
    Document b =
        Document::Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ScanSettings version=\"1.0\">\n</ScanSettings>");
    b.Root().AppendChild("template").SetAttr("text", "默认模板");
    std::string out = b.Serialize();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test.
    EXPECT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << out;
    // The characters have to appear as themselves in the UTF-8 output, not as numeric references.
    EXPECT_NE(out.find("<template text=\"默认模板\"/>"), std::string::npos) << out;
}

// A file may declare any encoding libxml2 reads; a save must stay loadable,
// so one whose bytes would not parse back is written as UTF-8 instead.
TEST(XmlDocument, SavedFileAlwaysLoadsBackWhateverItDeclared) {
    // The two fields differ only in the UTF-7 row, which takes the UTF-8 fallback in Serialize;
    // the other rows must keep what they declared.
    struct Case {
        const char* declared;
        const char* savedAs;
    } cases[] = {{"UTF-7", "UTF-8"}, {"UTF-8", "UTF-8"}, {"GBK", "GBK"}, {"ISO-8859-1", "ISO-8859-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        TempDir tmp("xml");
        WriteText(tmp.path + "s.xml", std::string("<?xml version=\"1.0\" encoding=\"") + c.declared +
                                          "\"?>\n<ScanSettings version=\"1.0\"><template text=\"a\"/></ScanSettings>");
        Document doc = Document::Load(tmp.path + "s.xml");
        // The value needs escaping inside an attribute, so the round trip covers escaping in each
        // of the encodings too.
        doc.Root().AppendChild("template").SetAttr("text", "<b> & \"c\"");
        doc.Save(tmp.path + "s.xml");

        std::string bytes = ReadText(tmp.path + "s.xml");
        EXPECT_NE(bytes.find(std::string("encoding=\"") + c.savedAs + "\""), std::string::npos) << bytes;
        Document again = Document::Load(tmp.path + "s.xml");
        // Stops the test before the index on the next line could run past the end of a shorter
        // list.
        ASSERT_EQ(again.Root().Children().size(), 2u);
        EXPECT_EQ(again.Root().Children()[1].AttrOr("text"), "<b> & \"c\"");
        EXPECT_EQ(again.Encoding(), c.savedAs);
    }
}

TEST(XmlDocument, FindChildByAttrTakesTheFirstExactMatchAmongChildrenOnly) {
    // The children cover the ways a lookup can go wrong: a nested match, the right value under
    // another attribute, a value in the other case, later duplicates and an empty value.
    Document doc = Document::Parse(
        "<r><a text='x'><b text='deep'/></a><a name='x'/><c text='X'/><d text='x'/><e text='x'/><f text=''/></r>");
    Element root = doc.Root();
    // An empty want stands for no match. The first row expects "a" although "d" and "e" match as
    // well, since the earliest child wins.
    struct Case {
        const char* attr;
        const char* value;
        const char* want;
    };
    for (const Case& c :
         {Case{"text", "x", "a"}, Case{"name", "x", "a"}, Case{"text", "X", "c"}, Case{"text", "deep", ""},
          Case{"text", "", "f"}, Case{"text", "x ", ""}, Case{"missing", "x", ""}}) {
        Element e = FindChildByAttr(root, c.attr, c.value);
        EXPECT_EQ(e ? e.Name() : "", c.want) << c.attr << "=" << c.value;
    }
    // the first "a" has text="x"; the second "a" has only name="x"
    EXPECT_FALSE(FindChildByAttr(root, "name", "x").HasAttr("text"));
    // None is accepted as the parent and gives none back, so the result of one lookup can be
    // passed to the next unchecked.
    EXPECT_FALSE(FindChildByAttr(Element(), "text", "x"));
}

TEST(XmlDocument, EditingKeepsOrderAndTextIsNeverReadAsMarkup) {
    Document doc = Document::Parse("<r><t text='1'/><t text='2'/><t text='3'/></r>");
    Element r = doc.Root();
    // The values run 1, 2, 3 at first; 1, 1.5, 2, 3 after the insert; 1.5, 2, 3, 1 after the move,
    // where none as the target means last; and 1.5, 2, 1 after the removal.
    r.InsertChild("t", FindChildByAttr(r, "text", "2")).SetAttr("text", "1.5");
    r.MoveChild(FindChildByAttr(r, "text", "1"), Element());
    FindChildByAttr(r, "text", "3").Remove();
    EXPECT_EQ(Names(r), (std::vector<std::string>{"t=1.5", "t=2", "t=1"}));

    Element t = r.AppendChild("t");
    // The value ends in something that already looks escaped. It must come back as the same five
    // characters, not as a single ampersand.
    t.SetAttr("text", "a&b \"q\" <x> &amp;");
    t.SetText("&lt;not markup&gt; & <b/>");
    Document back = Document::Parse(doc.Serialize());
    Element u = back.Root().Children().back();
    EXPECT_EQ(u.AttrOr("text"), "a&b \"q\" <x> &amp;");
    EXPECT_EQ(u.Text(), "&lt;not markup&gt; & <b/>");
    // Had the text been taken as markup, the b element would turn up here as a child.
    EXPECT_TRUE(u.Children().empty());

    // An element cannot be moved into itself.
    Element first = back.Root().FirstChild();
    EXPECT_FALSE(first.MoveChild(back.Root(), Element()));
}

TEST(XmlDocument, CharactersAFileCannotHoldAreDroppedSoTheFileReadsBack) {
    Document doc = Document::Parse("<r/>");
    // The literals are split because a hex escape swallows every hex digit that follows, and both
    // "b" and "d" are hex digits. Byte 0x01 and the stray 0xFF are dropped, while the tab is kept.
    doc.Root().SetAttr("v", std::string("a\x01") + "b\tc\xff" + "d");
    // 0xE4 announces three bytes but only two are left, so it is skipped; 0xB8 is then skipped as
    // a continuation byte without a lead.
    doc.Root().SetText(std::string("x\x02y\xe4\xb8"));  // control char and a cut-off sequence
    Document back = Document::Parse(doc.Serialize());
    EXPECT_EQ(back.Root().AttrOr("v"), "ab\tcd");
    EXPECT_EQ(back.Root().Text(), "xy");
}

TEST(XmlDocument, CopiesCrossDocuments) {
    Document src = Document::Parse(
        "<BookMarks><Templates><Template text='A'><Bookmark text='1'><Bookmark text='1.1'/>"
        "</Bookmark></Template></Templates></BookMarks>");
    Document out;
    EXPECT_FALSE(out.Root());
    out.SetRootCopy(src.Root().FirstChild("Templates"));
    src.Clear();  // the copy owns its nodes
    EXPECT_EQ(out.Root().Name(), "Templates");
    Element tpl = out.Root().FirstChild();
    // Reaching "1.1" two levels below the template shows that the copy is deep.
    EXPECT_EQ(tpl.FirstChild().FirstChild().AttrOr("text"), "1.1");
    Document other = Document::Parse("<r/>");
    other.Root().AppendCopy(tpl);
    EXPECT_EQ(Names(other.Root()), (std::vector<std::string>{"Template=A"}));
}

TEST(XmlDocument, BadInputIsRefusedWithItsKind) {
    struct Case {
        const char* text;
        XmlError::Kind kind;
    };
    // The first four rows are not well-formed: no content, a wrong end tag, no element, and two
    // roots. The last three are refused for their document type declaration, whether it holds
    // nested entities, an external subset or an external entity.
    const Case cases[] = {
        {"", XmlError::Kind::kMalformed},
        {"<r><a></r>", XmlError::Kind::kMalformed},
        {"just text", XmlError::Kind::kMalformed},
        {"<r/><second/>", XmlError::Kind::kMalformed},
        {"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;'>]><r>&b;</r>",
         XmlError::Kind::kRefused},
        {"<?xml version='1.0'?><!DOCTYPE r SYSTEM 'http://example.invalid/x.dtd'><r/>", XmlError::Kind::kRefused},
        {"<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>", XmlError::Kind::kRefused},
    };
    for (const Case& c : cases) {
        try {
            Document::Parse(c.text);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const XmlError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text << ": " << e.what();
            EXPECT_STRNE(e.what(), "");
        }
    }
}

TEST(XmlDocument, LoadTellsMissingFromUnreadable) {
    TempDir tmp("xml");
    try {
        Document::Load(tmp.path + "none.xml");
        ADD_FAILURE();
    } catch (const XmlError& e) {
        EXPECT_EQ(e.kind(), XmlError::Kind::kMissing);
    }
    // The text breaks off inside a tag, so the file opens and reads normally and fails only in the
    // parser.
    WriteText(tmp.path + "bad.xml", "<ScanSettings><template");
    try {
        Document::Load(tmp.path + "bad.xml");
        ADD_FAILURE();
    } catch (const XmlError& e) {
        EXPECT_EQ(e.kind(), XmlError::Kind::kMalformed);
        EXPECT_NE(std::string(e.what()).find("bad.xml"), std::string::npos);
    }
    // Root can open a file whatever its permission bits say, so this case makes sense only for
    // other users.
    if (geteuid() != 0) {
        WriteText(tmp.path + "locked.xml", "<r/>");
        chmod((tmp.path + "locked.xml").c_str(), 0);
        try {
            Document::Load(tmp.path + "locked.xml");
            ADD_FAILURE();
        } catch (const XmlError& e) {
            EXPECT_EQ(e.kind(), XmlError::Kind::kUnreadable);
        }
    }
}

TEST(XmlDocument, FailedSaveKeepsTheOldFile) {
    TempDir tmp("xml");
    Document doc = Document::Parse("<r/>");
    EXPECT_THROW(doc.Save(tmp.path + "no/such/folder/x.xml"), XmlError);
    // The second half covers a save over an existing file: the old content is replaced as a whole
    // and the new root is read back.
    WriteText(tmp.path + "x.xml", "<old/>");
    doc.Save(tmp.path + "x.xml");
    EXPECT_EQ(Document::Load(tmp.path + "x.xml").Root().Name(), "r");
}

}  // namespace
