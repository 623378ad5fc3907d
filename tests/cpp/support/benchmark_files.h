#pragma once

// The public benchmark instances that some tests read. They live outside the
// repository, in the folder named by the environment variable
// VIZIZI_BENCHMARKS_DIR, or else in ../shared/benchmarks beside the
// repository: the same setting as the benchmark scripts. A test that needs
// them skips when they are missing and says why.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vizizi::test_support {

inline std::filesystem::path benchmarks_dir() {
    const char* configured = std::getenv("VIZIZI_BENCHMARKS_DIR");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    return std::filesystem::path(VIZIZI_SOURCE_DIR).parent_path() / "shared" / "benchmarks";
}

// The reason given by a test that skips because `path` does not exist.
inline std::string missing_benchmarks(const std::filesystem::path& path) {
    return "needs the benchmark instances, but " + path.string() +
           " does not exist (set VIZIZI_BENCHMARKS_DIR to the benchmarks folder)";
}

}  // namespace vizizi::test_support
