#include "xml/node.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "runtime/text.h"
#include "xml/arena.h"
#include "xml/error.h"

namespace {

const char* placementName(int32_t placement) {
    return placement == AS_SIBLING ? "AS_SIBLING" : "AS_CHILD";
}

[[noreturn]] void refuse(const std::string& message) {
    throw xmlTreeError(message);
}

void requireNode(const void* node, const char* operation) {
    if (!node) throw std::invalid_argument(std::string(operation) + ": the node is Null.");
}

bool namesMatch(std::string_view a, std::string_view b, int32_t caseSensitive) {
    return caseSensitive ? a == b : rt::equalsIgnoreCase(a, b);
}

}  // namespace

// ---- Attributes ---------------------------------------------------------------------------

std::shared_ptr<xmlAttribute> xmlAttribute::PrevAttr() const {
    if (!Node) return nullptr;
    const xmlAttribute* previous = Node->AttributeList.before(this);
    return previous ? Node->AttributeList.ownerOf(previous) : nullptr;
}

int32_t xmlAttribute::Free() {
    if (!Node) return 0;
    xmlNode* owner = Node;
    Node = nullptr;
    // The attribute may be released here when the list held the last reference: touch nothing
    // of it afterwards.
    owner->AttributeList.unlink(this);
    return 0;
}

// ---- Lifetime -----------------------------------------------------------------------------

xmlNode::~xmlNode() {
    if (ChildList.IsEmpty() && AttributeList.IsEmpty()) return;  // the usual case
    // Children and attributes still held elsewhere are detached; the rest go with this node.
    // A child that dies here hands its own children over first, so neither a deep tree nor a
    // long list recurses.
    std::vector<std::shared_ptr<xmlNode>> doomed;
    const auto detach = [&doomed](std::shared_ptr<xmlNode>& child) {
        child->Parent = nullptr;
        becameTop(child);
        doomed.push_back(std::move(child));
    };
    ChildList.drain(detach);
    AttributeList.drain([](std::shared_ptr<xmlAttribute>& a) { a->Node = nullptr; });
    while (!doomed.empty()) {
        std::shared_ptr<xmlNode> node = std::move(doomed.back());
        doomed.pop_back();
        if (node.use_count() == 1) {
            node->ChildList.drain(detach);
            node->AttributeList.drain([](std::shared_ptr<xmlAttribute>& a) { a->Node = nullptr; });
        }
    }
}

void xmlNode::freeSubtree(bool forgetDocument) {
    // A walk in post-order over the intact subtree: a node leaves its parent's list only once
    // its own children and attributes are gone, so releasing it never cascades, and siblings
    // are released together, in document order (the order a load laid them out in memory).
    const auto dropAttribute = [](std::shared_ptr<xmlAttribute>& a) { a->Node = nullptr; };
    const auto detach = [](std::shared_ptr<xmlNode>& child) {
        child->Parent = nullptr;
        becameTop(child);
    };
    xmlNode* node = this;
    for (;;) {
        while (!node->ChildList.IsEmpty()) node = node->ChildList.first_.get();
        node->AttributeList.drain(dropAttribute);
        if (forgetDocument) node->_Doc = nullptr;
        if (node == this) return;
        if (node->next_) {
            node = node->next_.get();
            continue;
        }
        // The last child of its parent: all its siblings are emptied, so the parent lets go of
        // them and is the next to be emptied.
        node = node->Parent;
        node->ChildList.drain(detach);
    }
}

int32_t xmlNode::Free() {
    freeSubtree(false);
    if (Parent) {
        xmlNode* parent = Parent;
        Parent = nullptr;
        std::shared_ptr<xmlNode> owned = parent->ChildList.unlink(this);
        becameTop(owned);
        // May release this node here: nothing of it is touched afterwards.
    }
    return 0;
}

int32_t xmlNode::FreeChildren() {
    ChildList.drain([](std::shared_ptr<xmlNode>& child) {
        child->Parent = nullptr;
        becameTop(child);
        child->freeSubtree(false);
    });
    return 0;
}

// ---- Building and placing -----------------------------------------------------------------

std::shared_ptr<xmlNode> xmlNode::Create(std::string_view name) {
    auto node = std::make_shared<xmlNode>();
    node->Name.assign(name.data(), name.size());
    node->self_ = node;
    return node;
}

