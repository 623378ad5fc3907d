#pragma once

// The pieces with which a solution graph puts back a run of changes:
//
// - KeptLists keeps lists of ints by id, each as it was before its first
//   change since the journal began, once each;
// - OverwriteLog keeps the values of an array as they were before each
//   overwrite, and writes them back in the reverse order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vizizi {

class KeptLists {
public:
    // Forgets every kept list; ids below `id_count` may be kept from now on.
    void begin(std::size_t id_count) {
        if (kept_at.size() < id_count) {
            kept_at.resize(id_count, 0);
        }
        if (++stamp == 0) {
            std::fill(kept_at.begin(), kept_at.end(), 0u);
            stamp = 1;
        }
        ids.clear();
        starts.assign(1, 0);
        values.clear();
    }

    bool has(int id) const { return kept_at[id] == stamp; }

    // Keeps `head` followed by `list` as the list of `id`.
    void keep(int id, int head, std::span<const int> list) {
        values.push_back(head);
        keep(id, list);
    }
    void keep(int id, std::span<const int> list) {
        kept_at[id] = stamp;
        ids.push_back(id);
        values.insert(values.end(), list.begin(), list.end());
        starts.push_back(static_cast<int>(values.size()));
    }

    std::size_t size() const { return ids.size(); }
    int id(std::size_t i) const { return ids[i]; }
    std::span<const int> list(std::size_t i) const {
        return {values.data() + starts[i], values.data() + starts[i + 1]};
    }

private:
    std::vector<std::uint32_t> kept_at;
    std::uint32_t stamp = 0;
    std::vector<int> ids;
    std::vector<int> starts;
    std::vector<int> values;
};

class OverwriteLog {
public:
    void clear() { entries.clear(); }
    void note(int index, int old_value) { entries.emplace_back(index, old_value); }
    void write_back(std::vector<int>& values) const {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            values[entry->first] = entry->second;
        }
    }

private:
    std::vector<std::pair<int, int>> entries;
};

}  // namespace vizizi
