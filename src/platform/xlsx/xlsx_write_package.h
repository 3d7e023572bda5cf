// Inside the writer: what its two ways of writing a workbook share, and the
// plain one, which writes the package's XML itself (see xlsx_writer.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_types.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::xlsx::detail {

inline constexpr const char* kDefaultDateFormat = "yyyy-mm-dd hh:mm:ss";
inline constexpr std::size_t kMaxTextChars = 32767;  // Excel's limit for one cell

std::string in_quotes(std::string_view s);
// The SaveError text for `file`.
std::string save_failure(const std::filesystem::path& file, std::string_view reason);
// "row:column", both from 1, for messages.
std::string cell_text(std::size_t row, std::size_t col);
// What had to be changed in the texts of one sheet to write them, for the log.
struct TextFixes {
    std::size_t cut = 0;       // over 32767 characters
    std::size_t replaced = 0;  // bytes that were no UTF-8
};
// The text in valid UTF-8: itself when it is; else, where invalid text is
// refused (refuse_invalid_utf8: the tests), std::logic_error; else its
// faulty bytes replaced by U+FFFD (into `buffer`), counted in `fixes`.
const std::string& utf8_text(const std::string& text, std::string& buffer, TextFixes& fixes);
// Logs what was changed in the texts of a sheet.
void log_text_fixes(const TextFixes& fixes, const std::filesystem::path& file, const std::string& sheet);
// The length in bytes of the character at s[i] that XML cannot hold (a
// control character other than tab and line feed, U+FFFE, U+FFFF), which is
// written as its escape "_xHHHH_"; 0 for any other character.
std::size_t escape_length(std::string_view s, std::size_t i);
// Whether s[i..] begins "_xHHHH", which a reader takes for an escaped
// character when an underscore follows: its underscore is escaped ("_x005F_").
bool escape_at(std::string_view s, std::size_t i);
// The serial number of a date Excel can show; it has none before 1900.
std::optional<double> excel_serial(const DateTime& dt);
// The SaveError for a sheet beyond Excel's rows or columns.
void check_sheet_size(const Sheet& sheet, const std::filesystem::path& file);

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
// Valid UTF-8 text as XML content (or, with `attribute`, an attribute
// value), as both ways of writing cells store it: the markup characters and
// the carriage return as entities; the characters XML cannot hold
// (escape_length) as _xHHHH_ (Excel's form), and the underscore of a
// "_xHHHH" of the text itself as _x005F_ (escape_at), so that every reader
// gets the text back as it was. Room for kEscapeGrowth * s.size() bytes must
// be there.
char* put_escaped(char* p, std::string_view s, bool attribute = false);
std::string escaped(std::string_view s, bool attribute = false);
// Whether leading or trailing blanks need xml:space="preserve" to be kept.
bool keeps_blanks(std::string_view t);

class ByteBuffer;

// The rows of a sheet from `first_row` on as sheet XML, a piece at a time,
// written as the plain path writes its cells (references left out where a
// cell follows the one before) but every text in its cell: for the unstyled
// rows at the end of a sheet part that another writer began. Texts are
// mended and escaped by the rules above; what was changed is logged under
// `file` when the rows are done. Throws RunCancelled when `cancel` asks the
// run to stop (looked at before every piece).
class SheetRows {
public:
    SheetRows(const Sheet& sheet, std::size_t first_row, const std::filesystem::path& file, const MessageSink* cancel);
    ~SheetRows();
    SheetRows(const SheetRows&) = delete;
    SheetRows& operator=(const SheetRows&) = delete;
    // Appends the next piece; false once every row is written.
    bool produce(ByteBuffer& out);

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

// Writes a plain workbook (every sheet plain(), every style simple_style())
// into `temp`; an empty workbook gets the empty sheet "Sheet1". Throws
// SaveError naming `file`, or RunCancelled when `cancel` asks the run to stop
// (looked at between pieces of a part).
void write_plain_package(const std::filesystem::path& temp, const std::filesystem::path& file,
                         const std::vector<const Sheet*>& sheets, const std::vector<CellStyle>& styles,
                         const MessageSink* cancel = nullptr);

}  // namespace veltara::xlsx::detail
