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
    return xmlHandOut()(Node->AttributeList.before(this));
}

int32_t xmlAttribute::Free() {
    if (!Node) return 0;
    xmlNode* owner = Node;
    Node = nullptr;
    owner->AttributeList.unlink(this);
    return 0;
}

// ---- Arenas and lifetime ------------------------------------------------------------------

namespace {

// Keeps a node's arena for the length of an operation that may unlink the node.
class ArenaHold {
public:
    explicit ArenaHold(xmlArena* arena) : arena_(arena) {
        if (arena_) arena_->hold();
    }
    ~ArenaHold() {
        if (arena_) arena_->release();
    }
    ArenaHold(const ArenaHold&) = delete;
    ArenaHold& operator=(const ArenaHold&) = delete;

private:
    xmlArena* arena_;
};

xmlAttribute* makeAttribute(xmlArena* arena) {
    auto* attribute = new (arena->allocate(sizeof(xmlAttribute))) xmlAttribute();
    attribute->Name.madeInArena();
    attribute->Value.madeInArena();
    return attribute;
}

}  // namespace

void xmlArena::addForeign(xmlNode* child) {
    if (foreign_.size() >= (size_t{1} << (32 - xmlNode::kFlagBits)))
        throw std::length_error("xmlArena: too many children of other arenas");
    child->flags_ = (child->flags_ & ((1u << xmlNode::kFlagBits) - 1)) |
                    static_cast<uint32_t>(foreign_.size() << xmlNode::kFlagBits);
    foreign_.push_back(child);
}

void xmlArena::removeForeign(xmlNode* child) {
    const size_t at = child->flags_ >> xmlNode::kFlagBits;
    xmlNode* last = foreign_.back();
    foreign_[at] = last;
    last->flags_ = (last->flags_ & ((1u << xmlNode::kFlagBits) - 1)) |
                   static_cast<uint32_t>(at << xmlNode::kFlagBits);
    foreign_.pop_back();
}

void xmlArena::die() {
    // The children of other arenas linked below nodes of this one are let go of, each keeping
    // its own subtree.
    for (xmlNode* child : foreign_) {
        child->Parent = nullptr;
        child->next_ = nullptr;
        child->prev_ = nullptr;
        child->flags_ &= xmlNode::kInArena;
    }
    const std::vector<xmlNode*> foreign = std::move(foreign_);
    for (xmlNode* child : foreign) xmlArena::of(child)->release();
    // Nothing made here has anything to give back but its memory.
    delete this;
}

xmlNode* xmlNode::make(xmlArena* arena) {
    auto* node = new (arena->allocate(sizeof(xmlNode))) xmlNode();
    node->Name.madeInArena();
    node->Value.madeInArena();
    node->flags_ = kInArena;
    node->prev_ = nullptr;
    return node;
}

xmlArena* xmlNode::home() {
    if (inArena()) return xmlArena::of(this);
    if (!plainHome_) plainHome_ = xmlArena::start();
    return plainHome_;
}

std::shared_ptr<xmlNode> xmlNode::handOut(xmlNode* node) {
    return node && node->inArena() ? xmlHandOut()(node) : nullptr;
}

std::shared_ptr<xmlNode> xmlNode::self() const {
    return handOut(const_cast<xmlNode*>(this));
}

void xmlNode::attach(xmlNode* after, xmlNode* child) {
    child->Parent = this;
    ChildList.insertAfter(after, child);
    xmlArena* arena = xmlArena::of(child);
    const bool sameHome = inArena() ? xmlArena::of(this) == arena : plainHome_ == arena;
    if (!sameHome) {
        arena->hold();
        child->flags_ |= kCrossLinked;
        if (inArena()) xmlArena::of(this)->addForeign(child);
    }
}

void xmlNode::detach(xmlNode* child) {
    ChildList.unlink(child);
    child->Parent = nullptr;
    if (child->flags_ & kCrossLinked) {
        if (inArena()) xmlArena::of(this)->removeForeign(child);
        child->flags_ &= kInArena;
        xmlArena::of(child)->release();  // may take the child with it
    }
}

