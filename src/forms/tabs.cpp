// The tool tabs in their order in the window. A new tool adds its descriptor
// function to the list; the list is put in tab order here.
#include <algorithm>

#include "forms/descriptor.h"
#include "forms/tool_descriptors.h"

namespace veltara::forms {

const std::vector<Descriptor>& descriptors() {
    static const std::vector<Descriptor> all = [] {
        std::vector<Descriptor> v = {
            processing_birthday_descriptor(),
            preparation_list_descriptor(),
        };
        std::stable_sort(v.begin(), v.end(), [](const Descriptor& a, const Descriptor& b) { return a.tab < b.tab; });
        return v;
    }();
    return all;
}

}  // namespace veltara::forms
