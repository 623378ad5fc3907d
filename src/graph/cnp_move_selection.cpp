// The choices the local search makes on a CNP solution graph: which component
// to attack, which member to remove (by an articulation-point analysis, or
// the oldest), and which removed node to put back.
//
// Every random choice draws from the graph's own engine, and the number and
// order of the draws are part of the behaviour: a copy of the graph carries
// the engine on, so the same state must always lead to the same draws. Tied
// candidates are listed in scan order; one candidate is taken without a
// draw unless stated otherwise.
//
// Pair counts of the articulation analysis and of the removal scores are
// 64-bit, so components of any size that the objective can count score
// exactly; up to 46,342 members the results equal those of 32-bit
// arithmetic.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/draws.h"
#include "graph/cnp_graph.h"

namespace vizizi {

namespace {

// Above this many components the roulette over large components takes over.
constexpr std::size_t threshold_rule_limit = 50;

std::int64_t pairs_of(std::int64_t size) {
    return size * (size - 1) / 2;
}

}  // namespace

// The candidate at a uniform position; a single one is taken without a draw.
int CNP_Graph::draw_candidate() {
    if (choice_candidates.size() == 1) {
        return choice_candidates.front();
    }
    return choice_candidates[random_index(rng, static_cast<int>(choice_candidates.size()))];
}

// Takes the components whose size comes within half the spread (among those
// of three or more members) of the largest, lowered by a random 0 to 2.
int CNP_Graph::select_component() {
    if (components.size() > threshold_rule_limit) {
        return select_large_component();
    }
    int largest = 0;
    int smallest = node_count;
    for (const auto& component : components) {
        const int size = static_cast<int>(component.size());
        if (size >= 3) {
            largest = std::max(largest, size);
            smallest = std::min(smallest, size);
        }
    }
    const int r = random_index(rng, 3);
    const double threshold =
        static_cast<double>(largest) - 0.5 * static_cast<double>(largest - smallest) - r;

    choice_candidates.clear();
    choice_candidates.reserve(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (static_cast<double>(components[i].size()) >= threshold) {
            choice_candidates.push_back(static_cast<int>(i));
        }
    }
    if (choice_candidates.empty()) {
        int first_largest = 0;
        for (std::size_t i = 1; i < components.size(); ++i) {
            if (components[i].size() > components[first_largest].size()) {
                first_largest = static_cast<int>(i);
            }
        }
        return first_largest;
    }
    return choice_candidates[random_index(rng, static_cast<int>(choice_candidates.size()))];
}

// A component is large when it holds more than the average number of
// non-removed nodes per component (at least 2). Two or more large components
// are chosen by a roulette over their sizes.
int CNP_Graph::select_large_component() {
    if (components.empty()) {
        throw std::runtime_error("no components available for selection");
    }
    const float average = static_cast<float>(node_count - static_cast<int>(removed_nodes.size())) /
                          static_cast<float>(components.size());
    const std::uint64_t limit =
        std::max<std::uint64_t>(2, static_cast<std::uint64_t>(std::roundf(average)));

    int large_count = 0;
    int large_total = 0;
    int only_large = 0;
    // Leader and runner-up among the large components, both starting at
    // index 0 with size 0.
    int leader = 0;
    std::size_t leader_size = 0;
    int runner_up = 0;
    std::size_t runner_up_size = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::size_t size = components[i].size();
        if (size <= limit) {
            continue;
        }
        ++large_count;
        large_total += static_cast<int>(size);
        only_large = static_cast<int>(i);
        if (size > leader_size) {
            runner_up = leader;
            runner_up_size = leader_size;
            leader = static_cast<int>(i);
            leader_size = size;
        } else if (size > runner_up_size) {
            runner_up = static_cast<int>(i);
            runner_up_size = size;
        }
    }

    if (large_count == 0) {
        int first_largest = 0;
        for (std::size_t i = 1; i < components.size(); ++i) {
            if (components[i].size() > components[first_largest].size()) {
                first_largest = static_cast<int>(i);
            }
        }
        if (components[first_largest].empty()) {
            throw std::runtime_error("no components available for selection");
        }
        return first_largest;
    }
    if (large_count == 1) {
        // Half the time the large component; otherwise the runner-up, which
        // with a single large component is still at its start index 0.
        return canonical_real(rng) >= 0.5 ? only_large : runner_up;
    }
    const int ticket = random_index(rng, large_total);
    int running = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::size_t size = components[i].size();
        if (size <= limit) {
            continue;
        }
        running += static_cast<int>(size);
        if (running > ticket) {
            return static_cast<int>(i);
        }
    }
    return only_large;  // not reached: the running sum ends at large_total
}

// Iterative depth-first search over one component with discovery times and
// low links (Tarjan). For each member it records the child subtrees whose
// removal the member would cut off, their total size and their pairs.
void CNP_Graph::analyze_articulation_points(int component) {
    const int size = static_cast<int>(components[component].size());
    search_frames.clear();
    search_frames.reserve(static_cast<std::size_t>(size));

    const int root_node = components[component][dfs_root - 1];
    ++dfs_time;
    disc[dfs_root] = dfs_time;
    low[dfs_root] = dfs_time;
    search_frames.push_back({dfs_root, csr_offsets[root_node], csr_offsets[root_node + 1]});

    for (;;) {
        SearchFrame& frame = search_frames.back();
        if (frame.next < frame.end) {
            const int v = csr_neighbors[frame.next];
            ++frame.next;
            if (removed_flags[v] != 0 || node_to_component[v] != component) {
                continue;
            }
            const int l = local_index[v] + 1;
            if (disc[l] != 0) {
                low[frame.local] = std::min(low[frame.local], disc[l]);
                continue;
            }
            ++dfs_time;
            disc[l] = dfs_time;
            low[l] = dfs_time;
            search_frames.push_back({l, csr_offsets[v], csr_offsets[v + 1]});
            continue;
        }

        const int u = frame.local;
        if (u == dfs_root) {
            break;
        }
        search_frames.pop_back();
        const int p = search_frames.back().local;
        low[p] = std::min(low[p], low[u]);
        subtree_size[p] += subtree_size[u];
        if (low[u] >= disc[p]) {
            ++cut_children[p];
            cut_size[p] += subtree_size[u];
            cut_pairs[p] += pairs_of(subtree_size[u]);
            if (p != dfs_root || cut_children[p] >= 2) {
                is_articulation[p] = true;
            }
        }
    }
}

