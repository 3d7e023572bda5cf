// The failures a user must see. Each module declares one enum of its failure
// kinds (named as the program names them: BadEtalonFile, NotGoodSheet, ...),
// one table from kind to message, and one exception type over that enum:
//
//     enum class Failure { NotFoundSheet, BadWorkbook };
//     std::string_view message(Failure kind);       // the module's message table
//     using Error = ModuleFailure<Failure>;
//     throw Error(Failure::BadWorkbook, "file.xlsx: no sheet data");
//
// The detail is for the error log; the message shown is the table's, which a
// tool may complete with names (a file, a sheet) where its box says so.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace veltara {

template <class Kind>
class ModuleFailure : public std::runtime_error {
public:
    explicit ModuleFailure(Kind kind, const std::string& detail = {})
        : std::runtime_error(detail.empty() ? std::string(message(kind)) : detail), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace veltara
