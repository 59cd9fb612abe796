// What may be built from one resource library in all: the pixels of the images decoded from it,
// the bytes and elements of its documents and how deep they nest. The platform bounds a library's bytes;
// this bounds what those bytes expand to, since a few kilobytes of compressed image or of empty
// elements stand for gigabytes once decoded or parsed, and a parse of many elements takes the
// start-up's time.
//
// A budget counts while it is the thread's current one (Scope); loaders ask Current() and
// charge it before they decode or parse; image decoders charge each frame as they make it. Once a charge fails the budget stays spent: everything
// after is refused at once, and the caller refuses the library as a whole.
// It is counted: what the library built and makes more of later (a skin's copy at another
// scale) holds it and charges it again through a Scope, so that the library's allowance is one
// for all its images, whenever they are made.
// Thread: the one that made the scope (the UI thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "IObjRef.h"

namespace LOOM {

class SResourceBudget : public TObjRefImpl<IObjRef> {
public:
    // The framework's own library decodes to about 100 KiB, holds 6 KiB of documents with under
    // 100 elements nested 6 deep; layouts are built 64 levels deep at most.
    static constexpr uint64_t kMostImageBytes = uint64_t{64} << 20;
    static constexpr uint64_t kMostDocumentBytes = uint64_t{4} << 20;
    static constexpr uint64_t kMostElements = uint64_t{1} << 14;
    static constexpr int kDeepestElement = 64;  // the document's root element is level 1

    SResourceBudget() = default;

    // Makes a budget the thread's current one for the scope's life.
    class Scope {
    public:
        explicit Scope(SResourceBudget* budget);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SResourceBudget* previous_;
    };

    // The thread's current budget; null when nothing is being charged.
    static SResourceBudget* Current();

    // Charges an image of `frames` frames of width x height (4 bytes a pixel); false, and the
    // budget spent, when it does not fit in what is left. Decoders charge each frame (frames 1)
    // before they make it.
    bool ChargeImage(uint64_t width, uint64_t height, uint64_t frames);
    // The early refusal of an image whose header already says it cannot fit: false, and the
    // budget spent, as ChargeImage; charges nothing when it may fit, since its decoder charges
    // what it makes.
    bool CheckImage(uint64_t width, uint64_t height, uint64_t frames);
    // A library's reference to a file of its own choosing: refused, and the budget spent. What a
    // library builds comes from its own bytes, which were read from a folder no other user may
    // write; a path may name any file (one another user wrote, a device, a pipe that never ends).
    void RefuseFileReference(const wchar_t* path);
    // Charges a document's size before its bytes are copied out of the library.
    bool ChargeDocumentBytes(uint64_t size);
    // Charges a document's elements, counted from its text before it is parsed.
    bool ChargeElements(const char* text, size_t size);
    // Refuses a parsed document whose elements nest deeper than kDeepestElement.
    bool CheckDepth(const pugi::xml_node& document);

    bool Spent() const { return !why_.empty(); }
    // Why the budget is spent; empty while it is not.
    const std::string& Why() const { return why_; }

private:
    bool Spend(std::string why);
    bool FitsImage(uint64_t width, uint64_t height, uint64_t frames) const;
    bool RefuseImage(uint64_t width, uint64_t height, uint64_t frames);

    uint64_t imageBytes_ = 0;
    uint64_t documentBytes_ = 0;
    uint64_t elements_ = 0;
    std::string why_;
};

// The most elements a document's text can hold: every "<" that does not open an end tag starts
// an element, a comment, a declaration or an instruction.
uint64_t CountElementsBound(const char* text, size_t size);

}  // namespace LOOM
