/*
 * Limits what a library may consume while it is built: decoded image bytes, document bytes,
 * element count, nesting depth and references to outside files. A Scope makes a budget current for
 * the thread, and loading code finds it through Current. Charges add to running totals, and the
 * first refusal records its reason, after which further charges and checks fail.
 */
#include "SResourceBudget.h"

#include <cstring>
#include <utility>

#include "SStringConvert.h"

namespace LOOM {

namespace {

// One per thread, so a build on one thread does not restrict loads on another.
thread_local SResourceBudget* current = nullptr;

}  // namespace

// Saves the budget it replaces, so nested scopes restore the outer one; they must end in reverse
// order.
SResourceBudget::Scope::Scope(SResourceBudget* budget) : previous_(current) { current = budget; }

SResourceBudget::Scope::~Scope() { current = previous_; }

SResourceBudget* SResourceBudget::Current() { return current; }

// Keeps the first reason, since later failures may just follow from it. Returns false so that
// callers can refuse in one statement.
bool SResourceBudget::Spend(std::string why) {
    if (why_.empty()) why_ = std::move(why);
    return false;
}

bool SResourceBudget::FitsImage(uint64_t width, uint64_t height, uint64_t frames) const {
    // An empty image decodes to nothing (its decoder refuses it).
    if (width == 0 || height == 0 || frames == 0) return true;
    const uint64_t left = kMostImageBytes - imageBytes_;
    // Each factor is held against what is left before it multiplies the next.
    return width <= left && height <= left / width && width * height * 4 <= left &&
           frames <= left / (width * height * 4);
}

bool SResourceBudget::RefuseImage(uint64_t width, uint64_t height, uint64_t frames) {
    return Spend("its images decode to more than " + std::to_string(kMostImageBytes >> 20) + " MiB (one of " +
                 std::to_string(width) + " x " + std::to_string(height) + " pixels in " + std::to_string(frames) +
                 " frame(s) after " + std::to_string(imageBytes_) + " bytes)");
}

bool SResourceBudget::ChargeImage(uint64_t width, uint64_t height, uint64_t frames) {
    if (Spent()) return false;
    if (!FitsImage(width, height, frames)) return RefuseImage(width, height, frames);
    imageBytes_ += width * height * 4 * frames;
    return true;
}

// Tests an image as ChargeImage does but adds nothing to the total.
bool SResourceBudget::CheckImage(uint64_t width, uint64_t height, uint64_t frames) {
    if (Spent()) return false;
    return FitsImage(width, height, frames) || RefuseImage(width, height, frames);
}

void SResourceBudget::RefuseFileReference(const wchar_t* path) {
    const TStringT<char> named = ConvertWideToMultiByte(TStringT<wchar_t>(path ? path : L""), CP_UTF8);
    Spend("it names a file outside itself (\"" + std::string(named) + "\")");
}

bool SResourceBudget::ChargeDocumentBytes(uint64_t size) {
    if (Spent()) return false;
    // Subtracting from the limit avoids the overflow that adding a huge size could cause.
    if (size > kMostDocumentBytes - documentBytes_) {
        return Spend("its documents are larger than " + std::to_string(kMostDocumentBytes >> 20) + " MiB (one of " +
                     std::to_string(size) + " bytes after " + std::to_string(documentBytes_) + ")");
    }
    documentBytes_ += size;
    return true;
}

// Works on raw text, so the limit applies before a tree is built.
bool SResourceBudget::ChargeElements(const char* text, size_t size) {
    if (Spent()) return false;
    const uint64_t count = CountElementsBound(text, size);
    if (count > kMostElements - elements_) {
        return Spend("its documents hold more than " + std::to_string(kMostElements) + " elements (one of up to " +
                     std::to_string(count) + " after " + std::to_string(elements_) + ")");
    }
    elements_ += count;
    return true;
}

bool SResourceBudget::CheckDepth(const pugi::xml_node& document) {
    if (Spent()) return false;
    // Walked with the tree's own links, so that a deep document costs no stack.
    int level = 1;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && level > kDeepestElement) {
            return Spend("its documents nest deeper than " + std::to_string(kDeepestElement) + " levels");
        }
        if (node.first_child()) {
            node = node.first_child();
            ++level;
            continue;
        }
        // Climbs until a node has a next sibling, lowering level at each step. Reaching the
        // starting node means the whole tree has been visited.
        while (!node.next_sibling()) {
            node = node.parent();
            --level;
            if (!node || node == document) return true;
        }
        node = node.next_sibling();
    }
    return true;
}

// Counts each "<" not followed by "/", so "<a><b/></a>" gives 2. Comments, declarations and a
// final lone "<" count too, which makes the result an upper bound.
uint64_t CountElementsBound(const char* text, size_t size) {
    uint64_t count = 0;
    const char* at = text;
    const char* const end = text + size;
    while (at < end) {
        const void* open = std::memchr(at, '<', static_cast<size_t>(end - at));
        if (!open) break;
        at = static_cast<const char*>(open) + 1;
        if (at == end || *at != '/') ++count;
    }
    return count;
}

}  // namespace LOOM
