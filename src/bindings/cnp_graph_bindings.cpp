// PLACEHOLDER: replaced by the CNP graph bindings.
#include "bindings/bindings.h"
namespace vizizi::bindings {
void bind_cnp_graph(py::class_<CNP_Graph>& cls) { cls.def(py::init<>()); }
}  // namespace vizizi::bindings
