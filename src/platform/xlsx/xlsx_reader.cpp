#include "platform/xlsx/xlsx_reader.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "platform/xlsx/xlsx_read_package.h"
#include "platform/xlsx/xlsx_read_sheet.h"
#include "platform/xlsx/xlsx_read_xml.h"

namespace veltara::xlsx {

namespace {

// A table of more cells than this (about 2 GB of cells) is refused rather
// than exhausting the computer's memory; a full 1,048,576-row sheet of 47
// columns still fits.
constexpr std::size_t kMaxTableCells = 50'000'000;

// After this many data rows the table's final size is estimated, so that its
// columns are allocated once instead of growing by doubling (every fresh
// memory page costs time on first touch).
constexpr std::size_t kEstimateAfterRows = 4096;

// Reserves room for the rows the rest of the part will likely hold: the rows
// so far scaled by the part's size over the bytes read so far. The sizes are
// only a hint; they are bounded by what the entry may inflate to at all.
void reserve_estimate(std::vector<Column>& cols, std::size_t rows, const EntrySource& in) {
    if (cols.empty() || in.consumed() == 0) return;
    std::uint64_t total = std::min<std::uint64_t>(in.declared_size(), in.compressed_size() * kRatioLimit);
    total = std::min(total, kMaxEntryBytes);
    if (total <= in.consumed()) return;
    double estimate = static_cast<double>(rows) * static_cast<double>(total) / static_cast<double>(in.consumed()) * 1.02;
    double cap = std::min<double>(1048576.0, static_cast<double>(kMaxTableCells / cols.size()));
    auto n = static_cast<std::size_t>(std::min(estimate, cap));
    try {
        for (auto& c : cols) c.reserve(n);
    } catch (const std::bad_alloc&) {
        // Only a hint: the columns grow as needed instead.
    }
}

}  // namespace

struct Reader::Impl {
    Package pkg;
    std::vector<std::string> names;

    explicit Impl(const std::filesystem::path& file) : pkg(file) {
        for (const auto& s : pkg.sheets()) names.push_back(s.name);
    }

    // Streams a sheet's cells to a RowSink or a row callback.
    template <class Consumer>
    void stream(std::string_view sheet, CellMode mode, Consumer& consumer);
};

Reader::Reader(const std::filesystem::path& file) : impl_(std::make_unique<Impl>(file)) {}
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

const std::vector<std::string>& Reader::sheet_names() const { return impl_->names; }

bool Reader::has_sheet(std::string_view name) const { return impl_->pkg.sheet(name) != nullptr; }

namespace {

// Puts each value straight into its column of the table being read.
class TableSink : public RowSink {
public:
    TableSink(std::size_t header_row, std::string_view sheet, const std::string& label)
        : header_row_(header_row), sheet_(sheet), label_(label) {}

    // The sheet part being read, whose sizes give the table's likely height.
    void watch(const EntrySource& in) { in_ = &in; }

    [[noreturn]] void too_big() const {
        throw XlsxError("Лист «" + std::string(sheet_) + "» слишком велик для чтения: " + label_ +
                            " (more than 50 million cells)",
                        XlsxError::Kind::TableTooLarge);
    }

    void cell(std::size_t row, std::size_t col, Cell&& value) override {
        if (row < header_row_) return;
        if (row == header_row_) {
            if (header.size() <= col) header.resize(col + 1);
            header[col] = std::move(value);
            return;
        }
        const std::size_t idx = row - header_row_ - 1;
        if (col >= cols.size()) {
            if (idx + 1 > kMaxTableCells / (col + 1)) too_big();
            cols.resize(col + 1);
            max_rows_ = kMaxTableCells / cols.size();
        } else if (idx + 1 > max_rows_) {
            too_big();
        }
        Column& c = cols[col];
        if (c.size() > idx) {
            c[idx] = std::move(value);  // the same place twice in a row: the later value counts
            return;
        }
        if (c.size() < idx) c.resize(idx);
        c.push_back(std::move(value));
    }

    bool end_row(std::size_t row) override {
        if (row <= header_row_) return true;
        nrows = row - header_row_;
        if (nrows >= kEstimateAfterRows && !estimated_) {
            estimated_ = true;
            if (in_) reserve_estimate(cols, nrows, *in_);
        }
        return true;
    }

