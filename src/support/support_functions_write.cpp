#include "support/support_functions_write.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>

#include "core/table_ops.h"
#include "core/text.h"
#include "support/support_functions_field_rules.h"

namespace veltara::support_functions {

namespace {

using text::utf8_length;
using text::utf8_prefix;
using text::fold_case;

constexpr const char* kTotalsMark = "Итого";
constexpr std::size_t kSheetNameChars = 20;

const Cell& empty_text_cell();
bool holds_error(const Cell* c);

// Asks the memory for a text's bytes ahead of their use; a short text lies
// in its cell.
inline void prefetch_text(const Cell& v) {
#if defined(__GNUC__) || defined(__clang__)
    if (const std::string* t = v.text_if(); t && t->size() > 15) __builtin_prefetch(t->data());
#else
    (void)v;
#endif
}

// How many cells ahead a loop over texts asks for them.
constexpr std::size_t kAhead = 8;

// The character lengths of the cells of a table's column, by table row, as
// a view shows them: 0 for a cell that is no text, for the empty text and
// for the view's blanked text (so that a text not empty whose length is 0
// is the blanked one). Shared by the sheets that show the column.
using Lengths = std::shared_ptr<const std::vector<std::uint32_t>>;

// Whether a cell holds the view's blanked text.
bool is_blanked(const Cell& v, const std::string* blank) {
    return blank && v.is_text() && text::same_bytes(v.text(), *blank);
}

// The cells of a view as a sheet's rows, read when the workbook is saved;
// with `numbered`, led by each row's number in its source sheet (the header
// being row 1), and with `error_style` set, a row in which a view cell from
// the second column on holds an error text takes that style.
class ViewRows : public xlsx::RowSource {
public:
    // `lengths`: those of the columns shown, where known (then a blanked
    // cell is told by its length, its text left unread).
    explicit ViewRows(TableView view, bool numbered = false, xlsx::StyleId error_style = -1,
                      std::vector<Lengths> lengths = {})
        : view_(std::move(view)), lead_(numbered ? 1 : 0), error_style_(error_style), lengths_(std::move(lengths)) {
        // The columns shown, looked up once.
        for (std::size_t c = 0; c < view_.cols(); ++c) columns_.push_back(&view_.table().col(view_.table_col(c)));
        lengths_.resize(columns_.size());
    }
    std::size_t rows() const override { return view_.rows(); }
    std::size_t cols() const override { return lead_ + view_.cols(); }
    const Cell& at(std::size_t row, std::size_t col) const override {
        if (col >= lead_) return view_.at(row, col - lead_);
        number_ = Cell(static_cast<double>(view_.table_row(row) + 2));
        return number_;
    }
    xlsx::StyleId row_cells(std::size_t row, const Cell** out) const override {
        if (row < block_first_ || row - block_first_ >= block_rows_) fill_block(row);
        const std::size_t i = row - block_first_, width = cols();
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(i * width), width, out);
        return block_styles_[i];
    }
    // A view shows its table's cells, or the empty text (the row number is
    // a number, never a text).
    const void* origin() const override { return &view_.table(); }
    std::size_t origin_rows() const override { return view_.table().rows(); }
    std::size_t origin_cols() const override { return view_.table().cols(); }
    std::size_t origin_row(std::size_t row) const override { return view_.table_row(row); }
    std::size_t origin_col(std::size_t col) const override { return col >= lead_ ? view_.table_col(col - lead_) : 0; }

private:
    // Rows are gathered a block at a time, column by column: a row's cells
    // lie in as many columns as it has, far apart in memory, while a block
    // of one column lies together. The texts of the block are asked of the
    // memory at once, before the writer needs them.
    static constexpr std::size_t kBlock = 32;

