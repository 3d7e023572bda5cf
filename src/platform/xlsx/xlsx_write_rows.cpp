#include "platform/xlsx/xlsx_write_rows.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/folders.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"

namespace veltara::xlsx::bulk {

namespace {

constexpr std::size_t kMaxTextChars = 32767;
constexpr std::size_t kMaxCols = 16384;
// Bytes of sheet XML made ready at a time for libzip to deflate.
constexpr std::size_t kChunkBytes = 1 << 18;

bool plain_value(const Cell& v) { return v.is_text() || v.is_number() || v.is_bool(); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Text as libxlsxwriter writes it: & < > escaped, control characters other
// than tab and line feed as _xHHHH_.
void append_escaped(std::string& out, std::string_view s) {
    static const char* kHex = "0123456789ABCDEF";
    std::size_t run = 0;  // start of the characters not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u >= 0x3F || (u >= 0x20 && u != '&' && u != '<' && u != '>') || u == '\t' || u == '\n') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (u) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                out += "_x00";
                out += kHex[u >> 4];
                out += kHex[u & 15];
                out += '_';
        }
    }
    out.append(s.data() + run, s.size() - run);
}

// Writes the rows of one tail as sheet XML, a chunk at a time: the sheet's
// own cells, or the rows of its source below them.
class RowWriter {
public:
    RowWriter(const Sheet& sheet, std::size_t first_row) : sheet_(sheet), row_(first_row) {
        for (std::size_t c = 0; c < sheet.col_count(); ++c) letters_.push_back(column_letters(c));
    }

    bool done() const { return row_ >= sheet_.row_count(); }
    std::size_t truncated() const { return truncated_; }

    // Appends rows to `out` until it holds about `bytes` or the rows end.
    void fill(std::string& out, std::size_t bytes) {
        while (!done() && out.size() < bytes) write_row(out, row_++);
    }

private:
    void ref(std::string& out, std::size_t col, std::string_view row) {
        out += "<c r=\"";
        out += letters_[col];
        out += row;
        out += '"';
    }

    void write_row(std::string& out, std::size_t r) {
        sheet_.row_cells(r, cells_);
        if (cells_.empty()) return;
        char num[32];
        const auto n = std::to_chars(num, num + sizeof num, r + 1);
        const std::string_view row(num, static_cast<std::size_t>(n.ptr - num));
        out += "<row r=\"";
        out += row;
        out += "\">";
        for (const auto& c : cells_) write_cell(out, c.col, *c.value, row);
        out += "</row>";
    }

    void write_text(std::string& out, std::size_t col, std::string_view row, std::string_view text) {
        if (text.size() > kMaxTextChars && text::utf8_length(text) > kMaxTextChars) {
            text = text.substr(0, text::utf8_prefix_bytes(text, kMaxTextChars));
            ++truncated_;
        }
        ref(out, col, row);
        out += " t=\"inlineStr\"><is><t";
        if (!text.empty() && (is_blank(text.front()) || is_blank(text.back()))) out += " xml:space=\"preserve\"";
        out += '>';
        append_escaped(out, text);
        out += "</t></is></c>";
    }

    void write_cell(std::string& out, std::size_t col, const Cell& v, std::string_view row) {
        if (v.is_text()) {
            write_text(out, col, row, v.text());
        } else if (v.is_bool()) {
            ref(out, col, row);
            out += v.boolean_value() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
        } else {
            const double d = v.number();
            if (std::isnan(d)) return;
            // Excel holds no infinite numbers; the value stays readable as text.
            if (std::isinf(d)) return write_text(out, col, row, d > 0 ? "inf" : "-inf");
            char num[40];
            // 16 significant digits, as libxlsxwriter writes numbers.
            const auto n = std::to_chars(num, num + sizeof num, d, std::chars_format::general, 16);
            ref(out, col, row);
            out += "><v>";
            out.append(num, static_cast<std::size_t>(n.ptr - num));
            out += "</v></c>";
        }
    }

    const Sheet& sheet_;
    std::size_t row_;
    std::vector<std::string> letters_;
    std::vector<Sheet::CellRef> cells_;
    std::size_t truncated_ = 0;
};

// The whole sheet part as libzip reads it: the part libxlsxwriter wrote up
// to its rows, the tail's rows, then the rest of that part.
class SheetSource {
public:
    SheetSource(std::string head, std::string rest, const Sheet& sheet, std::size_t first_row,
                const MessageSink* cancel)
        : head_(std::move(head)), rest_(std::move(rest)), sheet_(sheet), first_row_(first_row), cancel_(cancel) {
        zip_error_init(&error_);
    }
    ~SheetSource() { zip_error_fini(&error_); }

