#pragma once
// xmlAttribute: one name/value pair of an element, held in its node's AttributeList.
//
// An attribute lives while its node holds it in its AttributeList or a pointer handed out to it
// lives. Attributes a load reads are made in its arena (xml/arena.h), all others on the heap.

#include <memory>
#include <string>

#include "xml/list.h"
#include "xml/string.h"

class xmlNode;

class xmlAttribute {
public:
    xmlAttribute() {}  // built field by field, without being zeroed first
    xmlAttribute(const xmlAttribute&) = delete;
    xmlAttribute& operator=(const xmlAttribute&) = delete;

    xmlString Name;
    xmlString Value;
    // The element that owns the attribute; Null once the attribute is freed or its node is gone.
    xmlNode* Node = nullptr;

    // The neighbours in the owner's AttributeList, or Null.
    std::shared_ptr<xmlAttribute> NextAttr() const { return xmlHandOut(next_); }
    std::shared_ptr<xmlAttribute> PrevAttr() const;
    // Takes the attribute out of its owner's list; a second Free does nothing.
    int32_t Free();

private:
    friend class xmlList<xmlAttribute>;
    friend class xmlNode;
    friend class xmlRelease;
    friend void xmlRetainHandle(xmlAttribute* attribute);
    friend void xmlReleaseHandle(xmlAttribute* attribute);

    xmlAttribute* next_ = nullptr;
    xmlAttribute* prev_ = nullptr;
    // Holds: 1 for its place in its node's list, 1 for each pointer handed out.
    uint32_t refs_ = 0;
    bool inArena_ = false;
};
