// Failures of the two graph file readers that are not about the file's
// contents: names that cannot denote a file, and read errors that must not
// pass for the end of the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "graph/problem_data.h"

namespace vizizi {
namespace {

using Reader = ProblemData (*)(const std::string&);

struct NamedReader {
    const char* name;
    Reader read;
};

const NamedReader readers[] = {{"dimacs", &ProblemData::read_from_dimacs_edge_file},
                               {"adjacency", &ProblemData::read_from_adjacency_list_file}};

template <class Exception>
void expect_failure(Reader read, const std::string& filename, const std::string& message) {
    try {
        read(filename);
        ADD_FAILURE() << "no exception for " << filename;
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(GraphReaders, ReadErrorsNameTheFileInsteadOfEndingTheGraph) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    for (const NamedReader& reader : readers) {
        SCOPED_TRACE(reader.name);
        expect_failure<std::runtime_error>(reader.read, directory.string(),
                                           "Cannot read file: " + directory.string());
        // Opens, and then fails on the first read: the bytes at address 0 of
        // this process are not mapped.
        if (std::filesystem::exists("/proc/self/mem")) {
            expect_failure<std::runtime_error>(reader.read, "/proc/self/mem",
                                               "Cannot read file: /proc/self/mem");
        }
    }
}

TEST(GraphReaders, NameWithANullCharacterIsRefused) {
    // The system would open the part before the null character, here a
    // directory that exists.
    const std::string name =
        std::filesystem::temp_directory_path().string() + std::string(1, '\0') + "graph.txt";
    for (const NamedReader& reader : readers) {
        SCOPED_TRACE(reader.name);
        expect_failure<std::invalid_argument>(reader.read, name,
                                              "Embedded null character in file name");
    }
}

}  // namespace
}  // namespace vizizi
