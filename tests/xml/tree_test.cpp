// The document tree: navigation, editing, sorting, searching and their refusals.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/bank.h"
#include "tests/support/allocation_watch.h"
#include "tests/xml/xml_test_support.h"
#include "xml/document.h"

namespace {

using Node = std::shared_ptr<xmlNode>;

// Names of node's children, comma separated.
std::string childNames(const Node& node) {
    std::string names;
    for (const auto& child : node->ChildList) {
        if (!names.empty()) names += ',';
        names += child->Name;
    }
    return names;
}

// Checks the tree's invariants below node: parent pointers, levels, list links and counts.
::testing::AssertionResult treeIsSound(const Node& node) {
    int32_t count = 0;
    Node before;
    for (const auto& child : node->ChildList) {
        ++count;
        if (child->Parent != node.get())
            return ::testing::AssertionFailure() << child->Name << " has the wrong parent";
        if (child->Level != node->Level + 1)
            return ::testing::AssertionFailure() << child->Name << " has level " << child->Level;
        if (child->PrevSibling() != before)
            return ::testing::AssertionFailure() << child->Name << " has the wrong predecessor";
        if (child->GetIndex() != count)
            return ::testing::AssertionFailure() << child->Name << " has the wrong index";
        if (auto inner = treeIsSound(child); !inner) return inner;
        before = child;
    }
    if (count != node->ChildCount() || node->LastChild() != before)
        return ::testing::AssertionFailure() << node->Name << " miscounts its children";
    for (const auto& attribute : node->AttributeList)
        if (attribute->Node != node.get())
            return ::testing::AssertionFailure() << attribute->Name << " has the wrong owner";
    return ::testing::AssertionSuccess();
}

// The whole tree as bytes, to show that a refused operation changed nothing.
std::string snapshot(xmlDocument& document) {
    rt::Bank bank;
    document.Save(bank, XML_FORMAT_BINARY);
    return std::string(bank.view());
}

std::string thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const xmlTreeError& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

class TreeTest : public ::testing::Test {
protected:
    // root ─ A ─ A1, A2
    //      ├ B
    //      └ C
    void SetUp() override {
        root = document.Root();
        a = root->AddNode("A", AS_CHILD);
        b = root->AddNode("B", AS_CHILD);
        c = root->AddNode("C", AS_CHILD);
        a1 = a->AddNode("A1", AS_CHILD);
        a2 = a->AddNode("A2", AS_CHILD);
    }
    xmlDocument document;
    Node root, a, b, c, a1, a2;
};

TEST(DocumentTest, FreshDocumentHasRootOnDemand) {
    xmlDocument document;
    document.Clear();
    EXPECT_EQ(document._RootNode, nullptr);
    EXPECT_EQ(document.NodeCount(), 1);
    ASSERT_NE(document._RootNode, nullptr);
    EXPECT_EQ(document._RootNode->Name, "root");
    EXPECT_EQ(document._RootNode->Level, 0);
    EXPECT_EQ(document.Root(), document._RootNode);
    EXPECT_EQ(document.Root()->_Doc, &document);
}

TEST_F(TreeTest, BuildsLevelsCountsAndDocument) {
    EXPECT_TRUE(treeIsSound(root));
    EXPECT_EQ(document.NodeCount(), 6);
    EXPECT_EQ(childNames(root), "A,B,C");
    EXPECT_EQ(a2->Level, 2);
    EXPECT_EQ(a2->_Doc, &document);
    auto after = a->AddNode("AB", AS_SIBLING);
    EXPECT_EQ(childNames(root), "A,AB,B,C");
    EXPECT_EQ(after->Level, 1);
}

TEST_F(TreeTest, ClearKeepsTheRootObjectAndDetachesTheRest) {
    root->Name = "kept";
    root->Value = "text";
    root->Attribute("x", 1)->Value = "1";
    document.Clear();
    EXPECT_EQ(document.Root(), root);
    EXPECT_EQ(root->Name, "kept");
    EXPECT_EQ(root->Value, "text");
    EXPECT_EQ(root->HasAttributes(), 0);
    EXPECT_EQ(root->HasChildren(), 0);
    // A node held elsewhere is left detached and empty, still usable as a new tree's top.
    EXPECT_EQ(a->Parent, nullptr);
    EXPECT_EQ(a->IsRoot(), 1);
    EXPECT_EQ(a->ChildCount(), 0);
    EXPECT_EQ(a1->Parent, nullptr);
    EXPECT_EQ(a->Name, "A");
    a->AddNode("again", AS_CHILD);
    EXPECT_EQ(childNames(a), "again");
}

TEST_F(TreeTest, NavigationAmongChildrenAndSiblings) {
    EXPECT_EQ(root->FirstChild(), a);
    EXPECT_EQ(root->LastChild(), c);
    EXPECT_EQ(root->GetChild(2), b);
    EXPECT_EQ(root->GetChild(4), nullptr);
    EXPECT_EQ(b->NextSibling(), c);
    EXPECT_EQ(b->PrevSibling(), a);
    EXPECT_EQ(a->PrevSibling(), nullptr);
    EXPECT_EQ(c->NextSibling(), nullptr);
    EXPECT_EQ(b->FirstSibling(), a);
    EXPECT_EQ(b->LastSibling(), c);
    EXPECT_EQ(b->GetSibling(3), c);
    EXPECT_EQ(b->GetSibling(0), a);  // below 1 gives the first
    EXPECT_EQ(b->GetSibling(-7), a);
    EXPECT_EQ(b->GetSibling(4), nullptr);
    EXPECT_EQ(b->SiblingCount(), 3);
    EXPECT_EQ(c->GetIndex(), 3);
    EXPECT_EQ(b->FindSibling("c", 0), c);
    EXPECT_EQ(b->FindSibling("c", 1), nullptr);
    EXPECT_EQ(b->IsRoot(), 0);
    EXPECT_EQ(a1->HasChildren(), 0);
    EXPECT_EQ(a1->FirstChild(), nullptr);
    EXPECT_EQ(a1->LastChild(), nullptr);
    // A root is its own only sibling.
    EXPECT_EQ(root->FirstSibling(), root);
    EXPECT_EQ(root->LastSibling(), root);
    EXPECT_EQ(root->GetSibling(1), root);
    EXPECT_EQ(root->NextSibling(), nullptr);
    EXPECT_EQ(root->PrevSibling(), nullptr);
    EXPECT_EQ(root->SiblingCount(), 1);
    EXPECT_EQ(root->GetIndex(), 1);
    EXPECT_EQ(root->IsRoot(), 1);
}

TEST_F(TreeTest, AttributeLookupAppendsWhatIsMissing) {
    auto id = b->Attribute("ID", 1);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->Value, "");
    EXPECT_EQ(b->AttributeList.Count(), 1);
    EXPECT_EQ(b->Attribute("ID", 0), id);
    EXPECT_EQ(b->HasAttribute("id", 0), 1);
    EXPECT_EQ(b->HasAttribute("id", 1), 0);
    EXPECT_EQ(b->AttributeList.Count(), 1);
    EXPECT_EQ(c->Attribute("Id", 0)->Name, "id");
    EXPECT_EQ(c->Attribute("Id", 1)->Name, "Id");
    EXPECT_EQ(c->AttributeList.Count(), 2);
    // Names need not be unique: a lookup takes the first.
    c->Attribute("Id", 1)->Value = "second";
    c->FirstAttribute()->Name = "Id";
    EXPECT_EQ(c->Attribute("Id", 1), c->FirstAttribute());
    EXPECT_EQ(c->FirstAttribute()->NextAttr(), c->LastAttribute());
    EXPECT_EQ(c->LastAttribute()->PrevAttr(), c->FirstAttribute());
    EXPECT_EQ(c->FirstAttribute()->PrevAttr(), nullptr);
    EXPECT_EQ(a->FirstAttribute(), nullptr);
    EXPECT_EQ(a->LastAttribute(), nullptr);
}

