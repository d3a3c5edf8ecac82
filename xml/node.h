#pragma once
// xmlNode: one element of a document tree.
//
// A node has a name, a text value, an ordered list of attributes and an ordered list of child
// elements. Children and attributes are owned by their lists; Parent and _Doc are plain
// back-pointers that own nothing. Nodes are made by xmlDocument::Root, AddNode and Copy (and
// by the readers through them) and are always held in std::shared_ptr.
//
// Invariants kept by every editing operation: a node with a parent is in exactly one place of
// its parent's ChildList; a node without a parent (a root) is in no list; a node with a parent
// has the parent's Level + 1. Positions are 1-based. Misuse throws xmlTreeError (a Null node
// argument throws std::invalid_argument). Names and values are text (UTF-8, one character a
// code point from 0 to 0xFFFF); no operation checks that a name is a valid XML name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xml/attribute.h"
#include "xml/list.h"

class xmlArena;
class xmlDocument;

// Placement of a node relative to a target node.
inline constexpr int32_t AS_CHILD = 1;    // below the target, as its last child
inline constexpr int32_t AS_SIBLING = 2;  // directly after the target, under the target's parent

class xmlNode {
public:
    // A new top node (no parent, no document) that can hand out pointers to itself.
    static std::shared_ptr<xmlNode> Create(std::string_view name = "");

    // User-provided, so that a new node is built field by field without being zeroed first.
    xmlNode() {}
    ~xmlNode();
    xmlNode(const xmlNode&) = delete;
    xmlNode& operator=(const xmlNode&) = delete;

    xmlString Name;
    xmlString Value;
    // The parent element; Null for a root or a freed node.
    xmlNode* Parent = nullptr;
    // Depth in the tree: a document's root has 0, a child its parent's Level + 1.
    int32_t Level = 0;
    xmlList<xmlAttribute> AttributeList;
    xmlList<xmlNode> ChildList;
    // The document the tree belongs to, passed on to the nodes made below this one. Only an
    // identity: the library never follows it, and it is cleared when the document goes.
    xmlDocument* _Doc = nullptr;

    // ---- Building and placing -----------------------------------------------------------
    // A new node named name, placed AS_CHILD (last child) or AS_SIBLING (directly after this).
    std::shared_ptr<xmlNode> AddNode(std::string_view name, int32_t placement);
    int32_t MoveTo(const std::shared_ptr<xmlNode>& target, int32_t placement);
    // A deep copy placed as MoveTo would place this node.
    std::shared_ptr<xmlNode> CopyTo(const std::shared_ptr<xmlNode>& target, int32_t placement);
    // A deep copy appended to parent, or to this node's own parent when parent is Null.
    std::shared_ptr<xmlNode> Copy(const std::shared_ptr<xmlNode>& parent = nullptr);
    int32_t SwapWith(const std::shared_ptr<xmlNode>& other);
    int32_t GetIndex() const;
    // Moves this node among its siblings so that it stands at position index.
    int32_t SetIndex(int32_t index);
    int32_t IsRoot() const { return Parent ? 0 : 1; }
    // Frees the subtree and the attributes and detaches this node from its parent.
    int32_t Free();

    // ---- Children -----------------------------------------------------------------------
    int32_t HasChildren() const { return ChildList.IsEmpty() ? 0 : 1; }
    std::shared_ptr<xmlNode> FirstChild() const { return ChildList.First(); }
    std::shared_ptr<xmlNode> LastChild() const { return ChildList.Last(); }
    // The child at position index (>= 1), or Null past the last.
    std::shared_ptr<xmlNode> GetChild(int32_t index) const;
    int32_t ChildCount() const { return ChildList.Count(); }
    // Direct children first, then (recursive != 0) each child's subtree in order.
    std::shared_ptr<xmlNode> FindChild(std::string_view name, int32_t recursive,
                                       int32_t caseSensitive) const;
    std::shared_ptr<xmlNode> FindChildEx(std::string_view name, std::string_view attributeName,
                                         std::string_view attributeValue, int32_t recursive,
                                         int32_t caseSensitive) const;
    // Stable sort of the children. sortBy: 1 name, 2 value, 3 attribute names, 4 attribute
    // values (all lower-cased); the second argument is accepted and ignored.
    int32_t SortChildren(int32_t sortBy, int32_t ignored, int32_t ascending);
    int32_t SortChildrenEx(int32_t sortBy1, int32_t sortBy2, int32_t ignored, int32_t ascending);
    int32_t MoveChildrenTo(const std::shared_ptr<xmlNode>& target, int32_t placement);
    int32_t CopyChildrenTo(const std::shared_ptr<xmlNode>& target, int32_t placement);
    int32_t FreeChildren();

