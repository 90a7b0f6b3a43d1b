#include "imaging/jpeg.h"

// Placeholders until the libjpeg bridge lands: every conversion fails.
bool DecodeJpeg(const std::string&, const std::string&)
{
    return false;
}

bool EncodeJpeg(const std::string&, const std::string&)
{
    return false;
}