TEST_F(TreeTest, AttributeFreeAndCleanAttributes) {
    b->Attribute("a", 1)->Value = "1";
    auto empty = b->Attribute("b", 1);
    b->Attribute("", 1)->Value = "2";
    b->Attribute("d", 1)->Value = "4";
    b->CleanAttributes();
    std::string left;
    for (const auto& attribute : b->AttributeList)
        left += attribute->Name + "=" + attribute->Value + ";";
    EXPECT_EQ(left, "a=1;d=4;");
    EXPECT_EQ(empty->Node, nullptr);
    auto d = b->LastAttribute();
    d->Free();
    d->Free();  // a second Free does nothing
    EXPECT_EQ(b->AttributeList.Count(), 1);
    EXPECT_EQ(b->LastAttribute()->Name, "a");
    EXPECT_TRUE(treeIsSound(root));
}

TEST_F(TreeTest, FindChildTriesDirectChildrenFirst) {
    auto bx = b->AddNode("X", AS_CHILD);
    auto a1x = a1->AddNode("X", AS_CHILD);
    auto ax = a->AddNode("X", AS_CHILD);
    // root: A(A1(X), A2, X), B(X), C
    EXPECT_EQ(root->FindChild("X", 0, 1), nullptr);
    EXPECT_EQ(root->FindChild("X", 1, 1), ax);  // A's direct child before A1's
    ax->Free();
    EXPECT_EQ(root->FindChild("X", 1, 1), a1x);  // A's whole subtree before B's
    auto direct = root->AddNode("X", AS_CHILD);
    EXPECT_EQ(root->FindChild("X", 1, 1), direct);
    EXPECT_EQ(root->FindChild("x", 1, 1), nullptr);
    EXPECT_EQ(root->FindChild("x", 1, 0), direct);
    EXPECT_EQ(a1x->FindChild("X", 1, 1), nullptr);
}

// The search order, checked against the recursive rule on random trees: each node's children
// first, then each child's subtree in turn.
TEST(FindChildTest, FollowsTheRecursiveOrderOnRandomTrees) {
    std::function<Node(const Node&, const std::string&)> model = [&](const Node& node,
                                                                     const std::string& name) {
        for (const auto& child : node->ChildList)
            if (child->Name == name) return child;
        for (const auto& child : node->ChildList)
            if (auto found = model(child, name)) return found;
        return Node();
    };
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        auto document = xmlDocument::Create();
        std::vector<Node> nodes{document->Root()};
        for (int k = 0; k < 25; ++k) {
            auto node = nodes[random() % nodes.size()]->AddNode(
                std::string(1, "abcd"[random() % 4]), AS_CHILD);
            node->Attribute("id", 1)->Value = std::to_string(k);
            nodes.push_back(node);
        }
        for (const auto& from : nodes) {
            for (const std::string name : {"a", "b", "c", "d"}) {
                const Node expected = model(from, name);
                ASSERT_EQ(from->FindChild(name, 1, 1), expected) << round;
                const std::string id = expected ? expected->Attribute("id", 1)->Value : "none";
                ASSERT_EQ(from->FindChildEx(name, "id", id, 1, 1), expected) << round;
            }
        }
    }
}

