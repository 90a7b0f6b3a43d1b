#pragma once
// How the process keeps freed memory. A build allocates and frees a few image-sized blocks for
// every frame, on several threads; left to its defaults the allocator hands each one back to the
// system and faults it in again for the next frame, which costs a build as much as some of its
// image work. Called once at the start of main(), before any thread is started.
void keepImageMemoryForReuse();
