// The tool tabs in their order in the window. A new tool adds its descriptor
// function here, at its tab's place.
#include "forms/descriptor.h"
#include "forms/tool_descriptors.h"

namespace veltara::forms {

const std::vector<Descriptor>& descriptors() {
    static const std::vector<Descriptor> all = [] {
        std::vector<Descriptor> v;
        return v;
    }();
    return all;
}

}  // namespace veltara::forms
