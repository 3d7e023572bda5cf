// Writes small zip files of given entries, for handcrafted workbook fixtures.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace veltara::test {

struct ZipEntry {
    std::string name;
    std::string data;
};

// Writes the entries in order, deflated (or stored when `store` is set).
// Throws std::runtime_error when libzip fails.
void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries, bool store = false);

}  // namespace veltara::test
