#include "graph/reach_matrix.h"

#include <algorithm>
#include <cstddef>

#include "graph/bit_words.h"

namespace vizizi {
namespace {

// The balls may take this much memory; past it a graph counts its reaches
// with batched searches instead.
constexpr std::size_t max_matrix_bytes = std::size_t{16} << 20;

using Word = ReachMatrix::Word;

// A loop rather than memcpy: the sets are a few words long on the graphs
// where the matrix pays, too short for a call into the library to pay.
void copy_words(Word* out, const Word* in, int count) {
    for (int j = 0; j < count; ++j) {
        out[j] = in[j];
    }
}

void or_words(Word* out, const Word* in, int count) {
    for (int j = 0; j < count; ++j) {
        out[j] |= in[j];
    }
}

int count_words(const Word* words, int count) {
    int total = 0;
    for (int j = 0; j < count; ++j) {
        total += bit_count(words[j]);
    }
    return total;
}

// The bits of `words` that `mask` lacks.
int count_words_not_in(const Word* words, const Word* mask, int count) {
    int total = 0;
    for (int j = 0; j < count; ++j) {
        total += bit_count(words[j] & ~mask[j]);
    }
    return total;
}

}  // namespace

bool ReachMatrix::fits(int node_count, int hops) {
    if (node_count <= 0 || hops < 1) {
        return node_count <= 0;
    }
    const auto words = static_cast<std::size_t>(node_count + 63) / 64;
    const auto per_level = static_cast<std::size_t>(node_count) * words * sizeof(Word);
    // Compared by division, so that a large hop limit cannot overflow.
    return per_level <= max_matrix_bytes &&
           static_cast<std::size_t>(hops) + 1 <= max_matrix_bytes / per_level;
}

template <class Previous>
void ReachMatrix::unite_neighbours(const ReachGraph& graph, int node, int skip, Word* out,
                                   Previous previous) const {
    copy_words(out, previous(node), word_count);
    for (int i = graph.offsets[node], end = graph.offsets[node + 1]; i < end; ++i) {
        const int p = graph.neighbours[i];
        if (graph.blocked[p] == 0 && p != skip) {
            or_words(out, previous(p), word_count);
        }
    }
}

void ReachMatrix::build(const ReachGraph& graph, int nodes, int hops) {
    node_count = nodes;
    hop_limit = hops;
    word_count = (nodes + 63) / 64;
    bits.assign(static_cast<std::size_t>(nodes) * levels() * word_count, 0);
    for (int u = 0; u < nodes; ++u) {
        if (graph.blocked[u] == 0) {
            ball(u, 0)[u >> 6] |= Word{1} << (u & 63);
        }
    }
    for (int t = 1; t <= hops; ++t) {
        for (int u = 0; u < nodes; ++u) {
            if (graph.blocked[u] == 0) {
                unite_neighbours(graph, u, -1, ball(u, t),
                                 [&](int p) -> const Word* { return ball(p, t - 1); });
            }
        }
    }
}

void ReachMatrix::release() {
    node_count = 0;
    hop_limit = 0;
    word_count = 0;
    std::vector<Word>().swap(bits);
    *scratch = Scratch();
}

ReachMatrix::Scratch& ReachMatrix::sized_scratch() {
    const std::size_t all = static_cast<std::size_t>(node_count) * word_count;
    if (scratch->layer.size() != all ||
        scratch->moved_balls.size() != static_cast<std::size_t>(levels()) * word_count) {
        scratch->moved_balls.assign(static_cast<std::size_t>(levels()) * word_count, 0);
        scratch->layer.assign(all, 0);
        scratch->next_layer.assign(all, 0);
    }
    return *scratch;
}

int ReachMatrix::reach_count(int node) const {
    return std::max(0, count_words(ball(node, hop_limit), word_count) - 1);
}

void ReachMatrix::depth_counts(int node, int levels, int* per_depth) const {
    int within = count_words(ball(node, 0), word_count);
    for (int t = 1; t <= levels; ++t) {
        const int next = count_words(ball(node, t), word_count);
        per_depth[t - 1] = next - within;
        within = next;
    }
}

void ReachMatrix::close(const ReachGraph& graph, int node, std::vector<int>& changed) {
    // The nodes whose balls can change at level t are those within t of the
    // node while it was open: its own old balls.
    std::vector<Word>& moved_balls = sized_scratch().moved_balls;
    for (int t = 0; t <= hop_limit; ++t) {
        copy_words(moved_balls.data() + static_cast<std::size_t>(t) * word_count, ball(node, t),
                   word_count);
        std::fill_n(ball(node, t), word_count, 0);
    }
    for (int t = 1; t <= hop_limit; ++t) {
        for_each_bit(moved_balls.data() + static_cast<std::size_t>(t) * word_count, word_count,
                     [&](int u) {
                         if (u != node) {
                             unite_neighbours(graph, u, -1, ball(u, t),
                                              [&](int p) -> const Word* { return ball(p, t - 1); });
                         }
                     });
    }
    changed.clear();
    for_each_bit(moved_balls.data() + static_cast<std::size_t>(hop_limit) * word_count, word_count,
                 [&](int u) { changed.push_back(u); });
}

void ReachMatrix::open(const ReachGraph& graph, int node, std::vector<int>& changed) {
    // The nodes whose balls can change at level t are those within t of the
    // node now that it is open: its new balls, each built before the balls
    // of that level that it names.
    ball(node, 0)[node >> 6] |= Word{1} << (node & 63);
    for (int t = 1; t <= hop_limit; ++t) {
        const auto previous = [&](int p) -> const Word* { return ball(p, t - 1); };
        unite_neighbours(graph, node, -1, ball(node, t), previous);
        for_each_bit(ball(node, t), word_count, [&](int u) {
            if (u != node) {
                unite_neighbours(graph, u, -1, ball(u, t), previous);
            }
        });
    }
    changed.clear();
    for_each_bit(ball(node, hop_limit), word_count, [&](int u) { changed.push_back(u); });
}

long long ReachMatrix::closing_loss(const ReachGraph& graph, int node) {
    // The balls that closing the node would change, level by level, in the
    // scratch layers indexed by node; every other ball stays as it is. A
    // ball one hop smaller comes from the previous layer when its node lies
    // within that many hops of `node`.
    Scratch& work = sized_scratch();
    std::vector<Word>& layer = work.layer;
    std::vector<Word>& next_layer = work.next_layer;
    long long loss = count_words(ball(node, hop_limit), word_count) - 1;
    for (int t = 1; t <= hop_limit; ++t) {
        const Word* const near_before = ball(node, t - 1);
        const auto previous = [&](int p) -> const Word* {
            return has_bit(near_before, p) ? layer.data() + static_cast<std::size_t>(p) * word_count
                                           : ball(p, t - 1);
        };
        for_each_bit(ball(node, t), word_count, [&](int u) {
            if (u != node) {
                unite_neighbours(graph, u, node,
                                 next_layer.data() + static_cast<std::size_t>(u) * word_count,
                                 previous);
            }
        });
        layer.swap(next_layer);
    }
    for_each_bit(ball(node, hop_limit), word_count, [&](int u) {
        if (u != node) {
            loss +=
                count_words(ball(u, hop_limit), word_count) -
                count_words(layer.data() + static_cast<std::size_t>(u) * word_count, word_count);
        }
    });
    return loss;
}

long long ReachMatrix::opening_rise(const ReachGraph& graph, int node, long long give_up_above) {
    // The node's balls once open, from its open neighbours' balls: a
    // shortest path from it never comes back to it.
    Word* const own = sized_scratch().moved_balls.data();
    std::fill_n(own, word_count, 0);
    own[node >> 6] |= Word{1} << (node & 63);
    for (int t = 1; t <= hop_limit; ++t) {
        Word* const at = own + static_cast<std::size_t>(t) * word_count;
        copy_words(at, at - word_count, word_count);
        for (int i = graph.offsets[node], end = graph.offsets[node + 1]; i < end; ++i) {
            const int p = graph.neighbours[i];
            if (graph.blocked[p] == 0) {
                or_words(at, ball(p, t - 1), word_count);
            }
        }
    }
    // A node u at depth a gains every node within hops - a of the opened
    // node that it did not reach before, the opened node included; the
    // opened node gains its whole reach. Each node of that reach gains at
    // least the opened node, so the rise is at least twice the reach.
    const Word* const all = own + static_cast<std::size_t>(hop_limit) * word_count;
    const long long reach = count_words(all, word_count) - 1;
    if (2 * reach > give_up_above) {
        return 2 * reach;
    }
    long long rise = reach;
    for (int a = 1; a <= hop_limit && rise <= give_up_above; ++a) {
        const Word* const depth_a = own + static_cast<std::size_t>(a) * word_count;
        const Word* const nearer = depth_a - word_count;
        const Word* const partners = own + static_cast<std::size_t>(hop_limit - a) * word_count;
        for (int j = 0; j < word_count; ++j) {
            for (Word word = depth_a[j] & ~nearer[j]; word != 0; word &= word - 1) {
                const int u = j * 64 + __builtin_ctzll(word);
                rise += count_words_not_in(partners, ball(u, hop_limit), word_count);
            }
        }
    }
    return rise;
}

}  // namespace vizizi
