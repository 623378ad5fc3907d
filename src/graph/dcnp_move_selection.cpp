// The three node choices of the DCNP local search. A candidate is evaluated
// without a real move: by the reach matrix's answers, or by flipping its
// removed flag for a moment and counting reaches. No count changes.
//
// Removing v loses the pairs (v, u) for u in its reach, and every pair
// {u, w} whose paths of at most `distance` hops all pass through v; each is
// counted at both ends, so
//     gain(v) = 2 |reach(v)| + 2 |pairs cut through v|.
// Such a pair has d(u, v) + d(v, w) <= distance. A node exactly `distance`
// hops from v is therefore in no cut pair: it loses v alone, and only the
// nearer nodes, which come first in the breadth-first reach list, need a
// search. Re-insertion is the mirror image.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/draws.h"
#include "graph/dcnp_graph.h"

namespace vizizi {

const std::vector<int>& DCNP_Graph::near_depth_counts_by_matrix(int node) {
    // The deepest level of the matrix is not near.
    const int levels = std::min(reach_matrix.hops(), distance - 1);
    node_depth_counts.resize(levels);
    reach_matrix.depth_counts(node, levels, node_depth_counts.data());
    return node_depth_counts;
}

int DCNP_Graph::profile_near_reach(int node) {
    // depth_prefix[i]: nodes at depths 1 .. i, for the depths below
    // `distance`.
    const std::vector<int>& per_depth =
        by_matrix ? near_depth_counts_by_matrix(node) : khop_depth_count[node];
    const int levels = std::min(static_cast<int>(per_depth.size()), distance - 1);
    depth_prefix.resize(levels + 1);
    long long* const prefix = depth_prefix.data();
    const int* const counts = per_depth.data();
    prefix[0] = 0;
    for (int d = 0; d < levels; ++d) {
        prefix[d + 1] = prefix[d] + counts[d];
    }
    return static_cast<int>(prefix[levels]);
}

// A node at depth i can only be cut from nodes at depth at most
// distance - i, itself excepted.
long long DCNP_Graph::near_cut_bound() const {
    const long long* const prefix = depth_prefix.data();
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    long long bound = 0;
    for (int depth = 1; depth <= levels; ++depth) {
        const int deepest_partner = std::min(levels, distance - depth);
        const long long partners = prefix[deepest_partner] - (2 * depth <= distance ? 1 : 0);
        bound += (prefix[depth] - prefix[depth - 1]) * partners;
    }
    return bound;
}

long long DCNP_Graph::removal_gain_bound(int node) {
    const int reach_count = khop_tree_size[node];
    if (reach_count == 0 || distance == 1) {
        return 2LL * reach_count;  // exact: nothing can be cut
    }
    profile_near_reach(node);
    return 2LL * reach_count + near_cut_bound();
}

// The pairs through a centre node. Removing the centre cuts a pair {u, w}
// of its near nodes when every path of at most `distance` hops between them
// passes through it; putting a removed centre back joins a pair that only
// such paths would join. Either pair has d(u, centre) + d(centre, w) <=
// distance, so one of its ends lies at most distance / 2 hops from the
// centre: an inner node. Searches from the inner nodes, with the centre
// closed, find which of these pairs are joined without it; a search stops
// once it has found every partner it looks for. A pair of two inner nodes
// is met from both ends, once each, and a pair with one inner end from that
// end alone, twice, so that every pair counts twice in all.
//
// The near nodes are near[0 .. near_count - 1] in breadth-first order from
// the centre, with their depths in bfs_depth and depth_prefix filled for
// them. Each takes its depth as its partner class.
void DCNP_Graph::label_partners(const int* near, int near_count) {
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    partner_weight.assign(levels + 1, 2);
    for (int depth = 1; depth <= std::min(levels, distance / 2); ++depth) {
        partner_weight[depth] = 1;
    }
    for (int i = 0; i < near_count; ++i) {
        partner_class[near[i]] = bfs_depth[near[i]];
    }
}

void DCNP_Graph::unlabel_partners(const int* near, int near_count) {
    for (int i = 0; i < near_count; ++i) {
        partner_class[near[i]] = 0;
    }
}

// The searches from the inner nodes near[begin .. end - 1] (at most one
// batch). Adds to `possible` the pairs that they look for, counted as above,
// and returns those found joined, or, once these are at least `enough`, the
// ones found so far.
long long DCNP_Graph::count_joined_pairs(const int* near, int near_count, int begin, int end,
                                         long long& possible, long long enough) {
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    partner_sources.assign(levels + 1, 0);
    for (int i = begin; i < end; ++i) {
        const int deepest = std::min(levels, distance - bfs_depth[near[i]]);
        const int deepest_inner = std::min(deepest, distance / 2);
        possible += depth_prefix[deepest_inner] - 1 +
                    2 * (depth_prefix[deepest] - depth_prefix[deepest_inner]);
        const std::uint64_t bit = std::uint64_t{1} << (i - begin);
        for (int depth = 1; depth <= deepest; ++depth) {
            partner_sources[depth] |= bit;
        }
    }
    const PartnerTargets targets{near, near_count, partner_class.data(), partner_sources.data(),
                                 partner_weight.data()};
    return reach_batch.count_partners(reach_graph(), near + begin, end - begin, distance,
                                      targets, enough);
}

// The gain is twice the reach plus twice the pairs cut. The bound counts
// every possible pair as cut; each pair found joined takes its two counts
// off it, and the count gives up once even the pairs not yet looked at
// cannot lift the gain to `give_up_below`.
long long DCNP_Graph::removal_gain(int node, long long give_up_below) {
    const int reach_count = khop_tree_size[node];
    if (reach_count == 0 || distance == 1) {
        return 2LL * reach_count;
    }
    profile_near_reach(node);
    long long bound = 2LL * reach_count + near_cut_bound();
    const int levels = static_cast<int>(depth_prefix.size()) - 1;
    if (bound < give_up_below) {
        return bound;
    }

    // The near nodes, in breadth-first order with their depths.
    const int near_count = search_reach(node, distance - 1);
    const int* const near = bfs_queue.data() + 1;
    if (near_count <= few_near_nodes) {
        // Searching from each near node costs less than setting up the
        // batches here.
        near_buffer.assign(near, near + near_count);
        set_removed_flag(node, true);
        long long gain = 2LL * reach_count;
        for (const int u : near_buffer) {
            gain += khop_tree_size[u] - 1 - count_khop_reach(u);
        }
        set_removed_flag(node, false);
        return gain;
    }
    label_partners(near, near_count);
    set_removed_flag(node, true);
    const int inner_count = static_cast<int>(depth_prefix[std::min(levels, distance / 2)]);
    for (int begin = 0; begin < inner_count && bound >= give_up_below;) {
        const int end = std::min(inner_count, begin + ReachBatch::width);
        // Once the pairs found joined take the bound below give_up_below,
        // the rest need not be looked at.
        long long possible = 0;
        const long long enough = give_up_below == std::numeric_limits<long long>::min()
                                     ? std::numeric_limits<long long>::max()
                                     : bound - give_up_below + 1;
        bound -= count_joined_pairs(near, near_count, begin, end, possible, enough);
        begin = end;
    }
    set_removed_flag(node, false);
    unlabel_partners(near, near_count);
    return bound;
}

// The best removal scans the ids in increasing order and keeps the nodes of
// the largest gain. Here the candidates are evaluated largest upper bound
// first, and the pass stops at the first bound below the best gain found:
// every node left out gains less than the final best, so the tied
// candidates, put back in id order, are the same.
int DCNP_Graph::find_best_node_to_remove() {
    return *find_best_node_to_remove(StopCondition());
}

std::optional<int> DCNP_Graph::find_best_node_to_remove(const StopCondition& stop) {
    if (node_count < 1) {
        return -1;
    }
    long long best = 0;
    const Pass pass = by_matrix ? best_removal_on_matrix(stop, best)
                                : best_removal_by_candidates(stop, best, no_work_cap);
    if (pass == Pass::stopped) {
        return std::nullopt;
    }
    return draw_best_removal(best);
}

int DCNP_Graph::draw_best_removal(long long best) {
    std::sort(tie_candidates.begin(), tie_candidates.end());
    if (tie_candidates.size() >= 2) {
        return tie_candidates[random_index(rng, static_cast<int>(tie_candidates.size()))];
    }
    // A single node is the answer only when its removal lowers the total.
    return tie_candidates.size() == 1 && best > 0 ? tie_candidates[0] : -1;
}

namespace {

// Takes the candidates of `order` largest bound first, the smaller id first
// among equal bounds, and passes each to evaluate(v, best), which returns
// its gain (or a value below the best, when it is sure to be below) or
// nothing when the pass must end; stops at the first bound below the best
// gain and keeps in `ties` the candidates of the best gain. Most calls
// evaluate few candidates, so they are taken from a heap rather than
// sorted. Returns false when an evaluation ended the pass.
template <class Evaluate>
bool take_largest_gains(std::vector<int>& order, const std::vector<long long>& bound,
                        long long& best, std::vector<int>& ties, Evaluate evaluate) {
    const auto later = [&bound](int a, int b) {
        return bound[a] != bound[b] ? bound[a] < bound[b] : a > b;
    };
    std::make_heap(order.begin(), order.end(), later);
    for (auto heap_end = order.end(); heap_end != order.begin();) {
        std::pop_heap(order.begin(), heap_end, later);
        --heap_end;
        const int v = *heap_end;
        if (bound[v] < best) {
            break;
        }
        std::optional<long long> gain = evaluate(v, best);
        if (!gain) {
            return false;
        }
        if (*gain > best) {
            ties.assign(1, v);
            best = *gain;
        } else if (*gain == best) {
            ties.push_back(v);
        }
    }
    return true;
}

// The best removal on a graph counted by the reach matrix takes whichever
// of its two passes has taken less time of late: the candidates one by one,
// or the bounds of every gain at once. The candidates' pass counts its work
// in neighbour entries read by its searches and is given up once that work
// would take as long as the bounds pass; before both have run, once it has
// read a few entries per pair in reach. Either pass gives the same answer.
double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

}  // namespace

DCNP_Graph::Pass DCNP_Graph::best_removal_on_matrix(const StopCondition& stop, long long& best) {
    long long cap = 4 * khop_total;
    if (bounds_pass_seconds >= 0.0 && seconds_per_candidate_work > 0.0) {
        cap = static_cast<long long>(bounds_pass_seconds / seconds_per_candidate_work);
    }
    const bool candidates_cheaper = candidate_pass_work >= 0 && candidate_pass_work < cap;
    const bool trial = !candidates_cheaper && ++calls_since_candidate_trial >= trial_interval;
    if (candidates_cheaper || trial) {
        calls_since_candidate_trial = 0;
        const Pass pass = best_removal_by_candidates(stop, best, trial ? cap / 2 : cap);
        if (pass != Pass::over_work_cap) {
            trial_interval = first_trial_interval;
            return pass;
        }
        if (trial) {
            trial_interval = std::min(2 * trial_interval, last_trial_interval);
        }
        best = 0;
    }
    return best_removal_by_bounds(stop, best);
}

DCNP_Graph::Pass DCNP_Graph::best_removal_by_candidates(const StopCondition& stop, long long& best,
                                                        long long work_cap) {
    // Only the best removal on the matrix weighs this pass against the
    // bounds pass, by its work and its pace.
    const SteadyClock::time_point start =
        by_matrix ? SteadyClock::now() : SteadyClock::time_point();
    const long long work_before = reach_batch.edges_scanned() + searched_edges;
    gain_bound.resize(node_count);
    candidate_order.clear();
    for (int v = 0; v < node_count; ++v) {
        if (removed_flags[v] == 0) {
            gain_bound[v] = removal_gain_bound(v);
            candidate_order.push_back(v);
        }
    }
    tie_candidates.clear();
    bool over_cap = false;
    const bool done = take_largest_gains(
        candidate_order, gain_bound, best, tie_candidates,
        [&](int v, long long give_up_below) -> std::optional<long long> {
            if (must_stop(stop)) {
                return std::nullopt;
            }
            if (reach_batch.edges_scanned() + searched_edges - work_before > work_cap) {
                over_cap = true;
                return std::nullopt;
            }
            return removal_gain(v, give_up_below);
        });
    candidate_pass_work = reach_batch.edges_scanned() + searched_edges - work_before;
    // Too little work says nothing of its pace.
    if (by_matrix && candidate_pass_work >= 1024) {
        seconds_per_candidate_work =
            seconds_since(start) / static_cast<double>(candidate_pass_work);
    }
    if (over_cap) {
        return Pass::over_work_cap;
    }
    return done ? Pass::done : Pass::stopped;
}

// The bounds of every gain come from one pass over the matrix; a candidate
// whose bounds meet needs nothing more, any other is closed in the matrix's
// scratch to see what it loses.
DCNP_Graph::Pass DCNP_Graph::best_removal_by_bounds(const StopCondition& stop, long long& best) {
    const SteadyClock::time_point start = SteadyClock::now();
    const bool bounded = removal_bounds->compute(reach_matrix, reach_graph(), node_count, stop,
                                                 gain_floor, gain_bound);
    bounds_pass_seconds = seconds_since(start);
    if (!bounded) {
        return Pass::stopped;
    }
    candidate_order.clear();
    for (int v = 0; v < node_count; ++v) {
        if (removed_flags[v] == 0) {
            gain_bound[v] += 2LL * khop_tree_size[v];
            gain_floor[v] += 2LL * khop_tree_size[v];
            candidate_order.push_back(v);
        }
    }
    tie_candidates.clear();
    const bool done = take_largest_gains(candidate_order, gain_bound, best, tie_candidates,
                                         [&](int v, long long) -> std::optional<long long> {
                                             if (gain_floor[v] == gain_bound[v]) {
                                                 return gain_bound[v];
                                             }
                                             if (must_stop(stop)) {
                                                 return std::nullopt;
                                             }
                                             return reach_matrix.closing_loss(reach_graph(), v);
                                         });
    return done ? Pass::done : Pass::stopped;
}

// The cost is twice the reach when back, each node of which gains `node`
// itself, plus twice the pairs joined through it: the possible pairs that
// the searches do not find joined without it. Each inner node's share is
// at least 0, so the count stops as soon as the sum passes
// `give_up_above`.
long long DCNP_Graph::insertion_cost(int node, int reach_count, long long give_up_above) {
    long long cost = 2LL * reach_count;
    if (reach_count >= 0 && (cost > give_up_above || distance == 1)) {
        return cost;
    }
    removed_flags[node] = 0;
    int near_count = 0;
    if (reach_count < 0) {
        // The reach is not known yet: one full search gives it and, as its
        // first part, the near nodes. A reach above half of give_up_above
        // settles the answer, so the search may stop there.
        const long long enough =
            std::min<long long>(give_up_above / 2, std::numeric_limits<int>::max());
        const int full = search_reach(node, distance, static_cast<int>(enough));
        cost = 2LL * full;
        if (cost > give_up_above || distance == 1) {
            removed_flags[node] = 1;
            visit_mark[node] = closed_mark;
            return cost;
        }
        // The search ran to its end, so its levels are recorded.
        near_count = bfs_level_end[std::min(bfs_levels, distance - 1)] - 1;
    } else {
        near_count = search_reach(node, distance - 1);
    }
    removed_flags[node] = 1;
    visit_mark[node] = closed_mark;
    if (near_count <= few_near_nodes) {
        // Searching from each near node costs less than setting up the
        // batches here.
        near_buffer.assign(bfs_queue.begin() + 1, bfs_queue.begin() + 1 + near_count);
        set_removed_flag(node, false);
        for (const int u : near_buffer) {
            cost += count_khop_reach(u) - khop_tree_size[u] - 1;
            if (cost > give_up_above) {
                break;
            }
        }
        set_removed_flag(node, true);
        return cost;
    }
    const int* const near = bfs_queue.data() + 1;
    // depth_prefix[j]: nodes at depths 1 .. j from `node`, for the levels
    // below `distance` that the search reached.
    const int levels = std::min(bfs_levels, distance - 1);
    depth_prefix.assign(1, 0);
    for (int j = 1; j <= levels; ++j) {
        depth_prefix.push_back(bfs_level_end[j] - 1);
    }

    label_partners(near, near_count);
    const int inner_count = static_cast<int>(depth_prefix[std::min(levels, distance / 2)]);
    for (int begin = 0; begin < inner_count && cost <= give_up_above;) {
        const int end = std::min(inner_count, begin + ReachBatch::width);
        long long possible = 0;
        const long long joined = count_joined_pairs(near, near_count, begin, end, possible,
                                                    std::numeric_limits<long long>::max());
        cost += possible - joined;
        begin = end;
    }
    unlabel_partners(near, near_count);
    return cost;
}

// The best re-insertion scans the removed set in its iteration order and
// keeps the nodes of the smallest cost. A candidate given up as soon as it
// is sure to cost more than the best so far cannot end among the best, so
// the tied candidates, in scan order, are the same.
int DCNP_Graph::find_best_node_to_add() {
    return *find_best_node_to_add(StopCondition());
}

std::optional<int> DCNP_Graph::find_best_node_to_add(const StopCondition& stop) {
    if (removed_nodes.empty()) {
        return -1;
    }
    scan_order.assign(removed_nodes.begin(), removed_nodes.end());
    long long best = std::numeric_limits<long long>::max();
    insertion_costs.assign(scan_order.size(), best);
    const bool done =
        by_matrix ? best_insertion_by_matrix(stop, best) : best_insertion_batched(stop, best);
    if (!done) {
        return std::nullopt;
    }
    return draw_cheapest_insertion(best);
}

// Each candidate reaches at least its open neighbours when back, so twice
// their number bounds its cost from below; the candidates are evaluated
// smallest bound first, and one whose bound or partial cost passes the best
// so far is given up.
bool DCNP_Graph::best_insertion_by_matrix(const StopCondition& stop, long long& best) {
    const int count = static_cast<int>(scan_order.size());
    count_open_neighbours();
    order_by_back_reach(count);
    const ReachGraph graph = reach_graph();
    for (const int i : candidate_order) {
        if (2LL * back_reach[i] > best) {
            break;
        }
        if (must_stop(stop)) {
            return false;
        }
        insertion_costs[i] = reach_matrix.opening_rise(graph, scan_order[i], best);
        best = std::min(best, insertion_costs[i]);
    }
    return true;
}

void DCNP_Graph::count_open_neighbours() {
    const int count = static_cast<int>(scan_order.size());
    back_reach.resize(count);
    const int* const nodes = scan_order.data();
    const int* const offsets = csr_offsets.data();
    const int* const neighbors = csr_neighbors.data();
    const char* const removed = removed_flags.data();
    int* const open_counts = back_reach.data();
    for (int i = 0; i < count; ++i) {
        const int node = nodes[i];
        int open = 0;
        for (int j = offsets[node], end = offsets[node + 1]; j < end; ++j) {
            open += removed[neighbors[j]] == 0 ? 1 : 0;
        }
        open_counts[i] = open;
    }
}

void DCNP_Graph::order_by_back_reach(int count) {
    candidate_order.resize(count);
    for (int i = 0; i < count; ++i) {
        candidate_order[i] = i;
    }
    const int* const reach = back_reach.data();
    std::sort(candidate_order.begin(), candidate_order.end(),
              [reach](int a, int b) { return reach[a] != reach[b] ? reach[a] < reach[b] : a < b; });
}

// Every candidate first gets a lower bound of its reach when back: the
// reach itself, counted in batches, where that pays, else its number of
// neighbours that are not removed. Twice that is a lower bound of its cost.
// The candidates are then evaluated smallest bound first, and a node whose
// bound or partial cost passes the best so far is given up.
bool DCNP_Graph::best_insertion_batched(const StopCondition& stop, long long& best) {
    const int count = static_cast<int>(scan_order.size());
    const bool reach_counted = count_back_reach_first();
    if (reach_counted) {
        // Each search starts at its removed node and passes no other
        // removed node, which is that node's reach when it alone is back.
        back_reach.resize(count);
        const ReachGraph graph = reach_graph();
        for (int begin = 0; begin < count; begin += ReachBatch::width) {
            const int size = std::min(count - begin, ReachBatch::width);
            reach_batch.count_each(graph, scan_order.data() + begin, size, distance,
                                   back_reach.data() + begin);
        }
    } else {
        count_open_neighbours();
    }
    order_by_back_reach(count);

    for (int i : candidate_order) {
        if (2LL * back_reach[i] > best) {
            break;
        }
        if (must_stop(stop)) {
            return false;
        }
        const long long cost =
            insertion_cost(scan_order[i], reach_counted ? back_reach[i] : -1, best);
        insertion_costs[i] = cost;
        best = std::min(best, cost);
    }
    return true;
}

// Counting the reaches of all candidates first pays where balls overlap
// enough for the batches to share their work, which takes a mean degree of
// six or so; on sparser graphs each candidate's own search is cheaper.
bool DCNP_Graph::count_back_reach_first() const {
    return csr_neighbors.size() >= 6 * static_cast<std::size_t>(node_count);
}

// The candidates of cost `best`, in scan order, with a draw among two or
// more. Every candidate left out or given up costs more.
int DCNP_Graph::draw_cheapest_insertion(long long best) {
    tie_candidates.clear();
    for (std::size_t i = 0; i < scan_order.size(); ++i) {
        if (insertion_costs[i] == best) {
            tie_candidates.push_back(scan_order[i]);
        }
    }
    if (tie_candidates.size() >= 2) {
        return tie_candidates[random_index(rng, static_cast<int>(tie_candidates.size()))];
    }
    return tie_candidates[0];
}

int DCNP_Graph::random_select_node_to_remove() const {
    if (node_count <= 0) {
        throw std::invalid_argument("max must be positive");
    }
    // Every member of removed_nodes is a flagged id in range, so the set
    // covers the whole range exactly when it is that large; no draw could
    // then succeed.
    if (removed_nodes.size() >= static_cast<std::size_t>(node_count)) {
        return -1;
    }
    for (;;) {
        const int x = random_index(rng, node_count);
        if (removed_flags[x] == 0) {
            return x;
        }
    }
}

}  // namespace vizizi
