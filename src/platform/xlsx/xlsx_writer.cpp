#include "platform/xlsx/xlsx_writer.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_write_package.h"
#include "platform/xlsx/xlsx_write_rows.h"
#include "platform/xlsx/xlsx_library_messages.h"

namespace veltara::xlsx {

using text::utf8_length;
using text::utf8_prefix_bytes;
using text::fold_case;
using namespace detail;

namespace detail {


std::atomic<bool> g_refuse_invalid_utf8{false};

std::string in_quotes(std::string_view s) { return "«" + std::string(s) + "»"; }

std::string save_failure(const std::filesystem::path& file, std::string_view reason) {
    return "Не удалось сохранить файл " + in_quotes(path_text(file)) + ": " + std::string(reason);
}

std::string cell_text(std::size_t row, std::size_t col) {
    return std::to_string(row + 1) + ":" + std::to_string(col + 1);
}


std::optional<double> excel_serial(const DateTime& dt) {
    if (!dt.valid() || dt.year < 1900) return std::nullopt;
    return dt.to_excel_serial();
}

void check_sheet_size(const Sheet& sheet, const std::filesystem::path& file) {
    if (sheet.row_count() > kMaxRows)
        throw SaveError(save_failure(file, "на листе " + in_quotes(sheet.name()) +
                                               " больше строк, чем помещается в лист Excel (1 048 576)"));
    if (sheet.col_count() > kMaxCols)
        throw SaveError(save_failure(file, "на листе " + in_quotes(sheet.name()) +
                                               " больше столбцов, чем помещается в лист Excel (16 384)"));
}


namespace {
std::atomic<std::size_t> g_busy_cores{0};
}

Cores::Cores(std::size_t wanted) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    while (taken_ < wanted) {
        std::size_t now = g_busy_cores.load();
        if (now >= cores) break;
        if (g_busy_cores.compare_exchange_weak(now, now + 1)) ++taken_;
    }
}

Cores::~Cores() { g_busy_cores.fetch_sub(taken_); }

}  // namespace detail

namespace {

constexpr std::size_t kMaxSheetNameChars = 31;
constexpr std::size_t kMaxUrlChars = 2079;  // Excel's limit for a link

}  // namespace

namespace detail {

// The escape of a character XML cannot hold as it stands at s[i] (a control
// character other than tab and line feed, U+FFFE, U+FFFF), with its length
// in bytes; 0 when there is none.
std::size_t escape_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20) return c == '\t' || c == '\n' ? 0 : 1;
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE)
        return 3;
    return 0;
}

}  // namespace detail