    void fill_block(std::size_t first) const {
        const std::size_t n = std::min(kBlock, view_.rows() - first), width = cols();
        const std::string* blank = view_.blanked() ? &*view_.blanked() : nullptr;
        block_.resize(kBlock * width);
        block_styles_.assign(kBlock, xlsx::StyleId{-1});
        std::size_t table_rows[kBlock];
        for (std::size_t i = 0; i < n; ++i) table_rows[i] = view_.table_row(first + i);
        if (lead_) {
            numbers_.resize(kBlock);
            for (std::size_t i = 0; i < n; ++i) {
                numbers_[i] = Cell(static_cast<double>(table_rows[i] + 2));
                block_[i * width] = &numbers_[i];
            }
        }
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const Column& col = *columns_[c];
            const std::vector<std::uint32_t>* lengths = lengths_[c].get();
            const Cell** to = block_.data() + lead_ + c;
            for (std::size_t i = 0; i < n; ++i, to += width) {
                const Cell& v = col[table_rows[i]];
                *to = &v;
                const std::string* t = v.text_if();
                if (!t) continue;
                if (lengths ? (*lengths)[table_rows[i]] == 0 && !t->empty() : is_blanked(v, blank)) {
                    *to = &empty_text_cell();
                    continue;
                }
                prefetch_text(v);
                if (error_style_ >= 0 && c > 0 && is_error_text(*t)) block_styles_[i] = error_style_;
            }
        }
        block_first_ = first;
        block_rows_ = n;
#if defined(__GNUC__) || defined(__clang__)
        // The next block's cells are asked for now, to be there when it is gathered.
        const std::size_t next = first + n, m = std::min(kBlock, view_.rows() - next);
        for (std::size_t i = 0; i < m; ++i) table_rows[i] = view_.table_row(next + i);
        for (const Column* col : columns_)
            for (std::size_t i = 0; i < m; ++i) __builtin_prefetch(&(*col)[table_rows[i]]);
#endif
    }

    TableView view_;
    std::size_t lead_;
    xlsx::StyleId error_style_;
    std::vector<const Column*> columns_;
    std::vector<Lengths> lengths_;
    mutable Cell number_;
    mutable std::vector<const Cell*> block_;
    mutable std::vector<xlsx::StyleId> block_styles_;
    mutable std::vector<Cell> numbers_;
    mutable std::size_t block_first_ = 0, block_rows_ = 0;
};

const Cell& empty_text_cell() {
    static const Cell kEmpty{std::string()};
    return kEmpty;
}

// The character lengths of a column's text cells (0 for other cells and for
// the blanked text).
Lengths count_lengths(const Column& col, const std::optional<std::string>& blank) {
    std::vector<std::uint32_t> lengths(col.size(), 0);
    for (std::size_t r = 0; r < col.size(); ++r) {
        if (r + kAhead < col.size()) prefetch_text(col[r + kAhead]);
        if (const std::string* t = col[r].text_if(); t && !t->empty() && !is_blanked(col[r], blank ? &*blank : nullptr))
            lengths[r] = static_cast<std::uint32_t>(text_length(*t));
    }
    return std::make_shared<const std::vector<std::uint32_t>>(std::move(lengths));
}

}  // namespace

// The lengths counted while a SharedTextLengths lives, by table, column and
// blanked text. A table is known by its owner: the entry holds it weakly,
// so that a table made later at the same place is never taken for it, and
// the entries of tables gone are dropped.
class SharedTextLengths::Store {
public:
    // Counts the columns of the view's table that the view shows and that
    // are not counted yet (as the view shows them: with its blanked text),
    // on several threads when there are many cells: a large table is shown
    // first while the report's other work waits for it.
    void count_shown(const TableView& v) {
        if (v.cols() * v.table().rows() < kManyCells) return;
        const std::string blank = v.blanked().value_or(std::string());
        std::vector<std::size_t> wanted;
        for (std::size_t c = 0; c < v.cols(); ++c) {
            const std::size_t table_col = v.table_col(c);
            if (std::find(wanted.begin(), wanted.end(), table_col) == wanted.end() &&
                !columns_.contains(Key{v.shared(), table_col, blank}))
                wanted.push_back(table_col);
        }
        const std::size_t threads =
            std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, wanted.size()});
        if (threads < 2 || wanted.size() * v.table().rows() < kManyCells) return;
        // Per column: the table's counts, and the view's when it blanks a text.
        std::vector<std::pair<Lengths, Lengths>> counted(wanted.size());
        std::vector<std::exception_ptr> failures(threads);
        std::atomic<std::size_t> next{0};
        const auto work = [&](std::size_t t) {
            try {
                for (std::size_t i; (i = next++) < wanted.size();) {
                    const Column& col = v.table().col(wanted[i]);
                    // The map is only read until every thread is done.
                    const auto known = columns_.find(Key{v.shared(), wanted[i], std::string()});
                    Lengths plain = known != columns_.end() ? known->second : count_lengths(col, std::nullopt);
                    if (!blank.empty()) counted[i].second = blanked_lengths(*plain, col, blank);
                    counted[i].first = std::move(plain);
                }
            } catch (...) {
                failures[t] = std::current_exception();
            }
        };
        {
            std::vector<std::jthread> helpers;
            try {
                for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work, t);
            } catch (const std::system_error&) {
                // No more threads to be had: those started and this one count the rest.
            }
            work(0);
        }
        for (const auto& f : failures)
            if (f) std::rethrow_exception(f);
        drop_tables_gone();
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            columns_.emplace(Key{v.shared(), wanted[i], std::string()}, std::move(counted[i].first));
            if (!blank.empty()) columns_.emplace(Key{v.shared(), wanted[i], blank}, std::move(counted[i].second));
        }
    }

    const Lengths& column(const TableView& v, std::size_t table_col) {
        Key key{v.shared(), table_col, v.blanked().value_or(std::string())};
        if (auto it = columns_.find(key); it != columns_.end()) return it->second;
        drop_tables_gone();
        const Column& col = v.table().col(table_col);
        if (key.blank.empty()) return columns_.emplace(std::move(key), count_lengths(col, std::nullopt)).first->second;
        Lengths blanked = blanked_lengths(*column(TableView(v.shared()), table_col), col, key.blank);
        return columns_.emplace(std::move(key), std::move(blanked)).first->second;
    }

