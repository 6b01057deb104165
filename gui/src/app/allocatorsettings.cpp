#include "app/allocatorsettings.h"

#include <malloc.h>

void applyAllocatorSettings()
{
    // A listing of a large folder (rows, cache, the received text) takes tens of megabytes that
    // are freed when the next listing replaces it. By default the allocator gives memory freed at
    // the top of the heap back to the system at once and maps large blocks afresh each time, so
    // every listing faults all of its pages in again, on the GUI thread. Blocks up to 32 MiB come
    // from the heap instead, and up to 64 MiB stays free at its top for the next listing; more
    // than that is still given back.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    // The pad holds for every arena, and a worker thread's arena never gives back the free room at
    // its top: with an arena per busy thread, each kept up to 64 MiB after its thread's last large
    // listing or file list, so the resident size grew all day. One arena: the room is shared, and
    // the periodic trim (MemoryTrimmer) gives it back once the work is done.
    mallopt(M_ARENA_MAX, 1);
}