void xmlNode::detachChildren() {
    ChildList.drain([this](xmlNode* child) {
        child->Parent = nullptr;
        if (child->flags_ & kCrossLinked) {
            if (inArena()) xmlArena::of(this)->removeForeign(child);
            child->flags_ &= kInArena;
            xmlArena::of(child)->release();
        }
    });
}

void xmlNode::dropQuietChildren() {
    xmlNode* child = ChildList.first_;
    while (child) {
        xmlNode* next = child->next_;
        if ((child->flags_ & kCrossLinked) && xmlArena::of(child)->quiet()) detach(child);
        child = next;
    }
}

xmlNode::~xmlNode() {
    // Only plain nodes are ever destroyed: nothing made in an arena is.
    freeSubtree(false);
    if (plainHome_) plainHome_->release();
}

void xmlNode::freeSubtree(bool forgetDocument) {
    // A walk in post-order over the intact subtree: a node lets go of its children only once
    // their own children and attributes are gone. A child of another arena that is quiet goes
    // at once, unseen: nothing can tell its subtree was not emptied.
    const auto dropAttribute = [](xmlAttribute* a) { a->Node = nullptr; };
    xmlNode* node = this;
    for (;;) {
        node->dropQuietChildren();
        node->AttributeList.drain(dropAttribute);
        if (forgetDocument) node->_Doc = nullptr;
        if (node->ChildList.first_) {
            node = node->ChildList.first_;
            continue;
        }
        // The last child of its parent: all its siblings are emptied, so the parent lets go of
        // them and is the next to be emptied.
        while (node != this && !node->next_) {
            node = node->Parent;
            node->detachChildren();
        }
        if (node == this) return;
        node = node->next_;
    }
}

int32_t xmlNode::Free() {
    const ArenaHold keep(inArena() ? xmlArena::of(this) : nullptr);
    freeSubtree(false);
    if (Parent) Parent->detach(this);
    return 0;
}

int32_t xmlNode::FreeChildren() {
    while (xmlNode* child = ChildList.first_) {
        if (!(child->flags_ & kCrossLinked) || !xmlArena::of(child)->quiet()) {
            const ArenaHold keep(xmlArena::of(child));
            child->freeSubtree(false);
            detach(child);
        } else {
            detach(child);
        }
    }
    return 0;
}

// ---- Building and placing -----------------------------------------------------------------

std::shared_ptr<xmlNode> xmlNode::Create(std::string_view name) {
    xmlArena* arena = xmlArena::start();
    xmlNode* node = make(arena);
    node->Name = name;
    std::shared_ptr<xmlNode> held = handOut(node);
    arena->release();
    return held;
}

xmlNode* xmlNode::appendChild(std::string_view name, xmlArena* arena, bool view) {
    xmlNode* node = make(arena);
    if (view)
        node->Name.refer(name);
    else
        node->Name = name;
    node->Level = Level + 1;
    node->_Doc = _Doc;
    attach(ChildList.lastElement(), node);
    return node;
}

xmlAttribute* xmlNode::appendAttribute() {
    xmlAttribute* attribute = makeAttribute(home());
    attribute->Node = this;
    AttributeList.pushBack(attribute);
    return attribute;
}

std::shared_ptr<xmlNode> xmlNode::AddNode(std::string_view name, int32_t placement) {
    if (placement == AS_SIBLING && !Parent)
        refuse("xmlNode.AddNode(\"" + std::string(name) +
               "\", AS_SIBLING): The root node may not have siblings.");
    xmlNode* node = make(placement == AS_SIBLING ? Parent->home() : home());
    std::shared_ptr<xmlNode> held = handOut(node);
    node->Name = name;
    node->_Doc = _Doc;
    if (placement == AS_CHILD)
        attach(ChildList.lastElement(), node);
    else if (placement == AS_SIBLING)
        Parent->attach(this, node);
    node->_UpdateVars();
    return held;
}

bool xmlNode::hasAncestor(const xmlNode* node) const {
    for (const xmlNode* up = Parent; up; up = up->Parent)
        if (up == node) return true;
    return false;
}

