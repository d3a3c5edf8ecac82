// Children and attributes under random edits, checked after every step against a plain vector
// of what the lists should hold: order, positions, neighbours both ways, first and last.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/xml/xml_test_support.h"

namespace {

// Checks every link of the parent's children against the model. The count is asserted first, so
// the loop only runs when the sizes match. Positions are 1-based, so model[0] must report index 1
// and be returned by GetChild(1).
void expectChildren(const xmlNode& parent, const std::vector<std::shared_ptr<xmlNode>>& model) {
    ASSERT_EQ(parent.ChildCount(), static_cast<int32_t>(model.size()));
    EXPECT_EQ(parent.FirstChild(), model.empty() ? nullptr : model.front());
    EXPECT_EQ(parent.LastChild(), model.empty() ? nullptr : model.back());
    for (size_t k = 0; k < model.size(); ++k) {
        const auto& node = model[k];
        EXPECT_EQ(node->Parent, &parent);
        EXPECT_EQ(node->GetIndex(), static_cast<int32_t>(k + 1));
        EXPECT_EQ(node->PrevSibling(), k ? model[k - 1] : nullptr);
        EXPECT_EQ(node->NextSibling(), k + 1 < model.size() ? model[k + 1] : nullptr);
        EXPECT_EQ(node->LastSibling(), model.back());
        EXPECT_EQ(parent.GetChild(static_cast<int32_t>(k + 1)), node);
    }
}

// Does the same for attributes: count, first and last, owner, and neighbours in both directions.
// Attributes have no index to check.
void expectAttributes(const xmlNode& node,
                      const std::vector<std::shared_ptr<xmlAttribute>>& model) {
    ASSERT_EQ(node.AttributeList.Count(), static_cast<int32_t>(model.size()));
    EXPECT_EQ(node.FirstAttribute(), model.empty() ? nullptr : model.front());
    EXPECT_EQ(node.LastAttribute(), model.empty() ? nullptr : model.back());
    for (size_t k = 0; k < model.size(); ++k) {
        EXPECT_EQ(model[k]->Node, &node);
        EXPECT_EQ(model[k]->PrevAttr(), k ? model[k - 1] : nullptr);
        EXPECT_EQ(model[k]->NextAttr(), k + 1 < model.size() ? model[k + 1] : nullptr);
    }
}

// Two parents are used so that swaps and moves between separate lists are covered as well as edits
// within one list.
TEST(ListModelTest, RandomEditsKeepEveryLink) {
    xmlDocument document;
    auto root = document.Root();
    auto left = root->AddNode("left", AS_CHILD);
    auto right = root->AddNode("right", AS_CHILD);
    std::vector<std::shared_ptr<xmlNode>> a, b;  // the children of left and of right
    std::vector<std::shared_ptr<xmlAttribute>> attributes;
    std::mt19937 random(21);
    // Returns a position below size; each call site has already made sure that size is not zero.
    const auto at = [&](size_t size) { return random() % size; };
    for (int step = 0; step < 3000; ++step) {
        auto& from = random() % 2 ? a : b;
        // The other list is always the destination, so moves and cross swaps change parents.
        auto& to = &from == &a ? b : a;
        auto* fromParent = &from == &a ? left.get() : right.get();
        const std::string name = "n" + std::to_string(step);
        switch (random() % 9) {
            case 0:
                from.push_back(fromParent->AddNode(name, AS_CHILD));
                break;
            case 1:
                if (!from.empty()) {
                    const size_t k = at(from.size());
                    // A node added AS_SIBLING goes straight after from[k], so the model inserts it
                    // at k + 1.
                    from.insert(from.begin() + static_cast<long>(k) + 1,
                                from[k]->AddNode(name, AS_SIBLING));
                }
                break;
            case 2:
                if (!from.empty()) {
                    const size_t k = at(from.size());
                    from[k]->Free();
                    EXPECT_EQ(from[k]->Parent, nullptr);
                    // Once freed, the node is detached: it has no parent and no previous sibling.
                    EXPECT_EQ(from[k]->PrevSibling(), nullptr);
                    from.erase(from.begin() + static_cast<long>(k));
                }
                break;
            case 3:
                if (!from.empty()) {
                    const size_t k = at(from.size()), index = at(from.size());
                    auto node = from[k];
                    node->SetIndex(static_cast<int32_t>(index + 1));
                    from.erase(from.begin() + static_cast<long>(k));
                    // SetIndex takes a 1-based position among the siblings. For example, with
                    // three children, k = 0 and index = 2, the first node moves to the end.
                    from.insert(from.begin() + static_cast<long>(index), node);
                }
                break;
            case 4:
                if (from.size() >= 2) {
                    const size_t i = at(from.size()), j = at(from.size());
                    // i may equal j; swapping a node with itself must leave the list unchanged,
                    // just as std::swap does.
                    from[i]->SwapWith(from[j]);
                    std::swap(from[i], from[j]);
                }
                break;
            case 5:
                if (!from.empty() && !to.empty()) {
                    const size_t i = at(from.size()), j = at(to.size());
                    // A swap across parents trades both the positions and the parents of the two
                    // nodes.
                    from[i]->SwapWith(to[j]);
                    std::swap(from[i], to[j]);
                }
                break;
            case 6:
                if (!from.empty()) {
                    const size_t k = at(from.size());
                    if (!to.empty() && random() % 2) {
                        const size_t j = at(to.size());
                        // MoveTo AS_SIBLING places the node right after to[j]. Otherwise it is
                        // appended as the last child of the other parent.
                        from[k]->MoveTo(to[j], AS_SIBLING);
                        to.insert(to.begin() + static_cast<long>(j) + 1, from[k]);
                    } else {
                        from[k]->MoveTo(&to == &a ? left : right, AS_CHILD);
                        to.push_back(from[k]);
                    }
                    from.erase(from.begin() + static_cast<long>(k));
                }
                break;
            case 7:
                // The name is unique to this step, so a new attribute is made and it goes at the
                // end of the list.
                attributes.push_back(root->Attribute(name, 1));
                if (random() % 2) attributes.back()->Value = "v";
                break;
            case 8:
                if (!attributes.empty()) {
                    const size_t k = at(attributes.size());
                    if (random() % 4 == 0) {
                        // CleanAttributes drops the attributes whose value is empty, which the
                        // model mirrors with erase_if; about half of them were given "v".
                        root->CleanAttributes();
                        std::erase_if(attributes, [](const auto& x) { return x->Value.empty(); });
                    } else {
                        attributes[k]->Free();
                        EXPECT_EQ(attributes[k]->PrevAttr(), nullptr);
                        attributes.erase(attributes.begin() + static_cast<long>(k));
                    }
                }
                break;
        }
        expectChildren(*left, a);
        expectChildren(*right, b);
        expectAttributes(*root, attributes);
        // HasFailure covers the whole test so far, so the run stops at the first step that broke a
        // link and names that step.
        if (HasFailure()) FAIL() << "after step " << step;
    }
}

}  // namespace
