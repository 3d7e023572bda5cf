// Writing .xlsx workbooks: an in-memory workbook of ordered sheets, saved
// through libxlsxwriter. Rows are written in order at save time, so large
// sheets go out in libxlsxwriter's constant-memory mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace veltara::xlsx {

// The output file cannot be written (folder missing, file open elsewhere,
// no rights, a name the system refuses).
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class HAlign : std::uint8_t { General, Left, Center, Right };
enum class VAlign : std::uint8_t { Bottom, Top, Center };

// The few styles the tools use. Colours are 0xRRGGBB.
struct CellStyle {
    std::optional<std::uint32_t> font_color;
    std::optional<std::uint32_t> fill_color;  // solid fill
    bool bold = false;
    HAlign halign = HAlign::General;
    VAlign valign = VAlign::Bottom;
    bool wrap = false;
    std::string num_format;  // "" = general; dates get "yyyy-mm-dd hh:mm:ss" unless set
    bool operator==(const CellStyle&) const = default;
};

using StyleId = int;  // -1 = no style

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }

    // 0-based row and column. Writing a missing cell with a style keeps the style.
    void set(std::size_t row, std::size_t col, Cell value, StyleId style = -1);
    void set_style(std::size_t row, std::size_t col, StyleId style);
    const Cell* get(std::size_t row, std::size_t col) const;
    StyleId style_at(std::size_t row, std::size_t col) const;

    // Width in characters as stored in the file (what openpyxl reports), 0..255.
    void set_column_width(std::size_t col, double width);
    std::optional<double> column_width(std::size_t col) const;

    std::size_t row_count() const { return rows_.size(); }      // highest row used + 1
    std::size_t col_count() const { return cols_used_; }        // highest column used + 1

    struct Entry {
        std::size_t col;
        Cell value;
        StyleId style;
    };
    // Cells of one row sorted by column.
    const std::vector<Entry>& row_entries(std::size_t row) const;
    const std::map<std::size_t, double>& column_widths() const { return widths_; }

private:
    std::string name_;
    std::vector<std::vector<Entry>> rows_;
    std::map<std::size_t, double> widths_;
    std::size_t cols_used_ = 0;
};

class Workbook {
public:
    // A new workbook; with `with_default_sheet` it starts holding the empty sheet "Sheet".
    explicit Workbook(bool with_default_sheet = true);
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    Sheet& add_sheet(std::string name);                    // at the end
    Sheet& insert_sheet(std::string name, std::size_t pos);
    bool remove_sheet(std::string_view name);              // false when absent
    Sheet* sheet(std::string_view name);
    const Sheet* sheet(std::string_view name) const;
    Sheet& sheet_at(std::size_t i);
    const Sheet& sheet_at(std::size_t i) const;
    std::size_t sheet_count() const;
    std::vector<std::string> sheet_names() const;

    StyleId add_style(const CellStyle& style);  // equal styles share an id
    const CellStyle& style(StyleId id) const;

    // Writes the file; throws SaveError when it cannot be written. A workbook
    // without sheets gets one empty sheet "Sheet1" so that the file stays valid.
    // The file is written under a temporary name ("~$..." beside it) and renamed
    // at the end, so a failed save leaves an existing file of that name intact.
    // Cells Excel cannot hold as they are: text over 32767 characters is cut to
    // that length (logged as a warning), a date before 1900 is written as its
    // text "%Y-%m-%d %H:%M:%S", NaN as an empty cell, infinities as "inf"/"-inf".
    void save(const std::filesystem::path& file) const;

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<CellStyle> styles_;
};

}  // namespace veltara::xlsx