int CNP_Graph::find_best_node_in_component(int component) {
    const std::vector<int>& members = components[component];
    if (members.empty()) {
        throw std::runtime_error("component is empty, can not select node");
    }
    const int size = static_cast<int>(members.size());
    for (int i = 0; i < size; ++i) {
        local_index[members[i]] = i;
    }
    const auto entries = static_cast<std::size_t>(size) + 1;
    disc.assign(entries, 0);
    low.assign(entries, 0);
    subtree_size.assign(entries, 1);
    cut_size.assign(entries, 1);
    cut_pairs.assign(entries, 0);
    cut_children.assign(entries, 0);
    is_articulation.assign(entries, false);
    choice_candidates.clear();
    choice_candidates.reserve(members.size());

    dfs_time = 0;
    dfs_root = 1;
    analyze_articulation_points(component);

    // Score: the pairs of the component that stay connected without the
    // member. Each cut-off subtree becomes a component of its own; the rest
    // of the members stay together.
    const std::int64_t reached = dfs_time;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (int i = 1; i <= size; ++i) {
        const std::int64_t score = is_articulation[i]
                                       ? cut_pairs[i] + pairs_of(reached - cut_size[i])
                                       : pairs_of(reached - 1);
        if (score < best) {
            best = score;
            choice_candidates.clear();
            choice_candidates.push_back(members[i - 1]);
        } else if (score == best) {
            choice_candidates.push_back(members[i - 1]);
        }
    }
    for (int member : members) {
        local_index[member] = -1;
    }
    return draw_candidate();
}

// The member with the smallest age stamp, the one left alone the longest.
int CNP_Graph::select_oldest_node_in_component(int component) {
    const std::vector<int>& members = components[component];
    if (members.empty()) {
        throw std::runtime_error("component is empty, can not select node");
    }
    choice_candidates.clear();
    choice_candidates.reserve(members.size());
    choice_candidates.push_back(members.front());
    int oldest = node_age[members.front()];
    for (std::size_t i = 1; i < members.size(); ++i) {
        const int age = node_age[members[i]];
        if (age < oldest) {
            oldest = age;
            choice_candidates.clear();
            choice_candidates.push_back(members[i]);
        } else if (age == oldest) {
            choice_candidates.push_back(members[i]);
        }
    }
    return draw_candidate();
}

// Pairs of the component that the node would form with its distinct
// neighbouring components, minus the pairs those components hold now.
// The increase grows by b * s for every further adjacent component of s
// members joining a merged group of b: P(b + s) - P(b) - P(s) = b * s. So
// the partial sum never falls, and a scan can stop as soon as it passes
// `limit`. Distinct components are told apart by component stamps.
std::int64_t CNP_Graph::increase_if_added(int node, std::int64_t limit) {
    const int stamp = next_component_stamp();
    std::int64_t merged = 1;
    std::int64_t increase = 0;
    for (int w : neighbors_of(node)) {
        const int slot = node_to_component[w];
        if (slot == -1 || component_mark[slot] == stamp) {
            continue;
        }
        component_mark[slot] = stamp;
        const auto size = static_cast<std::int64_t>(components[slot].size());
        increase += merged * size;
        merged += size;
        if (increase > limit) {
            break;
        }
    }
    return increase;
}

// `seen` is kept for the callers' interface; the count itself tells
// components apart with stamps, so it stays all zero.
int CNP_Graph::objective_increase_if_added(int node, std::vector<std::uint64_t>& /*seen*/) {
    return static_cast<int>(increase_if_added(node, std::numeric_limits<std::int64_t>::max()));
}

// A node whose partial increase already exceeds the best so far can be
// neither a new best nor a tie, so its scan stops there: the candidates, and
// with them the draw, are those of full evaluations.
int CNP_Graph::find_best_node_to_add() {
    if (removed_nodes.empty()) {
        return -1;
    }
    choice_candidates.clear();
    choice_candidates.reserve(removed_nodes.size());
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (int node : removed_nodes) {
        const std::int64_t increase = increase_if_added(node, best);
        if (increase < best) {
            best = increase;
            choice_candidates.clear();
            choice_candidates.push_back(node);
        } else if (increase == best) {
            choice_candidates.push_back(node);
        }
    }
    return draw_candidate();
}

int CNP_Graph::random_node_in_component(int component) {
    const std::vector<int>& members = components[component];
    if (members.empty()) {
        throw std::runtime_error("component is empty, can not select node");
    }
    return members[random_index(rng, static_cast<int>(members.size()))];
}

int CNP_Graph::random_node_in_random_component() {
    const int component = random_index(rng, static_cast<int>(components.size()));
    const std::vector<int>& members = components[component];
    if (members.empty()) {
        throw std::runtime_error("selected component is empty, can not select node");
    }
    return members[random_index(rng, static_cast<int>(members.size()))];
}

}  // namespace vizizi
