#include "xml/node.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/text.h"
#include "xml/arena.h"
#include "xml/document.h"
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

// ---- Ownership ----------------------------------------------------------------------------

namespace {

xmlArena* arenaOf(const xmlAttribute* attribute, bool inArena) {
    return inArena ? xmlArena::of(attribute) : nullptr;
}

// A link from a parent (or an attribute's node) in one arena to an object in another, or
// between the heap and an arena, is counted on both sides.
void countLink(xmlArena* parent, xmlArena* child) {
    if (parent == child) return;
    if (child) child->addExport();
    if (parent) parent->imports.fetch_add(1, std::memory_order_relaxed);
}

// Nothing outside the arena can tell one of its subtrees from another: no pointer is handed out
// to its objects, nothing of elsewhere hangs below its nodes, and its strings own no heap text.
// An unlinked subtree of such an arena owns nothing but the arena's memory.
bool unobserved(const xmlArena* arena) {
    return !arena->handedOut() && arena->imports.load(std::memory_order_relaxed) == 0 &&
           arena->heapTexts.load(std::memory_order_relaxed) == 0;
}

}  // namespace

// What one operation lets go of: nodes and attributes whose last hold went are taken apart and
// freed when it ends, one at a time from a list, so no teardown recurses however deep the tree.
// An unlinked subtree of an unobserved arena is not taken apart: when nothing reaches its arena
// any more, the arena's memory goes in one step. The operation holds each arena whose objects
// it lets go of (before any count of the arena can fall), so that no other thread frees the
// arena under it; last, it lets go of each, and frees the one it was the last to reach.
class xmlRelease {
public:
    xmlRelease() = default;
    xmlRelease(const xmlRelease&) = delete;
    xmlRelease& operator=(const xmlRelease&) = delete;
    ~xmlRelease() { finish(); }

    // node lost a hold: it goes when that was the last.
    void node(xmlNode* node) {
        if (--node->refs_ != 0) return;
        xmlArena* arena = node->arena();
        if (!arena) {
            dying_.push_back(node);
            return;
        }
        touch(arena);
        if (unobserved(arena))
            garbage_.push_back(node);
        else
            dying_.push_back(node);
    }

    // attribute lost a hold: it goes when that was the last (it has nothing to let go of).
    void attribute(xmlAttribute* attribute) {
        if (--attribute->refs_ != 0) return;
        if (!attribute->inArena_) {
            delete attribute;
            return;
        }
        touch(xmlArena::of(attribute));
        attribute->Name.release();
        attribute->Value.release();
    }

    // The operation holds arena until it ends.
    void touch(xmlArena* arena) {
        if (listed(arena)) return;
        arena->hold();
        arenas_.push_back(arena);
        if (!index_.empty()) index_.insert(arena);
    }

    // A link between objects of two places went (after the operation took hold of the child's).
    void uncountLink(xmlArena* parent, xmlArena* child) {
        if (parent == child) return;
        if (child) {
            touch(child);
            child->removeExport();
        }
        if (parent) parent->imports.fetch_sub(1, std::memory_order_relaxed);
    }

    // A node lets go of its attributes and children, each of which goes unless held elsewhere.
    void takeApart(xmlNode* node) {
        xmlArena* const home = node->arena();
        dropAttributes(node);
        node->ChildList.drain([&](xmlNode* child) {
            child->Parent = nullptr;
            uncountLink(home, child->arena());
            this->node(child);
        });
    }

    // Empties top's subtree, held nodes included: every node below top is detached, without
    // attributes, children or document; top keeps its place.
    void emptySubtree(xmlNode* top) {
        work_.push_back(top);
        emptyWork(top);
    }
    // The same for each child of parent, which are detached too; parent keeps its attributes.
    void emptyChildren(xmlNode* parent) {
        emptyChildList(parent);
        emptyWork(nullptr);
    }

    void finish();

private:
    bool listed(xmlArena* arena) {
        if (!arenas_.empty() && arenas_.back() == arena) return true;
        if (arenas_.size() <= kScanned)
            return std::find(arenas_.begin(), arenas_.end(), arena) != arenas_.end();
        if (index_.empty()) index_.insert(arenas_.begin(), arenas_.end());
        return index_.count(arena) != 0;
    }

    // Unlinks every attribute of node, each of which goes unless held elsewhere.
    void dropAttributes(xmlNode* node) {
        xmlArena* const home = node->arena();
        node->AttributeList.drain([&](xmlAttribute* attribute) {
            attribute->Node = nullptr;
            uncountLink(home, arenaOf(attribute, attribute->inArena_));
            this->attribute(attribute);
        });
    }

