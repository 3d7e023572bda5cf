// Inside the writer: what its two ways of writing a workbook share, and the
// plain one, which writes the package's XML itself (see xlsx_writer.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_writer.h"

namespace veltara::xlsx::detail {

inline constexpr const char* kDefaultDateFormat = "yyyy-mm-dd hh:mm:ss";
inline constexpr std::size_t kMaxTextChars = 32767;  // Excel's limit for one cell
inline constexpr std::size_t kMaxRows = 1048576;
inline constexpr std::size_t kMaxCols = 16384;

std::string in_quotes(std::string_view s);
// The SaveError text for `file`.
std::string save_failure(const std::filesystem::path& file, std::string_view reason);
// "row:column", both from 1, for messages.
std::string cell_text(std::size_t row, std::size_t col);
// Text as Excel can hold it in a cell: over 32767 characters it is cut to that
// many (into `buffer`, which the result then points into).
const char* excel_text(const std::string& text, std::string& buffer);
// The serial number of a date Excel can show; it has none before 1900.
std::optional<double> excel_serial(const DateTime& dt);
// The SaveError for a sheet beyond Excel's rows or columns.
void check_sheet_size(const Sheet& sheet, const std::filesystem::path& file);
// The warning for text cells cut to Excel's limit.
void log_truncated(const std::filesystem::path& file, const Sheet& sheet, std::size_t truncated);

// Writes a plain workbook (every sheet plain(), every style simple_style())
// into `temp`; an empty workbook gets the empty sheet "Sheet1". Throws
// SaveError naming `file`, or RunCancelled when `cancel` asks the run to stop
// (looked at between pieces of a part).
void write_plain_package(const std::filesystem::path& temp, const std::filesystem::path& file,
                         const std::vector<const Sheet*>& sheets, const std::vector<CellStyle>& styles,
                         const MessageSink* cancel = nullptr);

}  // namespace veltara::xlsx::detail
