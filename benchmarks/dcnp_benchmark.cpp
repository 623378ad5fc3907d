// Speed of the DCNP solution graph and its local search on the DCNP instances
// of a benchmark folder, in one run:
//
//   dcnp_benchmark BENCHMARKS_DIR [--graphs a,b,...|all] [--distances 4,5]
//                  [--budget 10] [--seed 7] [--what build,choices,moves,search]
//                  [--plain-limit NODES] [--seconds S] [--repeat N]
//                  [--population SECONDS]
//
// Per graph and hop limit, as asked by --what:
//   build    seconds to make the graph (every reach list);
//   choices  the best removal and the best re-insertion on a random feasible
//            solution, the plain evaluator (gains and costs counted from
//            their definitions) against the graph's own, as seconds per call
//            and as a ratio; both must choose alike and draw alike;
//   moves    microseconds per remove and re-insert pair;
//   search   one local search with the default settings from
//            get_random_feasible_graph(seed), seeded with seed: seconds,
//            iterations, objective, and fingerprints of the solution and of
//            the final graph state, which must not change between builds;
//            with --seconds S, only the iterations begun within S seconds
//            (compare iterations per second); with --repeat N, the fastest
//            of N searches.
// --population SECONDS runs DCNPDualPopulation's initialize() instead, with
// that time limit (0: none), the feasible budget and a partial budget of
// 95%, and prints its seconds.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "graph/dcnp_graph.h"
#include "graph/problem_data.h"
#include "search/chns_local_search.h"
#include "search/dual_population.h"
#include "search/seeds.h"
#include "support/dcnp_plain_choices.h"