TEST(FindChildTest, SearchesDeepTreesWithoutRecursion) {
    auto document = xmlDocument::Create();
    auto node = document->Root();
    for (int k = 0; k < 200000; ++k) node = node->AddNode("d", AS_CHILD);
    auto bottom = node->AddNode("bottom", AS_CHILD);
    bottom->Attribute("key", 1)->Value = "v";
    auto root = document->Root();
    EXPECT_EQ(root->FindChild("missing", 1, 1), nullptr);
    EXPECT_EQ(root->FindChild("BOTTOM", 1, 0), bottom);
    EXPECT_EQ(root->FindChildEx("bottom", "key", "v", 1, 1), bottom);
    EXPECT_EQ(root->FindChildEx("bottom", "key", "w", 1, 1), nullptr);
}

TEST_F(TreeTest, FindChildCaseRulesOnRepeatedNames) {
    auto first = c->AddNode("BONE", AS_CHILD);
    c->AddNode("BONE", AS_CHILD);
    EXPECT_EQ(c->FindChild("bone", 0, 1), nullptr);
    EXPECT_EQ(c->FindChild("bone", 0, 0), first);
}

TEST_F(TreeTest, FindChildExMatchesTheFirstAttributeOfThatName) {
    auto t1 = c->AddNode("track", AS_CHILD);
    auto t2 = c->AddNode("track", AS_CHILD);
    auto t3 = c->AddNode("TRACK", AS_CHILD);
    t1->Attribute("id", 1)->Value = "1";
    t1->Attribute("id", 1);  // the first "id" decides
    t2->Attribute("ID", 1)->Value = "Two";
    t3->Attribute("id", 1)->Value = "two";
    EXPECT_EQ(c->FindChildEx("track", "id", "two", 0, 1), nullptr);
    EXPECT_EQ(c->FindChildEx("track", "id", "two", 0, 0), t2);
    EXPECT_EQ(c->FindChildEx("TRACK", "id", "two", 0, 1), t3);
    EXPECT_EQ(c->FindChildEx("track", "none", "", 0, 0), nullptr);
    EXPECT_EQ(t1->AttributeList.Count(), 1);  // searching adds nothing
    EXPECT_EQ(root->FindChildEx("track", "id", "1", 0, 1), nullptr);
    EXPECT_EQ(root->FindChildEx("track", "id", "1", 1, 1), t1);
}

TEST(SortTest, SortsStablyByTheChosenKeys) {
    struct Case {
        int32_t by1, by2, ascending;
        std::string expected;
    };
    // name, value, attributes (name=value...)
    struct Child {
        const char* name;
        const char* value;
        std::vector<std::pair<const char*, const char*>> attributes;
    };
    const std::vector<Child> children = {
        {"b", "z", {{"k", "2"}}},
        {"A", "y", {{"K", "1"}, {"b", "9"}}},
        {"c", "Y", {{"a", "3"}}},
        {"B", "x", {}},
    };
    const std::vector<Case> cases = {
        {1, 0, 1, "A,b,B,c"},                        // lower-cased, equal keys keep their order
        {1, 0, 0, "c,b,B,A"}, {2, 0, 1, "B,A,c,b"},  // "y" and "Y" are equal once lower-cased
        {3, 0, 1, "B,c,b,A"},                        // "", "a", "k", "kb"
        {4, 0, 1, "B,A,b,c"},                        // "", "19", "2", "3"
        {9, 0, 1, "b,A,c,B"},                        // an unknown key leaves the order
        {9, 0, 0, "b,A,c,B"}, {2, 1, 1, "B,A,c,b"},  // "xb", "ya", "yc", "zb"
        {2, 1, 0, "b,c,A,B"},
    };
    for (const Case& sort : cases) {
        xmlDocument document;
        auto root = document.Root();
        for (const Child& child : children) {
            auto node = root->AddNode(child.name, AS_CHILD);
            node->Value = child.value;
            for (const auto& [name, value] : child.attributes)
                node->Attribute(name, 1)->Value = value;
        }
        if (sort.by2 == 0)
            root->SortChildren(sort.by1, 123, sort.ascending);
        else
            root->SortChildrenEx(sort.by1, sort.by2, 123, sort.ascending);
        EXPECT_EQ(childNames(root), sort.expected)
            << sort.by1 << "," << sort.by2 << "," << sort.ascending;
        EXPECT_TRUE(treeIsSound(root));
    }
}

TEST_F(TreeTest, SetIndexPutsTheNodeAtThatPosition) {
    c->SetIndex(1);
    EXPECT_EQ(childNames(root), "C,A,B");
    c->SetIndex(3);  // towards the end it also ends at the index asked for
    EXPECT_EQ(childNames(root), "A,B,C");
    a->SetIndex(2);
    EXPECT_EQ(childNames(root), "B,A,C");
    a->SetIndex(2);
    EXPECT_EQ(childNames(root), "B,A,C");
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(root->GetChild(k)->GetIndex(), k);
    EXPECT_TRUE(treeIsSound(root));
}

