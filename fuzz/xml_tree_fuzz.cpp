// The XML document tree driven through its public calls: the input is a stream of operations
// over three documents and a small pool of held nodes and attributes (building, attributes,
// freeing, moving, copying, loading, saving, navigating, dropping). Refused calls are caught and
// must leave the tree as it was. After every operation the trees are checked for soundness, and
// these hold or the run stops:
//   - nothing leaks: after an input, with everything dropped, the bytes in use are back where
//     they were (LeakSanitizer checks the rest at exit);
//   - a held node keeps its content when another handle, a top node or a document goes (nodes
//     of a dropped document's own tree are emptied, as documents do when they go);
//   - every child's Parent, Level and index agree with its place, and _Doc names a live
//     document, the one whose tree holds the node;
//   - a save loads back to the same tree (text form up to what the text form drops: a value's
//     leading spaces and its "/" and "=" runs; binary form whenever characters stay below 256);
//   - nothing a live object shows moves: the target keeps plain pointers to nodes and attributes
//     (held ones, their parents, neighbours and children, nodes deep inside loaded trees) and
//     views of their names and values, and after every operation each one the operation could
//     not have freed is still in the trees at the same address, its text at the same address
//     and unchanged unless the operation assigned it (AddressSanitizer reports a read of one
//     that went);
//   - the bytes held while only documents are held stay within a small multiple of what their
//     trees hold plus all that each load still in them took (kMemory below): a load that is
//     partly alive may keep all it took, never more, and nothing grows with edit history.
// Each input runs on a thread with a small stack, so a teardown or walk that recurses once per
// node of a long chain overflows it rather than passing.

#include <alloca.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/bank.h"
#include "runtime/stream.h"
#include "xml/document.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes();

