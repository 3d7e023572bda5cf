// Writing .xlsx workbooks: an in-memory workbook of ordered sheets, written
// row by row at save time. A plain workbook (values, column widths and simple
// styles: font colour, bold, italic, solid fill, alignment, wrap, number
// format) is written directly as the package's XML and compressed by
// libdeflate at its fastest level; any other workbook goes through
// libxlsxwriter, in its constant-memory mode where it can (not with merged
// ranges, comments, hyperlinks or array formulas), and the long plain tails
// of its large sheets are written straight into its package
// (xlsx_write_rows.h).
//
// A sheet may take the cells of a block of rows from its caller's data at
// save time (RowSource) instead of holding copies: large tables are written
// without a second copy in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace veltara {
class MessageSink;
}

namespace veltara::xlsx {

// The output file cannot be written (folder missing, file open elsewhere,
// no rights, a name the system refuses).
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class HAlign : std::uint8_t { General, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
enum class VAlign : std::uint8_t { Bottom, Top, Center, Justify, Distributed };

// Border line styles, in the order of the file format (and of libxlsxwriter).
enum class BorderStyle : std::uint8_t {
    None, Thin, Medium, Dashed, Dotted, Thick, Double, Hair,
    MediumDashed, DashDot, MediumDashDot, DashDotDot, MediumDashDotDot, SlantDashDot
};

// Fill patterns, in the order of the file format (and of libxlsxwriter).
enum class FillPattern : std::uint8_t {
    None, Solid, MediumGray, DarkGray, LightGray, DarkHorizontal, DarkVertical, DarkDown, DarkUp,
    DarkGrid, DarkTrellis, LightHorizontal, LightVertical, LightDown, LightUp, LightGrid, LightTrellis,
    Gray125, Gray0625
};

enum class Underline : std::uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class FontScript : std::uint8_t { Baseline, Superscript, Subscript };

struct BorderSide {
    BorderStyle style = BorderStyle::None;
    std::optional<std::uint32_t> color;  // nullopt = automatic
    bool operator==(const BorderSide&) const = default;
};

// A cell style. Colours are 0xRRGGBB; nullopt means automatic / none. The
// first fields are the few the tools use; the rest serve copies of existing
// sheets and keep their defaults otherwise.
struct CellStyle {
    std::optional<std::uint32_t> font_color;
    std::optional<std::uint32_t> fill_color;  // solid fill, or the pattern's foreground when `pattern` is set
    bool bold = false;
    HAlign halign = HAlign::General;
    VAlign valign = VAlign::Bottom;
    bool wrap = false;
    std::string num_format;  // "" = general; dates get "yyyy-mm-dd hh:mm:ss" unless set

    // Font.
    std::string font_name;   // "" = the workbook's default font
    double font_size = 0;    // points; 0 = default
    bool italic = false;
    Underline underline = Underline::None;
    bool strike = false;
    FontScript script = FontScript::Baseline;
    // Fill: None with `fill_color` set means solid.
    FillPattern pattern = FillPattern::None;
    std::optional<std::uint32_t> fill_bg_color;
    // Borders.
    BorderSide left, right, top, bottom;
    BorderSide diagonal;
    bool diagonal_up = false;
    bool diagonal_down = false;
    // Number format by built-in id (1..163), used when `num_format` is "".
    std::uint8_t num_format_id = 0;
    // Alignment details.
    std::uint8_t indent = 0;
    std::int16_t rotation = 0;  // degrees -90..90 (negative: downwards), 270 = stacked letters
    bool shrink = false;
    // Protection (takes effect only on a protected sheet).
    bool locked = true;
    bool hidden = false;

    bool operator==(const CellStyle&) const = default;
};

using StyleId = int;  // -1 = no style

// Sheet-level settings for copies of existing sheets. Rows and columns are
// counted from 0.
struct RowOptions {
    std::optional<double> height;  // points; nullopt = the sheet's default
    bool hidden = false;
    std::uint8_t level = 0;        // outline level 0..7
    bool collapsed = false;
    bool operator==(const RowOptions&) const = default;
};

struct ColumnOptions {
    std::size_t first = 0;
    std::size_t last = 0;          // inclusive
    std::optional<double> width;   // as stored in the file; nullopt = default
    bool hidden = false;
    std::uint8_t level = 0;
    bool collapsed = false;
    bool operator==(const ColumnOptions&) const = default;
};

// Page margins in inches.
struct Margins {
    double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;
    bool operator==(const Margins&) const = default;
};

// Frozen panes: `rows` rows and `cols` columns stay in place; the scrolled
// part starts at (top_row, left_col).
struct FrozenPanes {
    std::size_t rows = 0, cols = 0;
    std::size_t top_row = 0, left_col = 0;
    bool operator==(const FrozenPanes&) const = default;
};

struct MergedRange {
    std::size_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    bool operator==(const MergedRange&) const = default;
};

// A hyperlink: an external target (a URL or a file), a location inside a
// workbook ("Лист2!A1"), or both.
struct Hyperlink {
    std::string url;
    std::string location;
    std::string tooltip;
    bool operator==(const Hyperlink&) const = default;
};

struct Comment {
    std::string author;
    std::string text;
    bool operator==(const Comment&) const = default;
};

// Cells a sheet reads from its caller's data when the workbook is saved,
// instead of holding copies: for large sheets made of rows that already
// exist. The data behind it must stay alive and unchanged until then (the
// sheet shares the source). Its rows are read in row order, one call at a
// time for a sheet, possibly on a thread of the save other than the
// caller's and more than once (a sheet may be looked at before it is
// written): a source reads what it shows and changes nothing that another
// sheet's source reads.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::size_t rows() const = 0;
    virtual std::size_t cols() const = 0;
    // The cell at (row, col) of the source; a missing cell writes nothing.
    // The reference may be to a cell the source rewrites on its next call.
    virtual const Cell& at(std::size_t row, std::size_t col) const = 0;
    // Every cell of a row, one per column, into `out` (cols() long): pointers
    // valid until the next call, nullptr or a missing cell for nothing.
    // Returns the style of the whole row, -1 for none: a styled row gets its
    // style on all cols() cells, empty ones included.
    virtual StyleId row_cells(std::size_t row, const Cell** out) const {
        for (std::size_t c = 0; c < cols(); ++c) out[c] = &at(row, c);
        return -1;
    }

    // The data the source shows, when every text it shows is the text of one
    // cell of that data or nothing: an identity, its size, and where a cell
    // shown comes from. Sheets of a workbook that show the same data then
    // store each of its texts once. Default: none.
    virtual const void* origin() const { return nullptr; }
    virtual std::size_t origin_rows() const { return rows(); }
    virtual std::size_t origin_cols() const { return cols(); }
    virtual std::size_t origin_row(std::size_t row) const { return row; }
    virtual std::size_t origin_col(std::size_t col) const { return col; }
};

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // 0-based row and column. Writing a missing cell with a style keeps the style.
    void set(std::size_t row, std::size_t col, Cell value, StyleId style = -1);
    // Room for `cells` cells in a row about to be filled from the left.
    void reserve_row(std::size_t row, std::size_t cells);
    void set_style(std::size_t row, std::size_t col, StyleId style);
    const Cell* get(std::size_t row, std::size_t col) const;
    StyleId style_at(std::size_t row, std::size_t col) const;

