// PLACEHOLDER: replaced by the DCNP graph bindings.
#include "bindings/bindings.h"
namespace vizizi::bindings {
void bind_dcnp_graph(py::class_<DCNP_Graph>& cls) { cls.def(py::init<>()); }
}  // namespace vizizi::bindings
