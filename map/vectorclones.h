#pragma once

// Marks a function that is compiled once more for wider vector units than the baseline
// processor has; the best copy is chosen when the program starts.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TALVEX_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TALVEX_WIDE_VECTOR_CLONES
#define TALVEX_WIDE_VECTOR_CLONES
#endif