namespace {

using namespace vizizi;
using Clock = std::chrono::steady_clock;

// The dense graphs whose searches at hop limits 4 and 5 take longest.
const std::vector<std::string> default_graphs = {"jazz",     "USAir",      "celegans_metabolic",
                                                 "football", "SmallWorld", "email"};
const std::vector<std::string> all_graphs = {
    "karate",     "dolphins", "lesmis",   "polbooks",           "adjnoun",
    "football",   "jazz",     "LindenStrasse", "SmallWorld",    "USAir",
    "Erdos971",   "celegans_metabolic", "Harvard500", "H.Pylori", "email",
    "S.Cerevisae", "netscience", "power",   "hep-th",             "PGPgiantcompo",
    "cond-mat"};

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

double seconds_since(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Seconds per call of `work`, repeated until a quarter second has passed.
double seconds_per_call(const std::function<void()>& work) {
    const auto begin = Clock::now();
    long long calls = 0;
    double elapsed = 0.0;
    do {
        work();
        ++calls;
        elapsed = seconds_since(begin);
    } while (elapsed < 0.25);
    return elapsed / static_cast<double>(calls);
}

std::uint64_t fingerprint(const std::unordered_set<int>& nodes) {
    std::uint64_t sum = 0;
    for (int node : nodes) {
        sum += splitmix64(static_cast<std::uint64_t>(node));
    }
    return sum;
}

// The graph's removed set, objective and engine state in one number.
std::uint64_t state_fingerprint(const DCNP_Graph& graph) {
    std::mt19937 engine = graph.get_engine();
    std::uint64_t hash = fingerprint(graph.get_removed_nodes());
    hash = splitmix64(hash ^ static_cast<std::uint64_t>(graph.get_khop_total()));
    return splitmix64(hash ^ engine());
}

struct Options {
    std::string dir;
    std::vector<std::string> graphs = default_graphs;
    std::vector<int> distances = {4, 5};
    int budget = 10;
    int seed = 7;
    std::vector<std::string> what = {"build", "choices", "moves", "search"};
    int plain_limit = 1000;
    double population_seconds = -1.0;
    double search_seconds = 0.0;
    int repeat = 1;

    bool wants(const char* part) const {
        for (const std::string& w : what) {
            if (w == part) {
                return true;
            }
        }
        return false;
    }
};

Options parse(int argc, char** argv) {
    if (argc < 2) {
        throw std::invalid_argument("usage: dcnp_benchmark BENCHMARKS_DIR [options]");
    }
    Options options;
    options.dir = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--graphs") {
            options.graphs = value == "all" ? all_graphs : split(value);
        } else if (flag == "--distances") {
            options.distances.clear();
            for (const std::string& d : split(value)) {
                options.distances.push_back(std::stoi(d));
            }
        } else if (flag == "--budget") {
            options.budget = std::stoi(value);
        } else if (flag == "--seed") {
            options.seed = std::stoi(value);
        } else if (flag == "--what") {
            options.what = split(value);
        } else if (flag == "--plain-limit") {
            options.plain_limit = std::stoi(value);
        } else if (flag == "--repeat") {
            options.repeat = std::stoi(value);
        } else if (flag == "--seconds") {
            options.search_seconds = std::stod(value);
        } else if (flag == "--population") {
            options.population_seconds = std::stod(value);
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    return options;
}

// The best removal and re-insertion, plain against the graph's own.
void compare_choices(const ProblemData& data, const DCNP_Graph& start, int distance,
                     const Options& options, double& plain_seconds, double& fast_seconds) {
    plain_seconds = -1.0;
    auto fast = start.clone();
    fast_seconds = seconds_per_call([&] {
        auto graph = start.clone();
        graph->find_best_node_to_remove();
        graph->find_best_node_to_add();
    });
    const double clone_seconds = seconds_per_call([&] { auto graph = start.clone(); });
    fast_seconds = std::max(fast_seconds - clone_seconds, 1e-9);
    if (start.get_num_nodes() > options.plain_limit) {
        return;
    }
    std::vector<std::unordered_set<int>> adj = data.get_adj_list();
    adj.resize(static_cast<std::size_t>(start.get_num_nodes()));
    testing::PlainDcnpChoices plain(adj, start.get_removed_nodes(), distance);
    std::mt19937 engine = start.get_engine();
    const auto begin = Clock::now();
    const int removal = plain.best_removal(engine);
    const int insertion = plain.best_insertion(start.get_removed_nodes(), engine);
    plain_seconds = seconds_since(begin);

    if (fast->find_best_node_to_remove() != removal ||
        fast->find_best_node_to_add() != insertion || fast->get_engine() != engine) {
        throw std::runtime_error("the graph's choices differ from the plain evaluator's");
    }
}

void run_graph(const std::string& name, int distance, const Options& options) {
    const ProblemData data =
        ProblemData::read_from_dimacs_edge_file(options.dir + "/dcnp/" + name + ".dimacs");
    auto begin = Clock::now();
    auto original = data.create_original_dcnp_graph(options.budget, distance, 1);
    const double build_seconds = seconds_since(begin);

    if (options.population_seconds >= 0.0) {
        SolverConfig config;
        config.max_runtime = options.population_seconds;
        const int partial = std::max(0, std::min(options.budget - 1, options.budget * 95 / 100));
        begin = Clock::now();
        DualPopulationT<DCNP_Graph> population(*original, options.budget, partial, config,
                                               begin);
        const auto [best, objective] = population.initialize();
        std::printf("%-20s %6d %2d  initialize %9.3f s  objective %9d  solution %016llx\n",
                    name.c_str(), original->get_num_nodes(), distance, seconds_since(begin),
                    objective, static_cast<unsigned long long>(fingerprint(best)));
        std::fflush(stdout);
        return;
    }

    auto start = original->get_random_feasible_graph(options.seed);
    std::printf("%-20s %6d %2d", name.c_str(), original->get_num_nodes(), distance);
    if (options.wants("build")) {
        std::printf(" %9.4f", build_seconds);
    }
    if (options.wants("choices")) {
        double plain = 0.0;
        double fast = 0.0;
        compare_choices(data, *start, distance, options, plain, fast);
        if (plain >= 0.0) {
            std::printf(" %10.6f %10.6f %8.1f", plain, fast, plain / fast);
        } else {
            std::printf(" %10s %10.6f %8s", "-", fast, "-");
        }
    }
    if (options.wants("moves")) {
        auto graph = start->clone();
        std::mt19937 pick(static_cast<std::uint32_t>(options.seed));
        const double pair = seconds_per_call([&] {
            int node = -1;
            do {
                node = static_cast<int>(pick() % static_cast<unsigned>(graph->get_num_nodes()));
            } while (graph->is_node_removed(node));
            graph->remove_node(node);
            graph->add_node(node);
        });
        std::printf(" %10.3f", pair * 1e6);
    }
    if (options.wants("search")) {
        // The fastest of `repeat` searches from the same start.
        std::unique_ptr<DCNP_Graph> graph;
        ChnsStats stats;
        LocalSearchResult result;
        double seconds = 0.0;
        for (int run = 0; run < options.repeat; ++run) {
            graph = start->clone();
            stats = ChnsStats();
            begin = Clock::now();
            const Deadline deadline =
                options.search_seconds > 0.0
                    ? begin + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(options.search_seconds))
                    : no_deadline;
            result = chns_local_search(*graph, options.seed, CHNSConfig(), deadline, stats);
            const double elapsed = seconds_since(begin);
            seconds = run == 0 ? elapsed : std::min(seconds, elapsed);
        }
        std::printf(" %9.5f %7lld %9d %016llx %016llx", seconds, stats.iterations,
                    result.obj_value, static_cast<unsigned long long>(fingerprint(result.solution)),
                    static_cast<unsigned long long>(state_fingerprint(*graph)));
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        if (options.population_seconds < 0.0) {
            std::printf("%-20s %6s %2s", "graph", "n", "k");
            if (options.wants("build")) {
                std::printf(" %9s", "build s");
            }
            if (options.wants("choices")) {
                std::printf(" %10s %10s %8s", "plain s", "fast s", "ratio");
            }
            if (options.wants("moves")) {
                std::printf(" %10s", "pair us");
            }
            if (options.wants("search")) {
                std::printf(" %9s %7s %9s %16s %16s", "search s", "iters", "objective",
                            "solution", "final state");
            }
            std::printf("\n");
        }
        for (int distance : options.distances) {
            for (const std::string& name : options.graphs) {
                run_graph(name, distance, options);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
