#pragma once
// What the five character readers share: opening a source as an XML document and checking its
// root, walking repeated elements, and reading single-valued elements and attributes.
//
// Repeated elements (bone, track, vertex, ...) are the direct children of the enclosing element
// whose names match in any case. A single-valued element (TRANSLATION, POS, ...) is found by its
// exact name, among the direct children first and then deeper. An attribute is found by its
// exact name; a missing one reads as "".

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "anim/vector.h"
#include "loading/loader.h"
#include "loading/number_pieces.h"
#include "runtime/text.h"
#include "xml/document.h"
#include "xml/node.h"

namespace loading_detail {

// An opened character document: the parsed tree and the size of the text it came from.
struct OpenedDocument {
    std::shared_ptr<xmlDocument> document;
    xmlNode* root = nullptr;
    size_t size = 0;  // bytes of the file
};

// Reads the source into a document. False (and nothing else) when the source gives no bank;
// XML parse errors pass through.
bool openDocument(const LoadSource& source, OpenedDocument& opened);

// True when the root's name, in any case, is kind. A leading header element needs no care: the
// XML reader merges it into the root, which takes the name of the last top-level element.
inline bool rootIs(const xmlNode& root, std::string_view kind) {
    return rt::equalsIgnoreCase(root.Name, kind);
}

// "Wrong Start Node: " + the root's name.
inline std::string wrongStartNode(const xmlNode& root) {
    return "Wrong Start Node: " + root.Name;
}

// True when the element is a repeated element of that (lower-case) kind.
inline bool isElement(const xmlNode& node, std::string_view kind) {
    return rt::equalsIgnoreCase(node.Name, kind);
}

// Calls each(child) for every direct child of parent whose name is kind in any case, in document
// order, while each returns true.
template <typename Each>
void forEachElement(const xmlNode& parent, std::string_view kind, Each&& each) {
    for (const auto& child : parent.ChildList)
        if (isElement(*child, kind) && !each(*child)) return;
}

// The single-valued element of exactly that name below node (direct children first, then
// deeper), or null. The direct children are scanned here without touching reference counts;
// only a value that is not among them goes to the tree's own search.
inline xmlNode* findValue(const xmlNode& node, std::string_view name) {
    for (const auto& child : node.ChildList)
        if (child->Name == name) return child.get();
    return node.FindChild(name, 1, 1).get();
}

// The value of node's attribute of exactly that name; "" (and the attribute added) when missing.
inline const xmlString& attributeValue(xmlNode& node, std::string_view name) {
    for (const auto& attribute : node.AttributeList)
        if (attribute->Name == name) return attribute->Value;
    return node.Attribute(name, 1)->Value;
}

// Three floats x y z.
inline void readVector(std::string_view text, CalVector& v) {
    NumberPieces pieces(text);
    v.x = pieces.nextFloat();
    v.y = pieces.nextFloat();
    v.z = pieces.nextFloat();
}

// Four floats x y z w.
inline void readQuaternion(std::string_view text, CalQuaternion& q) {
    NumberPieces pieces(text);
    q.x = pieces.nextFloat();
    q.y = pieces.nextFloat();
    q.z = pieces.nextFloat();
    q.w = pieces.nextFloat();
}

// The turn that root bones, and the keyframes of root bones, get on reading: a quarter turn
// about the x axis applied after the pose as written (rotation <- rotation (x) Q90, and the
// translation turned by Q90). The bone-space values are never turned.
inline void rootCorrection(CalVector& translation, CalQuaternion& rotation) {
    const CalQuaternion q90{0.70710677f, 0.0f, 0.0f, 0.70710677f};
    rotation.multQuaternionLocal(q90);
    translation.multQuaternionLocal(q90);
}

}  // namespace loading_detail
