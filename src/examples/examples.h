// Example files for every tool: a small invented school in Russian (the
// reference workbook, class workbooks with events of every sphere and pupils
// of every social category, the parameter workbooks of the custom report and
// of ЕГИССО), ЕГИССО upload and reconciliation workbooks with the ЛМСЗ
// registry, Word templates with their data, a list of people with the usual
// faults, birth dates, and workbooks for every table tool. Every person named
// is invented.
//
// Beside them the file "commands.txt": one line per tool, in tab order, each
// a `veltara-cli` call with paths relative to the folder (values quoted for a
// POSIX shell) and its result folder under "Результаты". Run from the
// folder, every line finishes without an error box.
//
// Dates follow the school year of `today` (from 1 September), so that the
// examples stay current: no birth, document or event date lies after
// `today` (periods and plans of the school year may).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/cell.h"

namespace veltara::examples {

inline constexpr const char* kCommandsFile = "commands.txt";

// One line of commands.txt: the tool's command and its parameters in order.
struct Command {
    std::string command;
    std::vector<std::pair<std::string, std::string>> params;
    std::string result_folder;  // relative to the examples' folder
};

// The command line of a command, each value quoted for a POSIX shell where
// it needs quoting.
std::string command_line(const Command& c);

// Writes the example files into `folder` (made when missing; files of the
// same names are replaced, nothing else is removed), makes the result
// folders, and returns the
// commands written into commands.txt. Throws std::runtime_error with a
// Russian text naming the file that could not be written.
std::vector<Command> make_examples(const std::filesystem::path& folder, const DateTime& today = DateTime::now());

}  // namespace veltara::examples