    // Detaches parent's attributes and children; the children join the work (their holds ours).
    void emptyChildrenOf(xmlNode* parent) {
        dropAttributes(parent);
        emptyChildList(parent);
    }
    void emptyChildList(xmlNode* parent) {
        xmlArena* const home = parent->arena();
        parent->ChildList.drain([&](xmlNode* child) {
            child->Parent = nullptr;
            xmlArena* const arena = child->arena();
            uncountLink(home, arena);
            if (arena && unobserved(arena))
                node(child);  // nobody can tell whether its subtree is emptied
            else
                work_.push_back(child);
        });
    }
    void emptyWork(const xmlNode* top) {
        while (!work_.empty()) {
            xmlNode* node = work_.back();
            work_.pop_back();
            if (node != top) node->_Doc = nullptr;
            emptyChildrenOf(node);
            if (node != top) this->node(node);  // empty now; it goes unless held
        }
    }

    // Frees a node whose last hold went and which let go of everything. A node of an arena
    // leaves its place empty: nothing in an arena moves.
    static void retire(xmlNode* node) {
        if (node->kind_ == xmlNode::kHeap) {
            delete node;
            return;
        }
        node->Name.release();
        node->Value.release();
    }

    // Beyond this many arenas an operation finds them in an index rather than by a scan.
    static constexpr size_t kScanned = 16;

    std::vector<xmlNode*> dying_;
    std::vector<xmlNode*> garbage_;  // subtrees of unobserved arenas, intact
    std::vector<xmlNode*> work_;
    std::vector<xmlArena*> arenas_;  // held by this operation
    std::unordered_set<xmlArena*> index_;
};

void xmlRelease::finish() {
    for (;;) {
        while (!dying_.empty()) {
            xmlNode* node = dying_.back();
            dying_.pop_back();
            takeApart(node);
            retire(node);
        }
        // A subtree of an arena that something else still reaches is taken apart after all.
        for (xmlNode* top : garbage_)
            if (!xmlArena::of(top)->onlyHeld()) dying_.push_back(top);
        garbage_.clear();
        if (dying_.empty()) break;
    }
    // Nothing reaches an arena this operation was the last to hold: what is left of it is
    // intact subtrees of unobserved objects, which own nothing elsewhere.
    for (xmlArena* arena : arenas_)
        if (arena->letGo(xmlArena::kReach)) arena->destroy();
    arenas_.clear();
    index_.clear();
}

void xmlRetainHandle(xmlNode* node) {
    if (node->refs_ == xmlNode::kMaxRefs) throw std::length_error("xmlNode: too many holds");
    if (xmlArena* arena = node->arena()) arena->retainHandle();
    ++node->refs_;
}

// A node still held otherwise is reached otherwise, and so is its arena: dropping one of its
// pointers lets nothing go. Else the release holds the arena before the handle goes.
void xmlReleaseHandle(xmlNode* node) {
    xmlArena* arena = node->arena();
    if (node->refs_ > 1) {
        --node->refs_;
        if (arena) arena->releaseHandle();
        return;
    }
    xmlRelease release;
    if (arena) {
        release.touch(arena);
        arena->releaseHandle();
    }
    release.node(node);
}

void xmlRetainHandle(xmlAttribute* attribute) {
    if (attribute->refs_ == UINT32_MAX) throw std::length_error("xmlAttribute: too many holds");
    if (attribute->inArena_) xmlArena::of(attribute)->retainHandle();
    ++attribute->refs_;
}

void xmlReleaseHandle(xmlAttribute* attribute) {
    xmlArena* arena = attribute->inArena_ ? xmlArena::of(attribute) : nullptr;
    if (attribute->refs_ > 1) {
        --attribute->refs_;
        if (arena) arena->releaseHandle();
        return;
    }
    xmlRelease release;
    if (arena) {
        release.touch(arena);
        arena->releaseHandle();
    }
    release.attribute(attribute);
}

void xmlEndLoad(xmlArena* arena) {
    arena->finishLoad();
    xmlRelease release;
    release.touch(arena);
    arena->releaseHandle();  // the load's
}

// ---- Attributes ---------------------------------------------------------------------------

std::shared_ptr<xmlAttribute> xmlAttribute::PrevAttr() const {
    if (!Node) return nullptr;
    return xmlHandOut(Node->AttributeList.before(this));
}

int32_t xmlAttribute::Free() {
    if (!Node) return 0;
    xmlRelease release;
    Node->unlinkAttribute(this, release);
    release.attribute(this);
    return 0;
}

// ---- Nodes: making, holding and linking ---------------------------------------------------

xmlNode* xmlNode::make() {
    auto* node = new xmlNode();
    node->kind_ = kHeap;
    return node;
}

