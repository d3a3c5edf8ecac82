#pragma once
// xmlAttribute: one name/value pair of an element, held in its node's AttributeList.
//
// Attributes are made in the arena of their node's children (xml/arena.h) and handed out as
// shared pointers that keep that arena.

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
    std::shared_ptr<xmlAttribute> NextAttr() const { return xmlHandOut()(next_); }
    std::shared_ptr<xmlAttribute> PrevAttr() const;
    // Takes the attribute out of its owner's list; a second Free does nothing.
    int32_t Free();

private:
    friend class xmlList<xmlAttribute>;
    friend class xmlNode;
    xmlAttribute* next_ = nullptr;
    xmlAttribute* prev_ = nullptr;
};