    std::size_t truncated() const { return rows_ ? rows_->truncated() : 0; }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<SheetSource*>(self)->handle(data, len, cmd);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        try {
            switch (cmd) {
                case ZIP_SOURCE_OPEN:
                    rows_ = std::make_unique<RowWriter>(sheet_, first_row_);
                    buffer_ = head_;
                    pos_ = 0;
                    rest_sent_ = false;
                    return 0;
                case ZIP_SOURCE_READ: return read(static_cast<char*>(data), len);
                case ZIP_SOURCE_CLOSE: return 0;
                case ZIP_SOURCE_STAT: {
                    auto* st = static_cast<zip_stat_t*>(data);
                    zip_stat_init(st);
                    st->mtime = 315532800;  // 1980-01-01, as libxlsxwriter stamps its parts
                    st->valid |= ZIP_STAT_MTIME;
                    return sizeof(zip_stat_t);
                }
                case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
                case ZIP_SOURCE_FREE: return 0;
                case ZIP_SOURCE_SUPPORTS:
                    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                          ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
                default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
            }
        } catch (...) {
            zip_error_set(&error_, ZIP_ER_MEMORY, 0);
            return -1;
        }
    }

    zip_int64_t read(char* data, zip_uint64_t len) {
        if (pos_ == buffer_.size()) {
            if (cancel_ && cancel_->cancel_requested()) {
                zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            buffer_.clear();
            pos_ = 0;
            rows_->fill(buffer_, kChunkBytes);
            if (buffer_.empty() && !rest_sent_) {
                buffer_ = rest_;
                rest_sent_ = true;
            }
        }
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), buffer_.size() - pos_);
        std::memcpy(data, buffer_.data() + pos_, n);
        pos_ += n;
        return static_cast<zip_int64_t>(n);
    }

    std::string head_, rest_;
    const Sheet& sheet_;
    std::size_t first_row_;
    const MessageSink* cancel_;
    std::unique_ptr<RowWriter> rows_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool rest_sent_ = false;
    zip_error_t error_;
};

// The used area of a sheet as a dimension reference ("A1:J300001").
std::string dimension(const Sheet& sheet) {
    std::size_t first_row = sheet.row_count(), first_col = kMaxCols;
    for (std::size_t r = 0; r < sheet.row_count() && r < first_row; ++r) {
        const auto& entries = sheet.row_entries(r);
        if (entries.empty()) continue;
        first_row = r;
        first_col = entries.front().col;
    }
    if (const RowSource* source = sheet.row_source(); source && source->rows() > 0 && source->cols() > 0) {
        first_row = std::min(first_row, sheet.row_source_start());
        first_col = 0;
    }
    for (std::size_t r = first_row; r < sheet.row_count(); ++r)
        for (const auto& e : sheet.row_entries(r)) first_col = std::min(first_col, e.col);
    if (first_col == kMaxCols) first_col = 0;
    return cell_name({first_row, first_col}) + ":" + cell_name({sheet.row_count() - 1, sheet.col_count() - 1});
}

// An open libzip archive, discarded unless closed.
class ZipHandle {
public:
    ZipHandle(const std::filesystem::path& file, int flags) {
        int err = 0;
        za_ = zip_open(path_text(file).c_str(), flags, &err);
        if (!za_) {
            zip_error_t e;
            zip_error_init_with_code(&e, err);
            std::string reason = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw std::runtime_error(reason);
        }
    }
    ~ZipHandle() {
        if (za_) zip_discard(za_);
    }
    ZipHandle(ZipHandle&& o) noexcept : za_(std::exchange(o.za_, nullptr)) {}
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;

    zip_t* get() const { return za_; }
    [[noreturn]] void fail() const { throw std::runtime_error(zip_strerror(za_)); }
    // Writes the archive; throws when that fails.
    void close() {
        if (zip_close(za_) != 0) fail();
        za_ = nullptr;
    }
    // Adds an entry from `src` (which it then owns) under `name`, deflated at `level`.
    void add(const std::string& name, zip_source_t* src, std::uint32_t level) {
        if (!src) fail();
        const zip_int64_t index = zip_file_add(za_, name.c_str(), src, 0);
        if (index < 0) {
            zip_source_free(src);
            fail();
        }
        if (level > 0 && zip_set_file_compression(za_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level) != 0)
            fail();
    }

private:
    zip_t* za_ = nullptr;
};

std::string read_entry(zip_t* za, zip_uint64_t index) {
    zip_stat_t st;
    if (zip_stat_index(za, index, 0, &st) != 0) throw std::runtime_error(zip_strerror(za));
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(za, index, 0), &zip_fclose);
    if (!f) throw std::runtime_error(zip_strerror(za));
    std::string out(static_cast<std::size_t>(st.size), '\0');
    if (zip_fread(f.get(), out.data(), st.size) != static_cast<zip_int64_t>(st.size))
        throw std::runtime_error("cannot read a sheet part back");
    return out;
}

