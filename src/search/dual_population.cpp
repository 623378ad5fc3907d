// The two instantiations of the population engine, compiled once here so
// that both exist in full and every user of the header links against them.

#include "search/dual_population.h"

#include "graph/cnp_graph.h"
#include "graph/dcnp_graph.h"

namespace vizizi {

template class DualPopulationT<CNP_Graph>;
template class DualPopulationT<DCNP_Graph>;

}  // namespace vizizi
