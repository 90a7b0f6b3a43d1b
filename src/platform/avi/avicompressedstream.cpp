#include "platform/avi/aviobjects.h"

namespace platform::avi {

// Placeholder until the implementation lands: reports the operation as unsupported.
HRESULT makeCompressedStream(PAVISTREAM* compressed, PAVISTREAM target, const AVICOMPRESSOPTIONS& options)
{
    (void)target;
    (void)options;
    *compressed = nullptr;
    return AVIERR_UNSUPPORTED;
}

}  // namespace platform::avi