    std::vector<Cell> header;
    std::vector<Column> cols;
    std::size_t nrows = 0;

private:
    std::size_t header_row_;
    std::string_view sheet_;
    const std::string& label_;
    const EntrySource* in_ = nullptr;
    std::size_t max_rows_ = kMaxTableCells;
    bool estimated_ = false;
};

}  // namespace

template <class Consumer>
void Reader::Impl::stream(std::string_view sheet, CellMode mode, Consumer& consumer) {
    const SheetEntry& e = pkg.sheet_with_part(sheet);
    SheetReadContext ctx;
    ctx.styles = &pkg.styles();
    ctx.strings = &pkg.shared_strings();
    ctx.date1904 = pkg.date1904();
    ctx.mode = mode;
    ZipEntryStream in = pkg.open_part(e.part);
    EntrySource src(in);
    if constexpr (std::is_same_v<Consumer, TableSink>) consumer.watch(src);
    try {
        stream_sheet_rows(src, pkg.buffer(), ctx, consumer);
    } catch (const XmlError& err) {
        pkg.fail_part(e.part, err);
    } catch (const ZipError& err) {
        pkg.fail_part(e.part, err);
    }
}

void Reader::for_each_row(std::string_view sheet, CellMode mode, const std::function<bool(RowView)>& fn) const {
    impl_->stream(sheet, mode, fn);
}

Table Reader::read_table(std::string_view sheet, CellMode mode, std::size_t header_row) const {
    if (header_row == 0) header_row = 1;
    TableSink sink(header_row, sheet, impl_->pkg.label());
    impl_->stream(sheet, mode, sink);
    std::vector<Column>& cols = sink.cols;
    const std::size_t nrows = sink.nrows;
    std::size_t width = std::max(cols.size(), sink.header.size());
    if (width > 0 && nrows > kMaxTableCells / width) sink.too_big();
    cols.resize(width);
    for (auto& c : cols) c.resize(nrows);
    std::vector<std::string> names = name_header(sink.header, width);
    Table t;
    for (std::size_t c = 0; c < width; ++c) t.insert_column(c, std::move(names[c]), std::move(cols[c]));
    return t;
}

std::vector<std::string> Reader::read_header(std::string_view sheet, std::size_t header_row) const {
    if (header_row == 0) header_row = 1;
    std::vector<Cell> header;
    for_each_row(sheet, CellMode::Text, [&](RowView r) {
        if (r.number == header_row) header = std::move(r.cells);
        return r.number < header_row;
    });
    return name_header(header, header.size());
}

SheetInfo Reader::read_sheet_info(std::string_view sheet) const {
    Package& pkg = impl_->pkg;
    const SheetEntry& e = pkg.sheet_with_part(sheet);
    ZipEntryStream in = pkg.open_part(e.part);
    EntrySource src(in);
    try {
        return stream_sheet_info(src, pkg.buffer());
    } catch (const XmlError& err) {
        pkg.fail_part(e.part, err);
    } catch (const ZipError& err) {
        pkg.fail_part(e.part, err);
    }
}

std::vector<std::string> name_header(const std::vector<Cell>& cells, std::size_t width) {
    std::vector<std::string> names(width);
    for (std::size_t i = 0; i < width; ++i) {
        const Cell* c = i < cells.size() ? &cells[i] : nullptr;
        if (!c || c->empty_or_missing()) names[i] = "Unnamed: " + std::to_string(i);
        else names[i] = c->to_text();
    }
    // A repeated name gets ".1", ".2", ...; a suffixed name that the header
    // already holds as a real name is passed over, so real names stay as written.
    std::unordered_set<std::string> real(names.begin(), names.end());
    std::unordered_set<std::string> used;
    std::unordered_map<std::string, std::size_t> next_suffix;
    for (auto& n : names) {
        if (used.insert(n).second) continue;
        std::size_t& k = next_suffix[n];
        if (k == 0) k = 1;
        std::string cand;
        for (;;) {
            cand = n + "." + std::to_string(k++);
            if (!real.count(cand) && !used.count(cand)) break;
        }
        used.insert(cand);
        n = std::move(cand);
    }
    return names;
}

}  // namespace veltara::xlsx