xmlNode* xmlNode::appendChild(std::string_view name, xmlArena* arena) {
    if (arena) xmlArena::current() = arena;
    auto node = arena ? std::allocate_shared<xmlNode>(xmlArenaAllocator<xmlNode>())
                      : std::make_shared<xmlNode>();
    xmlNode* raw = node.get();
    if (arena)
        raw->Name.refer(name);
    else
        raw->Name = name;
    raw->Level = Level + 1;
    raw->_Doc = _Doc;
    raw->Parent = this;
    ChildList.pushBack(std::move(node));
    return raw;
}

xmlAttribute* xmlNode::appendAttribute(std::string_view name, xmlArena* arena) {
    if (arena) xmlArena::current() = arena;
    auto attribute = arena ? std::allocate_shared<xmlAttribute>(xmlArenaAllocator<xmlAttribute>())
                           : std::make_shared<xmlAttribute>();
    xmlAttribute* raw = attribute.get();
    if (arena)
        raw->Name.refer(name);
    else
        raw->Name = name;
    raw->Node = this;
    AttributeList.pushBack(std::move(attribute));
    return raw;
}

std::shared_ptr<xmlNode> xmlNode::AddNode(std::string_view name, int32_t placement) {
    if (placement == AS_SIBLING && !Parent)
        refuse("xmlNode.AddNode(\"" + std::string(name) +
               "\", AS_SIBLING): The root node may not have siblings.");
    auto node = std::make_shared<xmlNode>();
    node->Name.assign(name.data(), name.size());
    node->_Doc = _Doc;
    if (placement == AS_CHILD)
        linkChild(ChildList.lastElement(), node);
    else if (placement == AS_SIBLING)
        Parent->linkChild(this, node);
    node->_UpdateVars();
    return node;
}

bool xmlNode::hasAncestor(const xmlNode* node) const {
    for (const xmlNode* up = Parent; up; up = up->Parent)
        if (up == node) return true;
    return false;
}

// Links a detached node as target's last child or directly after target.
void xmlNode::placeAfterOrUnder(std::shared_ptr<xmlNode> node, xmlNode* target, int32_t placement) {
    xmlNode* raw = node.get();
    if (placement == AS_CHILD)
        target->linkChild(target->ChildList.lastElement(), std::move(node));
    else
        target->Parent->linkChild(target, std::move(node));
    raw->_UpdateVars();
}

int32_t xmlNode::MoveTo(const std::shared_ptr<xmlNode>& target, int32_t placement) {
    requireNode(target.get(), "xmlNode.MoveTo");
    if (placement != AS_CHILD && placement != AS_SIBLING) return 0;
    const std::string call = std::string("xmlNode.MoveTo(xmlNode, ") + placementName(placement);
    if (!Parent) refuse(call + "): Cannot move root node.");
    if (target.get() == this) return 0;
    if (target->hasAncestor(this))
        refuse(call + (placement == AS_CHILD ? "): Cannot move a node into one of it's children."
                                             : "): Cannot move a node to one of it's children."));
    if (placement == AS_SIBLING && !target->Parent)
        refuse(call + "): The root node may not have siblings.");
    xmlNode* parent = Parent;
    Parent = nullptr;
    std::shared_ptr<xmlNode> owned = parent->ChildList.unlink(this);
    placeAfterOrUnder(std::move(owned), target.get(), placement);
    return 0;
}

std::shared_ptr<xmlNode> xmlNode::deepCopy(xmlDocument* doc) const {
    const auto clone = [doc](const xmlNode& from) {
        auto copy = std::make_shared<xmlNode>();
        copy->Name = from.Name;
        copy->Value = from.Value;
        copy->_Doc = doc;
        for (const auto& a : from.AttributeList) copy->appendAttribute(a->Name)->Value = a->Value;
        return copy;
    };
    std::shared_ptr<xmlNode> top = clone(*this);
    // Walk this subtree in pre-order; `to` follows along in the copy.
    const xmlNode* from = this;
    xmlNode* to = top.get();
    for (;;) {
        if (!from->ChildList.IsEmpty()) {
            from = from->ChildList.First().get();
            auto child = clone(*from);
            xmlNode* raw = child.get();
            to->linkChild(to->ChildList.lastElement(), std::move(child));
            to = raw;
            continue;
        }
        while (from != this && !from->next_) {
            from = from->Parent;
            to = to->Parent;
        }
        if (from == this) break;
        from = from->next_.get();
        auto sibling = clone(*from);
        xmlNode* raw = sibling.get();
        to->Parent->linkChild(to, std::move(sibling));
        to = raw;
    }
    return top;
}