TEST_F(TreeTest, SwapWithExchangesPlaces) {
    b->SwapWith(c);
    EXPECT_EQ(childNames(root), "A,C,B");
    b->SwapWith(c);
    EXPECT_EQ(childNames(root), "A,B,C");
    a->SwapWith(c);
    EXPECT_EQ(childNames(root), "C,B,A");
    c->SwapWith(c);
    EXPECT_EQ(childNames(root), "C,B,A");
    // Different parents: each takes the other's parent, position and level.
    auto deep = a2->AddNode("deep", AS_CHILD);
    b->SwapWith(a2);
    EXPECT_EQ(childNames(root), "C,A2,A");
    EXPECT_EQ(childNames(a), "A1,B");
    EXPECT_EQ(a2->Level, 1);
    EXPECT_EQ(deep->Level, 2);
    EXPECT_EQ(b->Level, 2);
    a1->SwapWith(c);  // a first child for a first child
    EXPECT_EQ(childNames(root), "A1,A2,A");
    EXPECT_EQ(childNames(a), "C,B");
    EXPECT_TRUE(treeIsSound(root));
}

TEST_F(TreeTest, MoveToPlacesTheSubtreeAndUpdatesLevels) {
    a->MoveTo(root, AS_CHILD);  // already a child: becomes the last
    EXPECT_EQ(childNames(root), "B,C,A");
    a->MoveTo(c, AS_CHILD);
    EXPECT_EQ(childNames(root), "B,C");
    EXPECT_EQ(a->Level, 2);
    EXPECT_EQ(a1->Level, 3);
    a1->MoveTo(b, AS_SIBLING);
    EXPECT_EQ(childNames(root), "B,A1,C");
    EXPECT_EQ(a1->Level, 1);
    a1->MoveTo(a1, AS_CHILD);  // onto itself: nothing
    a1->MoveTo(a1, AS_SIBLING);
    EXPECT_EQ(childNames(root), "B,A1,C");
    a1->MoveTo(b, 7);  // no such placement: nothing
    EXPECT_EQ(childNames(root), "B,A1,C");
    EXPECT_TRUE(treeIsSound(root));
}

TEST_F(TreeTest, CopyMakesSeparateNodesAndAttributes) {
    a->Attribute("x", 1)->Value = "1";
    a->Value = "text";
    a1->Attribute("y", 1)->Value = "2";
    auto copy = a->Copy(c);
    EXPECT_EQ(childNames(c), "A");
    EXPECT_EQ(copy->Level, 2);
    EXPECT_EQ(copy->Value, "text");
    EXPECT_EQ(childNames(copy), "A1,A2");
    EXPECT_EQ(copy->FirstChild()->Level, 3);
    EXPECT_NE(copy->FirstChild(), a1);
    EXPECT_EQ(copy->FirstChild()->Attribute("y", 1)->Value, "2");
    copy->Attribute("x", 1)->Value = "changed";
    EXPECT_EQ(a->Attribute("x", 1)->Value, "1");
    copy->Free();
    EXPECT_EQ(a->Attribute("x", 1)->Value, "1");
    EXPECT_EQ(a1->AttributeList.Count(), 1);
    auto beside = b->Copy();  // Null parent: under the node's own parent
    EXPECT_EQ(childNames(root), "A,B,C,B");
    EXPECT_NE(beside, b);
    auto inside = a->CopyTo(a1, AS_CHILD);  // into its own subtree: the copy is made first
    EXPECT_EQ(childNames(a1), "A");
    EXPECT_EQ(childNames(inside), "A1,A2");
    EXPECT_EQ(childNames(inside->FirstChild()), "");
    auto after = c->CopyTo(a, AS_SIBLING);
    EXPECT_EQ(childNames(root), "A,C,B,C,B");
    EXPECT_EQ(after->Level, 1);
    EXPECT_TRUE(treeIsSound(root));
}

TEST_F(TreeTest, CopyAndMoveChildrenKeepTheirOrder) {
    const std::string before = childNames(root);
    root->CopyChildrenTo(a1, AS_CHILD);  // into a grandchild: each child is copied once
    EXPECT_EQ(childNames(a1), "A,B,C");
    EXPECT_EQ(childNames(root), before);
    EXPECT_EQ(childNames(a1->FirstChild()), "A1,A2");
    EXPECT_EQ(childNames(a1->FirstChild()->FirstChild()), "");
    a1->FreeChildren();
    a->CopyChildrenTo(b, AS_SIBLING);
    EXPECT_EQ(childNames(root), "A,B,A1,A2,C");
    a->CopyChildrenTo(b, 5);
    EXPECT_EQ(childNames(root), "A,B,A1,A2,C");
    a->MoveChildrenTo(c, AS_CHILD);
    EXPECT_EQ(childNames(c), "A1,A2");
    EXPECT_EQ(a->ChildCount(), 0);
    c->MoveChildrenTo(a, AS_SIBLING);
    EXPECT_EQ(childNames(root), "A,A1,A2,B,A1,A2,C");
    EXPECT_EQ(a1->Level, 1);
    EXPECT_TRUE(treeIsSound(root));
}

TEST_F(TreeTest, FreeDetachesTheWholeSubtree) {
    a->Attribute("x", 1);
    a->Free();
    EXPECT_EQ(childNames(root), "B,C");
    EXPECT_EQ(a->Parent, nullptr);
    EXPECT_EQ(a->ChildCount(), 0);
    EXPECT_EQ(a->HasAttributes(), 0);
    EXPECT_EQ(a->Name, "A");
    EXPECT_EQ(a->Level, 1);
    EXPECT_EQ(a1->Parent, nullptr);
    root->FreeChildren();
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(b->Parent, nullptr);
    EXPECT_EQ(document.NodeCount(), 1);
}