namespace {

// ---- Limits ---------------------------------------------------------------------------------

constexpr size_t kDocuments = 3;
constexpr size_t kNodeSlots = 12;
constexpr size_t kAttributeSlots = 6;
// Work per input: operations read, nodes made (by building, copying and loading together).
constexpr int kMaxOps = 2048;
constexpr size_t kMaxNodes = 20000;
// Node visits of the whole-tree soundness checks per input; past it only held nodes and their
// neighbourhoods are checked, so a large tree does not make every operation cost its size.
constexpr size_t kSoundnessVisits = 3000000;
// The deepest level either reader accepts (the root element is level 1): deeper trees are not
// reloaded.
constexpr int kReadableDepth = 1000;
// Stack of the thread each input runs on: room for the readers' bounded recursion, not for
// recursion once per node of a 20,000-node chain.
constexpr size_t kStackBytes = 2u << 20;
// Stack of the thread every drop and every Free, FreeChildren and Clear runs on: releasing a
// tree, however deep or however long a chain of tops, must take no stack per node.
constexpr size_t kTeardownStackBytes = 64u << 10;

// The memory bound. While only documents are held, the bytes in use above the input's start may
// be at most kFactor times the documents' content, costed per node and per attribute as below,
// plus what each load that still has a node in a document took when it ended, plus a fixed
// allowance per live document and one for the whole run (the fuzzer's own small allocations,
// exception objects, thread-local buffers, the stability watch).
// After an input, with everything dropped, at most kEndSlack bytes may stay in use.
namespace kMemory {
constexpr size_t kPerNode = 256;       // + name bytes + value bytes
constexpr size_t kPerAttribute = 128;  // + name bytes + value bytes
constexpr size_t kFactor = 8;
constexpr size_t kPerDocument = 64 * 1024;
constexpr size_t kFixed = 256 * 1024;
constexpr size_t kEndSlack = 4 * 1024;
}  // namespace kMemory

size_t inUse() {
    return __sanitizer_get_current_allocated_bytes();
}

// Runs call on a thread of its own with the given stack, and waits for it.
template <typename Call>
void onStack(size_t bytes, Call&& call) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<Call*>(argument))();
        return nullptr;
    };
    FUZZ_CHECK(pthread_create(&thread, &attributes, run, &call) == 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// The lowest address of the stack of the thread running the input.
const char* stackLow = nullptr;

void noteStack() {
    pthread_attr_t attributes;
    FUZZ_CHECK(pthread_getattr_np(pthread_self(), &attributes) == 0);
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    stackLow = static_cast<const char*>(low);
}

// Runs call with only kTeardownStackBytes of stack left below it: the stack above is taken
// first, so releasing a tree that needs more overflows the stack here.
template <typename Call>
__attribute__((noinline)) void teardown(Call&& call) {
    const char here = 0;
    const size_t left = static_cast<size_t>(&here - stackLow);
    if (left > kTeardownStackBytes + 4096) {
        volatile char* taken = static_cast<volatile char*>(alloca(left - kTeardownStackBytes));
        taken[0] = 0;
        call();
        taken[0] = 1;
    } else {
        call();
    }
}

// ---- Input ----------------------------------------------------------------------------------

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    // count bytes, or all that is left when fewer remain.
    std::string_view take(size_t count) {
        count = std::min(count, size_ - std::min(at_, size_));
        std::string_view bytes(reinterpret_cast<const char*>(data_) + at_, count);
        at_ += count;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Names the text form writes and reads back as they are, and a few it cannot.
std::string makeName(Input& in) {
    const uint8_t pick = in.byte();
    static const char* const kOdd[] = {"",         "a b",      "x&amp;y", "p/q", "-dash",
                                       "\xC3\xA9", "\xC4\x80", "k=v",     "root"};
    if (pick >= 247) return kOdd[pick - 247];
    static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char kRest[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.:-";
    std::string name(1, kFirst[pick % (sizeof(kFirst) - 1)]);
    const int length = pick / 52 % 4;
    for (int k = 0; k < length; ++k) name += kRest[in.byte() % (sizeof(kRest) - 1)];
    return name;
}

// Values over characters that need escaping, spaces, separators and characters above 127 and
// 255; short ones from the input, long ones (up to 4 KB) repeating a short one.
std::string makeValue(Input& in) {
    static const uint32_t kChars[] = {'a',  'b', 'Z',  '0',  '9',   ' ',    ' ',  '&',  '<',
                                      '>',  '"', '\'', '/',  '=',   ';',    '#',  '\t', '\r',
                                      '\n', '.', 0xE9, 0xFF, 0x100, 0x20AC, 0x7F, 0x01};
    const uint8_t head = in.byte();
    std::string unit;
    const int length = head % 16;
    for (int k = 0; k < length; ++k) appendUtf8(unit, kChars[in.byte() % std::size(kChars)]);
    if (head < 224 || unit.empty()) return unit;
    std::string value;
    const size_t size = head & 16 ? 4096 : 256;
    while (value.size() < size) value += unit;
    return value;
}

// ---- Walking ----------------------------------------------------------------------------------

// A walk in document order over top's subtree without recursion: pre(node) on the way down,
// post(node) once its children are done. Walks follow Parent back up, so a walk checks the
// Parent of every child it enters before climbing through it.
template <typename Pre, typename Post>
void walkTree(xmlNode* top, Pre&& pre, Post&& post) {
    size_t visits = 0;
    xmlNode* node = top;
    pre(node);
    for (;;) {
        FUZZ_CHECK(++visits < 50000000);  // a cycle in the child lists
        if (xmlNode* child = node->FirstChild().get()) {
            FUZZ_CHECK(child->Parent == node);
            node = child;
            pre(node);
            continue;
        }
        for (;;) {
            post(node);
            if (node == top) return;
            if (xmlNode* next = node->NextSibling().get()) {
                FUZZ_CHECK(next->Parent == node->Parent);
                node = next;
                pre(node);
                break;
            }
            node = node->Parent;
        }
    }
}

xmlNode* topOf(xmlNode* node) {
    size_t steps = 0;
    while (node->Parent) {
        node = node->Parent;
        FUZZ_CHECK(++steps < 10000000);  // a cycle in the Parent chain
    }
    return node;
}

// The number of nodes of top's subtree (at most kMaxNodes are ever made, so the walk is short).
size_t subtreeSize(xmlNode* top) {
    size_t count = 0;
    walkTree(
        top, [&](xmlNode*) { ++count; }, [](xmlNode*) {});
    return count;
}

// ---- Content hashes -------------------------------------------------------------------------

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void bytes(std::string_view text) {
        number(text.size());
        for (const char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    }
    void number(uint64_t n) {
        for (int k = 0; k < 8; ++k) {
            h ^= (n >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

uint64_t attributeHash(const xmlAttribute& attribute) {
    Hash hash;
    hash.bytes(std::string_view(attribute.Name));
    hash.bytes(std::string_view(attribute.Value));
    return hash.h;
}

// The content of each node in `held` (names, values, attributes, children, all the way down),
// as one hash per node; each tree holding one of them is walked once.
std::unordered_map<xmlNode*, uint64_t> contentHashes(const std::vector<xmlNode*>& held) {
    std::unordered_map<xmlNode*, uint64_t> hashes;
    std::vector<xmlNode*> tops;
    for (xmlNode* node : held) {
        hashes.emplace(node, 0);
        xmlNode* top = topOf(node);
        if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    }
    std::vector<Hash> open;
    for (xmlNode* top : tops)
        walkTree(
            top,
            [&](xmlNode* node) {
                Hash hash;
                hash.bytes(std::string_view(node->Name));
                hash.bytes(std::string_view(node->Value));
                for (auto a = node->FirstAttribute(); a; a = a->NextAttr())
                    hash.number(attributeHash(*a));
                open.push_back(hash);
            },
            [&](xmlNode* node) {
                Hash hash = open.back();
                open.pop_back();
                hash.number(0xC105Eull);  // end of the children
                if (auto found = hashes.find(node); found != hashes.end()) found->second = hash.h;
                if (!open.empty()) open.back().number(hash.h);
            });
    return hashes;
}

// ---- Stability --------------------------------------------------------------------------------

// Plain pointers into the trees and views of what they show, as a caller keeps them: each
// watched object was alive when it was watched, and stays watched while the operations cannot
// have freed it. An operation names what it may free (mayGo) and whose text it assigns
// (assigned) before it acts; after it, every other watched object must still be in a tree (or
// held) at its address, with its Name and Value at the addresses they had, unchanged.
class Stability {
public:
    static constexpr size_t kMostWatched = 96;
    // Bytes of a text compared at each end (all of it reads through the view where it is short).
    static constexpr size_t kCompared = 32;

    void watch(const xmlNode* node) {
        if (node && watched_.size() < kMostWatched && !watching(node))
            watched_.push_back(record(node, &node->Name, &node->Value));
    }
    void watch(const xmlAttribute* attribute) {
        if (attribute && watched_.size() < kMostWatched && !watching(attribute))
            watched_.push_back(record(attribute, &attribute->Name, &attribute->Value));
    }

    // The subtree of top, its attributes with it, may go in the next operation.
    void mayGo(const xmlNode* top) {
        if (!top) return;
        walkTree(
            const_cast<xmlNode*>(top),
            [&](xmlNode* node) {
                mayGo_.insert(node);
                for (auto a = node->FirstAttribute(); a; a = a->NextAttr()) mayGo_.insert(a.get());
            },
            [](xmlNode*) {});
    }
    void mayGo(const xmlAttribute* attribute) { mayGo_.insert(attribute); }
    void attributesMayGo(const xmlNode* node) {
        for (auto a = node->FirstAttribute(); a; a = a->NextAttr()) mayGo_.insert(a.get());
    }
    // The next operation assigns the object's Name or Value.
    void assigned(const void* object) { assigned_.insert(object); }

    // After an operation: held is every node and attribute a slot or a document holds now
    // (those live, whatever the operation freed), reachable every object in a tree that a
    // document or a slot holds (empty when the walk is over its budget).
    void check(const std::unordered_set<const void*>& held,
               const std::unordered_set<const void*>& reachable) {
        std::erase_if(watched_, [&](const Watched& w) {
            if (held.count(w.object) == 0 && mayGo_.count(w.object) != 0) return true;
            if (!reachable.empty() && reachable.count(w.object) == 0)
                fuzzing::invariantFailed("a live object left the trees or moved", __FILE__,
                                         __LINE__);
            if (assigned_.count(w.object) != 0) return true;  // watched afresh below
            checkText(w.name, *w.nameString);
            checkText(w.value, *w.valueString);
            return false;
        });
        mayGo_.clear();
        assigned_.clear();
    }

private:
    struct Text {
        const char* data;
        size_t size;
        std::string head;  // the first and last kCompared bytes
        std::string tail;
    };
    struct Watched {
        const void* object;
        const xmlString* nameString;
        const xmlString* valueString;
        Text name;
        Text value;
    };

    static Text text(const xmlString& string) {
        const std::string_view view = string;
        return {view.data(), view.size(), std::string(view.substr(0, kCompared)),
                std::string(view.substr(view.size() - std::min(view.size(), kCompared)))};
    }
    static Watched record(const void* object, const xmlString* name, const xmlString* value) {
        return {object, name, value, text(*name), text(*value)};
    }
    // The text is where it was, and the view taken then still reads it.
    static void checkText(const Text& then, const xmlString& now) {
        FUZZ_CHECK(now.data() == then.data && now.size() == then.size);
        const std::string_view view(then.data, then.size);
        FUZZ_CHECK(view.substr(0, kCompared) == then.head);
        FUZZ_CHECK(view.substr(view.size() - std::min(view.size(), kCompared)) == then.tail);
    }
    bool watching(const void* object) const {
        for (const Watched& w : watched_)
            if (w.object == object) return true;
        return false;
    }

    std::vector<Watched> watched_;
    std::unordered_set<const void*> mayGo_;
    std::unordered_set<const void*> assigned_;
};

// ---- The fuzzer's state -----------------------------------------------------------------------

struct State {
    std::array<std::shared_ptr<xmlDocument>, kDocuments> docs;
    std::array<std::shared_ptr<xmlNode>, kNodeSlots> nodes;
    std::array<std::shared_ptr<xmlAttribute>, kAttributeSlots> attributes;
    size_t nodesMade = 0;
    size_t soundnessVisits = 0;
    size_t baseline = 0;
    Stability stability;
    // What each load took when it ended, and the load each loaded node came from.
    std::vector<size_t> loadsTook;
    std::unordered_map<const xmlNode*, size_t> loadOf;

    bool liveDocument(const xmlDocument* document) const {
        for (const auto& d : docs)
            if (d.get() == document) return document != nullptr;
        return false;
    }
    // The live document whose root is top, or null.
    xmlDocument* documentOfTop(const xmlNode* top) const {
        for (const auto& d : docs)
            if (d && d->_RootNode.get() == top) return d.get();
        return nullptr;
    }
    bool holdsHandles() const {
        for (const auto& n : nodes)
            if (n) return true;
        for (const auto& a : attributes)
            if (a) return true;
        return false;
    }
};

// What the held nodes and attributes hold, to compare across a drop. Nodes and attributes of
// the tree of `emptied` (a document being dropped) are instead expected to be emptied.
class HeldSnapshot {
public:
    HeldSnapshot(const State& state, std::vector<xmlNode*> extra, const xmlNode* emptiedTop) {
        for (const auto& n : state.nodes)
            if (n) extra.push_back(n.get());
        for (xmlNode* node : extra) {
            if (emptiedTop && topOf(node) == emptiedTop) {
                emptied_.push_back({node, std::string(std::string_view(node->Name)),
                                    std::string(std::string_view(node->Value))});
            } else {
                kept_.push_back(node);
            }
        }
        hashes_ = contentHashes(kept_);
        for (const auto& a : state.attributes) {
            if (!a) continue;
            if (emptiedTop && a->Node && topOf(a->Node) == emptiedTop)
                freedAttributes_.push_back(a.get());
            else
                attributes_.push_back({a.get(), attributeHash(*a)});
        }
    }

    void check() const {
        const auto now = contentHashes(kept_);
        for (xmlNode* node : kept_)
            if (now.at(node) != hashes_.at(node))
                fuzzing::invariantFailed(
                    "a held node lost content when a handle, top node or "
                    "document was dropped",
                    __FILE__, __LINE__);
        for (const auto& [attribute, hash] : attributes_)
            FUZZ_CHECK(attributeHash(*attribute) == hash);
        // Nodes of a dropped document's tree: detached and emptied, keeping Name and Value.
        for (const auto& e : emptied_) {
            FUZZ_CHECK(e.node->Parent == nullptr);
            FUZZ_CHECK(!e.node->FirstChild());
            FUZZ_CHECK(!e.node->FirstAttribute());
            FUZZ_CHECK(std::string_view(e.node->Name) == e.name);
            FUZZ_CHECK(std::string_view(e.node->Value) == e.value);
        }
        for (const xmlAttribute* attribute : freedAttributes_) FUZZ_CHECK(!attribute->Node);
    }

private:
    struct Emptied {
        xmlNode* node;
        std::string name;
        std::string value;
    };
    std::vector<xmlNode*> kept_;
    std::unordered_map<xmlNode*, uint64_t> hashes_;
    std::vector<Emptied> emptied_;
    std::vector<std::pair<xmlAttribute*, uint64_t>> attributes_;
    std::vector<xmlAttribute*> freedAttributes_;
};

// ---- Soundness --------------------------------------------------------------------------------

// One tree: each child's Parent is its parent, its Level the parent's + 1, its GetIndex its
// position (checked for the first few children of each node, where it is cheap), every
// attribute's Node its node, and every _Doc the document holding the tree (or, outside any
// document's tree, null or a live document).
void checkTree(State& state, xmlNode* top, bool whole) {
    xmlDocument* document = state.documentOfTop(top);
    const auto checkDoc = [&](const xmlNode* node) {
        if (document)
            FUZZ_CHECK(node->_Doc == document);
        else
            FUZZ_CHECK(node->_Doc == nullptr || state.liveDocument(node->_Doc));
    };
    const auto checkAttributes = [](xmlNode* node) {
        for (auto a = node->FirstAttribute(); a; a = a->NextAttr()) FUZZ_CHECK(a->Node == node);
    };
    if (!whole) {
        checkDoc(top);
        checkAttributes(top);
        return;
    }
    struct Open {
        xmlNode* node;
        int32_t children;
    };
    std::vector<Open> open;
    walkTree(
        top,
        [&](xmlNode* node) {
            ++state.soundnessVisits;
            if (!open.empty()) {
                Open& parent = open.back();
                ++parent.children;
                FUZZ_CHECK(node->Parent == parent.node);
                FUZZ_CHECK(node->Level == parent.node->Level + 1);
                if (parent.children <= 4) FUZZ_CHECK(node->GetIndex() == parent.children);
            }
            checkDoc(node);
            checkAttributes(node);
            open.push_back({node, 0});
        },
        [&](xmlNode* node) {
            FUZZ_CHECK(node->ChildCount() == open.back().children);
            open.pop_back();
        });
}

void checkSoundness(State& state) {
    std::vector<xmlNode*> tops;
    const auto addTop = [&](xmlNode* top) {
        if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    };
    for (const auto& d : state.docs) {
        if (!d || !d->_RootNode) continue;
        FUZZ_CHECK(d->_RootNode->Parent == nullptr);
        FUZZ_CHECK(d->_RootNode->Level == 0);
        addTop(d->_RootNode.get());
    }
    for (const auto& n : state.nodes) {
        if (!n) continue;
        // Cheap checks of every held node, wherever it is.
        if (xmlNode* parent = n->Parent) {
            FUZZ_CHECK(n->Level == parent->Level + 1);
            int32_t position = 0;
            bool found = false;
            for (auto c = parent->FirstChild(); c && !found; c = c->NextSibling()) {
                ++position;
                found = c.get() == n.get();
            }
            FUZZ_CHECK(found);
            FUZZ_CHECK(n->GetIndex() == position);
        }
        addTop(topOf(n.get()));
    }
    for (const auto& a : state.attributes) {
        if (!a || !a->Node) continue;
        bool found = false;
        for (auto b = a->Node->FirstAttribute(); b && !found; b = b->NextAttr())
            found = b.get() == a.get();
        FUZZ_CHECK(found);
        addTop(topOf(a->Node));
    }
    const bool whole = state.soundnessVisits < kSoundnessVisits;
    for (xmlNode* top : tops) checkTree(state, top, whole);
}

// After an operation: checks the watch, then watches what a caller would keep pointers to now:
// every held node and attribute, a held node's parent, grandparent, first child and next
// sibling, and each document's root.
void checkStability(State& state) {
    std::unordered_set<const void*> held;
    std::vector<xmlNode*> tops;
    const auto addTop = [&](xmlNode* top) {
        if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    };
    for (const auto& d : state.docs)
        if (d && d->_RootNode) {
            held.insert(d->_RootNode.get());
            addTop(d->_RootNode.get());
        }
    for (const auto& n : state.nodes)
        if (n) {
            held.insert(n.get());
            addTop(topOf(n.get()));
        }
    for (const auto& a : state.attributes)
        if (a) {
            held.insert(a.get());
            if (a->Node) addTop(topOf(a->Node));
        }
    std::unordered_set<const void*> reachable;
    if (state.soundnessVisits < kSoundnessVisits) {
        for (xmlNode* top : tops)
            walkTree(
                top,
                [&](xmlNode* node) {
                    ++state.soundnessVisits;
                    reachable.insert(node);
                    for (auto a = node->FirstAttribute(); a; a = a->NextAttr())
                        reachable.insert(a.get());
                },
                [](xmlNode*) {});
        for (const auto& a : state.attributes)
            if (a) reachable.insert(a.get());
    }
    state.stability.check(held, reachable);
    for (const auto& d : state.docs)
        if (d && d->_RootNode) state.stability.watch(d->_RootNode.get());
    for (const auto& a : state.attributes) state.stability.watch(a.get());
    for (const auto& n : state.nodes) {
        if (!n) continue;
        state.stability.watch(n.get());
        state.stability.watch(n->Parent);
        if (n->Parent) state.stability.watch(n->Parent->Parent);
        state.stability.watch(n->FirstChild().get());
        state.stability.watch(n->NextSibling().get());
        state.stability.watch(n->FirstAttribute().get());
    }
}

// After a load into document: about 16 nodes spread over its tree (and their first
// attributes) are watched, and each node is noted as the load's.
void noteLoad(State& state, xmlDocument& document, size_t took) {
    if (!document._RootNode) return;
    const size_t load = state.loadsTook.size();
    state.loadsTook.push_back(took);
    const size_t count = subtreeSize(document._RootNode.get());
    const size_t every = std::max<size_t>(1, count / 16);
    size_t at = 0;
    walkTree(
        document._RootNode.get(),
        [&](xmlNode* node) {
            if (node != document._RootNode.get()) state.loadOf[node] = load;
            if (at++ % every == every - 1) {
                state.stability.watch(node);
                state.stability.watch(node->FirstAttribute().get());
            }
        },
        [](xmlNode*) {});
}

// ---- Memory -----------------------------------------------------------------------------------

// Checked where only documents are held: what is in use above the input's start against what
// the documents' trees hold.
void checkMemoryBound(State& state) {
    size_t content = 0;
    size_t documents = 0;
    std::unordered_set<size_t> loads;  // loads with a node in a document
    for (const auto& d : state.docs) {
        if (!d) continue;
        ++documents;
        if (!d->_RootNode) continue;
        walkTree(
            d->_RootNode.get(),
            [&](xmlNode* node) {
                // A node made where a dead load's node was counts that load too: the bound only
                // grows by it.
                if (auto load = state.loadOf.find(node); load != state.loadOf.end())
                    loads.insert(load->second);
                content += kMemory::kPerNode + node->Name.size() + node->Value.size();
                for (auto a = node->FirstAttribute(); a; a = a->NextAttr())
                    content += kMemory::kPerAttribute + a->Name.size() + a->Value.size();
            },
            [](xmlNode*) {});
    }
    size_t loaded = 0;
    for (const size_t load : loads) loaded += state.loadsTook[load];
    const size_t bound =
        kMemory::kFactor * content + loaded + kMemory::kPerDocument * documents + kMemory::kFixed;
    const size_t now = inUse();
    const size_t above = now > state.baseline ? now - state.baseline : 0;
    if (std::getenv("XML_TREE_FUZZ_VERBOSE"))
        std::fprintf(stderr,
                     "checkpoint: %zu bytes in use, documents hold %zu and %zu loads that took "
                     "%zu (bound %zu)\n",
                     above, content, loads.size(), loaded, bound);
    if (above > bound) {
        std::fprintf(stderr,
                     "%zu bytes in use for documents holding %zu bytes and loads that took %zu "
                     "(bound %zu)\n",
                     above, content, loaded, bound);
        fuzzing::invariantFailed("bytes in use beyond the bound of what the documents hold",
                                 __FILE__, __LINE__);
    }
}

// ---- Dropping ---------------------------------------------------------------------------------

// Puts value into a node slot; the handle it held is dropped, and every other held node must
// keep its content.
void setNode(State& state, size_t slot, std::shared_ptr<xmlNode> value) {
    if (!state.nodes[slot]) {
        state.nodes[slot] = std::move(value);
        return;
    }
    std::vector<xmlNode*> extra;
    if (value) extra.push_back(value.get());
    // A node of no document's tree may take its whole tree with it.
    if (xmlNode* top = topOf(state.nodes[slot].get()); !state.documentOfTop(top))
        state.stability.mayGo(top);
    std::shared_ptr<xmlNode> dropped = std::move(state.nodes[slot]);
    state.nodes[slot] = nullptr;
    const HeldSnapshot snapshot(state, extra, nullptr);
    teardown([&] { dropped.reset(); });
    snapshot.check();
    state.nodes[slot] = std::move(value);
}

void setAttribute(State& state, size_t slot, std::shared_ptr<xmlAttribute> value) {
    if (!state.attributes[slot]) {
        state.attributes[slot] = std::move(value);
        return;
    }
    if (!state.attributes[slot]->Node) state.stability.mayGo(state.attributes[slot].get());
    std::shared_ptr<xmlAttribute> dropped = std::move(state.attributes[slot]);
    state.attributes[slot] = nullptr;
    const HeldSnapshot snapshot(state, {}, nullptr);
    teardown([&] { dropped.reset(); });
    snapshot.check();
    state.attributes[slot] = std::move(value);
}

void dropDocument(State& state, size_t slot) {
    if (!state.docs[slot]) return;
    state.stability.mayGo(state.docs[slot]->_RootNode.get());
    std::shared_ptr<xmlDocument> dropped = std::move(state.docs[slot]);
    state.docs[slot] = nullptr;
    const HeldSnapshot snapshot(state, {}, dropped->_RootNode.get());
    teardown([&] { dropped.reset(); });
    snapshot.check();
}

// ---- Loading and saving -----------------------------------------------------------------------

std::string saveBytes(xmlDocument& document, int32_t format) {
    rt::Bank bank;
    document.Save(bank, format);
    return std::string(bank.view());
}

// Loads bytes into document; a refusal of the data is caught.
bool load(xmlDocument& document, std::string_view bytes) {
    rt::Bank bank(bytes.size());
    std::copy(bytes.begin(), bytes.end(), bank.data());
    try {
        document.Load(bank);
        return true;
    } catch (const xmlError&) {
    } catch (const rt::StreamReadError&) {
    }
    return false;
}

// A name the text form writes into a tag and reads back as it is.
bool textName(std::string_view name) {
    if (name.empty() || name[0] == '-') return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x80 ||
            std::string_view("<>=\"'&/?!").find(c) != std::string_view::npos)
            return false;
    return true;
}

// A node's value as the text form gives it back: the text between markup is read as words,
// each running up to a "/" or "=" (spaces before a word are skipped, spaces inside and after it
// kept); a run of "/" and "=" between two words is kept as it is, and one before the first word
// or after the last is lost.
std::string textValue(std::string_view value) {
    std::string result, separator;
    size_t at = 0;
    while (at < value.size()) {
        const char c = value[at];
        if (c == ' ') {
            ++at;
        } else if (c == '/' || c == '=') {
            separator = separator == " " ? std::string(1, c) : separator + c;
            ++at;
        } else {
            size_t end = at;
            while (end < value.size() && value[end] != '/' && value[end] != '=') ++end;
            const std::string_view word = value.substr(at, end - at);
            if (result.empty())
                result = word;
            else
                result.append(separator).append(word);
            separator = " ";
            at = end;
        }
    }
    return result;
}

bool below256(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0xC4) return false;
    return true;
}

struct Readable {
    bool text = true;
    bool binary = true;
};

Readable readableForms(xmlNode* root) {
    Readable forms;
    int depth = 0;
    walkTree(
        root,
        [&](xmlNode* node) {
            if (++depth > kReadableDepth) forms.text = forms.binary = false;
            if (!textName(node->Name)) forms.text = false;
            if (!below256(node->Name) || !below256(node->Value)) forms.binary = false;
            for (auto a = node->FirstAttribute(); a; a = a->NextAttr()) {
                if (!textName(a->Name)) forms.text = false;
                if (!below256(a->Name) || !below256(a->Value)) forms.binary = false;
            }
        },
        [&](xmlNode*) { --depth; });
    return forms;
}

// The two trees are equal; with text set, values are compared as the text form may give them
// back (a writer may keep more than that, such as spaces before a word written as references).
void checkSameTree(xmlNode* a, xmlNode* b, bool text) {
    std::vector<std::pair<xmlNode*, xmlNode*>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        FUZZ_CHECK(std::string_view(x->Name) == std::string_view(y->Name));
        if (text)
            FUZZ_CHECK(textValue(x->Value) == textValue(y->Value));
        else
            FUZZ_CHECK(std::string_view(x->Value) == std::string_view(y->Value));
        auto p = x->FirstAttribute();
        auto q = y->FirstAttribute();
        for (; p && q; p = p->NextAttr(), q = q->NextAttr()) {
            FUZZ_CHECK(std::string_view(p->Name) == std::string_view(q->Name));
            FUZZ_CHECK(std::string_view(p->Value) == std::string_view(q->Value));
        }
        FUZZ_CHECK(!p && !q);
        auto c = x->FirstChild();
        auto d = y->FirstChild();
        for (; c && d; c = c->NextSibling(), d = d->NextSibling())
            pending.push_back({c.get(), d.get()});
        FUZZ_CHECK(!c && !d);
    }
}

void saveAndReload(xmlDocument& document, int32_t format) {
    if (format != XML_FORMAT_TEXT && format != XML_FORMAT_BINARY) {
        FUZZ_CHECK(saveBytes(document, format).empty());
        return;
    }
    const std::string bytes = saveBytes(document, format);
    if (!document._RootNode) return;
    const Readable forms = readableForms(document._RootNode.get());
    if (format == XML_FORMAT_TEXT ? !forms.text : !forms.binary) return;
    xmlDocument again;
    FUZZ_CHECK(load(again, bytes));
    checkSameTree(document._RootNode.get(), again.Root().get(), format == XML_FORMAT_TEXT);
}

// Text with markup characters and characters outside 32..126 written as entities.
std::string escape(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        uint32_t code = c;
        if (c >= 0xE0 && at + 2 < text.size()) {
            code = ((c & 0x0F) << 12) | ((text[at + 1] & 0x3F) << 6) | (text[at + 2] & 0x3F);
            at += 2;
        } else if (c >= 0xC0 && at + 1 < text.size()) {
            code = ((c & 0x1F) << 6) | (text[at + 1] & 0x3F);
            at += 1;
        }
        switch (code) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                if (code < 32 || code > 126)
                    out += "&#" + std::to_string(code) + ";";
                else
                    out += static_cast<char>(code);
        }
    }
    return out;
}

// A text document made from the input: tags, attributes, text with entities, sections the
// tokenizer skips, and stray markup.
std::string makeText(Input& in) {
    std::string text = in.byte() & 1 ? "<?xml version=\"1.0\"?>\r\n" : "";
    std::vector<std::string> open;
    const int pieces = in.byte() % 64;
    for (int k = 0; k < pieces; ++k) {
        switch (in.byte() % 10) {
            case 0:
            case 1: {
                const std::string name = makeName(in);
                text += "<" + name;
                for (int a = in.byte() % 3; a > 0; --a)
                    text += " " + makeName(in) + "=\"" + escape(makeValue(in)) + "\"";
                if (in.byte() & 1) {
                    text += "/>";
                } else {
                    text += ">";
                    open.push_back(name);
                }
                break;
            }
            case 2:
            case 3:
                if (!open.empty()) {
                    text += "</" + open.back() + ">";
                    open.pop_back();
                }
                break;
            case 4:
                text += escape(makeValue(in));
                break;
            case 5:
                text += "&#" + std::to_string(in.u16()) + ";&amp;&lt;x&gt;&quot;&apos;&bogus;";
                break;
            case 6:
                text += "<?skip " + makeValue(in) + ">\r\n<- also >";
                break;
            case 7:
                text += std::string(in.take(in.byte() % 8));  // raw bytes
                break;
            case 8:
                text += in.byte() & 1 ? "\r\n  " : "\n\t";
                break;
            default:
                text += "a=b/c";
                break;
        }
    }
    if (in.byte() & 1)
        while (!open.empty()) {
            text += "</" + open.back() + ">";
            open.pop_back();
        }
    return text;
}

void putInt(std::string& bytes, int32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
}

// Binary records from the input, with lengths and counts that may claim more than follows.
std::string makeBinary(Input& in) {
    std::string bytes = "\xD8\xF1\xBC";
    const int records = 1 + in.byte() % 16;
    for (int k = 0; k < records; ++k) {
        const auto length = [&]() -> int32_t {
            const uint8_t b = in.byte();
            if (b == 255) return 0x7FFFFFFF;
            if (b == 254) return -1;
            if (b >= 250) return 1 << 20;
            return b % 6;
        };
        int32_t n = length();
        putInt(bytes, n);
        bytes += std::string(std::max(0, std::min(n, 5)), 'n');
        n = length();
        putInt(bytes, n);
        bytes += std::string(std::max(0, std::min(n, 5)), 'v');
        putInt(bytes, in.byte() % 3);  // attributes
        for (int a = 0; a < 2; ++a) {
            putInt(bytes, 1);
            bytes += 'a';
            putInt(bytes, 1);
            bytes += 'b';
        }
        const uint8_t children = in.byte();
        putInt(bytes, children >= 250 ? 0x40000000 : children % 3);
    }
    return bytes;
}

// ---- Operations -------------------------------------------------------------------------------

class Run {
public:
    Run(State& state, Input& in) : s_(state), in_(in) {}

    xmlDocument* doc(uint8_t b) { return s_.docs[b % kDocuments].get(); }
    const std::shared_ptr<xmlNode>& node(uint8_t b) { return s_.nodes[b % kNodeSlots]; }
    size_t nodeSlot(uint8_t b) { return b % kNodeSlots; }
    const std::shared_ptr<xmlAttribute>& attribute(uint8_t b) {
        return s_.attributes[b % kAttributeSlots];
    }
    bool roomFor(size_t nodes) const { return s_.nodesMade + nodes <= kMaxNodes; }
    int32_t placement(uint8_t b) { return b & 1 ? AS_SIBLING : AS_CHILD; }

    // Runs a call that may be refused; a refusal must leave the trees of the nodes involved
    // as they were.
    template <typename Call>
    void refusable(std::initializer_list<xmlNode*> involved, Call&& call) {
        std::vector<xmlNode*> tops;
        for (xmlNode* n : involved)
            if (n) tops.push_back(topOf(n));
        const auto before = contentHashes(tops);
        try {
            call();
        } catch (const xmlTreeError&) {
            FUZZ_CHECK(contentHashes(tops) == before);
        } catch (const std::invalid_argument&) {
            FUZZ_CHECK(contentHashes(tops) == before);
        }
    }

    // Loads bytes into a document, counting what it made against the limit.
    // What a load took when it ended is measured on a document of its own first (a load into
    // a document with a tree lets that tree go as it reads).
    void loadInto(size_t slot, std::string_view bytes) {
        xmlDocument* d = s_.docs[slot].get();
        if (!d) return;
        size_t took = 0;
        {
            const size_t before = inUse();
            xmlDocument alone;
            load(alone, bytes);
            took = inUse() - before;
        }
        if (d->_RootNode) {
            s_.stability.mayGo(d->_RootNode.get());
            s_.stability.assigned(d->_RootNode.get());
        }
        load(*d, bytes);
        s_.nodesMade += static_cast<size_t>(d->NodeCount());
        if (s_.nodesMade > kMaxNodes) {
            d->Clear();
            over_ = true;
            return;
        }
        noteLoad(s_, *d, took);
    }

    bool over() const { return over_; }

    void step() {
        const uint8_t op = in_.byte();
        const uint8_t a = in_.byte();
        const uint8_t b = in_.byte();
        const uint8_t c = in_.byte();
        if (verbose_) std::fprintf(stderr, "op %d %d %d %d\n", op % 32, a, b, c);
        switch (op % 32) {
            case 0:  // a new document
                if (!s_.docs[a % kDocuments]) s_.docs[a % kDocuments] = xmlDocument::Create();
                break;
            case 1:  // a document's root
                if (xmlDocument* d = doc(a)) setNode(s_, nodeSlot(b), d->Root());
                break;
            case 2:  // a top node of its own
                setNode(s_, nodeSlot(a), xmlNode::Create(makeName(in_)));
                ++s_.nodesMade;
                break;
            case 3: {  // a plain top node
                auto plain = std::make_shared<xmlNode>();
                plain->Name = makeName(in_);
                setNode(s_, nodeSlot(a), std::move(plain));
                ++s_.nodesMade;
                break;
            }
            case 4:
            case 5:  // a new node below or beside a held one
                if (const auto& n = node(a); n && roomFor(1)) {
                    const std::string name = makeName(in_);
                    std::shared_ptr<xmlNode> made;
                    refusable({n.get()}, [&] { made = n->AddNode(name, placement(c)); });
                    if (made) {
                        ++s_.nodesMade;
                        setNode(s_, nodeSlot(b), std::move(made));
                    }
                }
                break;
            case 6: {  // an attribute
                if (const auto& n = node(a)) {
                    const std::string name = makeName(in_);
                    setAttribute(s_, b % kAttributeSlots, n->Attribute(name, c & 1));
                }
                break;
            }
            case 7:  // an attribute's value or name
                if (const auto& at = attribute(a)) {
                    s_.stability.assigned(at.get());
                    if (b & 1)
                        at->Name = makeName(in_);
                    else
                        at->Value = makeValue(in_);
                }
                break;
            case 8:  // a node's value or name
                if (const auto& n = node(a)) {
                    s_.stability.assigned(n.get());
                    if (b & 1)
                        n->Name = makeName(in_);
                    else
                        n->Value = makeValue(in_);
                }
                break;
            case 9:
                if (const auto& at = attribute(a)) {
                    at->Free();
                    FUZZ_CHECK(!at->Node);
                }
                break;
            case 10:
                if (const auto& n = node(a)) {
                    s_.stability.attributesMayGo(n.get());
                    n->CleanAttributes();
                }
                break;
            case 11:
            case 12:  // Free, FreeChildren
                if (const auto& n = node(a)) {
                    s_.stability.mayGo(n.get());
                    if (op % 32 == 11) {
                        teardown([&] { n->Free(); });
                        FUZZ_CHECK(!n->Parent && !n->FirstChild() && !n->FirstAttribute());
                    } else {
                        const auto attributes = n->AttributeList.Count();
                        teardown([&] { n->FreeChildren(); });
                        FUZZ_CHECK(!n->FirstChild());
                        FUZZ_CHECK(n->AttributeList.Count() == attributes);
                    }
                }
                break;
            case 13:
                if (xmlDocument* d = doc(a)) {
                    s_.stability.mayGo(d->_RootNode.get());
                    teardown([&] { d->Clear(); });
                    FUZZ_CHECK(!d->_RootNode ||
                               (!d->_RootNode->FirstChild() && !d->_RootNode->FirstAttribute()));
                }
                break;
            case 14:
                if (const auto& n = node(a)) {
                    const auto& target = node(b);
                    refusable({n.get(), target.get()}, [&] { n->MoveTo(target, placement(c)); });
                }
                break;
            case 15:
                if (const auto& n = node(a)) {
                    const auto& target = node(b);
                    refusable({n.get(), target.get()},
                              [&] { n->MoveChildrenTo(target, placement(c)); });
                }
                break;
            case 16:
                if (const auto& n = node(a)) {
                    const int32_t count = n->SiblingCount();
                    const int32_t index = static_cast<int32_t>(b % (count + 2));
                    if (index <= count) refusable({n.get()}, [&] { n->SetIndex(index); });
                }
                break;
            case 17:
                if (const auto& n = node(a)) {
                    const auto& other = node(b);
                    refusable({n.get(), other.get()}, [&] { n->SwapWith(other); });
                }
                break;
            case 18:
                if (const auto& n = node(a)) {
                    if (c & 1)
                        n->SortChildrenEx(b % 6, b / 6 % 6, 0, c & 2);
                    else
                        n->SortChildren(b % 6, 0, c & 2);
                }
                break;
            case 19:
            case 20:  // Copy, CopyTo
                if (const auto& n = node(a); n && roomFor(subtreeSize(n.get()))) {
                    s_.nodesMade += subtreeSize(n.get());
                    const auto& target = node(b);
                    std::shared_ptr<xmlNode> made;
                    if (op % 32 == 19)
                        refusable({n.get(), target.get()}, [&] { made = n->Copy(target); });
                    else
                        refusable({n.get(), target.get()},
                                  [&] { made = n->CopyTo(target, placement(c)); });
                    if (made) setNode(s_, nodeSlot(c >> 1), std::move(made));
                }
                break;
            case 21:
                if (const auto& n = node(a); n && roomFor(subtreeSize(n.get()))) {
                    s_.nodesMade += subtreeSize(n.get());
                    const auto& target = node(b);
                    refusable({n.get(), target.get()},
                              [&] { n->CopyChildrenTo(target, placement(c)); });
                }
                break;
            case 22: {  // load what the fuzzer builds, or another document's save
                if (!doc(a) || !roomFor(1)) break;
                std::string bytes;
                switch (b % 4) {
                    case 0:
                        bytes = makeText(in_);
                        break;
                    case 1:
                        bytes = makeBinary(in_);
                        break;
                    default:
                        if (xmlDocument* from = doc(c))
                            bytes =
                                saveBytes(*from, b % 4 == 2 ? XML_FORMAT_TEXT : XML_FORMAT_BINARY);
                        break;
                }
                loadInto(a % kDocuments, bytes);
                break;
            }
            case 23: {  // load a piece of the input itself, up to all that is left
                if (!doc(a) || !roomFor(1)) break;
                const uint16_t length = static_cast<uint16_t>(b | (c << 8));
                loadInto(a % kDocuments, in_.take(length == 0xFFFF ? SIZE_MAX : length));
                break;
            }
            case 24:
                if (xmlDocument* d = doc(a)) saveAndReload(*d, b % 3);
                break;
            case 25:
            case 26: {  // navigation, taking a new handle
                const auto& n = node(a);
                if (!n) break;
                std::shared_ptr<xmlNode> found;
                try {
                    switch (c % 12) {
                        case 0:
                            found = n->FirstChild();
                            break;
                        case 1:
                            found = n->LastChild();
                            break;
                        case 2:
                            found = n->NextSibling();
                            break;
                        case 3:
                            found = n->PrevSibling();
                            break;
                        case 4:  // the parent, through its own siblings
                            if (xmlNode* p = n->Parent) found = p->GetSibling(p->GetIndex());
                            break;
                        case 5:
                            found = n->GetChild(static_cast<int32_t>(in_.byte() % 6));
                            break;
                        case 6:
                            found = n->FindChild(makeName(in_), c & 16, c & 32);
                            break;
                        case 7:
                            found = n->FindChildEx(makeName(in_), makeName(in_), makeValue(in_),
                                                   c & 16, c & 32);
                            break;
                        case 8:
                            found = n->FirstSibling();
                            break;
                        case 9:
                            found = n->LastSibling();
                            break;
                        case 10:
                            found = n->GetSibling(static_cast<int32_t>(in_.byte() % 5));
                            break;
                        default:
                            found = n->FindSibling(makeName(in_), c & 16);
                            break;
                    }
                } catch (const xmlTreeError&) {
                }
                if (found || (c & 64)) setNode(s_, nodeSlot(b), std::move(found));
                break;
            }
            case 27: {  // attribute navigation
                const auto& n = node(a);
                const auto& at = attribute(a);
                std::shared_ptr<xmlAttribute> found;
                switch (c % 4) {
                    case 0:
                        if (n) found = n->FirstAttribute();
                        break;
                    case 1:
                        if (n) found = n->LastAttribute();
                        break;
                    case 2:
                        if (at) found = at->NextAttr();
                        break;
                    default:
                        if (at) found = at->PrevAttr();
                        break;
                }
                if (found || (c & 64)) setAttribute(s_, b % kAttributeSlots, std::move(found));
                break;
            }
            case 28:
                setNode(s_, nodeSlot(a), nullptr);
                break;
            case 29:
                setAttribute(s_, a % kAttributeSlots, nullptr);
                break;
            case 30:
                dropDocument(s_, a % kDocuments);
                break;
            default:  // a node of a held node's tree taken by position, deep inside
                if (const auto& n = node(a)) {
                    xmlNode* top = topOf(n.get());
                    size_t wanted = b | (c << 8);
                    xmlNode* found = nullptr;
                    walkTree(
                        top,
                        [&](xmlNode* x) {
                            if (wanted-- == 0) found = x;
                        },
                        [](xmlNode*) {});
                    if (found) {
                        xmlNode* p = found->Parent;
                        setNode(s_, nodeSlot(b), p ? p->GetChild(found->GetIndex()) : n);
                    }
                }
                break;
        }
    }

private:
    State& s_;
    Input& in_;
    bool over_ = false;
    const bool verbose_ = std::getenv("XML_TREE_FUZZ_VERBOSE") != nullptr;
};

void dropEverything(State& state) {
    for (size_t k = 0; k < kAttributeSlots; ++k) setAttribute(state, k, nullptr);
    for (size_t k = 0; k < kNodeSlots; ++k) setNode(state, k, nullptr);
    for (size_t k = 0; k < kDocuments; ++k) dropDocument(state, k);
}

void runInput(const uint8_t* data, size_t size) {
    noteStack();
    State state;
    state.baseline = inUse();
    Input in(data, size);
    Run run(state, in);
    for (int ops = 0; ops < kMaxOps && !in.empty() && !run.over(); ++ops) {
        run.step();
        checkSoundness(state);
        checkStability(state);
        if (!state.holdsHandles()) checkMemoryBound(state);
    }
    dropEverything(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t before = inUse();
    onStack(kStackBytes, [&] { runInput(data, size); });
    const size_t after = inUse();
    if (after > before + kMemory::kEndSlack) {
        std::fprintf(stderr, "%zu bytes still in use after everything was dropped\n",
                     after - before);
        fuzzing::invariantFailed("memory not given back after the input", __FILE__, __LINE__);
    }
    return 0;
}
