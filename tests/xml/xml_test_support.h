/*
 * Builds fixtures for the XML tests and compares parsed trees. bankOf copies a byte string into a
 * bank of exactly that size, load hands that bank to xmlDocument::Create, and save writes a
 * document into an empty bank and returns its bytes as a string. sameTree walks two node trees in
 * step and reports the first mismatch as a gtest failure message.
 */
#pragma once
// Helpers of the XML tests: documents from byte strings and back, and tree comparison.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "runtime/bank.h"
#include "xml/document.h"

namespace xml_test {

inline std::shared_ptr<rt::Bank> bankOf(std::string_view bytes) {
    auto bank = std::make_shared<rt::Bank>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), bank->data());
    return bank;
}

inline std::shared_ptr<xmlDocument> load(std::string_view bytes) {
    return xmlDocument::Create(bankOf(bytes));
}

inline std::string save(xmlDocument& document, int32_t format) {
    rt::Bank bank;
    document.Save(bank, format);
    return std::string(bank.view());
}

// Same names, values, attributes and children, all the way down.
inline ::testing::AssertionResult sameTree(const xmlNode& a, const xmlNode& b) {
    if (a.Name != b.Name || a.Value != b.Value)
        return ::testing::AssertionFailure()
               << "node \"" << a.Name << "\" = \"" << a.Value << "\" vs \"" << b.Name << "\" = \""
               << b.Value << "\"";
    // Counts are compared before pairing, so each attribute and child of a has a partner in b in
    // the walks below.
    if (a.AttributeList.Count() != b.AttributeList.Count() || a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << "counts differ at \"" << a.Name << "\"";
    auto attribute = b.FirstAttribute();
    for (const auto& mine : a.AttributeList) {
        if (mine->Name != attribute->Name || mine->Value != attribute->Value)
            return ::testing::AssertionFailure()
                   << "attribute \"" << mine->Name << "\" = \"" << mine->Value << "\" vs \""
                   << attribute->Name << "\" = \"" << attribute->Value << "\"";
        attribute = attribute->NextAttr();
    }
    auto child = b.FirstChild();
    for (const auto& mine : a.ChildList) {
        // The first failing subtree's result is returned unchanged, so its message names the first
        // mismatch met in a depth-first walk.
        if (auto inner = sameTree(*mine, *child); !inner) return inner;
        child = child->NextSibling();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace xml_test
