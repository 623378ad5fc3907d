// PLACEHOLDER: replaced by the CNP solution graph.
#include "graph/cnp_graph.h"
#include <stdexcept>
#include "graph/problem_data.h"
namespace vizizi {
std::unique_ptr<CNP_Graph> ProblemData::create_original_graph(int, int) const {
    throw std::logic_error("not built yet");
}
}  // namespace vizizi
