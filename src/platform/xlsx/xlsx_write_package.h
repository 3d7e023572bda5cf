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

// Cores held by the saves running at once in this process: each save holds
// one while it runs, and a save that could use more threads takes up to
// `wanted` more only while the machine has cores free, so that saves on
// several threads never run more threads than there are cores.
class Cores {
public:
    explicit Cores(std::size_t wanted);
    ~Cores();
    Cores(const Cores&) = delete;
    Cores& operator=(const Cores&) = delete;
    std::size_t taken() const { return taken_; }

private:
    std::size_t taken_ = 0;
};

// The most bytes escaping can make of one byte ("_x001F_").
inline constexpr std::size_t kEscapeGrowth = 7;
// Text as XML content (or, with `attribute`, an attribute value), as both
// ways of writing cells store it: the markup characters and the carriage
// return as entities; control characters other than tab and line feed,
// which XML cannot hold, as _xHHHH_ (Excel's form), and a "_" that would
// start such a sequence as _x005F_, so that every reader gets the text back
// as it was. Room for kEscapeGrowth * s.size() bytes must be there.
char* put_escaped(char* p, std::string_view s, bool attribute = false);
std::string escaped(std::string_view s, bool attribute = false);
void append_escaped(std::string& out, std::string_view s);
// Whether leading or trailing blanks need xml:space="preserve" to be kept.
bool keeps_blanks(std::string_view t);

// Writes a plain workbook (every sheet plain(), every style simple_style())
// into `temp`; an empty workbook gets the empty sheet "Sheet1". Throws
// SaveError naming `file`, or RunCancelled when `cancel` asks the run to stop
// (looked at between pieces of a part).
void write_plain_package(const std::filesystem::path& temp, const std::filesystem::path& file,
                         const std::vector<const Sheet*>& sheets, const std::vector<CellStyle>& styles,
                         const MessageSink* cancel = nullptr);

}  // namespace veltara::xlsx::detail