namespace {

// Why a sheet name cannot be used, or "" when it can.
std::string sheet_name_problem(std::string_view name) {
    if (name.empty()) return "имя листа не может быть пустым";
    if (utf8_length(name) > kMaxSheetNameChars) return "имя листа длиннее 31 символа";
    for (std::size_t i = 0; i < name.size(); ++i)
        if (escape_length(name, i)) return "имя листа содержит управляющий символ";
    if (name.find_first_of("[]:*?/\\") != std::string_view::npos)
        return "имя листа содержит недопустимый символ (один из [ ] : * ? / \\)";
    if (name.front() == '\'' || name.back() == '\'') return "имя листа не может начинаться или заканчиваться апострофом";
    return {};
}

std::string lxw_reason(lxw_error err) {
    switch (err) {
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "нет прав на запись в папку, или файл открыт в другой программе";
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            return "не удалось создать временный файл (возможно, диск переполнен)";
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "недостаточно памяти";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return "ошибка записи на диск (возможно, диск переполнен)";
        default:
            return std::string("ошибка записи (") + lxw_strerror(err) + ")";
    }
}

// Owns a libxlsxwriter workbook until it is closed. One never closed is
// abandoned: the row files of its sheets (constant-memory mode), which the
// library's free leaves open, are closed first; no output file exists yet,
// since the library creates it only when closing.
struct LxwGuard {
    lxw_workbook* wb = nullptr;
    std::vector<lxw_worksheet*> sheets;
    ~LxwGuard() {
        if (!wb) return;
        for (lxw_worksheet* ws : sheets) {
            if (ws->optimize_tmpfile) {
                std::fclose(ws->optimize_tmpfile);
                ws->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(wb);
    }
    lxw_error close() {
        lxw_error e = workbook_close(wb);
        wb = nullptr;
        return e;
    }
};

// Rows written between two looks at the cancel request.
constexpr std::size_t kRowsPerCancelCheck = 1024;

void stop_if_cancelled(const MessageSink* cancel) {
    if (cancel) cancel->check_cancel();
}

// The cell `col` of a row sorted by column, or the place it would go.
template <class Row>
auto find_col(Row& row, std::size_t col) {
    return std::lower_bound(row.begin(), row.end(), col, [](const auto& e, std::size_t c) { return e.col < c; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Sheet

void Sheet::set(std::size_t row, std::size_t col, Cell value, StyleId style) {
    if (!formulas_.empty()) formulas_.erase({row, col});
    if (value.missing() && style < 0) {
        // Nothing to keep: the cell is removed.
        if (row >= rows_.size()) return;
        auto& r = rows_[row];
        auto it = find_col(r, col);
        if (it != r.end() && it->col == col) r.erase(it);
        return;
    }
    put(row, col, std::move(value), style);
}

void Sheet::reserve_row(std::size_t row, std::size_t cells) {
    if (row >= rows_.size()) rows_.resize(row + 1);
    rows_[row].reserve(cells);
}

void Sheet::put(std::size_t row, std::size_t col, Cell value, StyleId style) {
    if (row >= rows_.size()) rows_.resize(row + 1);
    cols_used_ = std::max(cols_used_, col + 1);
    auto& r = rows_[row];
    if (r.empty() || r.back().col < col) {
        r.push_back(Entry{col, std::move(value), style});
        return;
    }
    auto it = find_col(r, col);
    if (it != r.end() && it->col == col) {
        it->value = std::move(value);
        it->style = style;
    } else {
        r.insert(it, Entry{col, std::move(value), style});
    }
}

void Sheet::set_formula(std::size_t row, std::size_t col, std::string formula, Cell cached, StyleId style) {
    if (!formula.empty() && formula.front() == '=') formula.erase(0, 1);
    put(row, col, std::move(cached), style);
    formulas_[{row, col}] = std::move(formula);
}

void Sheet::set_array_formula(const MergedRange& range, std::string formula, Cell cached, StyleId style) {
    set_formula(range.first_row, range.first_col, std::move(formula), std::move(cached), style);
    arrays_[{range.first_row, range.first_col}] = range;
}

const std::string* Sheet::formula(std::size_t row, std::size_t col) const {
    auto it = formulas_.find({row, col});
    return it == formulas_.end() ? nullptr : &it->second;
}

void Sheet::set_row_options(std::size_t row, const RowOptions& options) { row_options_[row] = options; }

void Sheet::add_column_options(const ColumnOptions& options) {
    column_options_.push_back(options);
    if (options.last < options.first) std::swap(column_options_.back().first, column_options_.back().last);
}

void Sheet::set_default_row_height(double height, bool hide_unused) {
    default_row_height_ = height;
    hide_unused_rows_ = hide_unused;
}

void Sheet::set_default_column_width(double width) { default_col_width_ = width; }

void Sheet::add_merged_range(const MergedRange& range) { merged_.push_back(range); }

void Sheet::set_hyperlink(std::size_t row, std::size_t col, Hyperlink link) { links_[{row, col}] = std::move(link); }

void Sheet::set_comment(std::size_t row, std::size_t col, Comment comment) {
    comments_[{row, col}] = std::move(comment);
}

void Sheet::set_style(std::size_t row, std::size_t col, StyleId style) {
    if (row < rows_.size()) {
        auto& r = rows_[row];
        auto it = find_col(r, col);
        if (it != r.end() && it->col == col) {
            it->style = style;
            if (style < 0 && it->value.missing()) r.erase(it);
            return;
        }
    }
    if (style >= 0) set(row, col, Cell(), style);
}

const Sheet::Entry* Sheet::entry(std::size_t row, std::size_t col) const {
    if (row >= rows_.size()) return nullptr;
    const auto& r = rows_[row];
    auto it = find_col(r, col);
    return it != r.end() && it->col == col ? &*it : nullptr;
}

const Cell* Sheet::get(std::size_t row, std::size_t col) const {
    const Entry* e = entry(row, col);
    if (e && (!e->value.missing() || !source_)) return &e->value;
    if (source_ && row >= source_row_ && row - source_row_ < source_->rows() && col < source_->cols()) {
        const Cell& v = source_->at(row - source_row_, col);
        if (!v.missing()) return &v;
    }
    return e ? &e->value : nullptr;
}

void Sheet::set_rows(std::shared_ptr<const RowSource> source, std::size_t first_row) {
    source_ = std::move(source);
    source_row_ = first_row;
}

std::size_t Sheet::row_count() const {
    std::size_t n = rows_.size();
    if (source_ && source_->rows() > 0) n = std::max(n, source_row_ + source_->rows());
    return n;
}

std::size_t Sheet::col_count() const {
    std::size_t n = cols_used_;
    if (source_ && source_->rows() > 0) n = std::max(n, source_->cols());
    return n;
}

void Sheet::row_cells(std::size_t row, std::vector<CellRef>& out) const {
    out.clear();
    const auto& set = row_entries(row);
    const bool from_source = source_ && row >= source_row_ && row - source_row_ < source_->rows();
    if (!from_source) {
        for (const auto& e : set) out.push_back(CellRef{e.col, &e.value, e.style});
        return;
    }
    const std::size_t n = source_->cols();
    thread_local std::vector<const Cell*> source_cells;
    source_cells.assign(n, nullptr);
    const StyleId row_style = source_->row_cells(row - source_row_, source_cells.data());
    static const Cell kNothing;
    for (auto& v : source_cells)
        if (!v) v = &kNothing;
    // A styled source row styles every one of its cells, empty ones included;
    // otherwise an empty text writes nothing, as a missing cell does.
    auto shown = [&](const Cell* v) { return row_style >= 0 || !v->empty_or_missing(); };
    if (set.empty()) {
        // The usual row: the source's cells alone.
        for (std::size_t c = 0; c < n; ++c)
            if (shown(source_cells[c])) out.push_back(CellRef{c, source_cells[c], row_style, true});
        return;
    }
    auto it = set.begin();
    for (std::size_t c = 0; c < n; ++c) {
        for (; it != set.end() && it->col < c; ++it) out.push_back(CellRef{it->col, &it->value, it->style});
        const Cell* v = source_cells[c];
        if (it != set.end() && it->col == c) {
            const bool take_source = it->value.missing() && !v->missing();
            out.push_back(CellRef{c, take_source ? v : &it->value, it->style >= 0 ? it->style : row_style, take_source});
            ++it;
        } else if (shown(v)) {
            out.push_back(CellRef{c, v, row_style, true});
        }
    }
    for (; it != set.end(); ++it) out.push_back(CellRef{it->col, &it->value, it->style});
}

bool Sheet::plain() const {
    return streamable() && formulas_.empty() && row_options_.empty() && column_options_.empty() &&
           !default_row_height_ && !hide_unused_rows_ && !default_col_width_ && !tab_color_ && summary_below_ &&
           summary_right_ && !margins_ && !frozen_;
}

StyleId Sheet::style_at(std::size_t row, std::size_t col) const {
    const Entry* e = entry(row, col);
    return e ? e->style : -1;
}

void Sheet::set_column_width(std::size_t col, double width) {
    widths_[col] = width;
    cols_used_ = std::max(cols_used_, col + 1);
}

std::optional<double> Sheet::column_width(std::size_t col) const {
    auto it = widths_.find(col);
    if (it == widths_.end()) return std::nullopt;
    return it->second;
}

const std::vector<Sheet::Entry>& Sheet::row_entries(std::size_t row) const {
    static const std::vector<Entry> kEmpty;
    if (row >= rows_.size()) return kEmpty;
    return rows_[row];
}

// ---------------------------------------------------------------------------
// Workbook

void refuse_invalid_utf8(bool refuse) { g_refuse_invalid_utf8.store(refuse); }

Workbook::Workbook(bool with_default_sheet) {
    if (with_default_sheet) add_sheet("Sheet");
}

Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Sheet& Workbook::add_sheet(std::string name) {
    sheets_.push_back(std::make_unique<Sheet>(std::move(name)));
    return *sheets_.back();
}

Sheet& Workbook::insert_sheet(std::string name, std::size_t pos) {
    pos = std::min(pos, sheets_.size());
    auto it = sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(pos), std::make_unique<Sheet>(std::move(name)));
    return **it;
}

bool Workbook::remove_sheet(std::string_view name) {
    auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s->name() == name; });
    if (it == sheets_.end()) return false;
    sheets_.erase(it);
    return true;
}

Sheet* Workbook::sheet(std::string_view name) {
    for (auto& s : sheets_)
        if (s->name() == name) return s.get();
    return nullptr;
}

const Sheet* Workbook::sheet(std::string_view name) const {
    for (const auto& s : sheets_)
        if (s->name() == name) return s.get();
    return nullptr;
}

Sheet& Workbook::sheet_at(std::size_t i) { return *sheets_.at(i); }
const Sheet& Workbook::sheet_at(std::size_t i) const { return *sheets_.at(i); }
std::size_t Workbook::sheet_count() const { return sheets_.size(); }

std::vector<std::string> Workbook::sheet_names() const {
    std::vector<std::string> out;
    out.reserve(sheets_.size());
    for (const auto& s : sheets_) out.push_back(s->name());
    return out;
}

StyleId Workbook::add_style(const CellStyle& style) {
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style) return static_cast<StyleId>(i);
    styles_.push_back(style);
    return static_cast<StyleId>(styles_.size() - 1);
}

const CellStyle& Workbook::style(StyleId id) const { return styles_.at(static_cast<std::size_t>(id)); }

namespace {

// libxlsxwriter reads 0 as "no colour"; black has its own value.
lxw_color_t lxw_rgb(std::uint32_t rgb) {
    std::uint32_t c = rgb & LXW_COLOR_MASK;
    return c == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(c);
}

// The lxw_format objects of one save: one per style used, and one more per
// style that carries a date (the date number format added).
class FormatCache {
public:
    FormatCache(lxw_workbook* wb, const std::vector<CellStyle>& styles) : wb_(wb), styles_(styles) {
        plain_.assign(styles.size(), nullptr);
        dated_.assign(styles.size(), nullptr);
    }

