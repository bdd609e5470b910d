// The seeds a test plays a long course on. Under the address sanitizer every
// pass costs some ten times as much; there a course played on several seeds
// is played on the first ones alone, since the tree without the sanitizers
// plays every seed and the sanitizers look at the paths the course takes,
// which the first seeds already take.
#pragma once

#include <initializer_list>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VRH_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRH_TEST_UNDER_ASAN 1
#endif
#endif

namespace vrhtest {

#ifdef VRH_TEST_UNDER_ASAN
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif

// All the seeds, or under the sanitizers the first `sanitized` of them.
template <class T>
std::vector<T> CourseSeeds(std::initializer_list<T> all, size_t sanitized = 1) {
    std::vector<T> seeds(all);
    if (kUnderSanitizers && seeds.size() > sanitized) seeds.resize(sanitized);
    return seeds;
}

}  // namespace vrhtest
