#pragma once
// Owners for AVI handles in code that holds them for a scope: each releases its one reference
// (or closes its decompressor) when it goes, also on every early return.

#include "platform/avifile.h"

#include <memory>

struct AviHandleRelease {
    void operator()(PAVIFILE file) const { AVIFileRelease(file); }
    void operator()(PAVISTREAM stream) const { AVIStreamRelease(stream); }
    void operator()(PGETFRAME frames) const { AVIStreamGetFrameClose(frames); }
};

using AviFilePtr = std::unique_ptr<AviFileObject, AviHandleRelease>;
using AviStreamPtr = std::unique_ptr<AviStreamObject, AviHandleRelease>;
using GetFramePtr = std::unique_ptr<GetFrameObject, AviHandleRelease>;