    lxw_format* get(StyleId id, bool is_date) {
        if (id < 0 || static_cast<std::size_t>(id) >= styles_.size()) {
            if (!is_date) return nullptr;
            if (!default_date_) {
                default_date_ = workbook_add_format(wb_);
                format_set_num_format(default_date_, kDefaultDateFormat);
            }
            return default_date_;
        }
        auto i = static_cast<std::size_t>(id);
        const CellStyle& st = styles_[i];
        // A style with its own number format serves dates as it stands.
        bool dated = is_date && st.num_format.empty() && st.num_format_id == 0;
        lxw_format*& slot = dated ? dated_[i] : plain_[i];
        if (!slot) slot = make(st, dated);
        return slot;
    }

private:
    lxw_format* make(const CellStyle& st, bool dated) {
        lxw_format* f = workbook_add_format(wb_);
        if (st.font_color) format_set_font_color(f, lxw_rgb(*st.font_color));
        FillPattern pattern = st.pattern;
        if (pattern == FillPattern::None && st.fill_color) pattern = FillPattern::Solid;
        if (pattern == FillPattern::Solid) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            if (st.fill_color && st.fill_bg_color) {
                // libxlsxwriter swaps the two colours of a solid fill when both are given.
                format_set_bg_color(f, lxw_rgb(*st.fill_color));
                format_set_fg_color(f, lxw_rgb(*st.fill_bg_color));
            } else if (st.fill_color) {
                format_set_fg_color(f, lxw_rgb(*st.fill_color));
            } else if (st.fill_bg_color) {
                format_set_bg_color(f, lxw_rgb(*st.fill_bg_color));
            }
        } else if (pattern != FillPattern::None) {
            format_set_pattern(f, static_cast<std::uint8_t>(pattern));
            if (st.fill_color) format_set_fg_color(f, lxw_rgb(*st.fill_color));
            if (st.fill_bg_color) format_set_bg_color(f, lxw_rgb(*st.fill_bg_color));
        }
        if (st.bold) format_set_bold(f);
        if (!st.font_name.empty()) format_set_font_name(f, st.font_name.c_str());
        if (st.font_size > 0 && st.font_size < 410) format_set_font_size(f, st.font_size);
        if (st.italic) format_set_italic(f);
        if (st.underline != Underline::None) format_set_underline(f, static_cast<std::uint8_t>(st.underline));
        if (st.strike) format_set_font_strikeout(f);
        if (st.script == FontScript::Superscript) format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
        if (st.script == FontScript::Subscript) format_set_font_script(f, LXW_FONT_SUBSCRIPT);
        auto side = [&](const BorderSide& b, void (*set_style)(lxw_format*, std::uint8_t),
                        void (*set_color)(lxw_format*, lxw_color_t)) {
            if (b.style == BorderStyle::None) return;
            set_style(f, static_cast<std::uint8_t>(b.style));
            if (b.color) set_color(f, lxw_rgb(*b.color));
        };
        side(st.left, format_set_left, format_set_left_color);
        side(st.right, format_set_right, format_set_right_color);
        side(st.top, format_set_top, format_set_top_color);
        side(st.bottom, format_set_bottom, format_set_bottom_color);
        if (st.diagonal.style != BorderStyle::None && (st.diagonal_up || st.diagonal_down)) {
            format_set_diag_type(f, st.diagonal_up && st.diagonal_down ? LXW_DIAGONAL_BORDER_UP_DOWN
                                    : st.diagonal_up                   ? LXW_DIAGONAL_BORDER_UP
                                                                       : LXW_DIAGONAL_BORDER_DOWN);
            format_set_diag_border(f, static_cast<std::uint8_t>(st.diagonal.style));
            if (st.diagonal.color) format_set_diag_color(f, lxw_rgb(*st.diagonal.color));
        }
        switch (st.halign) {
            case HAlign::General: break;
            case HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
            case HAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
            case HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
            case HAlign::Fill: format_set_align(f, LXW_ALIGN_FILL); break;
            case HAlign::Justify: format_set_align(f, LXW_ALIGN_JUSTIFY); break;
            case HAlign::CenterContinuous: format_set_align(f, LXW_ALIGN_CENTER_ACROSS); break;
            case HAlign::Distributed: format_set_align(f, LXW_ALIGN_DISTRIBUTED); break;
        }
        switch (st.valign) {
            case VAlign::Bottom: break;
            case VAlign::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
            case VAlign::Center: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
            case VAlign::Justify: format_set_align(f, LXW_ALIGN_VERTICAL_JUSTIFY); break;
            case VAlign::Distributed: format_set_align(f, LXW_ALIGN_VERTICAL_DISTRIBUTED); break;
        }
        if (st.wrap) format_set_text_wrap(f);
        if (st.indent > 0) format_set_indent(f, st.indent);
        if (st.rotation != 0 && ((st.rotation >= -90 && st.rotation <= 90) || st.rotation == 270))
            format_set_rotation(f, st.rotation);
        if (st.shrink) format_set_shrink(f);
        if (!st.locked) format_set_unlocked(f);
        if (st.hidden) format_set_hidden(f);
        if (!st.num_format.empty())
            format_set_num_format(f, st.num_format.c_str());
        else if (st.num_format_id > 0)
            format_set_num_format_index(f, st.num_format_id);
        else if (dated)
            format_set_num_format(f, kDefaultDateFormat);
        return f;
    }