    // Width in characters as stored in the file (what openpyxl reports), 0..255.
    void set_column_width(std::size_t col, double width);
    std::optional<double> column_width(std::size_t col) const;

    // A formula cell: its text as written in the file (a leading "=" is
    // dropped), kept unchanged, and the result last saved with it (missing
    // when unknown; Excel recalculates on opening).
    void set_formula(std::size_t row, std::size_t col, std::string formula, Cell cached = Cell(), StyleId style = -1);
    // An array formula over a range, its text in the range's first cell.
    void set_array_formula(const MergedRange& range, std::string formula, Cell cached = Cell(), StyleId style = -1);
    // Formula text of a cell, or nullptr.
    const std::string* formula(std::size_t row, std::size_t col) const;
    std::size_t formula_count() const { return formulas_.size(); }

    void set_row_options(std::size_t row, const RowOptions& options);
    const std::map<std::size_t, RowOptions>& row_options() const { return row_options_; }
    // Column ranges should not overlap each other nor columns given a width
    // by set_column_width.
    void add_column_options(const ColumnOptions& options);
    const std::vector<ColumnOptions>& column_options() const { return column_options_; }

    // Default row height in points; `hide_unused` hides every row not written.
    void set_default_row_height(double height, bool hide_unused = false);
    std::optional<double> default_row_height() const { return default_row_height_; }
    bool hide_unused_rows() const { return hide_unused_rows_; }
    // Width of every column without a width of its own.
    void set_default_column_width(double width);
    std::optional<double> default_column_width() const { return default_col_width_; }