private:
    // Below this many cells a table is counted on the calling thread alone.
    static constexpr std::size_t kManyCells = 200'000;

    void drop_tables_gone() {
        std::erase_if(columns_, [](const auto& e) { return e.first.table.expired(); });
    }

    // A view that blanks a text counts as the table does, but for the cells
    // of that text: only texts of its size are looked at again.
    static Lengths blanked_lengths(const std::vector<std::uint32_t>& plain, const Column& col,
                                   const std::string& blank) {
        std::vector<std::uint32_t> lengths = plain;
        for (std::size_t r = 0; r < col.size(); ++r)
            if (is_blanked(col[r], &blank)) lengths[r] = 0;
        return std::make_shared<const std::vector<std::uint32_t>>(std::move(lengths));
    }

    struct Key {
        std::weak_ptr<const Table> table;
        std::size_t col;
        std::string blank;
    };
    struct Before {
        bool operator()(const Key& a, const Key& b) const {
            if (a.table.owner_before(b.table)) return true;
            if (b.table.owner_before(a.table)) return false;
            return std::tie(a.col, a.blank) < std::tie(b.col, b.blank);
        }
    };
    std::map<Key, Lengths, Before> columns_;
};

namespace {

thread_local SharedTextLengths::Store* t_shared_lengths = nullptr;

// Character lengths of the text cells of the tables that several sheets of
// one workbook show, column by column, so that each cell is counted once.
class TextLengths {
public:
    explicit TextLengths(const ViewMap& views) {
        for (const auto& [name, v] : views) ++views_[&v.table()];
    }
    // The lengths of a column of the view's table, or null when they are not
    // kept (the table has only this one sheet).
    Lengths column(const TableView& v, std::size_t table_col) {
        auto n = views_.find(&v.table());
        if (n == views_.end() || n->second < 2) return nullptr;
        auto& lengths = columns_[Key{&v.table(), table_col, v.blanked().value_or(std::string())}];
        if (!lengths) lengths = count_lengths(v.table().col(table_col), v.blanked());
        return lengths;
    }

private:
    using Key = std::tuple<const Table*, std::size_t, std::string>;
    std::map<const Table*, std::size_t> views_;
    std::map<Key, Lengths> columns_;
};

void write_view_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, bool write_index,
                         bool header_when_empty, TextLengths* lengths);

template <class Map>
xlsx::Workbook write_map(const Map& dct_df, bool write_index, bool shorten_names) {
    if (dct_df.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    // The workbook starts with the empty sheet "Sheet", after the tables'
    // sheets. Its name is taken too: a key "Sheet" from the data must not
    // clash with it (the save would fail on the duplicate name).
    xlsx::Workbook wb;
    wb.add_sheet("Sheet");
    text::UniqueNames taken;
    taken.add("Sheet");
    std::unique_ptr<TextLengths> lengths;
    if constexpr (std::is_same_v<Map, ViewMap>) lengths = std::make_unique<TextLengths>(dct_df);
    for (std::size_t p = 0; p < dct_df.size(); ++p) {
        const auto& [key, table] = dct_df[p];
        std::string name = shorten_names ? big_dct_sheet_name(key, p, taken) : key;
        xlsx::Sheet& sheet = wb.insert_sheet(std::move(name), p);
        if constexpr (std::is_same_v<Map, ViewMap>) write_view_to_sheet(wb, sheet, table, write_index, shorten_names, lengths.get());
        else write_table_to_sheet(wb, sheet, table, write_index, shorten_names);
    }
    return wb;
}

}  // namespace

