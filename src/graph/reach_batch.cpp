#include "graph/reach_batch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

namespace vizizi {

void ReachBatch::resize(int node_count) {
    const auto size = static_cast<std::size_t>(node_count);
    seen.assign(size, 0);
    frontier.assign(size, 0);
    next_frontier.assign(size, 0);
    level.reserve(size);
    next_level.reserve(size);
    touched.reserve(size);
}

void ReachBatch::start(const int* sources, int count) {
    level.clear();
    next_level.clear();
    touched.clear();
    for (int i = 0; i < count; ++i) {
        const int source = sources[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        seen[source] = bit;
        frontier[source] = bit;
        level.push_back(source);
        touched.push_back(source);
    }
}

void ReachBatch::clear() {
    for (const int w : touched) {
        seen[w] = 0;
    }
    // A search stopped early leaves the frontier of its next level.
    for (const int w : level) {
        frontier[w] = 0;
        next_frontier[w] = 0;
    }
    for (const int w : next_level) {
        frontier[w] = 0;
        next_frontier[w] = 0;
    }
}

void ReachBatch::count_each(const ReachGraph& graph, const int* sources, int count, int hops,
                            int* reached) {
    search(graph, sources, count, hops, nullptr);
    for (int i = 0; i < count; ++i) {
        reached[i] = -1;  // each source's own bit
    }
    const std::uint64_t* const seen_bits = seen.data();
    for (const int w : touched) {
        for (std::uint64_t bits = seen_bits[w]; bits != 0; bits &= bits - 1) {
            ++reached[std::countr_zero(bits)];
        }
    }
    clear();
}

void ReachBatch::count_each_by_depth(const ReachGraph& graph, const int* sources, int count,
                                     int hops, int* reached, int* per_depth) {
    std::fill(per_depth, per_depth + static_cast<std::ptrdiff_t>(count) * hops, 0);
    search(graph, sources, count, hops, per_depth);
    for (int i = 0; i < count; ++i) {
        reached[i] = 0;
        for (int d = 0; d < hops; ++d) {
            reached[i] += per_depth[i * hops + d];
        }
    }
    clear();
}

void ReachBatch::search(const ReachGraph& graph, const int* sources, int count, int hops,
                        int* per_depth) {
    start(sources, count);
    std::uint64_t* const seen_bits = seen.data();
    const int* const offsets = graph.offsets;
    const int* const neighbours = graph.neighbours;
    const char* const blocked = graph.blocked;
    std::uint64_t* frontier_bits = frontier.data();
    std::uint64_t* next_bits = next_frontier.data();

    for (int depth = 1; depth <= hops && !level.empty(); ++depth) {
        const bool last = depth == hops;
        next_level.clear();
        for (const int u : level) {
            const std::uint64_t bits = frontier_bits[u];
            frontier_bits[u] = 0;
            for (int i = offsets[u], end = offsets[u + 1]; i < end; ++i) {
                const int w = neighbours[i];
                if (blocked[w] != 0) {
                    continue;
                }
                const std::uint64_t old_bits = seen_bits[w];
                const std::uint64_t new_bits = bits & ~old_bits;
                if (new_bits == 0) {
                    continue;
                }
                if (old_bits == 0) {
                    touched.push_back(w);
                }
                seen_bits[w] = old_bits | new_bits;
                if (per_depth != nullptr) {
                    for (std::uint64_t b = new_bits; b != 0; b &= b - 1) {
                        ++per_depth[std::countr_zero(b) * hops + depth - 1];
                    }
                }
                if (!last) {
                    if (next_bits[w] == 0) {
                        next_level.push_back(w);
                    }
                    next_bits[w] |= new_bits;
                }
            }
        }
        level.swap(next_level);
        std::swap(frontier_bits, next_bits);
    }
}

long long ReachBatch::count_partners(const ReachGraph& graph, const int* sources, int count,
                                     int hops, const PartnerTargets& targets) {
    start(sources, count);
    std::uint64_t* const seen_bits = seen.data();
    const int* const offsets = graph.offsets;
    const int* const neighbours = graph.neighbours;
    const char* const blocked = graph.blocked;
    const int* const partner_class = targets.partner_class;
    std::uint64_t* frontier_bits = frontier.data();
    std::uint64_t* next_bits = next_frontier.data();

    int found[width];
    std::uint64_t active = 0;
    for (int i = 0; i < count; ++i) {
        found[i] = 0;
        if (targets.partners_wanted[i] > 0) {
            active |= std::uint64_t{1} << i;
        }
    }

    long long total = 0;
    // Every level but the last is expanded from the frontier. The last one
    // only matters where it reaches a partner, so it is read from the
    // partners' side: a search reaches a partner at the last level exactly
    // when its frontier holds a neighbour of it.
    for (int depth = 1; depth < hops && active != 0; ++depth) {
        next_level.clear();
        for (const int u : level) {
            const std::uint64_t bits = frontier_bits[u] & active;
            frontier_bits[u] = 0;
            if (bits == 0) {
                continue;
            }
            for (int i = offsets[u], end = offsets[u + 1]; i < end; ++i) {
                const int w = neighbours[i];
                if (blocked[w] != 0) {
                    continue;
                }
                const std::uint64_t old_bits = seen_bits[w];
                const std::uint64_t new_bits = bits & ~old_bits;
                if (new_bits == 0) {
                    continue;
                }
                if (old_bits == 0) {
                    touched.push_back(w);
                }
                seen_bits[w] = old_bits | new_bits;
                if (next_bits[w] == 0) {
                    next_level.push_back(w);
                }
                next_bits[w] |= new_bits;
                const int c = partner_class[w];
                if (c == 0) {
                    continue;
                }
                const int weight = targets.class_weight[c];
                for (std::uint64_t hits = new_bits & targets.class_sources[c]; hits != 0;
                     hits &= hits - 1) {
                    const int s = std::countr_zero(hits);
                    total += weight;
                    if (++found[s] == targets.partners_wanted[s]) {
                        active &= ~(std::uint64_t{1} << s);
                    }
                }
            }
        }
        level.swap(next_level);
        std::swap(frontier_bits, next_bits);
    }
    if (active != 0) {
        for (int p = 0; p < targets.partner_count; ++p) {
            const int w = targets.partners[p];
            const int c = partner_class[w];
            const std::uint64_t wanted = targets.class_sources[c] & active & ~seen_bits[w];
            if (wanted == 0) {
                continue;
            }
            std::uint64_t reaching = 0;
            for (int i = offsets[w], end = offsets[w + 1]; i < end; ++i) {
                reaching |= frontier_bits[neighbours[i]];
            }
            const int weight = targets.class_weight[c];
            for (std::uint64_t hits = reaching & wanted; hits != 0; hits &= hits - 1) {
                total += weight;
            }
        }
    }
    clear();
    return total;
}

}  // namespace vizizi