    void set_tab_color(std::uint32_t rgb) { tab_color_ = rgb; }
    std::optional<std::uint32_t> tab_color() const { return tab_color_; }
    // Where the outline buttons sit (the file's summaryBelow / summaryRight).
    void set_outline_summary(bool below, bool right) { summary_below_ = below; summary_right_ = right; }
    bool summary_below() const { return summary_below_; }
    bool summary_right() const { return summary_right_; }
    void set_margins(const Margins& m) { margins_ = m; }
    const std::optional<Margins>& margins() const { return margins_; }
    void set_frozen_panes(const FrozenPanes& f) { frozen_ = f; }
    const std::optional<FrozenPanes>& frozen_panes() const { return frozen_; }

    // Ranges of at least two cells; the value stays in the first cell.
    void add_merged_range(const MergedRange& range);
    const std::vector<MergedRange>& merged_ranges() const { return merged_; }
    void set_hyperlink(std::size_t row, std::size_t col, Hyperlink link);
    const std::map<std::pair<std::size_t, std::size_t>, Hyperlink>& hyperlinks() const { return links_; }
    void set_comment(std::size_t row, std::size_t col, Comment comment);
    const std::map<std::pair<std::size_t, std::size_t>, Comment>& comments() const { return comments_; }
    const std::map<std::pair<std::size_t, std::size_t>, MergedRange>& array_formulas() const { return arrays_; }

    // Whether libxlsxwriter's constant-memory mode can write this sheet.
    bool streamable() const { return merged_.empty() && links_.empty() && comments_.empty() && arrays_.empty(); }

    // Rows from `first_row` on take their cells, from column A, from `source`.
    // Cells set on the sheet lie over the source's: a value set replaces the
    // source's, a style set alone styles the source's value. Replaces an
    // earlier source.
    void set_rows(std::shared_ptr<const RowSource> source, std::size_t first_row);
    const RowSource* row_source() const { return source_.get(); }
    std::size_t row_source_start() const { return source_row_; }

    // Highest row used + 1 and highest column used + 1, the row source included.
    std::size_t row_count() const;
    std::size_t col_count() const;

    struct Entry {
        std::size_t col;
        Cell value;
        StyleId style;
    };
    // Cells set on one row, sorted by column (without the row source's).
    const std::vector<Entry>& row_entries(std::size_t row) const;

    // A cell as it will be written: its value (never null) and style, and
    // whether the value is the row source's.
    struct CellRef {
        std::size_t col;
        const Cell* value;
        StyleId style;
        bool from_source = false;
    };
    // Every cell of a row, the set ones merged with the row source's, sorted by
    // column; `out` is cleared first. Missing source cells are left out.
    void row_cells(std::size_t row, std::vector<CellRef>& out) const;
    // Whether the workbook can go out on the plain path (see the top of this file).
    bool plain() const;
    const std::map<std::size_t, double>& column_widths() const { return widths_; }

private:
    std::string name_;
    std::vector<std::vector<Entry>> rows_;
    std::map<std::size_t, double> widths_;
    std::size_t cols_used_ = 0;

