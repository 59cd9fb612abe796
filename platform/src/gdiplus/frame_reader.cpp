// Reading an image frame by frame, and all its frames under an allowance.
#include <platform/image_codec.h>

#include <utility>

#include "codec_common.h"

namespace platform {
namespace codec {

// Frames come strictly in order, and after one failure all later calls fail as well. A failed call
// leaves `out` empty and does not advance read_.
bool FrameReader::ReadFrame(Frame& out, std::string* error) {
    out = Frame();
    if (failed_) return Fail(error, "an earlier frame failed");
    if (read_ >= frameCount()) return Fail(error, "no frame left");
    if (!DecodeNext(out, error)) {
        failed_ = true;
        out = Frame();
        return false;
    }
    out.delayCs = delaysCs_[read_++];
    return true;
}

// Counts each warning but keeps the text of the first only.
void FrameReader::Warn(const char* what) {
    if (warnings_++ == 0) firstWarning_ = what;
}

bool DecodeAll(FrameReader* reader, Image& out, std::string* error, uint64_t allowance) {
    if (!reader) return false;
    const uint64_t frameBytes = static_cast<uint64_t>(reader->width()) * static_cast<uint64_t>(reader->height()) * 4;
    uint64_t charged = 0;
    std::vector<Frame> frames;
    for (size_t i = 0; i < reader->frameCount(); ++i) {
        // The sum charged never exceeds the allowance, so the subtraction cannot wrap. With an
        // allowance of 1000 and 400 bytes a frame, two frames pass and the third fails, 400 being
        // more than the 200 left.
        if (frameBytes > allowance - charged) return Fail(error, "image frames exceed the allowance");
        charged += frameBytes;
        frames.emplace_back();
        if (!reader->ReadFrame(frames.back(), error)) return false;
    }
    // `out` is touched only once all frames are read, so a failure leaves it as it was.
    out.format = reader->format();
    out.width = reader->width();
    out.height = reader->height();
    out.animated = reader->animated();
    out.loopCount = reader->loopCount();
    out.frames = std::move(frames);
    return true;
}

}  // namespace codec
}  // namespace platform
