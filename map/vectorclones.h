#pragma once

// Marks a function that is compiled once more for wider vector units than the baseline
// processor has; the best copy is chosen when the program starts.
// TALVEX_BASELINE_VECTORS leaves out the wider copies, so tests can run the baseline one.
#if defined(__x86_64__) && defined(__has_attribute) && !defined(TALVEX_BASELINE_VECTORS)
#if __has_attribute(target_clones)
#define TALVEX_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TALVEX_WIDE_VECTOR_CLONES
#define TALVEX_WIDE_VECTOR_CLONES
#endif