std::shared_ptr<xmlNode> xmlNode::Copy(const std::shared_ptr<xmlNode>& parent) {
    if (!Parent) refuse("xmlNode.Copy(): Cannot copy root node.");
    xmlNode* destination = parent ? parent.get() : Parent;
    std::shared_ptr<xmlNode> copy = deepCopy(destination->_Doc);
    placeAfterOrUnder(copy, destination, AS_CHILD);
    return copy;
}

std::shared_ptr<xmlNode> xmlNode::CopyTo(const std::shared_ptr<xmlNode>& target,
                                         int32_t placement) {
    requireNode(target.get(), "xmlNode.CopyTo");
    if (placement != AS_CHILD && placement != AS_SIBLING) {
        if (!Parent) refuse("xmlNode.Copy(): Cannot copy root node.");
        auto copy = deepCopy(_Doc);  // no defined place: handed back as a top node
        copy->self_ = copy;
        return copy;
    }
    const char* where = placementName(placement);
    if (!Parent)
        refuse(std::string("xmlNode.CopyTo(xmlNode, ") + where + "): Cannot copy root node.");
    if (target.get() == this)
        refuse(std::string("xmlNode.CopyTo(CopyTo, ") + where +
               (placement == AS_CHILD ? "): Cannot move a copy into itself."
                                      : "): Cannot move a copy under itself."));
    // The copy is made before the last check, so a target inside this subtree is allowed.
    xmlNode* destination = placement == AS_CHILD ? target.get() : target->Parent;
    std::shared_ptr<xmlNode> copy = deepCopy(destination ? destination->_Doc : _Doc);
    if (placement == AS_SIBLING && !target->Parent)
        refuse("xmlNode.CopyTo(xmlNode, AS_SIBLING): The root node may not have siblings.");
    placeAfterOrUnder(copy, target.get(), placement);
    return copy;
}

int32_t xmlNode::SwapWith(const std::shared_ptr<xmlNode>& other) {
    requireNode(other.get(), "xmlNode.SwapWith");
    xmlNode* b = other.get();
    if (b == this) return 0;
    if (b->hasAncestor(this))
        refuse("xmlNode.SwapWith(xmlNode): Cannot swap a node with one of it's children.");
    if (hasAncestor(b))
        refuse("xmlNode.SwapWith(xmlNode): Cannot swap a node with one of it's parents.");
    if (!Parent || !b->Parent) refuse("xmlNode.SwapWith(xmlNode): Cannot swap a root node.");
    xmlNode* parentA = Parent;
    xmlNode* parentB = b->Parent;
    xmlNode* beforeA = parentA->ChildList.before(this);
    xmlNode* beforeB = parentB->ChildList.before(b);
    if (parentA == parentB && (beforeB == this || beforeA == b)) {
        // Neighbours: the front one goes directly after the other.
        xmlNode* front = beforeB == this ? this : b;
        xmlNode* back = front == this ? b : this;
        std::shared_ptr<xmlNode> owned = parentA->ChildList.unlink(front);
        parentA->ChildList.insertAfter(back, std::move(owned));
        return 0;
    }
    std::shared_ptr<xmlNode> ownedA = parentA->ChildList.unlink(this);
    std::shared_ptr<xmlNode> ownedB = parentB->ChildList.unlink(b);
    parentB->linkChild(beforeB, std::move(ownedA));
    parentA->linkChild(beforeA, std::move(ownedB));
    _UpdateVars();
    b->_UpdateVars();
    return 0;
}

int32_t xmlNode::GetIndex() const {
    int32_t index = 1;
    if (!Parent) return index;
    const xmlNode* first = Parent->ChildList.first_.get();
    for (const xmlNode* node = this; node != first; node = node->prev_) ++index;
    return index;
}

int32_t xmlNode::SetIndex(int32_t index) {
    const std::string call = "xmlNode.SetIndex(" + rt::intToText(index) + "): ";
    if (!Parent) refuse(call + "Cannot set the index of the root node.");
    if (index < 1) refuse(call + "Index may not be less than 1.");
    if (index > Parent->ChildList.Count())
        refuse(call + "Index may not be greater than the number of siblings.");
    if (index == GetIndex()) return 0;
    xmlNode* parent = Parent;
    std::shared_ptr<xmlNode> owned = parent->ChildList.unlink(this);
    // Among the remaining siblings, the node goes after the one at position index - 1.
    xmlNode* after = nullptr;
    for (int32_t k = 1; k < index; ++k)
        after = after ? after->next_.get() : parent->ChildList.first_.get();
    parent->ChildList.insertAfter(after, std::move(owned));
    return 0;
}

