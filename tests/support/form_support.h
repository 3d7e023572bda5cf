// Running a tab's handler in the tests of the tabs.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "core/messages.h"
#include "forms/descriptor.h"

namespace veltara::test {

// Runs the handler of `d` with the given values, the rest at their start values.
inline forms::RunOutcome run_with_values(const forms::Descriptor& d, const forms::Values& given, MessageSink& sink) {
    forms::Values values;
    EXPECT_EQ(forms::collect_values(d, {}, values), std::nullopt);
    for (const auto& [name, value] : given) values[name] = value;
    return forms::run_handler(d, values, sink);
}

}  // namespace veltara::test
