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
// tool may complete with names (a file, a sheet) where its box says so:
//
//     throw Error(Failure::NotEtalonSheets, "etalon.xlsx", message(Failure::NotEtalonSheets) + names);
//     ...
//     catch (const Error& e) { sink.error(e.text()); }
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace veltara {

template <class Kind>
class ModuleFailure : public std::runtime_error {
public:
    explicit ModuleFailure(Kind kind, const std::string& detail = {})
        : std::runtime_error(detail.empty() ? std::string(message(kind)) : detail), kind_(kind), text_(message(kind)) {}
    // A failure whose box shows `text`, the table's message completed with names.
    ModuleFailure(Kind kind, const std::string& detail, std::string text)
        : std::runtime_error(detail.empty() ? text : detail), kind_(kind), text_(std::move(text)) {}
    Kind kind() const { return kind_; }
    // What the box shows: the table's message, or the completed one.
    const std::string& text() const { return text_; }

private:
    Kind kind_;
    std::string text_;
};

}  // namespace veltara
