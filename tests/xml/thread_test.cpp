// Two documents that exchanged nodes, each used on a thread of its own (run under
// ThreadSanitizer in the tsan stage of test.sh): the loads they share are touched from both.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/xml/xml_test_support.h"
#include "xml/document.h"

namespace {

using Node = std::shared_ptr<xmlNode>;

std::string items(const char* name, int count) {
    std::string xml = "<list>";
    for (int k = 0; k < count; ++k)
        xml += std::string("<") + name + " n=\"" + std::to_string(k) + "\">text " +
               std::to_string(k) + "<sub a=\"b\">deep</sub></" + name + ">";
    return xml + "</list>";
}

// What a thread does with its document: walks, searches, reads, edits, frees and at last drops
// it. Every node it meets is its document's now, whichever load made it.
void useAlone(std::shared_ptr<xmlDocument> document, int id) {
    const Node root = document->Root();
    for (int pass = 0; pass < 20; ++pass) {
        size_t seen = 0;
        for (const auto& child : root->ChildList) {
            seen += child->Name.size() + child->Value.size();
            if (auto sub = child->FindChild("sub", 0, 1))
                seen += sub->Attribute("a", 1)->Value.size();
        }
        EXPECT_GT(seen, 0u);
        Node added = root->AddNode("added" + std::to_string(id), AS_CHILD);
        added->Attribute("k", 1)->Value = "v";
        if (Node first = root->FirstChild()) {
            first->Value = "rewritten by " + std::to_string(id);
            first->Free();  // a node of either load
        }
        if (Node last = root->FindChild("sub", 1, 1)) last->Parent->FreeChildren();
    }
    document->Clear();
    EXPECT_EQ(root->ChildCount(), 0);
    document.reset();
}

TEST(TreeThreadTest, DocumentsThatExchangedNodesWorkOnTwoThreads) {
    for (int round = 0; round < 10; ++round) {
        auto first = xml_test::load(items("a", 200));
        auto second = xml_test::load(items("b", 200));
        // Every other node of each goes to the other, some held on, some as whole subtrees.
        std::vector<Node> fromFirst, fromSecond;
        int k = 0;
        for (const auto& child : first->Root()->ChildList)
            if (k++ % 2 == 0) fromFirst.push_back(child);
        k = 0;
        for (const auto& child : second->Root()->ChildList)
            if (k++ % 2 == 0) fromSecond.push_back(child);
        for (const auto& node : fromFirst) node->MoveTo(second->Root(), AS_CHILD);
        for (const auto& node : fromSecond) node->MoveTo(first->Root(), AS_CHILD);
        first->Root()->FirstChild()->FirstChild()->MoveTo(second->Root()->LastChild(), AS_CHILD);
        fromFirst.clear();
        fromSecond.clear();
        std::thread one(useAlone, std::move(first), 1);
        std::thread two(useAlone, std::move(second), 2);
        one.join();
        two.join();
    }
}

// A node held on after its document is dropped on another thread, while the load it came from
// also lives on in a document of that other thread.
TEST(TreeThreadTest, AHeldNodeOutlivesItsDocumentDroppedOnAnotherThread) {
    for (int round = 0; round < 10; ++round) {
        auto first = xml_test::load(items("a", 100));
        auto second = xml_test::load(items("b", 100));
        first->Root()->GetChild(3)->MoveTo(second->Root(), AS_CHILD);
        Node held = first->Root()->GetChild(7);
        const std::string_view name = held->Name;
        std::thread one([document = std::move(first)]() mutable { document.reset(); });
        std::thread two(useAlone, std::move(second), 2);
        one.join();
        two.join();
        EXPECT_EQ(held->Name.data(), name.data());
        EXPECT_EQ(name, "a");
        EXPECT_EQ(held->Parent, nullptr);
    }
}

}  // namespace