std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::ExceedingQuantity:
            return "Слишком много листов для одного файла Excel: больше 252. Уменьшите количество значений, по которым создаются листы";
        case Failure::PathNotFound: return kPathProblemMessage;
        case Failure::NotWritable: return kCloseFilesMessage;
        case Failure::TooLarge: return kTooLargeMessage;
    }
    return {};
}

SharedTextLengths::SharedTextLengths() : store_(std::make_unique<Store>()), outer_(t_shared_lengths) {
    t_shared_lengths = store_.get();
}

SharedTextLengths::~SharedTextLengths() { t_shared_lengths = outer_; }

TableView::TableView(std::shared_ptr<const Table> table) : table_(std::move(table)) {}

TableView::TableView(std::shared_ptr<const Table> table, std::vector<std::size_t> rows)
    : table_(std::move(table)), rows_(std::make_shared<const std::vector<std::size_t>>(std::move(rows))) {}

TableView& TableView::select_columns(std::vector<std::size_t> columns, std::vector<std::string> names) {
    if (columns.size() != names.size()) throw std::invalid_argument("a name for every column shown");
    if (columns_) {
        // Positions of what the view already shows.
        for (auto& c : columns) c = (*columns_)[c];
    }
    columns_ = std::make_shared<const std::vector<std::size_t>>(std::move(columns));
    names_ = std::make_shared<const std::vector<std::string>>(std::move(names));
    return *this;
}

TableView& TableView::blank_text(std::string text) {
    blank_ = std::move(text);
    return *this;
}

std::size_t TableView::rows() const { return rows_ ? rows_->size() : table_->rows(); }
std::size_t TableView::cols() const { return columns_ ? columns_->size() : table_->cols(); }

const std::string& TableView::name(std::size_t c) const { return names_ ? (*names_)[c] : table_->name(c); }

std::vector<std::string> TableView::names() const { return names_ ? *names_ : table_->names(); }

const Cell& TableView::at(std::size_t r, std::size_t c) const {
    const Cell& v = table_->at(table_row(r), table_col(c));
    return is_blanked(v, blank_ ? &*blank_ : nullptr) ? empty_text_cell() : v;
}

Table TableView::copy() const {
    Table out;
    for (std::size_t c = 0; c < cols(); ++c) {
        Column col;
        col.reserve(rows());
        for (std::size_t r = 0; r < rows(); ++r) col.push_back(at(r, c));
        out.insert_column(c, name(c), std::move(col));
    }
    const Table& t = *table_;
    for (std::size_t l = 0; l < t.labels.levels.size(); ++l) {
        Column level;
        for (std::size_t r = 0; r < rows(); ++r) {
            const std::size_t tr = table_row(r);
            level.push_back(tr < t.labels.levels[l].size() ? t.labels.levels[l][tr] : Cell());
        }
        out.labels.levels.push_back(std::move(level));
    }
    out.labels.level_names = t.labels.level_names;
    if (!t.column_groups.empty())
        for (std::size_t c = 0; c < cols(); ++c) {
            const std::size_t tc = table_col(c);
            out.column_groups.push_back(tc < t.column_groups.size() ? t.column_groups[tc] : std::string());
        }
    return out;
}

ViewMap share_tables(DfMap&& dct_df) {
    ViewMap out;
    out.reserve(dct_df.size());
    for (auto& [name, table] : dct_df)
        out.emplace_back(std::move(name), TableView(std::make_shared<const Table>(std::move(table))));
    dct_df.clear();
    return out;
}

std::string big_dct_sheet_name(const std::string& key, std::size_t position, text::UniqueNames& taken) {
    return short_sheet_name(key, kSheetNameChars, position, taken);
}

std::string shorten_sheet_name(const std::string& name, std::size_t n) {
    std::string out = utf8_prefix(name, n);
    text::replace_sheet_name_chars(out);
    return out;
}

std::string short_sheet_name(const std::string& key, std::size_t chars, std::size_t position, text::UniqueNames& taken) {
    std::string name = shorten_sheet_name(key, chars);
    // An empty key gives no usable name; it is named by its position alone.
    if (name.empty()) name = "_" + std::to_string(position);
    return taken.claim(name, position);
}