// Every refusal: the exact message, and a tree left as it was.
TEST_F(TreeTest, RefusalsThrowTheirMessageAndChangeNothing) {
    const Node outsider = std::make_shared<xmlNode>();  // a top node of no document
    struct Case {
        std::function<void()> action;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { root->AddNode("n", AS_SIBLING); },
         "xmlNode.AddNode(\"n\", AS_SIBLING): The root node may not have siblings."},
        {[&] { root->MoveTo(a, AS_CHILD); },
         "xmlNode.MoveTo(xmlNode, AS_CHILD): Cannot move root node."},
        {[&] { root->MoveTo(a, AS_SIBLING); },
         "xmlNode.MoveTo(xmlNode, AS_SIBLING): Cannot move root node."},
        {[&] { a->MoveTo(a2, AS_CHILD); },
         "xmlNode.MoveTo(xmlNode, AS_CHILD): Cannot move a node into one of it's children."},
        {[&] { a->MoveTo(a2, AS_SIBLING); },
         "xmlNode.MoveTo(xmlNode, AS_SIBLING): Cannot move a node to one of it's children."},
        {[&] { a->MoveTo(root, AS_SIBLING); },
         "xmlNode.MoveTo(xmlNode, AS_SIBLING): The root node may not have siblings."},
        {[&] { root->CopyTo(a, AS_CHILD); },
         "xmlNode.CopyTo(xmlNode, AS_CHILD): Cannot copy root node."},
        {[&] { root->CopyTo(a, AS_SIBLING); },
         "xmlNode.CopyTo(xmlNode, AS_SIBLING): Cannot copy root node."},
        {[&] { a->CopyTo(a, AS_CHILD); },
         "xmlNode.CopyTo(CopyTo, AS_CHILD): Cannot move a copy into itself."},
        {[&] { a->CopyTo(a, AS_SIBLING); },
         "xmlNode.CopyTo(CopyTo, AS_SIBLING): Cannot move a copy under itself."},
        {[&] { a->CopyTo(root, AS_SIBLING); },
         "xmlNode.CopyTo(xmlNode, AS_SIBLING): The root node may not have siblings."},
        {[&] { root->Copy(); }, "xmlNode.Copy(): Cannot copy root node."},
        {[&] { a->SwapWith(a2); },
         "xmlNode.SwapWith(xmlNode): Cannot swap a node with one of it's children."},
        {[&] { a2->SwapWith(a); },
         "xmlNode.SwapWith(xmlNode): Cannot swap a node with one of it's parents."},
        {[&] { a->SwapWith(outsider); }, "xmlNode.SwapWith(xmlNode): Cannot swap a root node."},
        {[&] { outsider->SwapWith(b); }, "xmlNode.SwapWith(xmlNode): Cannot swap a root node."},
        {[&] { root->SetIndex(1); }, "xmlNode.SetIndex(1): Cannot set the index of the root node."},
        {[&] { b->SetIndex(0); }, "xmlNode.SetIndex(0): Index may not be less than 1."},
        {[&] { b->SetIndex(4); },
         "xmlNode.SetIndex(4): Index may not be greater than the number of siblings."},
        {[&] { root->GetSibling(2); }, "xmlNode.GetSibling(2): The root node has no siblings"},
        {[&] { root->GetChild(0); }, "xmlNode.GetChild(0): Index may not be less than 1."},
        {[&] { root->FindSibling("x", 1); },
         "xmlNode.FindSibling(\"x\"): The root node has no siblings."},
        {[&] { a->MoveChildrenTo(a, AS_CHILD); },
         "xmlNode.MoveChildrenTo(xmlNode, AS_CHILD): Cannot move the children of a node to the "
         "node "
         "itself or one of its children."},
        {[&] { a->MoveChildrenTo(a2, AS_CHILD); },
         "xmlNode.MoveChildrenTo(xmlNode, AS_CHILD): Cannot move the children of a node to the "
         "node "
         "itself or one of its children."},
        {[&] { root->MoveChildrenTo(a1, AS_SIBLING); },
         "xmlNode.MoveChildrenTo(xmlNode, AS_SIBLING): Cannot move the children of a node to the "
         "node itself or one of its children."},
        {[&] { a->MoveChildrenTo(root, AS_SIBLING); },
         "xmlNode.MoveTo(xmlNode, AS_SIBLING): The root node may not have siblings."},
        {[&] { root->CopyChildrenTo(b, AS_CHILD); },
         "xmlNode.CopyTo(CopyTo, AS_CHILD): Cannot move a copy into itself."},
        {[&] { a->CopyChildrenTo(root, AS_SIBLING); },
         "xmlNode.CopyTo(xmlNode, AS_SIBLING): The root node may not have siblings."},
    };
    const std::string before = snapshot(document);
    for (const Case& refusal : cases) {
        EXPECT_EQ(thrownMessage(refusal.action), refusal.message);
        EXPECT_EQ(snapshot(document), before) << refusal.message;
        EXPECT_TRUE(treeIsSound(root)) << refusal.message;
    }
}