    lxw_workbook* wb_;
    const std::vector<CellStyle>& styles_;
    std::vector<lxw_format*> plain_;
    std::vector<lxw_format*> dated_;
    lxw_format* default_date_ = nullptr;
};

// Column width as libxlsxwriter takes it, from the width stored in the file.
// libxlsxwriter adds Excel's cell padding (5 pixels of a 7-pixel digit) to
// what it is given, so that padding is taken off first; whole widths then
// come out exact.
double lxw_width(double width) {
    double w = std::isfinite(width) ? std::clamp(width, 0.0, 255.0) : LXW_DEF_COL_WIDTH;
    constexpr double kPadding = 5.0 / 7.0;
    if (w >= 1.0 + kPadding) w -= kPadding;
    return w;
}

}  // namespace

namespace detail {

// Whether s[i..] begins "_xHHHH", which a reader takes for an escaped
// character when an underscore follows, be it the text's own or the first
// of an escape written after it.
bool escape_at(std::string_view s, std::size_t i) {
    if (i + 6 > s.size() || s[i] != '_' || s[i + 1] != 'x') return false;
    for (std::size_t k = i + 2; k < i + 6; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    return true;
}

// The text in valid UTF-8: unchanged when it is; else a programming error
// where invalid text is refused, or its faulty bytes replaced.
const std::string& utf8_text(const std::string& text, std::string& buffer, TextFixes& fixes) {
    if (text::is_valid_utf8(text)) return text;
    if (g_refuse_invalid_utf8.load(std::memory_order_relaxed))
        throw std::logic_error("text that is not UTF-8 reached the workbook writer: \"" +
                               text::replace_invalid_utf8(text.substr(0, 64)) + "\"");
    ++fixes.replaced;
    buffer = text::replace_invalid_utf8(text);
    return buffer;
}

}  // namespace detail

namespace {

// Text as a workbook holds it in a cell, a comment or a link's shown text,
// as the C string libxlsxwriter takes (pointing into `text` or `buffer`):
// valid UTF-8 (utf8_text), cut to 32767 characters, every character XML
// cannot hold (NUL and the other control characters but tab and line feed,
// U+FFFE, U+FFFF) written as its escape "_xHHHH_", and a "_xHHHH_" of the
// text itself (or "_xHHHH" that an escape would complete) kept by escaping
// its underscore ("_x005F_"), so that every reader gives the text back as it was.
const char* excel_text(const std::string& text, std::string& buffer, TextFixes& fixes) {
    auto needs_escape = [](std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (escape_length(s, i) || escape_at(s, i)) return true;
        return false;
    };
    std::string valid_buffer;
    const std::string& valid = utf8_text(text, valid_buffer, fixes);
    std::string_view s = valid;
    const bool too_long = s.size() > kMaxTextChars && utf8_length(s) > kMaxTextChars;
    if (too_long) {
        s = s.substr(0, utf8_prefix_bytes(s, kMaxTextChars));
        ++fixes.cut;
    }
    if (!needs_escape(s)) {
        if (&valid == &text && !too_long) return text.c_str();
        buffer.assign(s);
        return buffer.c_str();
    }
    std::string out;
    out.reserve(s.size() + 16);
    char hex[8];
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::size_t n = escape_length(s, i)) {
            const unsigned cp = n == 1 ? static_cast<unsigned char>(s[i]) : (s[i + 2] & 1 ? 0xFFFF : 0xFFFE);
            std::snprintf(hex, sizeof hex, "_x%04X_", cp);
            out += hex;
            i += n - 1;
        } else if (escape_at(s, i)) {
            out += "_x005F_";
        } else {
            out.push_back(s[i]);
        }
    }
    buffer = std::move(out);
    return buffer.c_str();
}

// The texts of one sheet being written: their buffers and what was changed.
struct SheetText {
    TextFixes fixes;
    std::string buffer;
    bool without_result = false;  // a formula was written with kNoResult
};

// The saved result written for a formula that has none: no real result is
// this smallest of all numbers; the finished file drops it (drop_no_results).
constexpr double kNoResult = 4.9406564584124654e-324;
constexpr std::string_view kNoResultValue = "<v>4.940656458412465E-324</v>";

// Text that is no cell's (an author, a link, a tooltip) as valid UTF-8 (see
// utf8_text) without the characters XML cannot hold, which are left out:
// no reader would turn an escape there back into them.
std::string plain_text(const std::string& text, TextFixes& fixes) {
    std::string buffer;
    std::string out = utf8_text(text, buffer, fixes);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size();) {
        if (std::size_t n = escape_length(out, i)) {
            i += n;
            continue;
        }
        out[kept++] = out[i++];
    }
    out.resize(kept);
    return out;
}

}  // namespace

