#include "imaging/targa.h"

// Placeholder until the converter lands: every file counts as one that cannot be opened.
int TargaToBitmapFile(const std::string&, const std::string&)
{
    return 1;
}