xmlNode* xmlNode::make(xmlArena* arena) {
    auto* node = new (arena->allocateObject(sizeof(xmlNode))) xmlNode();
    node->Name.madeInArena();
    node->Value.madeInArena();
    node->kind_ = kArena;
    return node;
}

std::shared_ptr<xmlNode> xmlNode::handOut(xmlNode* node) {
    return node && node->kind_ != kPlain ? xmlHandOut(node) : nullptr;
}

std::shared_ptr<xmlNode> xmlNode::self() const {
    return handOut(const_cast<xmlNode*>(this));
}

void xmlNode::attach(xmlNode* after, xmlNode* child) {
    child->Parent = this;
    ChildList.insertAfter(after, child);
    countLink(arena(), child->arena());
}

void xmlNode::linkChild(xmlNode* after, xmlNode* child) {
    child->retain();
    attach(after, child);
}

void xmlNode::unlinkChild(xmlNode* child, xmlRelease& release) {
    ChildList.unlink(child);
    child->Parent = nullptr;
    release.uncountLink(arena(), child->arena());
}

inline void xmlNode::linkAttribute(xmlAttribute* attribute) {
    ++attribute->refs_;
    attribute->Node = this;
    AttributeList.pushBack(attribute);
    countLink(arena(), arenaOf(attribute, attribute->inArena_));
}

void xmlNode::unlinkAttribute(xmlAttribute* attribute, xmlRelease& release) {
    AttributeList.unlink(attribute);
    attribute->Node = nullptr;
    release.uncountLink(arena(), arenaOf(attribute, attribute->inArena_));
}

xmlNode::~xmlNode() {
    // Only plain nodes are ever destroyed this way; the library's own are emptied first.
    if (kind_ != kPlain) return;
    xmlRelease release;
    release.takeApart(this);
}

int32_t xmlNode::Free() {
    xmlRelease release;
    release.emptySubtree(this);
    if (Parent) {
        _Doc = nullptr;  // no longer in the document's tree
        Parent->unlinkChild(this, release);
        release.node(this);  // the parent's hold
    }
    return 0;
}

int32_t xmlNode::FreeChildren() {
    xmlRelease release;
    release.emptyChildren(this);
    return 0;
}

// ---- Building and placing -----------------------------------------------------------------

std::shared_ptr<xmlNode> xmlNode::Create(std::string_view name) {
    std::shared_ptr<xmlNode> held = handOut(make());
    held->Name = name;
    return held;
}

xmlNode* xmlNode::appendChild(std::string_view name, xmlArena* arena) {
    xmlNode* node = make(arena);
    node->Name.refer(name);
    node->Level = Level + 1;
    node->_Doc = _Doc;
    node->refs_ = 1;  // its place in this node's list
    attach(ChildList.lastElement(), node);
    return node;
}

xmlAttribute* xmlNode::appendAttribute() {
    if (kind_ != kArena) {
        auto* attribute = new xmlAttribute();
        linkAttribute(attribute);
        return attribute;
    }
    // A node of a load: the attribute is the load's too, held by this node's list.
    auto* attribute = new (xmlArena::of(this)->allocateObject(sizeof(xmlAttribute))) xmlAttribute();
    attribute->Name.madeInArena();
    attribute->Value.madeInArena();
    attribute->inArena_ = true;
    attribute->refs_ = 1;
    attribute->Node = this;
    AttributeList.pushBack(attribute);
    return attribute;
}

std::shared_ptr<xmlNode> xmlNode::AddNode(std::string_view name, int32_t placement) {
    if (placement == AS_SIBLING && !Parent)
        refuse("xmlNode.AddNode(\"" + std::string(name) +
               "\", AS_SIBLING): The root node may not have siblings.");
    std::shared_ptr<xmlNode> held = handOut(make());
    xmlNode* node = held.get();
    node->Name = name;
    node->_Doc = _Doc;
    if (placement == AS_CHILD)
        linkChild(ChildList.lastElement(), node);
    else if (placement == AS_SIBLING)
        Parent->linkChild(this, node);
    node->_UpdateVars();
    return held;
}

bool xmlNode::hasAncestor(const xmlNode* node) const {
    for (const xmlNode* up = Parent; up; up = up->Parent)
        if (up == node) return true;
    return false;
}

// Links a detached node, whose hold passes to its new parent, as target's last child or
// directly after target.
void xmlNode::placeAfterOrUnder(xmlNode* node, xmlNode* target, int32_t placement) {
    if (placement == AS_CHILD)
        target->attach(target->ChildList.lastElement(), node);
    else
        target->Parent->attach(target, node);
    placed(node);
}