void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index,
                          bool header_when_empty) {
    if (table.rows() == 0 && !header_when_empty) return;

    // Row labels: the table's own, or the positions 0, 1, 2, ... in one unnamed level.
    const bool default_labels = table.labels.empty();
    const std::size_t levels = write_index ? (default_labels ? 1 : table.labels.levels.size()) : 0;
    auto level_name = [&](std::size_t l) -> std::string {
        if (default_labels || l >= table.labels.level_names.size()) return {};
        return table.labels.level_names[l];
    };
    auto label = [&](std::size_t l, std::size_t r) -> Cell {
        if (default_labels) return Cell(static_cast<long long>(r));
        const Column& col = table.labels.levels[l];
        return r < col.size() ? col[r] : Cell();
    };

    const std::size_t width = levels + table.cols();
    ColumnWidths widths(width);
    auto put = [&](std::size_t r, std::size_t c, const Cell& v) {
        widths.see(c, v);
        if (!v.missing()) sheet.set(r, c, v);
    };

    std::size_t row = 0;
    // Header: with two levels of names the group name stands only above the
    // first column of each run of adjacent columns of that group.
    const bool two_levels = !table.column_groups.empty();
    if (two_levels) {
        for (std::size_t c = 0; c < table.cols(); ++c) {
            const std::string& g = c < table.column_groups.size() ? table.column_groups[c] : std::string();
            const bool run_start = c == 0 || c > table.column_groups.size() || table.column_groups[c - 1] != g;
            if (run_start) put(row, levels + c, Cell(g));
        }
        ++row;
    }
    for (std::size_t c = 0; c < table.cols(); ++c) put(row, levels + c, Cell(table.name(c)));
    ++row;

    // Label-name row: left out for a single unnamed level.
    if (levels > 0) {
        bool any_name = false;
        for (std::size_t l = 0; l < levels; ++l) any_name = any_name || !level_name(l).empty();
        if (levels > 1 || any_name) {
            for (std::size_t l = 0; l < levels; ++l) put(row, l, Cell(level_name(l)));
            ++row;
        }
    }

    // Data rows. With several label levels a label is left out where it
    // repeats the one above and no outer level changed.
    for (std::size_t r = 0; r < table.rows(); ++r, ++row) {
        bool outer_changed = r == 0;
        for (std::size_t l = 0; l < levels; ++l) {
            Cell v = label(l, r);
            bool same = !outer_changed && levels > 1 && v == label(l, r - 1);
            if (!same) {
                outer_changed = true;
                put(row, l, v);
            }
        }
        for (std::size_t c = 0; c < table.cols(); ++c) put(row, levels + c, table.at(r, c));
    }
    widths.apply(sheet);

    // Totals highlight: rows whose column A holds text containing "Итого",
    // from column A to the last column written.
    if (width == 0) return;
    highlight_rows(wb, sheet, width,
                   [](const std::string& a) { return a.find(kTotalsMark) != std::string::npos; });
}

namespace {

template <class TableRef>
std::size_t put_plain_table(xlsx::Sheet& sheet, TableRef&& table, std::size_t first_row) {
    for (std::size_t c = 0; c < table.cols(); ++c) sheet.set(first_row, c, Cell(table.name(c)));
    for (std::size_t c = 0; c < table.cols(); ++c) {
        auto& col = table.col(c);
        for (std::size_t r = 0; r < table.rows(); ++r)
            if (!col[r].missing()) {
                if constexpr (std::is_const_v<std::remove_reference_t<TableRef>>) sheet.set(first_row + 1 + r, c, col[r]);
                else sheet.set(first_row + 1 + r, c, std::move(col[r]));
            }
    }
    return first_row + 1 + table.rows();
}

}  // namespace

std::size_t write_plain_table(xlsx::Sheet& sheet, const Table& table, std::size_t first_row) {
    return put_plain_table(sheet, table, first_row);
}

std::size_t write_plain_table(xlsx::Sheet& sheet, Table&& table, std::size_t first_row) {
    return put_plain_table(sheet, table, first_row);
}

void highlight_rows(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width,
                    const std::function<bool(const std::string&)>& marked) {
    xlsx::StyleId orange = -1;
    for (std::size_t r = 0; r < sheet.row_count(); ++r) {
        const Cell* a = sheet.get(r, 0);
        const std::string* t = a ? a->text_if() : nullptr;
        if (!t || !marked(*t)) continue;
        if (orange < 0) orange = orange_style(wb);
        for (std::size_t c = 0; c < width; ++c) sheet.set_style(r, c, orange);
    }
}