// ---- Children -----------------------------------------------------------------------------

std::shared_ptr<xmlNode> xmlNode::GetChild(int32_t index) const {
    if (index < 1)
        refuse("xmlNode.GetChild(" + rt::intToText(index) + "): Index may not be less than 1.");
    for (const auto& child : ChildList)
        if (--index == 0) return child;
    return nullptr;
}

// The order of both searches: the direct children first; then, only when recursive, each
// child's subtree in turn, searched the same way (its own children first). The walk follows the
// tree's links rather than recursing, so a tree of any depth is searched.
template <typename Matches>
std::shared_ptr<xmlNode> xmlNode::findBelow(int32_t recursive, const Matches& matches) const {
    for (const auto& child : ChildList)
        if (matches(*child)) return child;
    if (!recursive) return nullptr;
    // at: the next child of node whose subtree is to be searched.
    const xmlNode* node = this;
    const xmlNode* at = ChildList.first_.get();
    for (;;) {
        if (!at) {
            if (node == this) return nullptr;
            at = node->next_.get();
            node = node->Parent;
        } else if (at->ChildList.IsEmpty()) {
            at = at->next_.get();
        } else {
            for (const auto& child : at->ChildList)
                if (matches(*child)) return child;
            node = at;
            at = at->ChildList.first_.get();
        }
    }
}

std::shared_ptr<xmlNode> xmlNode::FindChild(std::string_view name, int32_t recursive,
                                            int32_t caseSensitive) const {
    return findBelow(
        recursive, [&](const xmlNode& node) { return namesMatch(node.Name, name, caseSensitive); });
}

std::shared_ptr<xmlNode> xmlNode::FindChildEx(std::string_view name, std::string_view attributeName,
                                              std::string_view attributeValue, int32_t recursive,
                                              int32_t caseSensitive) const {
    return findBelow(recursive, [&](const xmlNode& node) {
        if (!namesMatch(node.Name, name, caseSensitive)) return false;
        for (const auto& a : node.AttributeList)
            if (namesMatch(a->Name, attributeName, caseSensitive))
                return namesMatch(a->Value, attributeValue, caseSensitive);
        return false;
    });
}

namespace {

void appendSortKey(std::string& key, const xmlNode& node, int32_t sortBy) {
    switch (sortBy) {
        case 1:
            key += node.Name;
            break;
        case 2:
            key += node.Value;
            break;
        case 3:
            for (const auto& a : node.AttributeList) key += a->Name;
            break;
        case 4:
            for (const auto& a : node.AttributeList) key += a->Value;
            break;
        default:
            break;
    }
}

}  // namespace

int32_t xmlNode::SortChildren(int32_t sortBy, int32_t ignored, int32_t ascending) {
    return SortChildrenEx(sortBy, 0, ignored, ascending);
}

int32_t xmlNode::SortChildrenEx(int32_t sortBy1, int32_t sortBy2, int32_t /*ignored*/,
                                int32_t ascending) {
    // Keys are pure functions of the children, so a stable sort on keys computed once gives
    // exactly the order of an exchange sort that never swaps equal keys. Comparing the UTF-8
    // bytes orders the keys as comparing their characters' codes would.
    struct Entry {
        std::string key;
        std::shared_ptr<xmlNode> node;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(ChildList.Count()));
    ChildList.drain([&](std::shared_ptr<xmlNode>& child) {
        std::string key;
        appendSortKey(key, *child, sortBy1);
        appendSortKey(key, *child, sortBy2);
        entries.push_back({rt::toLower(key), std::move(child)});
    });
    if (ascending)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return b.key < a.key; });
    for (auto& entry : entries) ChildList.pushBack(std::move(entry.node));
    return 0;
}

int32_t xmlNode::MoveChildrenTo(const std::shared_ptr<xmlNode>& target, int32_t placement) {
    requireNode(target.get(), "xmlNode.MoveChildrenTo");
    if (placement != AS_CHILD && placement != AS_SIBLING) return 0;
    if (target.get() == this || target->hasAncestor(this))
        refuse(std::string("xmlNode.MoveChildrenTo(xmlNode, ") + placementName(placement) +
               "): Cannot move the children of a node to the node itself or one of its "
               "children.");
    if (placement == AS_CHILD)
        while (!ChildList.IsEmpty()) ChildList.First()->MoveTo(target, AS_CHILD);
    else
        while (!ChildList.IsEmpty()) ChildList.Last()->MoveTo(target, AS_SIBLING);
    return 0;
}