// Random edits, refused or not, always leave a sound tree, and a refused edit changes nothing.
TEST(TreeEditTest, RandomEditsKeepTheTreeSound) {
    std::mt19937 random(20261214);
    xmlDocument document;
    auto root = document.Root();
    std::vector<Node> nodes{root};
    for (int k = 0; k < 30; ++k) {
        auto parent = nodes[random() % nodes.size()];
        nodes.push_back(parent->AddNode("n" + std::to_string(k), AS_CHILD));
    }
    int refused = 0;
    for (int step = 0; step < 2000; ++step) {
        auto pick = [&] { return nodes[random() % nodes.size()]; };
        const Node x = pick();
        const Node y = pick();
        const int32_t placement = 1 + static_cast<int32_t>(random() % 2);
        const std::string before = snapshot(document);
        try {
            switch (random() % 8) {
                case 0:
                    x->MoveTo(y, placement);
                    break;
                case 1:
                    x->SwapWith(y);
                    break;
                case 2:
                    x->SetIndex(static_cast<int32_t>(random() % 5));
                    break;
                case 3:
                    x->MoveChildrenTo(y, placement);
                    break;
                case 4:
                    if (document.NodeCount() < 150) nodes.push_back(x->CopyTo(y, placement));
                    break;
                case 5:
                    if (document.NodeCount() < 150) x->CopyChildrenTo(y, placement);
                    break;
                case 6:
                    x->SortChildren(1, 0, static_cast<int32_t>(random() % 2));
                    break;
                case 7:
                    if (random() % 10 == 0) x->Free();
                    break;
            }
        } catch (const xmlTreeError&) {
            ++refused;
            ASSERT_EQ(snapshot(document), before) << "step " << step;
        }
        ASSERT_TRUE(treeIsSound(root)) << "step " << step;
    }
    EXPECT_GT(refused, 100);
}

TEST(TreeLifetimeTest, DeepAndWideTreesGoWithoutRecursion) {
    Node held;
    {
        auto document = xmlDocument::Create();
        auto node = document->Root();
        for (int k = 0; k < 200000; ++k) node = node->AddNode("d", AS_CHILD);
        held = node;
        auto wide = document->Root()->AddNode("wide", AS_CHILD);
        for (int k = 0; k < 200000; ++k) wide->AddNode("w", AS_CHILD)->Attribute("a", 1);
        EXPECT_EQ(document->NodeCount(), 400002);
        EXPECT_EQ(held->Level, 200000);
    }
    // The document is gone: what is still held is detached and forgets the document.
    EXPECT_EQ(held->Parent, nullptr);
    EXPECT_EQ(held->_Doc, nullptr);
    // A top node made of plain nodes also goes without recursion.
    auto top = std::make_shared<xmlNode>();
    auto node = top;
    for (int k = 0; k < 200000; ++k) node = node->AddNode("d", AS_CHILD);
    node.reset();
    top.reset();
}

using testing_support::bytesInUse;

// A held node keeps what hangs below it when its top goes, however the top was made.
TEST(TreeLifetimeTest, AHeldNodeKeepsItsSubtreeWhenItsTopGoes) {
    const std::vector<std::pair<const char*, std::function<Node()>>> makers = {
        {"make_shared", [] { return std::make_shared<xmlNode>(); }},
        {"Create", [] { return xmlNode::Create("top"); }},
        {"a loaded node",
         [] {
             auto document = xml_test::load("<r><top/></r>");
             auto top = document->Root()->FirstChild();
             top->Free();  // a freed node is a new tree's top
             return top;
         }},
    };
    for (const auto& [what, make] : makers) {
        Node top = make();
        Node child = top->AddNode("c", AS_CHILD);
        child->Attribute("a", 1)->Value = "1";
        child->AddNode("g", AS_CHILD)->AddNode("gg", AS_CHILD);
        top.reset();
        EXPECT_EQ(child->Parent, nullptr) << what;
        EXPECT_EQ(child->Attribute("a", 1)->Value, "1") << what;
        ASSERT_EQ(child->ChildCount(), 1) << what;
        EXPECT_EQ(child->FirstChild()->FirstChild()->Name, "gg") << what;
        EXPECT_EQ(child->FirstChild()->Level, child->Level + 1) << what;
    }
}

// Nodes handed between tops and loads, in chains and both ways round, all go when nothing
// holds them, without recursion.
TEST(TreeLifetimeTest, ChainsAndCrossLinksGoWhenDropped) {
    const size_t before = bytesInUse();
    {
        Node top = xmlNode::Create("t");
        for (int k = 0; k < 200000; ++k) {
            Node next = xmlNode::Create("t");
            top->AddNode("c", AS_CHILD)->MoveTo(next, AS_CHILD);
            top = next;
        }
    }
    {
        const std::string text = "<r><x><y a=\"1\"/></x><z/></r>";
        auto first = xml_test::load(text);
        auto second = xml_test::load(text);
        Node x1 = first->Root()->FirstChild();
        Node x2 = second->Root()->FirstChild();
        x1->Free();
        x2->Free();
        second->Root()->LastChild()->MoveTo(x1, AS_CHILD);
        first->Root()->LastChild()->MoveTo(x2, AS_CHILD);
        Node a = xmlNode::Create("a");
        Node b = xmlNode::Create("b");
        a->AddNode("from a", AS_CHILD)->MoveTo(b, AS_CHILD);
        b->AddNode("from b", AS_CHILD)->MoveTo(a, AS_CHILD);
    }
    // All but the per-thread stock of the pointers' control blocks (a few KB at most).
    if (testing_support::AllocationWatch::available()) {
        EXPECT_LE(bytesInUse(), before + 4096);
    }
}

// _Doc names the document whose tree holds a node, or nothing.
TEST(TreeLifetimeTest, DocNamesTheDocumentThatHoldsTheNode) {
    auto first = xml_test::load("<r><a><a1/></a><b/></r>");
    auto second = xml_test::load("<s><c/><d/></s>");
    Node a = first->Root()->FirstChild();
    Node b = first->Root()->LastChild();
    Node c = second->Root()->FirstChild();
    Node d = second->Root()->LastChild();
    a->MoveTo(c, AS_CHILD);
    b->SwapWith(d);
    Node copy = c->CopyTo(second->Root(), AS_CHILD);
    EXPECT_EQ(d->_Doc, first.get());
    first.reset();
    EXPECT_EQ(a->_Doc, second.get());
    EXPECT_EQ(a->FirstChild()->_Doc, second.get());
    EXPECT_EQ(b->_Doc, second.get());
    EXPECT_EQ(copy->_Doc, second.get());
    EXPECT_EQ(copy->FirstChild()->FirstChild()->_Doc, second.get());
    EXPECT_EQ(d->_Doc, nullptr);  // it stood in the first document, which is gone
    a->Free();
    EXPECT_EQ(a->_Doc, nullptr);
    EXPECT_EQ(second->Root()->_Doc, second.get());
    second->Clear();
    EXPECT_EQ(second->Root()->_Doc, second.get());
}