namespace detail {

// Logs what excel_text changed on a sheet.
void log_text_fixes(const TextFixes& fixes, const std::filesystem::path& file, const std::string& sheet) {
    if (fixes.cut > 0)
        VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheet + ": " + std::to_string(fixes.cut) +
                            " text(s) longer than 32767 characters were cut to that length");
    if (fixes.replaced > 0)
        VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheet + ": " + std::to_string(fixes.replaced) +
                            " text(s) that were no valid UTF-8 had their faulty bytes replaced by U+FFFD");
}

}  // namespace detail

namespace {

// Everything of a sheet but its cells: columns, defaults, view, margins, and
// (normal mode only) merged ranges and hyperlinks.
void write_sheet_settings(lxw_worksheet* ws, const Sheet& sheet, FormatCache& formats,
                          const std::filesystem::path& file, SheetText& text) {
    for (const auto& [col, width] : sheet.column_widths())
        worksheet_set_column(ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), lxw_width(width), nullptr);

    const double default_width = sheet.default_column_width() ? lxw_width(*sheet.default_column_width())
                                                              : LXW_DEF_COL_WIDTH;
    // Covered columns, to give the rest the default width.
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    for (const auto& [col, width] : sheet.column_widths()) covered.emplace_back(col, col);
    for (const auto& c : sheet.column_options()) {
        if (c.first >= kMaxCols) continue;
        const std::size_t last = std::min(c.last, kMaxCols - 1);
        lxw_row_col_options opt{};
        opt.hidden = c.hidden ? LXW_TRUE : LXW_FALSE;
        opt.level = std::min<std::uint8_t>(c.level, 7);
        opt.collapsed = c.collapsed ? LXW_TRUE : LXW_FALSE;
        worksheet_set_column_opt(ws, static_cast<lxw_col_t>(c.first), static_cast<lxw_col_t>(last),
                                 c.width ? lxw_width(*c.width) : default_width, nullptr, &opt);
        covered.emplace_back(c.first, last);
    }
    if (sheet.default_column_width()) {
        // libxlsxwriter writes no default column width of its own; the columns
        // without a width get it as a range instead.
        std::sort(covered.begin(), covered.end());
        std::size_t next = 0;
        auto gap = [&](std::size_t from, std::size_t to) {
            worksheet_set_column(ws, static_cast<lxw_col_t>(from), static_cast<lxw_col_t>(to), default_width, nullptr);
        };
        for (const auto& [first, last] : covered) {
            if (first > next) gap(next, first - 1);
            next = std::max(next, last + 1);
        }
        if (next < kMaxCols) gap(next, kMaxCols - 1);
    }

    if (sheet.default_row_height() || sheet.hide_unused_rows()) {
        double h = sheet.default_row_height().value_or(LXW_DEF_ROW_HEIGHT);
        if (!std::isfinite(h) || h <= 0 || h > 409) h = LXW_DEF_ROW_HEIGHT;
        worksheet_set_default_row(ws, h, sheet.hide_unused_rows() ? LXW_TRUE : LXW_FALSE);
    }
    if (sheet.tab_color()) worksheet_set_tab_color(ws, lxw_rgb(*sheet.tab_color()));
    if (!sheet.summary_below() || !sheet.summary_right())
        worksheet_outline_settings(ws, LXW_TRUE, sheet.summary_below() ? LXW_TRUE : LXW_FALSE,
                                   sheet.summary_right() ? LXW_TRUE : LXW_FALSE, LXW_FALSE);
    if (const auto& m = sheet.margins()) {
        worksheet_set_margins(ws, m->left, m->right, m->top, m->bottom);
        // The header and footer margins go with the (empty) header and footer.
        lxw_header_footer_options hopt{};
        hopt.margin = m->header;
        worksheet_set_header_opt(ws, "", &hopt);
        lxw_header_footer_options fopt{};
        fopt.margin = m->footer;
        worksheet_set_footer_opt(ws, "", &fopt);
    }
    if (const auto& fp = sheet.frozen_panes(); fp && (fp->rows > 0 || fp->cols > 0) && fp->rows < kMaxRows &&
                                                 fp->cols < kMaxCols) {
        worksheet_freeze_panes_opt(ws, static_cast<lxw_row_t>(fp->rows), static_cast<lxw_col_t>(fp->cols),
                                   static_cast<lxw_row_t>(std::clamp(fp->top_row, fp->rows, kMaxRows - 1)),
                                   static_cast<lxw_col_t>(std::clamp(fp->left_col, fp->cols, kMaxCols - 1)), 0);
    }