namespace {

void write_view_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, bool write_index,
                         bool header_when_empty, TextLengths* lengths) {
    // Row labels and two-level names are laid out cell by cell.
    if (write_index || !view.table().column_groups.empty()) {
        write_table_to_sheet(wb, sheet, view.copy(), write_index, header_when_empty);
        return;
    }
    if (view.rows() == 0 && !header_when_empty) return;
    const std::size_t width = view.cols();
    ColumnWidths widths(width);
    for (std::size_t c = 0; c < width; ++c) {
        Cell name(view.name(c));
        widths.see(c, name);
        sheet.set(0, c, std::move(name));
    }
    std::vector<Lengths> column_lengths;
    if (t_shared_lengths) t_shared_lengths->count_shown(view);
    for (std::size_t c = 0; c < width; ++c) {
        // Those a run keeps, else those the workbook keeps.
        Lengths known = t_shared_lengths ? t_shared_lengths->column(view, view.table_col(c))
                        : lengths        ? lengths->column(view, view.table_col(c))
                                         : nullptr;
        column_lengths.push_back(known);
        if (known) {
            for (std::size_t r = 0; r < view.rows(); ++r) widths.see_length(c, (*known)[view.table_row(r)]);
            continue;
        }
        const Column& col = view.table().col(view.table_col(c));
        for (std::size_t r = 0; r < view.rows(); ++r) {
            if (r + kAhead < view.rows()) prefetch_text(col[view.table_row(r + kAhead)]);
            widths.see(c, view.at(r, c));
        }
    }
    widths.apply(sheet);
    if (view.rows() > 0) sheet.set_rows(std::make_shared<ViewRows>(view, false, -1, std::move(column_lengths)), 1);
    if (width == 0) return;
    highlight_rows(wb, sheet, width,
                   [](const std::string& a) { return a.find(kTotalsMark) != std::string::npos; });
}

}  // namespace

void write_table_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, bool write_index,
                          bool header_when_empty) {
    write_view_to_sheet(wb, sheet, view, write_index, header_when_empty, nullptr);
}

xlsx::Workbook write_df_to_excel(const DfMap& dct_df, bool write_index) {
    return write_map(dct_df, write_index, false);
}

xlsx::Workbook write_df_to_excel(DfMap&& dct_df, bool write_index) {
    return write_map(share_tables(std::move(dct_df)), write_index, false);
}

xlsx::Workbook write_df_to_excel(const ViewMap& dct_df, bool write_index) {
    return write_map(dct_df, write_index, false);
}

xlsx::Workbook write_df_big_dct_to_excel(const DfMap& dct_df, bool write_index) {
    return write_map(dct_df, write_index, true);
}

xlsx::Workbook write_df_big_dct_to_excel(DfMap&& dct_df, bool write_index) {
    return write_map(share_tables(std::move(dct_df)), write_index, true);
}

xlsx::Workbook write_df_big_dct_to_excel(const ViewMap& dct_df, bool write_index) {
    return write_map(dct_df, write_index, true);
}

xlsx::Workbook write_df_kontingent_to_excel(const DfMap& dct_df, bool write_index) {
    xlsx::Workbook wb = write_map(dct_df, write_index, true);
    for (std::size_t p = 0; p < dct_df.size(); ++p) {
        xlsx::Sheet& sheet = wb.sheet_at(p);
        sheet.set_column_width(0, 30);
        for (std::size_t r = 1; r < sheet.row_count(); ++r) {
            const xlsx::StyleId id = sheet.style_at(r, 0);
            xlsx::CellStyle st = id >= 0 ? wb.style(id) : xlsx::CellStyle{};
            st.halign = xlsx::HAlign::Left;
            st.wrap = true;
            sheet.set_style(r, 0, wb.add_style(st));
        }
    }
    return wb;
}

xlsx::Workbook& del_sheet(xlsx::Workbook& wb, const std::vector<std::string>& lst_name_sheet) {
    for (const auto& name : lst_name_sheet) wb.remove_sheet(name);
    return wb;
}

