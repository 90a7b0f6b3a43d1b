#include "platform/avi/aviobjects.h"

namespace platform::avi {

// Placeholder until the implementation lands: reports the operation as unsupported.
HRESULT openFileForReading(const std::string& path, PAVIFILE* file)
{
    (void)path;
    *file = nullptr;
    return AVIERR_UNSUPPORTED;
}

}  // namespace platform::avi
