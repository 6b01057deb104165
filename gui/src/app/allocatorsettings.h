#pragma once

// Sets how the C library's allocator hands memory back, for the whole process. Called first
// thing by the program (and by the benchmarks that stand for it).
void applyAllocatorSettings();