// Links a detached node as target's last child or directly after target.
void xmlNode::placeAfterOrUnder(xmlNode* node, xmlNode* target, int32_t placement) {
    if (placement == AS_CHILD)
        target->attach(target->ChildList.lastElement(), node);
    else
        target->Parent->attach(target, node);
    node->_UpdateVars();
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
    // Held while it is between places: unlinking may give back the last hold of its arena.
    const ArenaHold keep(xmlArena::of(this));
    Parent->detach(this);
    placeAfterOrUnder(this, target.get(), placement);
    return 0;
}

xmlNode* xmlNode::deepCopy(xmlDocument* doc, xmlArena* arena) const {
    const auto clone = [doc, arena](const xmlNode& from) {
        xmlNode* copy = make(arena);
        copy->Name = from.Name;
        copy->Value = from.Value;
        copy->_Doc = doc;
        for (const xmlAttribute* a = from.AttributeList.first_; a; a = a->next_) {
            xmlAttribute* attribute = copy->appendAttribute();
            attribute->Name = a->Name;
            attribute->Value = a->Value;
        }
        return copy;
    };
    xmlNode* top = clone(*this);
    // Walk this subtree in pre-order; `to` follows along in the copy.
    const xmlNode* from = this;
    xmlNode* to = top;
    for (;;) {
        if (from->ChildList.first_) {
            from = from->ChildList.first_;
            xmlNode* child = clone(*from);
            to->attach(to->ChildList.lastElement(), child);
            to = child;
            continue;
        }
        while (from != this && !from->next_) {
            from = from->Parent;
            to = to->Parent;
        }
        if (from == this) break;
        from = from->next_;
        xmlNode* sibling = clone(*from);
        to->Parent->attach(to, sibling);
        to = sibling;
    }
    return top;
}

std::shared_ptr<xmlNode> xmlNode::Copy(const std::shared_ptr<xmlNode>& parent) {
    if (!Parent) refuse("xmlNode.Copy(): Cannot copy root node.");
    xmlNode* destination = parent ? parent.get() : Parent;
    xmlNode* copy = deepCopy(destination->_Doc, destination->home());
    std::shared_ptr<xmlNode> held = handOut(copy);
    placeAfterOrUnder(copy, destination, AS_CHILD);
    return held;
}

std::shared_ptr<xmlNode> xmlNode::CopyTo(const std::shared_ptr<xmlNode>& target,
                                         int32_t placement) {
    requireNode(target.get(), "xmlNode.CopyTo");
    if (placement != AS_CHILD && placement != AS_SIBLING) {
        if (!Parent) refuse("xmlNode.Copy(): Cannot copy root node.");
        return handOut(deepCopy(_Doc, home()));  // no defined place: handed back as a top node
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
    xmlNode* copy =
        destination ? deepCopy(destination->_Doc, destination->home()) : deepCopy(_Doc, home());
    std::shared_ptr<xmlNode> held = handOut(copy);
    if (placement == AS_SIBLING && !target->Parent)
        refuse("xmlNode.CopyTo(xmlNode, AS_SIBLING): The root node may not have siblings.");
    placeAfterOrUnder(copy, target.get(), placement);
    return held;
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
        parentA->ChildList.unlink(front);
        parentA->ChildList.insertAfter(back, front);
        return 0;
    }
    const ArenaHold keepA(xmlArena::of(this));
    const ArenaHold keepB(xmlArena::of(b));
    parentA->detach(this);
    parentB->detach(b);
    parentB->attach(beforeB, this);
    parentA->attach(beforeA, b);
    _UpdateVars();
    b->_UpdateVars();
    return 0;
}

int32_t xmlNode::GetIndex() const {
    int32_t index = 1;
    if (!Parent) return index;
    const xmlNode* first = Parent->ChildList.first_;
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
    parent->ChildList.unlink(this);
    // Among the remaining siblings, the node goes after the one at position index - 1.
    xmlNode* after = nullptr;
    for (int32_t k = 1; k < index; ++k) after = after ? after->next_ : parent->ChildList.first_;
    parent->ChildList.insertAfter(after, this);
    return 0;
}

// ---- Children -----------------------------------------------------------------------------

