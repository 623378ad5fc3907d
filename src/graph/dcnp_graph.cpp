// PLACEHOLDER: replaced by the DCNP solution graph.
#include "graph/dcnp_graph.h"
#include <stdexcept>
#include "graph/problem_data.h"
namespace vizizi {
std::unique_ptr<DCNP_Graph> ProblemData::create_original_dcnp_graph(int, int, int) const {
    throw std::logic_error("not built yet");
}
}  // namespace vizizi