// Splits the sheet part libxlsxwriter wrote around the end of its rows and
// gives it the dimension of the whole sheet.
std::pair<std::string, std::string> split_part(std::string xml, const Sheet& sheet) {
    const std::string dim_open = "<dimension ref=\"";
    if (auto d = xml.find(dim_open); d != std::string::npos) {
        const auto start = d + dim_open.size();
        const auto end = xml.find('"', start);
        if (end != std::string::npos) xml.replace(start, end - start, dimension(sheet));
    }
    if (auto empty = xml.find("<sheetData/>"); empty != std::string::npos)
        return {xml.substr(0, empty) + "<sheetData>", "</sheetData>" + xml.substr(empty + 12)};
    const auto close = xml.rfind("</sheetData>");
    if (close == std::string::npos) throw std::runtime_error("the sheet part holds no rows element");
    return {xml.substr(0, close), xml.substr(close)};
}

}  // namespace

std::size_t plain_tail_start(const Sheet& sheet, std::size_t min_cells) {
    const std::size_t rows = sheet.row_count();
    if (sheet.hide_unused_rows() || rows == 0) return rows;
    // Rows that something besides plain cells reaches stay with libxlsxwriter.
    std::size_t start = 0;
    if (!sheet.row_options().empty()) start = std::max(start, sheet.row_options().rbegin()->first + 1);
    for (const auto& m : sheet.merged_ranges()) start = std::max(start, m.last_row + 1);
    for (const auto& [at, m] : sheet.array_formulas()) start = std::max(start, m.last_row + 1);
    for (const auto& [at, link] : sheet.hyperlinks()) start = std::max(start, at.first + 1);
    for (const auto& [at, comment] : sheet.comments()) start = std::max(start, at.first + 1);
    // One look at every row, in order (a row source is read in row order):
    // the tail starts after the last row that is not plain.
    std::size_t first = start, cells = 0;
    std::vector<Sheet::CellRef> row;
    for (std::size_t r = start; r < rows; ++r) {
        sheet.row_cells(r, row);
        const bool plain = std::all_of(row.begin(), row.end(), [&](const Sheet::CellRef& c) {
            return c.style < 0 && plain_value(*c.value) && (sheet.formula_count() == 0 || !sheet.formula(r, c.col));
        });
        if (plain) {
            cells += row.size();
        } else {
            first = r + 1;
            cells = 0;
        }
    }
    return cells >= min_cells ? first : rows;
}

std::size_t add_tails(const std::filesystem::path& package, const std::vector<Tail>& tails, const MessageSink* cancel) {
    ZipHandle main(package, 0);
    std::vector<std::string> names;
    std::vector<std::unique_ptr<SheetSource>> sources;
    for (const Tail& t : tails) {
        names.push_back("xl/worksheets/sheet" + std::to_string(t.sheet_index + 1) + ".xml");
        const zip_int64_t index = zip_name_locate(main.get(), names.back().c_str(), 0);
        if (index < 0) throw std::runtime_error("no part " + names.back());
        auto [head, rest] = split_part(read_entry(main.get(), static_cast<zip_uint64_t>(index)), *t.sheet);
        sources.push_back(
            std::make_unique<SheetSource>(std::move(head), std::move(rest), *t.sheet, t.first_row, cancel));
        // Deleted and added anew rather than replaced: libzip keeps the old
        // entry's compression for a replaced entry.
        if (zip_delete(main.get(), static_cast<zip_uint64_t>(index)) != 0) main.fail();
    }

    // Each part is deflated into an archive of its own beside the package,
    // the parts in parallel; the package then takes them as they are.
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < tails.size(); ++i) files.push_back(u8path(path_text(package) + "." + std::to_string(i)));
    struct Cleanup {
        const std::vector<std::filesystem::path>& files;
        ~Cleanup() {
            std::error_code ec;
            for (const auto& f : files) std::filesystem::remove(f, ec);
        }
    } cleanup{files};
    std::vector<std::exception_ptr> failures(tails.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < tails.size();) {
            try {
                ZipHandle part(files[i], ZIP_CREATE | ZIP_TRUNCATE);
                part.add(names[i], zip_source_function(part.get(), &SheetSource::callback, sources[i].get()), 1);
                part.close();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(tails.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (auto& w : workers) w.join();
    if (cancel) cancel->check_cancel();
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);

    std::vector<ZipHandle> parts;
    for (std::size_t i = 0; i < tails.size(); ++i) {
        parts.emplace_back(files[i], ZIP_RDONLY);
        main.add(names[i], zip_source_zip(main.get(), parts.back().get(), 0, 0, 0, -1), 0);
    }
    main.close();
    std::size_t truncated = 0;
    for (const auto& s : sources) truncated += s->truncated();
    return truncated;
}

}  // namespace veltara::xlsx::bulk
