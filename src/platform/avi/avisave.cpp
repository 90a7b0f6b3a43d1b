#include "platform/avi/aviobjects.h"
#include "platform/compressionchooser.h"

namespace platform::avi {

// Placeholder until the implementation lands: reports the operation as unsupported.
HRESULT saveStreams(const std::string& path, const AVISAVECALLBACK& progress, int streamCount, PAVISTREAM* streams,
                    AVICOMPRESSOPTIONS** options)
{
    (void)path;
    (void)progress;
    (void)streamCount;
    (void)streams;
    (void)options;
    return AVIERR_UNSUPPORTED;
}

}  // namespace platform::avi

int AVISaveOptions(void*, DWORD, int, PAVISTREAM*, AVICOMPRESSOPTIONS**)
{
    return 0;
}

HRESULT AVISaveOptionsFree(int, AVICOMPRESSOPTIONS**)
{
    return AVIERR_OK;
}
