/*
 * Exercises the tree in memory, with no file involved: how text is cleaned on entry, and how
 * inserting, removing and moving change the structure. Structures are compared as Dump text, so a
 * wrong parent and a wrong order both show in one comparison.
 */
#include "docketeer/store/bookmarks/bookmark_tree.h"

#include <gtest/gtest.h>

#include "tree_dump.h"

namespace docketeer::bookmarks {
namespace {

using testing::Dump;

TEST(BookmarkTitle, CleanedWhereItEntersTheTree) {
    using namespace std::string_literals;
    const struct {
        std::string in;
        std::string title;
    } cases[] = {
        {"  A", "A"},
        {"\t\t A", "A"},
        {"A\r\nB", "A B"},
        {"A\rB\nC", "A B C"},
        {"A\xE2\x80\xA8"
         "B",
         "A B"},
        {"\r\n  A", "A"},
        {"A\0B"s, "AB"},
        {"A\tB  ", "A\tB  "},  // inner tabs and trailing blanks do not touch the format
        {"\xE5\x8F\x91\xE7\xA5\xA8", "\xE5\x8F\x91\xE7\xA5\xA8"},
        {"bad \xFF", "bad \xEF\xBF\xBD"},
        {" \t", ""},
    };
    BookmarkTree tree;
    // Each case enters in three ways, through CleanTitle, SetTitle and Append, so that none of
    // them can skip the cleaning.
    for (const auto& c : cases) {
        EXPECT_EQ(CleanTitle(c.in), c.title);
        BookmarkNode* node = tree.Append(nullptr, "x");
        node->SetTitle(c.in);
        EXPECT_EQ(node->Title(), c.title);
        EXPECT_EQ(tree.Append(nullptr, c.in)->Title(), c.title);
    }
}

TEST(BookmarkTarget, LineBreaksDroppedAndEmptyMeansNone) {
    BookmarkTree tree;
    BookmarkNode* n = tree.Append(nullptr, "A", "P0000001\r\n");
    EXPECT_EQ(n->Target(), "P0000001");
    EXPECT_EQ(n->ImageIndex(), 0);
    n->SetTarget("");
    EXPECT_FALSE(n->HasTarget());
    EXPECT_EQ(n->ImageIndex(), 1);
    n->SetTarget("P0000002");
    n->ClearTarget();
    EXPECT_EQ(n->ImageIndex(), 1);
}

TEST(BookmarkTree, InsertRemoveAndTreeOrder) {
    BookmarkTree tree;
    BookmarkNode* a = tree.Append(nullptr, "A");
    BookmarkNode* c = tree.Append(nullptr, "C");
    // A has index 0, so B goes in at 1 and pushes C to 2.
    BookmarkNode* b = tree.InsertAfter(a, "B");
    BookmarkNode* a1 = tree.Append(a, "A1");
    // Pushes A1 from 0 to 1, so A2 then lands at 2.
    tree.Insert(a, 0, "A0");
    tree.InsertAfter(a1, "A2");
    EXPECT_EQ(Dump(tree), "A= >A0= >A1= >A2= B= C=");
    EXPECT_EQ(a1->Level(), 1);
    EXPECT_EQ(a1->Parent(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Index(), 1);
    std::vector<std::string> order;
    for (BookmarkNode* n : tree.InTreeOrder()) order.push_back(n->Title());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "A0", "A1", "A2", "B", "C"}));
    // Deletes A with its three children, so a and a1 must not be used from here on.
    tree.Remove(a);
    EXPECT_EQ(Dump(tree), "B= C=");
    EXPECT_EQ(c->Index(), 1);
    tree.Clear();
    EXPECT_TRUE(tree.Empty());
}

TEST(BookmarkTree, MoveKeepsSubtreeAndRefusesOwnDescendants) {
    BookmarkTree tree;
    BookmarkNode* a = tree.Append(nullptr, "A");
    BookmarkNode* a1 = tree.Append(a, "A1");
    BookmarkNode* b = tree.Append(nullptr, "B");
    BookmarkNode* c = tree.Append(nullptr, "C");

    EXPECT_FALSE(tree.Move(a, a1, 0));
    EXPECT_FALSE(tree.Move(a, a, 0));
    EXPECT_EQ(Dump(tree), "A= >A1= B= C=");

    EXPECT_TRUE(tree.Move(a, nullptr, 3));  // after C: index counted before the move
    EXPECT_EQ(Dump(tree), "B= C= A= >A1=");
    EXPECT_TRUE(tree.Move(a, c, 0));  // first child, with its own child
    EXPECT_EQ(Dump(tree), "B= C= >A= >>A1=");
    // A1 itself was not touched: its level is counted through its parents, now A and C.
    EXPECT_EQ(a1->Level(), 2);
    // C goes from 1 to 0, so the index needs no correction.
    EXPECT_TRUE(tree.Move(c, nullptr, 0));
    EXPECT_EQ(Dump(tree), "C= >A= >>A1= B=");
    // B goes from 1 to 1: the old index is not below the new one, so nothing is subtracted.
    EXPECT_TRUE(tree.Move(b, b->Parent(), b->Index()));  // onto itself: stays
    EXPECT_EQ(Dump(tree), "C= >A= >>A1= B=");
}

}  // namespace
}  // namespace docketeer::bookmarks
