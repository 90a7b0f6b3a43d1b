#include "platform/memorytuning.h"

#include <malloc.h>

void keepImageMemoryForReuse()
{
    // Blocks up to 32 MiB (a 4096 x 2048 true-colour frame) come from the heap rather than from
    // their own mappings, and up to 256 MiB of free heap is kept rather than trimmed. What is
    // kept is bounded by the few frames in flight at once, not by the length of a movie.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}
