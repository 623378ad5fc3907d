#include "graph/reach_batch.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

#include "graph/bit_words.h"

namespace vizizi {

void breadth_first_order(const ReachGraph& graph, int node_count, std::vector<int>& order) {
    order.resize(static_cast<std::size_t>(node_count));
    std::vector<char> placed(static_cast<std::size_t>(node_count), 0);
    for (int root = 0, tail = 0; root < node_count; ++root) {
        if (placed[root] != 0) {
            continue;
        }
        placed[root] = 1;
        order[tail++] = root;
        for (int head = tail - 1; head < tail; ++head) {
            const int u = order[head];
            for (int i = graph.offsets[u]; i < graph.offsets[u + 1]; ++i) {
                const int w = graph.neighbours[i];
                if (placed[w] == 0) {
                    placed[w] = 1;
                    order[tail++] = w;
                }
            }
        }
    }
}

void ReachBatch::resize(int node_count) {
    const auto size = static_cast<std::size_t>(node_count);
    seen.assign(size, 0);
    frontier.assign(size, 0);
    next_frontier.assign(size, 0);
    // One slot more than nodes, for the predicated write past the last one.
    level.assign(size + 1, 0);
    next_level.assign(size + 1, 0);
    touched.assign(size + 1, 0);
    level_count = 0;
    touched_count = 0;
    blocked_count = 0;
}

void ReachBatch::start(const ReachGraph& graph, const int* sources, int count) {
    level_count = 0;
    touched_count = 0;
    for (int i = 0; i < count; ++i) {
        const int source = sources[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        seen[source] |= bit;
        frontier[source] = bit;
        level[level_count++] = source;
        if (graph.blocked[source] == 0) {
            touched[touched_count++] = source;
        }
    }
}

void ReachBatch::clear() {
    // A blocked node is never touched, not even as a source.
    for (std::size_t i = 0; i < touched_count; ++i) {
        seen[touched[i]] = 0;
    }
    // A search stopped early leaves the frontier of its next level.
    for (std::size_t i = 0; i < level_count; ++i) {
        frontier[level[i]] = 0;
    }
    level_count = 0;
    touched_count = 0;
}

namespace {

// One level of the searches, from the nodes of `level` into `next_nodes`;
// returns how many nodes the next level has (none when `last`). A blocked
// node is never new: it looks seen to every search.
//
// Whether a neighbour is new to a search is hard to predict while the
// searches spread, so the predicated form does not branch on it: every
// neighbour is written, and the lists only advance past the ones that were
// new. Once most nodes have been reached or are blocked the answer is mostly
// no, and the branching form is cheaper.
template <bool predicated, bool counted>
std::size_t expand_level(const ReachGraph& graph, const int* level, std::size_t level_count,
                         std::uint64_t active, bool last, std::uint64_t* seen_bits,
                         std::uint64_t* frontier_bits, std::uint64_t* next_bits, int* touched_nodes,
                         std::size_t& touched_count, int* next_nodes, long long& scanned) {
    const int* const offsets = graph.offsets;
    const int* const neighbours = graph.neighbours;
    std::size_t next_count = 0;
    for (std::size_t l = 0; l < level_count; ++l) {
        const int u = level[l];
        const std::uint64_t bits = frontier_bits[u] & active;
        frontier_bits[u] = 0;
        if (bits == 0) {
            continue;
        }
        if constexpr (counted) {
            scanned += offsets[u + 1] - offsets[u];
        }
        for (int i = offsets[u], end = offsets[u + 1]; i < end; ++i) {
            const int w = neighbours[i];
            if constexpr (predicated) {
                const std::uint64_t old_bits = seen_bits[w];
                const std::uint64_t new_bits = bits & ~old_bits;
                seen_bits[w] = old_bits | new_bits;
                touched_nodes[touched_count] = w;
                touched_count += (old_bits == 0) & (new_bits != 0);
                if (!last) {
                    const std::uint64_t old_next = next_bits[w];
                    next_bits[w] = old_next | new_bits;
                    next_nodes[next_count] = w;
                    next_count += (old_next == 0) & (new_bits != 0);
                }
            } else {
                const std::uint64_t old_bits = seen_bits[w];
                const std::uint64_t new_bits = bits & ~old_bits;
                if (new_bits == 0) {
                    continue;
                }
                if (old_bits == 0) {
                    touched_nodes[touched_count++] = w;
                }
                seen_bits[w] = old_bits | new_bits;
                if (!last) {
                    if (next_bits[w] == 0) {
                        next_nodes[next_count++] = w;
                    }
                    next_bits[w] |= new_bits;
                }
            }
        }
    }
    return next_count;
}

}  // namespace

void ReachBatch::expand(const ReachGraph& graph, std::uint64_t active, bool last) {
    // Most neighbours are new to some search only while the searches
    // spread into a graph that is still mostly open.
    const bool spreading = 2 * (touched_count + blocked_count) < seen.size();
    const auto expand_by = [&](auto predicated, auto counted) {
        return expand_level<decltype(predicated)::value, decltype(counted)::value>(
            graph, level.data(), level_count, active, last, seen.data(), frontier.data(),
            next_frontier.data(), touched.data(), touched_count, next_level.data(), scanned_edges);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    const std::size_t next_count =
        spreading ? (work_counted ? expand_by(Yes(), Yes()) : expand_by(Yes(), No()))
                  : (work_counted ? expand_by(No(), Yes()) : expand_by(No(), No()));
    // The next level becomes the current one; every word of the old
    // frontier is clear again.
    level.swap(next_level);
    level_count = next_count;
    frontier.swap(next_frontier);
}

int ReachBatch::search(const ReachGraph& graph, const int* sources, int count, int hops,
                       LaneCounters* per_depth) {
    start(graph, sources, count);
    const std::uint64_t all = count == width ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    int depth = 0;
    while (depth < hops && level_count > 0) {
        ++depth;
        const bool last = depth == hops;
        expand(graph, all, last);
        if (per_depth != nullptr && !last) {
            LaneCounters& counter = per_depth[depth - 1];
            counter.reset();
            for (std::size_t i = 0; i < level_count; ++i) {
                counter.add(frontier[level[i]]);
            }
        }
    }
    return depth;
}

void ReachBatch::count_each(const ReachGraph& graph, const int* sources, int count, int hops,
                            int* reached) {
    search(graph, sources, count, hops, nullptr);
    LaneCounters total;
    for (std::size_t i = 0; i < touched_count; ++i) {
        total.add(seen[touched[i]]);
    }
    for (int i = 0; i < count; ++i) {
        // Less each source's own bit, which a blocked source does not count.
        reached[i] = static_cast<int>(total.count(i)) - (graph.blocked[sources[i]] != 0 ? 0 : 1);
    }
    clear();
}

int ReachBatch::count_each_by_depth(const ReachGraph& graph, const int* sources, int count,
                                    int hops, int* reached, int* per_depth) {
    depth_counters.resize(static_cast<std::size_t>(std::max(hops, 1)));
    const int searched = search(graph, sources, count, hops, depth_counters.data());
    LaneCounters total;
    for (std::size_t i = 0; i < touched_count; ++i) {
        total.add(seen[touched[i]]);
    }
    for (int i = 0; i < count; ++i) {
        reached[i] = static_cast<int>(total.count(i)) - 1;  // each source's own bit
        int* const counts = per_depth + static_cast<std::ptrdiff_t>(i) * hops;
        int nearer = 0;
        for (int d = 0; d + 1 < searched; ++d) {
            counts[d] = static_cast<int>(depth_counters[d].count(i));
            nearer += counts[d];
        }
        if (searched > 0) {
            // The last level searched is what the others leave: its words
            // were not counted as it was found.
            counts[searched - 1] = reached[i] - nearer;
        }
    }
    clear();
    return searched;
}

long long ReachBatch::count_partners(const ReachGraph& graph, const int* sources, int count,
                                     int hops, const PartnerTargets& targets, long long enough) {
    start(graph, sources, count);
    const int* const partners = targets.partners;
    const int* const partner_class = targets.partner_class;
    const std::uint64_t* const class_sources = targets.class_sources;
    const bool may_stop = enough != std::numeric_limits<long long>::max();

    // A search is done once every partner that it looks for holds its bit.
    // Where the caller may stop early, the partners found so far are added
    // up as well; each source meets itself, which does not count.
    std::uint64_t active = count == width ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    long long found = 0;
    const auto survey = [&] {
        std::uint64_t finished = active;
        if (may_stop) {
            found = -count;
            for (int p = 0; p < targets.partner_count; ++p) {
                const int w = partners[p];
                const int c = partner_class[w];
                const std::uint64_t seen_by = seen[w] & class_sources[c];
                found += static_cast<long long>(targets.class_weight[c]) * bit_count(seen_by);
                finished &= seen[w] | ~class_sources[c];
            }
        } else {
            for (int p = 0; p < targets.partner_count && finished != 0; ++p) {
                const int w = partners[p];
                finished &= seen[w] | ~class_sources[partner_class[w]];
            }
        }
        active &= ~finished;
    };

    // Every level but the last is expanded from the frontier.
    survey();
    for (int depth = 1; depth < hops && active != 0 && level_count > 0; ++depth) {
        if (found >= enough) {
            clear();
            return found;
        }
        expand(graph, active, false);
        survey();
    }

    long long total = -count;  // each source meets itself
    for (int p = 0; p < targets.partner_count; ++p) {
        const int w = partners[p];
        const int c = partner_class[w];
        total += static_cast<long long>(targets.class_weight[c]) *
                 bit_count(seen[w] & class_sources[c]);
    }
    // The last level only matters where it reaches a partner, so it is read
    // from the partners' side: a search reaches a partner there exactly when
    // its frontier holds a neighbour of it.
    if (active != 0 && hops >= 1 && total < enough) {
        const int* const offsets = graph.offsets;
        const int* const neighbours = graph.neighbours;
        const std::uint64_t* const frontier_bits = frontier.data();
        for (int p = 0; p < targets.partner_count; ++p) {
            const int w = partners[p];
            const int c = partner_class[w];
            const std::uint64_t wanted = class_sources[c] & active & ~seen[w];
            if (wanted == 0) {
                continue;
            }
            std::uint64_t reaching = 0;
            if (work_counted) {
                scanned_edges += offsets[w + 1] - offsets[w];
            }
            for (int i = offsets[w], end = offsets[w + 1]; i < end; ++i) {
                reaching |= frontier_bits[neighbours[i]];
            }
            total += static_cast<long long>(targets.class_weight[c]) * bit_count(reaching & wanted);
        }
    }
    clear();
    return total;
}

}  // namespace vizizi