    std::size_t bad_merges = 0;
    for (const auto& m : sheet.merged_ranges()) {
        // The value stays in the first cell, written with the cells.
        lxw_error err = worksheet_merge_range(ws, static_cast<lxw_row_t>(m.first_row),
                                              static_cast<lxw_col_t>(m.first_col), static_cast<lxw_row_t>(m.last_row),
                                              static_cast<lxw_col_t>(m.last_col), "", nullptr);
        if (err != LXW_NO_ERROR) ++bad_merges;
    }
    if (bad_merges > 0)
        VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheet.name() + ": " + std::to_string(bad_merges) +
                            " merged range(s) Excel cannot hold were left out");

    std::size_t bad_links = 0;
    std::string url, tooltip;
    for (const auto& [at, link] : sheet.hyperlinks()) {
        const auto [r, c] = at;
        if (r >= kMaxRows || c >= kMaxCols) continue;
        if (!link.url.empty()) {
            url = link.url;
            if (!link.location.empty()) url += "#" + link.location;
        } else if (!link.location.empty()) {
            url = "internal:" + link.location;
        } else {
            continue;
        }
        url = plain_text(url, text.fixes);
        // Excel's limit: a longer link is left out (and libxlsxwriter would say so on stderr).
        if (utf8_length(url) > kMaxUrlChars) {
            ++bad_links;
            continue;
        }
        // The cell's own value and format are written over it with the cells.
        const Cell* v = sheet.get(r, c);
        const char* shown = v && v->is_text() ? excel_text(v->text(), text.buffer, text.fixes) : "";
        tooltip = plain_text(link.tooltip, text.fixes);
        lxw_error err = worksheet_write_url_opt(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), url.c_str(),
                                                formats.get(sheet.style_at(r, c), false), shown,
                                                tooltip.empty() ? nullptr : tooltip.c_str());
        if (err != LXW_NO_ERROR) ++bad_links;
    }
    if (bad_links > 0)
        VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheet.name() + ": " + std::to_string(bad_links) +
                            " hyperlink(s) Excel cannot hold (too long, or more than 65530 on the sheet) were left "
                            "out; their cells keep their values");
}

// A formula cell with the result saved with it, when there is one. One
// without a saved result gets kNoResult, which the finished file drops.
lxw_error write_formula_cell(lxw_worksheet* ws, const Sheet& sheet, std::size_t r, const Sheet::CellRef& e,
                             const std::string& f, FormatCache& formats, SheetText& text) {
    const Cell& v = *e.value;
    const auto row = static_cast<lxw_row_t>(r);
    const auto col = static_cast<lxw_col_t>(e.col);
    lxw_format* fmt = formats.get(e.style, v.is_date());
    std::optional<double> number;
    if (v.is_number() && std::isfinite(v.number())) number = v.number();
    if (v.is_date()) number = excel_serial(v.date());
    if (v.is_bool()) number = v.boolean_value() ? 1.0 : 0.0;
    // A formula holds no escapes: it is written as it stands.
    const std::string formula_text = plain_text(f, text.fixes);
    const char* formula = formula_text.c_str();
    const bool result_text = !number && v.is_text();
    if (!number && !result_text) {
        number = kNoResult;
        text.without_result = true;
    }

    const auto& arrays = sheet.array_formulas();
    if (auto it = arrays.find({r, e.col}); it != arrays.end()) {
        const MergedRange& m = it->second;
        const auto lr = static_cast<lxw_row_t>(std::max(m.last_row, r));
        const auto lc = static_cast<lxw_col_t>(std::max(m.last_col, e.col));
        if (result_text) {
            // An array formula keeps a number as its saved result only.
            number = kNoResult;
            text.without_result = true;
        }
        lxw_error err = worksheet_write_array_formula_num(ws, row, col, lr, lc, formula, fmt, *number);
        // The library fills the rest of the range with zeros. Those cells
        // hold no value and no format instead; the sheet's own cells there
        // (saved results, formats) are written over them as they follow.
        for (lxw_row_t pr = row; err == LXW_NO_ERROR && pr <= lr; ++pr)
            for (lxw_col_t pc = col; err == LXW_NO_ERROR && pc <= lc; ++pc)
                if (pr != row || pc != col) err = worksheet_write_number(ws, pr, pc, kNoResult, nullptr);
        if (lr != row || lc != col) text.without_result = true;
        return err;
    }
    if (number) return worksheet_write_formula_num(ws, row, col, formula, fmt, *number);
    return worksheet_write_formula_str(ws, row, col, formula, fmt, excel_text(v.text(), text.buffer, text.fixes));
}

// A cell without a formula.
lxw_error write_value_cell(lxw_worksheet* ws, std::size_t r, const Sheet::CellRef& e, FormatCache& formats,
                           SheetText& text) {
    const auto row = static_cast<lxw_row_t>(r);
    const auto col = static_cast<lxw_col_t>(e.col);
    const Cell& v = *e.value;
    switch (v.kind()) {
        case Cell::Kind::Missing:
            return worksheet_write_blank(ws, row, col, formats.get(e.style, false));
        case Cell::Kind::Text:
            return worksheet_write_string(ws, row, col, excel_text(v.text(), text.buffer, text.fixes),
                                          formats.get(e.style, false));
        case Cell::Kind::Number: {
            const double d = v.number();
            if (std::isnan(d)) return worksheet_write_blank(ws, row, col, formats.get(e.style, false));
            // Excel holds no infinite numbers; the value stays readable as text.
            if (std::isinf(d))
                return worksheet_write_string(ws, row, col, d > 0 ? "inf" : "-inf", formats.get(e.style, false));
            return worksheet_write_number(ws, row, col, d, formats.get(e.style, false));
        }
        case Cell::Kind::Date:
            if (const auto serial = excel_serial(v.date()))
                return worksheet_write_number(ws, row, col, *serial, formats.get(e.style, true));
            // Excel shows no date before 1900; keep the value as its text.
            text.buffer = v.date().iso();
            return worksheet_write_string(ws, row, col, text.buffer.c_str(), formats.get(e.style, false));
        case Cell::Kind::Bool:
            return worksheet_write_boolean(ws, row, col, v.boolean_value() ? 1 : 0, formats.get(e.style, false));
    }
    return LXW_NO_ERROR;
}