// A loaded tree that is mostly freed reads as what is left, whether the survivors were held or
// not while the rest went; the survivors stay where they were; the load never holds more than
// it took, and all of it goes with the document.
TEST(TreeLifetimeTest, WhatALoadLeavesAfterEditsReadsAsLoaded) {
    const auto item = [](int k) {
        return "<item n=\"" + std::to_string(k) + "\" m=\"&amp;" + std::to_string(k) + "\">v" +
               std::to_string(k) + " w<sub x=\"y\">t</sub></item>";
    };
    std::string all = "<list>";
    std::string kept = "<list>";
    for (int k = 0; k < 5000; ++k) {
        all += item(k);
        if (k % 50 == 7) kept += item(k);
    }
    all += "</list>";
    kept += "</list>";
    // Held meanwhile: nothing, a loaded node, or a node added below a loaded one.
    enum Hold { kNothing, kLoaded, kAdded };
    for (const Hold hold : {kNothing, kLoaded, kAdded}) {
        const size_t before = bytesInUse();
        auto document = xml_test::load(all);
        const xmlNode* const item57 = document->Root()->GetChild(58).get();
        const std::string_view value57 = item57->Value;
        Node held;
        if (hold == kLoaded) held = document->Root()->GetChild(58);
        if (hold == kAdded) held = document->Root()->GetChild(58)->AddNode("added", AS_CHILD);
        const size_t loaded = bytesInUse() - before;
        {
            std::vector<Node> doomed;
            int k = 0;
            for (const auto& child : document->Root()->ChildList)
                if (k++ % 50 != 7) doomed.push_back(child);
            for (const auto& node : doomed) node->Free();
        }
        EXPECT_EQ(document->Root()->GetChild(2).get(), item57) << hold;
        EXPECT_EQ(item57->Value.data(), value57.data()) << hold;
        if (hold == kLoaded) {
            EXPECT_EQ(held->Attribute("n", 1)->Value, "57");
        }
        if (hold == kAdded) {
            EXPECT_EQ(held->Parent, item57);
            EXPECT_EQ(held->Parent->Parent, document->Root().get());
            held->Free();
        }
        // Edits and frees never make a load hold more than it took (the allowance: the per-thread
        // stock of the pointers' control blocks).
        if (testing_support::AllocationWatch::available()) {
            EXPECT_LE(bytesInUse() - before, loaded + 4096) << hold;
        }
        held.reset();
        EXPECT_TRUE(xml_test::sameTree(*document->Root(), *xml_test::load(kept)->Root())) << hold;
        EXPECT_TRUE(treeIsSound(document->Root())) << hold;
        // Edits go on as on any tree.
        Node first = document->Root()->FirstChild();
        first->Attribute("n", 1)->Value = "changed";
        first->AddNode("new", AS_CHILD);
        first->LastChild()->MoveTo(document->Root()->LastChild(), AS_SIBLING);
        EXPECT_EQ(document->Root()->LastChild()->Name, "new");
        EXPECT_TRUE(treeIsSound(document->Root())) << hold;
        first.reset();
        document.reset();
        if (testing_support::AllocationWatch::available()) {
            EXPECT_LE(bytesInUse(), before + 4096) << hold;
        }
    }
}

// A node held after its document is gone keeps its name and value where they were, and keeps
// at most what its load took; all of it goes with the node.
TEST(TreeLifetimeTest, ANodeHeldAfterItsDocumentKeepsAtMostItsLoad) {
    std::string text = "<list>";
    for (int k = 0; k < 5000; ++k)
        text += "<item n=\"" + std::to_string(k) + "\">value " + std::to_string(k) + "</item>";
    text += "</list>";
    const size_t before = bytesInUse();
    Node held;
    std::string_view name;
    std::string_view value;
    size_t loaded = 0;
    {
        auto document = xml_test::load(text);
        held = document->Root()->GetChild(2500);
        name = held->Name;
        value = held->Value;
        loaded = bytesInUse() - before;
    }
    EXPECT_EQ(held->Name.data(), name.data());
    EXPECT_EQ(held->Value.data(), value.data());
    EXPECT_EQ(name, "item");
    EXPECT_EQ(value, "value 2499");
    EXPECT_EQ(held->HasAttributes(), 0);  // emptied with its document
    if (testing_support::AllocationWatch::available()) {
        EXPECT_LE(bytesInUse() - before, loaded + 4096);
    }
    held.reset();
    if (testing_support::AllocationWatch::available()) {
        EXPECT_LE(bytesInUse(), before + 4096);
    }
}

TEST(TreeLifetimeTest, NodesHeldAfterTheirParentDiesAreDetached) {
    auto top = std::make_shared<xmlNode>();
    auto child = top->AddNode("c", AS_CHILD);
    auto grandchild = child->AddNode("g", AS_CHILD);
    child.reset();
    top.reset();
    EXPECT_EQ(grandchild->Parent, nullptr);
    EXPECT_EQ(grandchild->Name, "g");
}

}  // namespace

