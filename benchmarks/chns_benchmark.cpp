// Quality and speed of one local search from a random feasible solution, with
// the default settings, on the CNP instances (and the DCNP instances with hop
// limit 3) of a benchmark folder.
//
//   chns_benchmark BENCHMARKS_DIR [cnp|dcnp|both] [SEED] [MAX_NODES]
//
// One line per instance: objective reached, best-known value and gap,
// iterations and iterations per second, and a fingerprint of the solution
// that must not change between builds for a fixed seed.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "search/chns_local_search.h"
#include "search/seeds.h"

namespace {

using namespace vizizi;

std::vector<std::vector<std::string>> read_csv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        // The last field has no comma after it, so it is pushed once the loop ends. An empty line
        // still gives one empty field.
        fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Order-independent fingerprint of a removed set.
std::uint64_t fingerprint(const std::unordered_set<int>& solution) {
    // Summing the per-node hashes makes the result independent of the set's iteration order. So
    // only the set's contents decide the fingerprint.
    std::uint64_t sum = 0;
    for (int node : solution) {
        sum += splitmix64(static_cast<std::uint64_t>(node));
    }
    return sum;
}

// The search runs on a random feasible copy, so the original graph is left untouched. One seed
// drives both the starting solution and the search, which makes a run repeatable.
template <class Graph>
void run(const std::string& name, Graph& original, int budget, long long best_known, int seed) {
    auto graph = original.get_random_feasible_graph(seed);
    const int start_objective = graph->get_objective_value();
    ChnsStats stats;
    const auto begin = std::chrono::steady_clock::now();
    const LocalSearchResult result =
        chns_local_search(*graph, seed, CHNSConfig(), no_deadline, stats);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The gap is the percentage above the best-known value: objective 110 against best 100 gives
    // 10.00%. A missing best (-1) or a best of 0 prints a gap of 0.
    const double gap =
        best_known > 0 ? 100.0 * static_cast<double>(result.obj_value - best_known) /
                             static_cast<double>(best_known)
                       : 0.0;
    // The columns follow header()'s titles. Iterations per second divides the iteration count by
    // the measured wall time of the search alone.
    std::printf("%-22s %6d %4d %10d %10d %10lld %8.2f%% %9lld %8.3f %10.0f %016llx\n",
                name.c_str(), original.get_num_nodes(), budget, start_objective,
                result.obj_value, best_known, gap, stats.iterations, seconds,
                static_cast<double>(stats.iterations) / seconds,
                static_cast<unsigned long long>(fingerprint(result.solution)));
    // Flushed after each instance, so every line shows as soon as its run ends, even when the
    // output is piped.
    std::fflush(stdout);
}

void header(const char* title) {
    std::printf("%s\n%-22s %6s %4s %10s %10s %10s %9s %9s %8s %10s %16s\n", title, "instance",
                "n", "K", "start", "objective", "best", "gap", "iters", "seconds", "iters/s",
                "solution");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BENCHMARKS_DIR [cnp|dcnp|both] [SEED] [MAX_NODES]\n",
                     argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The default is "both". Any value other than "cnp" or "dcnp" also runs both sections.
    const std::string problem = argc > 2 ? argv[2] : "both";
    const int seed = argc > 3 ? std::stoi(argv[3]) : 1;
    const int max_nodes = argc > 4 ? std::stoi(argv[4]) : 1000000;

    if (problem != "dcnp") {
        header("CNP, default settings, one run from a random feasible solution");
        for (const auto& row : read_csv(dir + "/cnp/instances.csv")) {
            // CNP columns used here: 0 is the file, 1 the name, 3 the node count, 5 the budget and
            // 6 the best-known value. Rows that are short, have no file name, or have more nodes
            // than max_nodes are skipped.
            if (row.size() < 7 || row[0].empty() || std::stoi(row[3]) > max_nodes) {
                continue;
            }
            const ProblemData data =
                ProblemData::read_from_adjacency_list_file(dir + "/cnp/" + row[0]);
            const int budget = std::stoi(row[5]);
            // An empty best-known column becomes -1, which run() treats as unknown.
            const long long best = row[6].empty() ? -1 : std::stoll(row[6]);
            auto original = data.create_original_graph(budget, seed);
            run(row[1], *original, budget, best, seed);
        }
    }
    if (problem != "cnp") {
        header("DCNP, hop limit 3, default settings, one run from a random feasible solution");
        for (const auto& row : read_csv(dir + "/dcnp/best_known.csv")) {
            // DCNP columns used here: 2 is the node count, 4 the hop limit, 5 the budget and 7 the
            // best-known value. Only rows whose hop limit is exactly "3" are kept.
            if (row.size() < 8 || row[4] != "3" || std::stoi(row[2]) > max_nodes) {
                continue;
            }
            const ProblemData data =
                ProblemData::read_from_dimacs_edge_file(dir + "/dcnp/" + row[0]);
            const int budget = std::stoi(row[5]);
            auto original = data.create_original_dcnp_graph(budget, 3, seed);
            // The budget is appended to the name, so rows that share a graph but differ in budget
            // print distinct names.
            run(row[1] + "-b" + row[5], *original, budget, std::stoll(row[7]), seed);
        }
    }
    return 0;
}