    std::map<std::pair<std::size_t, std::size_t>, std::string> formulas_;
    std::map<std::pair<std::size_t, std::size_t>, MergedRange> arrays_;  // by first cell
    std::map<std::size_t, RowOptions> row_options_;
    std::vector<ColumnOptions> column_options_;
    std::optional<double> default_row_height_;
    bool hide_unused_rows_ = false;
    std::optional<double> default_col_width_;
    std::optional<std::uint32_t> tab_color_;
    bool summary_below_ = true;
    bool summary_right_ = true;
    std::optional<Margins> margins_;
    std::optional<FrozenPanes> frozen_;
    std::vector<MergedRange> merged_;
    std::map<std::pair<std::size_t, std::size_t>, Hyperlink> links_;
    std::map<std::pair<std::size_t, std::size_t>, Comment> comments_;
    std::shared_ptr<const RowSource> source_;
    std::size_t source_row_ = 0;

    // Stores a cell even when it holds nothing (a formula without a result).
    void put(std::size_t row, std::size_t col, Cell value, StyleId style);
    const Entry* entry(std::size_t row, std::size_t col) const;
};

// Whether text that is no valid UTF-8 is a programming error the writer
// refuses (std::logic_error), as the tests have it, rather than a fault it
// mends and logs. Off unless turned on.
void refuse_invalid_utf8(bool refuse);

class Workbook {
public:
    // A new workbook without sheets.
    Workbook() = default;
    // With `with_default_sheet` it starts holding the empty sheet "Sheet"
    // (kept for callers written before new workbooks started empty).
    explicit Workbook(bool with_default_sheet);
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
    // Texts are written so that a reader gives them back as they were: NUL and
    // the other characters XML cannot hold as their escapes ("_x0000_"), a
    // "_xHHHH" of the text itself with its underscore escaped ("_x005F_");
    // every other character as it stands.
    // Cells Excel cannot hold as they are: text over 32767 characters is cut to
    // that length (logged as a warning), a date before 1900 is written as its
    // text "%Y-%m-%d %H:%M:%S", NaN as an empty cell, infinities as "inf"/"-inf".
    // Text that is no valid UTF-8 (which never should reach the writer) has
    // each faulty byte replaced by U+FFFD (logged), or, where such text is
    // refused (refuse_invalid_utf8), throws std::logic_error. A formula
    // without a saved result is written without one.
    // A hyperlink Excel cannot hold (a URL over 2079 characters, a location
    // over 255, more than 65530 links on a sheet) is left out and the cell
    // keeps its value (logged as a warning).
    void save(const std::filesystem::path& file) const;
    // The same save within a tool's run: the sink's cancel request is looked
    // at between sheets and every 1024 rows while the file is built, which
    // then stops at once, writes no file and throws RunCancelled; the long
    // plain tails of large sheets, written while the file is compressed, look
    // at it between chunks of rows. The rest of the compressing cannot be
    // interrupted; a request that comes meanwhile lets the file be finished
    // and then throws RunCancelled. A finished file
    // is reported to the sink (output_written).
    void save(const std::filesystem::path& file, MessageSink& sink) const;

private:
    void save_file(const std::filesystem::path& file, const MessageSink* cancel) const;

    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<CellStyle> styles_;

    void save_with_libxlsxwriter(const std::filesystem::path& temp, const std::filesystem::path& file,
                                 const MessageSink* cancel) const;
};

// A style the plain path can write: colours, bold, italic, a solid fill,
// alignment, wrap and the number format; every other field at its default.
bool simple_style(const CellStyle& style);

}  // namespace veltara::xlsx