// Nodes read by a load and nodes moved between documents stay whole for as long as anything
// holds them, whichever document goes first.
TEST(TreeLifetimeTest, LoadedNodesOutliveTheirDocumentWhereHeld) {
    const std::string text = "<a><b x=\"1\">t &amp; u</b><c>v<d/>w</c></a>";
    auto first = xml_test::load(text);
    auto second = xml_test::load(text);
    // b moves into the second document; d of the second moves below the first's c.
    auto b = first->Root()->FirstChild();
    auto c2 = second->Root()->LastChild();
    b->MoveTo(c2, AS_CHILD);
    auto c1 = first->Root()->LastChild();
    c2->FirstChild()->MoveTo(c1, AS_CHILD);
    const xmlNode* const movedNode = b.get();
    b.reset();
    c2.reset();
    first.reset();
    // b lives on in the second document, text and attribute as read.
    const auto moved = second->Root()->LastChild()->LastChild();
    ASSERT_EQ(moved.get(), movedNode);
    EXPECT_EQ(moved->Value, "t & u");
    EXPECT_EQ(moved->Attribute("x", 1)->Value, "1");
    EXPECT_EQ(moved->Parent->Name, "c");
    // c of the first document is held: detached and emptied, its name still readable.
    EXPECT_EQ(c1->Parent, nullptr);
    EXPECT_EQ(c1->ChildCount(), 0);
    EXPECT_EQ(c1->Name, "c");
    EXPECT_EQ(c1->Value, "v w");
    second.reset();
    EXPECT_EQ(moved->Parent, nullptr);
    EXPECT_EQ(moved->Value, "t & u");
}

// What a caller holds by plain pointer into a loaded tree of about 1 MB, most of which it
// rewrites or frees meanwhile, stays where it was: the list's own loop, a kept parent, a view of
// a held node's text.
namespace {

// <r><list> and count elements named name, each with text bytes of text and a child <k>,
// which holds the text instead when inChild.
std::string bigList(int count, const char* name, size_t text, bool inChild = false) {
    std::string xml = "<r><list>";
    for (int k = 0; k < count; ++k) {
        const std::string words(text, static_cast<char>('a' + k % 26));
        xml += std::string("<") + name + " n=\"" + std::to_string(k) + "\">" +
               (inChild ? "x" : words) + "<k>" + (inChild ? words : "x") + "</k></" + name + ">";
    }
    return xml + "</list></r>";
}

TEST(TreeStabilityTest, TheListsOwnLoopSurvivesItsBody) {
    // Each body lets go of most of what the element shows: its text, or its child's.
    const struct {
        const char* what;
        std::function<void(const Node&)> body;
        bool textInChild;
    } bodies[] = {
        {"a new value", [](const Node& c) { c->Value = "short"; }, false},
        {"FreeChildren", [](const Node& c) { c->FreeChildren(); }, true},
    };
    for (const auto& [what, body, textInChild] : bodies) {
        // The elements straight below the document's root, which nothing else holds.
        const std::string xml = bigList(1000, "e", 1024, textInChild);
        auto document = xml_test::load(xml.substr(3, xml.size() - 7));  // <list>...</list>
        int visited = 0;
        for (auto c : document->Root()->ChildList) {
            body(c);
            ++visited;
        }
        EXPECT_EQ(visited, 1000) << what;
        int k = 0;
        for (auto c : document->Root()->ChildList) {
            EXPECT_EQ(c->Attribute("n", 1)->Value, std::to_string(k)) << what;
            if (std::string_view(what) == "a new value") {
                EXPECT_EQ(c->Value, "short");
            } else {
                EXPECT_EQ(c->ChildCount(), 0);
            }
            ++k;
        }
        EXPECT_TRUE(treeIsSound(document->Root())) << what;
    }
}

TEST(TreeStabilityTest, AKeptParentFindsTheNextItemAfterEachFree) {
    auto document = xml_test::load(bigList(1000, "item", 1024));
    const xmlNode* const list = document->Root()->FirstChild().get();
    int freed = 0;
    auto item = document->Root()->FindChild("item", 1, 0);
    while (item) {
        xmlNode* parent = item->Parent;
        ASSERT_EQ(parent, list);
        item->Free();
        ++freed;
        item = parent->FindChild("item", 0, 0);
    }
    EXPECT_EQ(freed, 1000);
    EXPECT_EQ(document->Root()->FirstChild().get(), list);
    EXPECT_EQ(list->ChildCount(), 0);
}

TEST(TreeStabilityTest, AHeldNodesTextStaysWhileTheRestIsFreed) {
    auto document = xml_test::load("<r><keep a=\"held value\">held text</keep>" +
                                   bigList(1000, "e", 1024).substr(3));
    const Node held = document->Root()->FirstChild();
    const std::shared_ptr<xmlAttribute> attribute = held->FirstAttribute();
    const std::string_view name = held->Name;
    const std::string_view value = held->Value;
    const std::string_view attributeValue = attribute->Value;
    document->Root()->LastChild()->FreeChildren();
    document->Root()->LastChild()->Free();
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(value, "held text");
    EXPECT_EQ(attributeValue, "held value");
    EXPECT_EQ(held->Value.data(), value.data());
    // Its own assignment is what moves a node's text.
    held->Value = "a longer text than the one it replaces";
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(attributeValue, "held value");
    document.reset();
    EXPECT_EQ(name, "keep");  // held: it lives on, emptied, with its name where it was
    EXPECT_EQ(held->Name.data(), name.data());
}

}  // namespace