std::shared_ptr<xmlNode> xmlNode::GetChild(int32_t index) const {
    if (index < 1)
        refuse("xmlNode.GetChild(" + rt::intToText(index) + "): Index may not be less than 1.");
    for (xmlNode* child = ChildList.first_; child; child = child->next_)
        if (--index == 0) return handOut(child);
    return nullptr;
}

// The order of both searches: the direct children first; then, only when recursive, each
// child's subtree in turn, searched the same way (its own children first). The walk follows the
// tree's links rather than recursing, so a tree of any depth is searched.
template <typename Matches>
std::shared_ptr<xmlNode> xmlNode::findBelow(int32_t recursive, const Matches& matches) const {
    for (xmlNode* child = ChildList.first_; child; child = child->next_)
        if (matches(*child)) return handOut(child);
    if (!recursive) return nullptr;
    // at: the next child of node whose subtree is to be searched.
    const xmlNode* node = this;
    const xmlNode* at = ChildList.first_;
    for (;;) {
        if (!at) {
            if (node == this) return nullptr;
            at = node->next_;
            node = node->Parent;
        } else if (at->ChildList.IsEmpty()) {
            at = at->next_;
        } else {
            for (xmlNode* child = at->ChildList.first_; child; child = child->next_)
                if (matches(*child)) return handOut(child);
            node = at;
            at = at->ChildList.first_;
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
        for (const xmlAttribute* a = node.AttributeList.first_; a; a = a->next_)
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
        xmlNode* node;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(ChildList.Count()));
    for (xmlNode* child = ChildList.first_; child; child = child->next_) {
        std::string key;
        appendSortKey(key, *child, sortBy1);
        appendSortKey(key, *child, sortBy2);
        entries.push_back({rt::toLower(key), child});
    }
    // Only the order changes: the children stay linked to this node as they were.
    ChildList.drain([](xmlNode*) {});
    if (ascending)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return b.key < a.key; });
    for (const Entry& entry : entries) ChildList.pushBack(entry.node);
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
    return handOut(Parent->ChildList.before(this));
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
    for (xmlNode* sibling = Parent->ChildList.first_; sibling; sibling = sibling->next_)
        if (--index == 0) return handOut(sibling);
    return nullptr;
}

std::shared_ptr<xmlNode> xmlNode::FindSibling(std::string_view name, int32_t caseSensitive) const {
    if (!Parent)
        refuse("xmlNode.FindSibling(\"" + std::string(name) +
               "\"): The root node has no siblings.");
    for (xmlNode* sibling = Parent->ChildList.first_; sibling; sibling = sibling->next_)
        if (namesMatch(sibling->Name, name, caseSensitive)) return handOut(sibling);
    return nullptr;
}

// ---- Attributes ---------------------------------------------------------------------------

int32_t xmlNode::HasAttribute(std::string_view name, int32_t caseSensitive) const {
    for (const xmlAttribute* a = AttributeList.first_; a; a = a->next_)
        if (namesMatch(a->Name, name, caseSensitive)) return 1;
    return 0;
}

std::shared_ptr<xmlAttribute> xmlNode::Attribute(std::string_view name, int32_t caseSensitive) {
    for (xmlAttribute* a = AttributeList.first_; a; a = a->next_)
        if (namesMatch(a->Name, name, caseSensitive)) return xmlHandOut()(a);
    xmlAttribute* attribute = appendAttribute();
    std::shared_ptr<xmlAttribute> held = xmlHandOut()(attribute);
    if (caseSensitive)
        attribute->Name = name;
    else
        attribute->Name = rt::toLower(name);
    return held;
}

int32_t xmlNode::CleanAttributes() {
    xmlAttribute* a = AttributeList.first_;
    while (a) {
        xmlAttribute* next = a->next_;
        if (a->Name.empty() || a->Value.empty()) a->Free();
        a = next;
    }
    return 0;
}

// ---- Levels -------------------------------------------------------------------------------

xmlNode* xmlNode::nextInSubtree(xmlNode* node, const xmlNode* top) {
    if (node->ChildList.first_) return node->ChildList.first_;
    while (node != top) {
        if (node->next_) return node->next_;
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