// The options of a row, before its cells.
void write_row_options(lxw_worksheet* ws, std::size_t r, const RowOptions& o, double default_height) {
    lxw_row_col_options opt{};
    opt.hidden = o.hidden ? LXW_TRUE : LXW_FALSE;
    opt.level = std::min<std::uint8_t>(o.level, 7);
    opt.collapsed = o.collapsed ? LXW_TRUE : LXW_FALSE;
    double h = o.height.value_or(default_height);
    if (!std::isfinite(h) || h < 0 || h > 409) h = default_height;
    worksheet_set_row_opt(ws, static_cast<lxw_row_t>(r), h, nullptr, &opt);
}

// Comments (normal mode only).
void write_comments(lxw_worksheet* ws, const Sheet& sheet, const std::filesystem::path& file, SheetText& text) {
    std::size_t bad_comments = 0;
    std::string author;
    for (const auto& [at, comment] : sheet.comments()) {
        const auto [r, c] = at;
        if (r >= kMaxRows || c >= kMaxCols) continue;
        author = plain_text(comment.author, text.fixes);  // the library takes it as modifiable text
        lxw_comment_options opt{};
        if (!author.empty()) opt.author = author.data();
        if (worksheet_write_comment_opt(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                        excel_text(comment.text, text.buffer, text.fixes), &opt) != LXW_NO_ERROR)
            ++bad_comments;
    }
    if (bad_comments > 0)
        VELTARA_LOG_WARNING("file " + path_text(file) + ", sheet " + sheet.name() + ": " +
                            std::to_string(bad_comments) + " comment(s) could not be written");
}

// Writes one sheet above row `row_end`: its settings, then its cells row by
// row (the order constant-memory mode needs), each row's options before its
// cells, looking at the cancel request every 1024 rows. Returns whether a
// formula was written without a saved result.
bool write_sheet(lxw_worksheet* ws, const Sheet& sheet, std::size_t row_end, FormatCache& formats,
                 const std::filesystem::path& file, const MessageSink* cancel) {
    check_sheet_size(sheet, file);
    SheetText text;
    write_sheet_settings(ws, sheet, formats, file, text);

    const double default_height = sheet.default_row_height().value_or(LXW_DEF_ROW_HEIGHT);
    const auto& row_opts = sheet.row_options();
    auto next_opt = row_opts.begin();
    std::size_t last_row = std::min(sheet.row_count(), row_end);
    if (!row_opts.empty()) last_row = std::max(last_row, std::min(row_opts.rbegin()->first + 1, kMaxRows));
    const bool has_formulas = sheet.formula_count() > 0;
    std::vector<Sheet::CellRef> cells;
    for (std::size_t r = 0; r < last_row; ++r) {
        if (r % kRowsPerCancelCheck == 0) stop_if_cancelled(cancel);
        if (next_opt != row_opts.end() && next_opt->first == r) write_row_options(ws, r, (next_opt++)->second, default_height);
        sheet.row_cells(r, cells);
        for (const auto& e : cells) {
            const std::string* f = has_formulas ? sheet.formula(r, e.col) : nullptr;
            const lxw_error err = f ? write_formula_cell(ws, sheet, r, e, *f, formats, text)
                                    : write_value_cell(ws, r, e, formats, text);
            if (err != LXW_NO_ERROR)
                throw SaveError(save_failure(file, std::string(f ? "формулу в ячейке " : "ячейку ") +
                                                       cell_text(r, e.col) + " листа " + in_quotes(sheet.name()) +
                                                       " не удалось записать: " + lxw_strerror(err)));
        }
    }
    write_comments(ws, sheet, file, text);
    log_text_fixes(text.fixes, file, sheet.name());
    return text.without_result;
}

// Takes kNoResult out of the finished file: its formulas then hold no saved
// result, as in the workbook they came from. Only the sheets named are read.
void drop_no_results(const std::filesystem::path& temp, const std::vector<std::size_t>& sheets,
                     const std::filesystem::path& file) {
    int code = 0;
    zip_t* z = zip_open(system_path_text(temp).c_str(), 0, &code);
    if (!z) throw SaveError(save_failure(file, "ошибка записи на диск (возможно, диск переполнен)"));
    std::vector<std::string> parts;  // libzip reads them at zip_close
    parts.reserve(sheets.size());
    bool ok = true;
    for (std::size_t n : sheets) {
        const std::string name = "xl/worksheets/sheet" + std::to_string(n) + ".xml";
        zip_stat_t st;
        zip_int64_t idx = zip_name_locate(z, name.c_str(), 0);
        zip_file_t* f = idx < 0 || zip_stat_index(z, static_cast<zip_uint64_t>(idx), 0, &st) != 0
                            ? nullptr
                            : zip_fopen_index(z, static_cast<zip_uint64_t>(idx), 0);
        if (!f) {
            ok = false;
            break;
        }
        std::string xml(st.size, '\0');
        const bool read = zip_fread(f, xml.data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_fclose(f);
        if (!read) {
            ok = false;
            break;
        }
        std::string& out = parts.emplace_back();
        out.reserve(xml.size());
        std::size_t from = 0;
        for (std::size_t at; (at = xml.find(kNoResultValue, from)) != std::string::npos; from = at + kNoResultValue.size())
            out.append(xml, from, at - from);
        out.append(xml, from);
        zip_source_t* src = zip_source_buffer(z, out.data(), out.size(), 0);
        if (!src || zip_file_replace(z, static_cast<zip_uint64_t>(idx), src, 0) != 0) {
            if (src) zip_source_free(src);
            ok = false;
            break;
        }
    }
    if (!ok || zip_close(z) != 0) {
        zip_discard(z);
        throw SaveError(save_failure(file, "ошибка записи на диск (возможно, диск переполнен)"));
    }
}

}  // namespace

void Workbook::save(const std::filesystem::path& file) const { save_file(file, nullptr); }