int32_t xmlNode::CopyChildrenTo(const std::shared_ptr<xmlNode>& target, int32_t placement) {
    requireNode(target.get(), "xmlNode.CopyChildrenTo");
    if (placement != AS_CHILD && placement != AS_SIBLING) return 0;
    std::vector<std::shared_ptr<xmlNode>> children;
    children.reserve(static_cast<size_t>(ChildList.Count()));
    for (const auto& child : ChildList) children.push_back(child);
    // Refuse up front what a later copy would refuse, so nothing is half copied.
    const char* where = placementName(placement);
    if (placement == AS_SIBLING && !target->Parent && !children.empty())
        refuse("xmlNode.CopyTo(xmlNode, AS_SIBLING): The root node may not have siblings.");
    if (target->Parent == this)
        refuse(std::string("xmlNode.CopyTo(CopyTo, ") + where +
               (placement == AS_CHILD ? "): Cannot move a copy into itself."
                                      : "): Cannot move a copy under itself."));
    if (placement == AS_CHILD)
        for (const auto& child : children) child->CopyTo(target, AS_CHILD);
    else
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            (*it)->CopyTo(target, AS_SIBLING);
    return 0;
}

// ---- Siblings -----------------------------------------------------------------------------

std::shared_ptr<xmlNode> xmlNode::PrevSibling() const {
    if (!Parent) return nullptr;
    const xmlNode* previous = Parent->ChildList.before(this);
    return previous ? Parent->ChildList.ownerOf(previous) : nullptr;
}

std::shared_ptr<xmlNode> xmlNode::FirstSibling() {
    return Parent ? Parent->ChildList.First() : self();
}

std::shared_ptr<xmlNode> xmlNode::LastSibling() {
    return Parent ? Parent->ChildList.Last() : self();
}

std::shared_ptr<xmlNode> xmlNode::GetSibling(int32_t index) {
    if (!Parent) {
        if (index == 1) return self();
        refuse("xmlNode.GetSibling(" + rt::intToText(index) + "): The root node has no siblings");
    }
    if (index < 1) return Parent->ChildList.First();
    for (const auto& sibling : Parent->ChildList)
        if (--index == 0) return sibling;
    return nullptr;
}

std::shared_ptr<xmlNode> xmlNode::FindSibling(std::string_view name, int32_t caseSensitive) const {
    if (!Parent)
        refuse("xmlNode.FindSibling(\"" + std::string(name) +
               "\"): The root node has no siblings.");
    for (const auto& sibling : Parent->ChildList)
        if (namesMatch(sibling->Name, name, caseSensitive)) return sibling;
    return nullptr;
}

// ---- Attributes ---------------------------------------------------------------------------

int32_t xmlNode::HasAttribute(std::string_view name, int32_t caseSensitive) const {
    for (const auto& a : AttributeList)
        if (namesMatch(a->Name, name, caseSensitive)) return 1;
    return 0;
}

std::shared_ptr<xmlAttribute> xmlNode::Attribute(std::string_view name, int32_t caseSensitive) {
    for (const auto& a : AttributeList)
        if (namesMatch(a->Name, name, caseSensitive)) return a;
    auto attribute = std::make_shared<xmlAttribute>();
    if (caseSensitive)
        attribute->Name = name;
    else
        attribute->Name = rt::toLower(name);
    attribute->Node = this;
    AttributeList.pushBack(attribute);
    return attribute;
}

int32_t xmlNode::CleanAttributes() {
    xmlAttribute* a = AttributeList.first_.get();
    while (a) {
        xmlAttribute* next = a->next_.get();
        if (a->Name.empty() || a->Value.empty()) a->Free();
        a = next;
    }
    return 0;
}

// ---- Levels -------------------------------------------------------------------------------

xmlNode* xmlNode::nextInSubtree(xmlNode* node, const xmlNode* top) {
    if (node->ChildList.first_) return node->ChildList.first_.get();
    while (node != top) {
        if (node->next_) return node->next_.get();
        node = node->Parent;
    }
    return nullptr;
}

int32_t xmlNode::_UpdateVars() {
    if (Parent) Level = Parent->Level + 1;
    for (xmlNode* node = nextInSubtree(this, this); node; node = nextInSubtree(node, this))
        node->Level = node->Parent->Level + 1;
    return 0;
}