    // ---- Siblings -----------------------------------------------------------------------
    std::shared_ptr<xmlNode> NextSibling() const { return next_; }
    std::shared_ptr<xmlNode> PrevSibling() const;
    // A root returns itself (Null for a node made with plain make_shared rather than by the
    // library or Create).
    std::shared_ptr<xmlNode> FirstSibling();
    std::shared_ptr<xmlNode> LastSibling();
    std::shared_ptr<xmlNode> GetSibling(int32_t index);
    int32_t SiblingCount() const { return Parent ? Parent->ChildList.Count() : 1; }
    std::shared_ptr<xmlNode> FindSibling(std::string_view name, int32_t caseSensitive) const;

    // ---- Attributes ---------------------------------------------------------------------
    int32_t HasAttribute(std::string_view name, int32_t caseSensitive) const;
    int32_t HasAttributes() const { return AttributeList.IsEmpty() ? 0 : 1; }
    std::shared_ptr<xmlAttribute> FirstAttribute() const { return AttributeList.First(); }
    std::shared_ptr<xmlAttribute> LastAttribute() const { return AttributeList.Last(); }
    // The first attribute of that name; a missing one is appended (named in lower case when
    // caseSensitive is 0) with Value "", so the result is never Null.
    std::shared_ptr<xmlAttribute> Attribute(std::string_view name, int32_t caseSensitive);
    // Frees every attribute whose name or value is empty.
    int32_t CleanAttributes();

    // Sets Level from the parent (a root keeps its own) and then down the whole subtree.
    int32_t _UpdateVars();

    // Used by the readers: appends a new child / attribute without further checks. With the
    // load's arena it is made there and its name is a view of name, text the arena keeps.
    xmlNode* appendChild(std::string_view name, xmlArena* arena = nullptr);
    xmlAttribute* appendAttribute(std::string_view name, xmlArena* arena = nullptr);

private:
    friend class xmlList<xmlNode>;
    friend class xmlDocument;

    // This node as a shared pointer: kept for top nodes only (a child is reached through its
    // parent's list), so building a tree costs no extra reference counting.
    std::shared_ptr<xmlNode> self() const { return self_.lock(); }
    static void becameTop(const std::shared_ptr<xmlNode>& node) {
        if (node.use_count() > 1) node->self_ = node;  // still held elsewhere
    }
    bool hasAncestor(const xmlNode* node) const;
    // The first node below this one that matches, in the order of FindChild.
    template <typename Matches>
    std::shared_ptr<xmlNode> findBelow(int32_t recursive, const Matches& matches) const;
    // The node after `node` in a pre-order walk of top's subtree, or null at the end.
    static xmlNode* nextInSubtree(xmlNode* node, const xmlNode* top);
    void placeAfterOrUnder(std::shared_ptr<xmlNode> node, xmlNode* target, int32_t placement);
    std::shared_ptr<xmlNode> deepCopy(xmlDocument* doc) const;
    void freeSubtree(bool forgetDocument);
    void linkChild(xmlNode* after, std::shared_ptr<xmlNode> child) {
        child->Parent = this;
        ChildList.insertAfter(after, std::move(child));
    }

    std::shared_ptr<xmlNode> next_;
    xmlNode* prev_ = nullptr;
    std::weak_ptr<xmlNode> self_;
};