void Workbook::save(const std::filesystem::path& file, MessageSink& sink) const {
    save_file(file, &sink);
    sink.output_written(path_text(file));
    // A request that came while the file was being compressed stops the run
    // here, with the finished file kept.
    sink.check_cancel();
}

void Workbook::save_file(const std::filesystem::path& file, const MessageSink* cancel) const {
    namespace fs = std::filesystem;

    // Sheet names are checked first: nothing is created for a workbook Excel would refuse.
    std::vector<std::string> folded;
    TextFixes name_fixes;
    std::string name_buffer;
    for (const auto& s : sheets_) {
        if (&utf8_text(s->name(), name_buffer, name_fixes) != &s->name())
            throw SaveError(save_failure(file, "имя листа содержит недопустимые символы: " + in_quotes(name_buffer)));
        std::string problem = sheet_name_problem(s->name());
        if (!problem.empty()) throw SaveError(save_failure(file, problem + ": " + in_quotes(s->name())));
        std::string key = fold_case(s->name());
        if (std::find(folded.begin(), folded.end(), key) != folded.end())
            throw SaveError(save_failure(file, "два листа с одинаковым именем " + in_quotes(s->name()) +
                                                   " (регистр букв не различается)"));
        folded.push_back(std::move(key));
    }

    std::error_code ec;
    fs::path target = file;
    if (target.filename().empty()) throw SaveError(save_failure(file, "не указано имя файла"));
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = fs::current_path(ec);
    if (!fs::is_directory(folder, ec)) throw SaveError(save_failure(file, "папка не найдена"));
    if (fs::is_directory(target, ec)) throw SaveError(save_failure(file, "под этим именем уже есть папка"));

    const fs::path temp = temp_name_in(folder);
    const PendingFile pending(temp);
    // This save's own thread holds a core (when one is free) while it runs.
    const Cores own(1);

    try {
        const bool plain = std::all_of(sheets_.begin(), sheets_.end(), [](const auto& s) { return s->plain(); }) &&
                           std::all_of(styles_.begin(), styles_.end(), simple_style);
        if (plain) {
            std::vector<const Sheet*> sheets;
            for (const auto& s : sheets_) sheets.push_back(s.get());
            write_plain_package(temp, file, sheets, styles_, cancel);
        } else {
            save_with_libxlsxwriter(temp, file, cancel);
        }
        fs::rename(temp, target, ec);
        if (ec) throw SaveError(save_failure(file, "файл открыт в другой программе или нет прав на запись (" +
                                                       ec.message() + ")"));
    } catch (...) {
        std::error_code rm;
        fs::remove(temp, rm);
        throw;
    }
}

void Workbook::save_with_libxlsxwriter(const std::filesystem::path& temp, const std::filesystem::path& file,
                                       const MessageSink* cancel) const {
    namespace fs = std::filesystem;
    const std::string temp_text = system_path_text(temp);
    lxw_workbook_options options{};
    // Constant memory keeps big plain sheets cheap; merged ranges,
    // comments, hyperlinks and array formulas need the normal mode.
    const bool streamable =
        std::all_of(sheets_.begin(), sheets_.end(), [](const auto& s) { return s->streamable(); });
    options.constant_memory = streamable ? LXW_TRUE : LXW_FALSE;
    // The library's own row files go to the user's temporary folder: its
    // default on Windows is the root of the system drive, which ordinary
    // users may not write to.
    std::error_code tec;
    std::string tmpdir = system_path_text(fs::temp_directory_path(tec));
    options.tmpdir = tec || tmpdir.empty() ? nullptr : tmpdir.data();
    options.use_zip64 = LXW_FALSE;
    // The library's own failure lines are kept from stderr and logged.
    LibraryMessages library;
    LxwGuard guard;
    guard.wb = workbook_new_opt(temp_text.c_str(), &options);
    if (!guard.wb) throw SaveError(save_failure(file, "недостаточно памяти"));

    FormatCache formats(guard.wb, styles_);
    // The names were checked above; a refusal by the library still ends as a SaveError.
    std::vector<std::size_t> without_result;  // 1-based numbers of sheets with formulas kept without a result
    auto write_one = [&](const Sheet& s, std::size_t row_end) {
        lxw_worksheet* ws = workbook_add_worksheet(guard.wb, s.name().c_str());
        if (!ws) throw SaveError(save_failure(file, "не удалось создать лист " + in_quotes(s.name())));
        guard.sheets.push_back(ws);
        if (write_sheet(ws, s, row_end, formats, file, cancel)) without_result.push_back(guard.sheets.size());
    };
    // Long plain tails of sheets are added to the package afterwards.
    std::vector<bulk::Tail> tails;
    if (sheets_.empty()) {
        // A workbook must have a sheet to be opened at all.
        write_one(Sheet("Sheet1"), 0);
    } else {
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            const Sheet& s = *sheets_[i];
            const std::size_t tail = s.row_count() <= kMaxRows ? bulk::plain_tail_start(s) : s.row_count();
            if (tail < s.row_count()) tails.push_back(bulk::Tail{i, &s, tail});
            write_one(s, tail);
        }
    }
    // The last look before compressing, which cannot be interrupted
    // (the plain tails, written while compressing, look again).
    stop_if_cancelled(cancel);
    lxw_error err = guard.close();
    for (const auto& line : library.lines()) VELTARA_LOG_WARNING("libxlsxwriter, " + path_text(file) + ": " + line);
    if (err != LXW_NO_ERROR) throw SaveError(save_failure(file, lxw_reason(err)));
    if (!without_result.empty()) drop_no_results(temp, without_result, file);
    if (tails.empty()) return;
    try {
        bulk::add_tails(temp, tails, file, cancel);
    } catch (const RunCancelled&) {
        throw;
    } catch (const SaveError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw SaveError(save_failure(file, std::string("ошибка записи (") + e.what() + ")"));
    }
}

}  // namespace veltara::xlsx
