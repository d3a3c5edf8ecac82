#pragma once
// xmlNode: one element of a document tree.
//
// A node has a name, a text value, an ordered list of attributes and an ordered list of child
// elements. Parent and _Doc are plain back-pointers that own nothing. Nodes are made by
// xmlDocument::Root, Create, AddNode and Copy (each a node of its own on the heap) and by the
// readers (in the load's arena, xml/arena.h), and handed out in std::shared_ptr. Ownership is
// per node: a node lives while its parent holds it in its ChildList, while it is a document's
// root, or while a pointer handed out to it lives; then it goes, and lets go of its attributes
// and children in turn (a child held elsewhere stays, whole, as a top node of its own). A node
// made with std::make_shared (a "plain" node) is a top node whose life is its pointer's; it is
// never handed out by the library and never becomes a child.
//
// Nothing a live object shows moves or goes while it lives. A node or attribute lives while it
// is in a tree or a pointer handed out holds it, and for all that time it stays at one address;
// the text its Name and Value show stays at one address, unchanged, until that object's own Name
// or Value is assigned (or appended to), whatever else is edited, freed, loaded, copied, moved or
// dropped. So a plain pointer (Parent, .get(), an xmlList iterator, a std::string_view of Name
// or Value) is valid for as long as something else keeps its object alive: the object's place
// in its tree, a shared_ptr, or its document's tree while the document lives and the object is
// in it. It goes when that object goes (it is freed or detached with nothing holding it, or its
// document is cleared, reloaded or dropped), and a view of a name or value also when that
// name or value is assigned. Memory is given back by freeing what is dead, never by moving what
// lives: a load's memory goes whole when the last of its objects goes (xml/arena.h).
//
// Threads: a document and its nodes may be used on one thread while another document and its
// nodes are used on another, whichever nodes moved between the two; one document (or a node
// of no document) is used on one thread at a time.
//
// Invariants kept by every editing operation: a node with a parent is in exactly one place of
// its parent's ChildList; a node without a parent (a root) is in no list; a node with a parent
// has the parent's Level + 1; _Doc names the document whose tree holds the node, or is Null.
// Positions are 1-based. Misuse throws xmlTreeError (a Null node argument throws
// std::invalid_argument). Names and values are text (UTF-8, one character a code point from 0
// to 0xFFFF); no operation checks that a name is a valid XML name.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xml/arena.h"
#include "xml/attribute.h"
#include "xml/list.h"

class xmlDocument;
class xmlRelease;

// A load that made its objects in arena is over: the arena makes no more objects or text, and
// the load gives back its handle.
void xmlEndLoad(xmlArena* arena);

// Placement of a node relative to a target node.
inline constexpr int32_t AS_CHILD = 1;    // below the target, as its last child
inline constexpr int32_t AS_SIBLING = 2;  // directly after the target, under the target's parent

class xmlNode {
public:
    // A new top node (no parent, no document) that can hand out pointers to itself.
    static std::shared_ptr<xmlNode> Create(std::string_view name = "");

    // A plain node. User-provided, so that a new node is built field by field without being
    // zeroed first.
    xmlNode() {}
    // A plain node lets go of its children and attributes; nodes the library made never run it.
    ~xmlNode();
    xmlNode(const xmlNode&) = delete;
    xmlNode& operator=(const xmlNode&) = delete;

    xmlString Name;
    xmlString Value;
    // The parent element; Null for a root or a freed node.
    xmlNode* Parent = nullptr;
    // Depth in the tree: a document's root has 0, a child its parent's Level + 1.
    int32_t Level = 0;

private:
    // Where the node's memory comes from, and its holds: 1 for its place in a parent's list, 1
    // for each pointer handed out (a document's root is held by the document's pointer).
    uint32_t kind_ : 2 = kPlain;
    uint32_t refs_ : 30 = 0;

public:
    xmlList<xmlAttribute> AttributeList;
    xmlList<xmlNode> ChildList;
    // The document whose tree holds the node, passed on to the nodes made or placed below this
    // one; Null for a node of no document's tree (a freed node, a top node, a node whose document
    // is gone). Only an identity: the library never follows it.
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
    std::shared_ptr<xmlNode> NextSibling() const { return xmlHandOut(next_); }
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

    // Used by the readers: appends a new child made in arena, named by a view of text the
    // arena keeps; appends a new attribute (made in this node's arena, if it has one).
    xmlNode* appendChild(std::string_view name, xmlArena* arena);
    xmlAttribute* appendAttribute();

private:
    friend class xmlList<xmlNode>;
    friend class xmlDocument;
    friend class xmlAttribute;
    friend class xmlRelease;
    friend void xmlRetainHandle(xmlNode* node);
    friend void xmlReleaseHandle(xmlNode* node);

    enum : uint32_t {
        kPlain = 0,  // made with a constructor by its user
        kHeap = 1,   // made by the library, on the heap
        kArena = 2,  // made by a load, in its arena
    };
    static constexpr uint32_t kMaxRefs = (1u << 30) - 1;

    // A new node of the library's with empty lists: on the heap, or in arena.
    static xmlNode* make();
    static xmlNode* make(xmlArena* arena);
    xmlArena* arena() const { return kind_ == kArena ? xmlArena::of(this) : nullptr; }
    void retain() {
        if (refs_ == kMaxRefs) throw std::length_error("xmlNode: too many holds");
        ++refs_;
    }
    // This node as a shared pointer; Null for a plain node.
    std::shared_ptr<xmlNode> self() const;
    static std::shared_ptr<xmlNode> handOut(xmlNode* node);

    // Links child (a node of no list) after `after` (null: first), which holds it; attach
    // takes over a hold the caller has; unlinks a child, whose hold passes to the caller.
    void linkChild(xmlNode* after, xmlNode* child);
    void attach(xmlNode* after, xmlNode* child);
    void unlinkChild(xmlNode* child, xmlRelease& release);
    void linkAttribute(xmlAttribute* attribute);
    void unlinkAttribute(xmlAttribute* attribute, xmlRelease& release);
    bool hasAncestor(const xmlNode* node) const;
    // The first node below this one that matches, in the order of FindChild.
    template <typename Matches>
    std::shared_ptr<xmlNode> findBelow(int32_t recursive, const Matches& matches) const;
    // The node after `node` in a pre-order walk of top's subtree, or null at the end.
    static xmlNode* nextInSubtree(xmlNode* node, const xmlNode* top);
    static void placeAfterOrUnder(xmlNode* node, xmlNode* target, int32_t placement);
    // Level and _Doc of node's subtree from node's parent.
    static void placed(xmlNode* node);
    std::shared_ptr<xmlNode> deepCopy(xmlDocument* doc) const;

    xmlNode* next_ = nullptr;
    xmlNode* prev_;  // the neighbour in the parent's list (the first's is the last)
};
