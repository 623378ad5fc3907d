// Readers of the two graph file formats: DIMACS edge files and count-prefixed
// adjacency lists. Both build the graph through add_node and add_edge, so the
// insertion orders, and with them every later scan order, follow the file.

#include <algorithm>
#include <fstream>
#include <istream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "graph/problem_data.h"

namespace vizizi {
namespace {

std::ifstream open_input(const std::string& filename) {
    // The operating system takes the name up to its first null character, so
    // a name holding one would open a different file than the one named.
    if (filename.find('\0') != std::string::npos) {
        throw std::invalid_argument("Embedded null character in file name");
    }
    std::ifstream in(filename, std::ios::in);
    if (!in.is_open()) {
        throw std::runtime_error("Cannot open file: " + filename);
    }
    return in;
}

// A stream stops with the same failed state at the end of its file and on a
// read error (a directory, a failing device); only the bad bit tells them
// apart. Checked wherever a failed read ends a record or the file, so that a
// read error is never taken for the end of the data.
void check_read(const std::ifstream& in, const std::string& filename) {
    if (in.bad()) {
        throw std::runtime_error("Cannot read file: " + filename);
    }
}

// Whitespace as the "C" locale classifies it.
bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

ProblemData ProblemData::read_from_dimacs_edge_file(const std::string& filename) {
    std::ifstream in = open_input(filename);
    ProblemData result(0);
    bool sized = false;
    std::string token;
    while (in >> token) {
        if (token == "p") {
            std::string format;
            int n = 0;
            int m = 0;
            if (!(in >> format >> n >> m) || n < 0) {
                check_read(in, filename);
                throw std::runtime_error("Malformed DIMACS problem line");
            }
            result = ProblemData(n);
            for (int i = 0; i < n; ++i) {
                result.add_node(i);
            }
            sized = true;
        } else if (token == "e") {
            int u = 0;
            int v = 0;
            if (!(in >> u >> v)) {
                check_read(in, filename);
                throw std::runtime_error("Malformed DIMACS edge line");
            }
            if (!sized) {
                const int largest = std::max(u, v);
                if (largest == std::numeric_limits<int>::max()) {
                    // 2^31 neighbour sets: more memory than any machine has.
                    throw std::bad_alloc();
                }
                result = ProblemData(largest + 1);
                for (int i = 0; i <= largest; ++i) {
                    result.add_node(i);
                }
                sized = true;
            }
            result.add_edge(u, v);
        } else {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
    }
    check_read(in, filename);
    return result;
}

ProblemData ProblemData::read_from_adjacency_list_file(const std::string& filename) {
    std::ifstream in = open_input(filename);
    int count = 0;
    if (!(in >> count)) {
        check_read(in, filename);
        throw std::runtime_error("Failed to read node count from file");
    }
    ProblemData result(count);
    for (int record = 0; record < count; ++record) {
        int id = 0;
        if (!(in >> id)) {
            check_read(in, filename);
            throw std::runtime_error("Failed to read node id from adjacency-list file");
        }
        result.add_node(id);

        // Separator: whitespace, then one colon. The end of the file ends the
        // record without an error.
        for (;;) {
            const int c = in.get();
            if (c == std::char_traits<char>::eof() || c == ':') {
                break;
            }
            if (!is_space(c)) {
                throw std::runtime_error("Malformed adjacency-list separator");
            }
        }

        // Neighbours up to the end of the line. A token that is not a number
        // ends the record and leaves the stream failed.
        for (;;) {
            if (in.eof()) {
                break;
            }
            bool line_ended = false;
            while (is_space(in.peek())) {
                if (in.get() == '\n') {
                    line_ended = true;
                    break;
                }
            }
            if (line_ended || in.peek() == std::char_traits<char>::eof()) {
                break;
            }
            int neighbour = 0;
            if (!(in >> neighbour)) {
                break;
            }
            result.add_edge(id, neighbour);
        }
    }
    check_read(in, filename);
    return result;
}

}  // namespace vizizi