xlsx::Workbook write_error_sheet(const Table& errors, const std::vector<double>& widths) {
    xlsx::Workbook wb(true);
    xlsx::Sheet& sheet = wb.sheet_at(0);
    write_plain_table(sheet, errors);
    for (std::size_t c = 0; c < widths.size(); ++c) sheet.set_column_width(c, widths[c]);
    return wb;
}

xlsx::CellStyle export_header_style() {
    xlsx::CellStyle head;
    head.bold = true;
    head.halign = xlsx::HAlign::Center;
    head.left.style = head.right.style = head.top.style = head.bottom.style = xlsx::BorderStyle::Thin;
    return head;
}

xlsx::Workbook write_table_export(const Table& table, bool write_index) {
    xlsx::Workbook wb(false);
    xlsx::Sheet& s = wb.add_sheet("Sheet1");
    const xlsx::StyleId head = wb.add_style(export_header_style());
    const std::size_t first = write_index ? 1 : 0;
    for (std::size_t c = 0; c < table.cols(); ++c) s.set(0, first + c, Cell(table.name(c)), head);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        if (write_index) s.set(r + 1, 0, Cell(static_cast<double>(r)), head);
        for (std::size_t c = 0; c < table.cols(); ++c)
            if (const Cell& v = table.at(r, c); !v.missing()) s.set(r + 1, first + c, v);
    }
    return wb;
}

xlsx::StyleId orange_style(xlsx::Workbook& wb) {
    xlsx::CellStyle st;
    st.font_color = 0x000000;
    st.fill_color = 0xFFA500;
    return wb.add_style(st);
}

namespace {

constexpr std::size_t kWrapWidth = 80;

// The width rule of the structuring writer, applied once the sheet is written.
void fit_up_widths(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::size_t width) {
    std::vector<std::size_t> longest(width, 0);
    for (std::size_t r = 0; r < sheet.row_count(); ++r)
        for (const auto& e : sheet.row_entries(r))
            if (const std::string* t = e.value.text_if(); t && e.col < width)
                longest[e.col] = std::max(longest[e.col], text::utf8_length(*t));
    xlsx::StyleId wrap = -1;
    for (std::size_t c = 0; c < width; ++c) {
        const std::size_t w = longest[c] + 2;
        if (w < kWrapWidth) {
            sheet.set_column_width(c, static_cast<double>(w + 3));
            continue;
        }
        sheet.set_column_width(c, static_cast<double>(kWrapWidth));
        if (wrap < 0) {
            xlsx::CellStyle st;
            st.halign = xlsx::HAlign::Left;
            st.wrap = true;
            wrap = wb.add_style(st);
        }
        for (std::size_t r = 0; r < sheet.row_count(); ++r)
            if (sheet.get(r, c)) sheet.set_style(r, c, wrap);
    }
}

bool holds_error(const Cell* c) {
    const std::string* t = c ? c->text_if() : nullptr;
    return t && is_error_text(*t);
}


}  // namespace

void write_df_up_to_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, const Table& table, bool write_index) {
    if (!write_index) {
        write_plain_table(sheet, table);
        fit_up_widths(wb, sheet, table.cols());
        return;
    }
    Table indexed = table;
    Column positions;
    positions.reserve(table.rows());
    for (std::size_t r = 0; r < table.rows(); ++r) positions.emplace_back(static_cast<double>(r));
    indexed.insert_column(0, "", std::move(positions));
    write_plain_table(sheet, std::move(indexed));
    fit_up_widths(wb, sheet, indexed.cols());
}