void xmlNode::placed(xmlNode* node) {
    xmlDocument* const doc = node->Parent ? node->Parent->_Doc : nullptr;
    node->_Doc = doc;
    if (node->Parent) node->Level = node->Parent->Level + 1;
    for (xmlNode* below = nextInSubtree(node, node); below; below = nextInSubtree(below, node)) {
        below->Level = below->Parent->Level + 1;
        below->_Doc = doc;
    }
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
    xmlRelease release;  // holds the node's arena while it is between places
    Parent->unlinkChild(this, release);
    placeAfterOrUnder(this, target.get(), placement);
    return 0;
}

// A copy of this subtree, made of heap nodes and attributes, as a detached top node; a copy
// under construction is always held, so a failure frees what was made.
std::shared_ptr<xmlNode> xmlNode::deepCopy(xmlDocument* doc) const {
    const auto fill = [doc](const xmlNode& from, xmlNode* copy) {
        copy->Name = from.Name;
        copy->Value = from.Value;
        copy->_Doc = doc;
        for (const xmlAttribute* a = from.AttributeList.first_; a; a = a->next_) {
            xmlAttribute* attribute = copy->appendAttribute();
            attribute->Name = a->Name;
            attribute->Value = a->Value;
        }
    };
    std::shared_ptr<xmlNode> top = handOut(make());
    fill(*this, top.get());
    // Walk this subtree in pre-order; `to` follows along in the copy.
    const xmlNode* from = this;
    xmlNode* to = top.get();
    for (;;) {
        if (from->ChildList.first_) {
            from = from->ChildList.first_;
            xmlNode* child = make();
            to->linkChild(to->ChildList.lastElement(), child);
            fill(*from, child);
            to = child;
            continue;
        }
        while (from != this && !from->next_) {
            from = from->Parent;
            to = to->Parent;
        }
        if (from == this) break;
        from = from->next_;
        xmlNode* sibling = make();
        to->Parent->linkChild(to, sibling);
        fill(*from, sibling);
        to = sibling;
    }
    return top;
}

std::shared_ptr<xmlNode> xmlNode::Copy(const std::shared_ptr<xmlNode>& parent) {
    if (!Parent) refuse("xmlNode.Copy(): Cannot copy root node.");
    xmlNode* destination = parent ? parent.get() : Parent;
    std::shared_ptr<xmlNode> copy = deepCopy(destination->_Doc);
    copy->retain();  // the parent's hold
    placeAfterOrUnder(copy.get(), destination, AS_CHILD);
    return copy;
}

std::shared_ptr<xmlNode> xmlNode::CopyTo(const std::shared_ptr<xmlNode>& target,
                                         int32_t placement) {
    requireNode(target.get(), "xmlNode.CopyTo");
    if (placement != AS_CHILD && placement != AS_SIBLING) {
        if (!Parent) refuse("xmlNode.Copy(): Cannot copy root node.");
        return deepCopy(nullptr);  // no defined place: handed back as a top node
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
    std::shared_ptr<xmlNode> copy = deepCopy(destination ? destination->_Doc : nullptr);
    if (placement == AS_SIBLING && !target->Parent)
        refuse("xmlNode.CopyTo(xmlNode, AS_SIBLING): The root node may not have siblings.");
    copy->retain();  // the parent's hold
    placeAfterOrUnder(copy.get(), target.get(), placement);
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
        parentA->ChildList.unlink(front);
        parentA->ChildList.insertAfter(back, front);
        return 0;
    }
    xmlRelease release;  // holds the nodes' arenas while they are between places
    parentA->unlinkChild(this, release);
    parentB->unlinkChild(b, release);
    parentB->attach(beforeB, this);
    parentA->attach(beforeA, b);
    placed(this);
    placed(b);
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
            for (auto a = node.AttributeList.begin(); a != std::default_sentinel; ++a)
                key += a.get()->Name;
            break;
        case 4:
            for (auto a = node.AttributeList.begin(); a != std::default_sentinel; ++a)
                key += a.get()->Value;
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
        if (namesMatch(a->Name, name, caseSensitive)) return xmlHandOut(a);
    auto* attribute = new xmlAttribute();
    linkAttribute(attribute);
    std::shared_ptr<xmlAttribute> held = xmlHandOut(attribute);
    if (caseSensitive)
        attribute->Name = name;
    else
        attribute->Name = rt::toLower(name);
    return held;
}

int32_t xmlNode::CleanAttributes() {
    xmlRelease release;
    xmlAttribute* a = AttributeList.first_;
    while (a) {
        xmlAttribute* next = a->next_;
        if (a->Name.empty() || a->Value.empty()) {
            unlinkAttribute(a, release);
            release.attribute(a);
        }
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