xlsx::Workbook write_df_up_to_excel(const DfMap& dct_df, bool write_index) {
    if (dct_df.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    xlsx::Workbook wb(true);
    for (std::size_t p = 0; p < dct_df.size(); ++p)
        write_df_up_to_sheet(wb, wb.insert_sheet(dct_df[p].first, p), dct_df[p].second, write_index);
    return wb;
}

void write_table_view(xlsx::Workbook& wb, xlsx::Sheet& sheet, const TableView& view, const ViewLook& look) {
    const std::size_t lead = look.row_number_column.empty() ? 0 : 1;
    const std::size_t width = lead + view.cols();
    if (view.rows() == 0 && !look.header_when_empty) return;

    const xlsx::StyleId orange = look.highlight_errors ? orange_style(wb) : -1;
    std::vector<Cell> names;
    names.reserve(width);
    if (lead) names.emplace_back(look.row_number_column);
    for (std::size_t c = 0; c < view.cols(); ++c) names.emplace_back(view.name(c));
    // Errors are looked for from the view's second column on.
    bool header_error = false;
    for (std::size_t c = lead + 1; c < width; ++c) header_error = header_error || (orange >= 0 && holds_error(&names[c]));
    for (std::size_t c = 0; c < width; ++c) sheet.set(0, c, names[c], header_error ? orange : -1);

    if (look.fit_widths) {
        ColumnWidths widths(width);
        for (std::size_t c = 0; c < width; ++c) widths.see(c, names[c]);
        // Row numbers are numbers and give no width.
        for (std::size_t c = 0; c < view.cols(); ++c) {
            const Column& col = view.table().col(view.table_col(c));
            if (view.blanked()) {
                for (std::size_t r = 0; r < view.rows(); ++r) widths.see(lead + c, view.at(r, c));
            } else if (view.rows() != view.table().rows()) {
                for (std::size_t r = 0; r < view.rows(); ++r) widths.see(lead + c, col[view.table_row(r)]);
            } else {
                widths.see_column(lead + c, col);
            }
        }
        widths.apply(sheet, look.max_width);
    }
    if (view.rows() > 0) sheet.set_rows(std::make_shared<ViewRows>(view, lead > 0, orange), 1);
}

xlsx::Workbook write_df_highlighting_error_to_excel(DfMap dct_df) {
    return write_df_highlighting_error_to_excel(share_tables(std::move(dct_df)));
}

xlsx::Workbook write_df_highlighting_error_to_excel(const ViewMap& views) {
    if (views.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    xlsx::Workbook wb(false);
    text::UniqueNames taken;
    ViewLook look;
    look.max_width = 40;
    look.highlight_errors = true;
    for (std::size_t p = 0; p < views.size(); ++p)
        write_table_view(wb, wb.add_sheet(short_sheet_name(views[p].first, kSheetNameChars, p, taken)), views[p].second,
                         look);
    return wb;
}

xlsx::Workbook write_df_to_excel_error_prep_list(DfMap dct_df) {
    if (dct_df.size() > kMaxSheets) throw Error(Failure::ExceedingQuantity);
    const ViewMap views = share_tables(std::move(dct_df));
    xlsx::Workbook wb(false);
    ViewLook look;
    look.max_width = 60;
    for (const auto& [name, view] : views) write_table_view(wb, wb.add_sheet(name), view, look);
    return wb;
}

namespace {

// Values of a column with their counts, read when the workbook is saved;
// the values stay where they are, kept alive by their owner.
class CountRows : public xlsx::RowSource {
public:
    struct Row {
        const Cell* value;
        double count;
    };
    CountRows(std::shared_ptr<const void> owner, std::vector<Row> rows)
        : owner_(std::move(owner)), rows_(std::move(rows)) {}
    std::size_t rows() const override { return rows_.size(); }
    std::size_t cols() const override { return 2; }
    const Cell& at(std::size_t row, std::size_t col) const override {
        if (col == 0) return *rows_[row].value;
        count_ = Cell(rows_[row].count);
        return count_;
    }

private:
    std::shared_ptr<const void> owner_;
    std::vector<Row> rows_;
    mutable Cell count_;  // rewritten for every row
};

}  // namespace

void write_counts_sheet(xlsx::Workbook& wb, xlsx::Sheet& sheet, std::shared_ptr<const void> owner, const Column& col,
                        bool orange_total) {
    const table_ops::Grouping g = table_ops::group_column(col);
    const std::vector<std::size_t> counts = g.counts();
    std::vector<std::size_t> groups;
    std::size_t total = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g.keys[i].empty()) continue;  // empty cells are not counted
        groups.push_back(i);
        total += counts[i];
    }
    std::stable_sort(groups.begin(), groups.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });

    sheet.set(0, 1, Cell("Количество"));
    sheet.set_column_width(0, 50);
    const xlsx::StyleId total_style = orange_total ? orange_style(wb) : xlsx::StyleId{-1};

    std::vector<CountRows::Row> rows;
    rows.reserve(groups.size());
    for (std::size_t i : groups) rows.push_back({&col[g.first_row[i]], static_cast<double>(counts[i])});
    const std::size_t total_row = 1 + rows.size();
    sheet.set_rows(std::make_shared<CountRows>(std::move(owner), std::move(rows)), 1);
    sheet.set(total_row, 0, Cell(table_ops::kTotal), total_style);
    sheet.set(total_row, 1, Cell(static_cast<double>(total)), total_style);
}

}  // namespace veltara::support_functions
