#include "platform/xlsx/xlsx_write_rows.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/folders.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_write_package.h"
#include "platform/xlsx/xlsx_write_zip.h"

namespace veltara::xlsx::bulk {

namespace {

bool plain_value(const Cell& v) { return v.is_text() || v.is_number() || v.is_bool(); }

// The whole sheet part, a piece at a time: the part libxlsxwriter wrote up
// to its rows, the tail's rows, then the rest of that part. The cancel
// request is looked at before every piece.
class TailPart {
public:
    TailPart(std::string head, std::string rest, const Sheet& sheet, std::size_t first_row,
             const std::filesystem::path& file, const MessageSink* cancel)
        : head_(std::move(head)), rest_(std::move(rest)), rows_(sheet, first_row, file, cancel) {}

    // Appends the next piece; false once the part is done.
    bool produce(detail::ByteBuffer& out) {
        if (!head_sent_) {
            out.append(head_);
            head_sent_ = true;
            return true;
        }
        if (rows_.produce(out)) return true;
        if (rest_sent_) return false;
        out.append(rest_);
        rest_sent_ = true;
        return true;
    }

private:
    std::string head_, rest_;
    detail::SheetRows rows_;
    bool head_sent_ = false, rest_sent_ = false;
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
        // libzip takes the system's own names.
        za_ = zip_open(system_path_text(file).c_str(), flags, &err);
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

void add_tails(const std::filesystem::path& package, const std::vector<Tail>& tails, const std::filesystem::path& file,
               const MessageSink* cancel) {
    ZipHandle main(package, 0);
    std::vector<std::string> names;
    std::vector<std::unique_ptr<TailPart>> sources;
    for (const Tail& t : tails) {
        names.push_back("xl/worksheets/sheet" + std::to_string(t.sheet_index + 1) + ".xml");
        const zip_int64_t index = zip_name_locate(main.get(), names.back().c_str(), 0);
        if (index < 0) throw std::runtime_error("no part " + names.back());
        auto [head, rest] = split_part(read_entry(main.get(), static_cast<zip_uint64_t>(index)), *t.sheet);
        sources.push_back(
            std::make_unique<TailPart>(std::move(head), std::move(rest), *t.sheet, t.first_row, file, cancel));
        // Deleted and added anew rather than replaced: libzip keeps the old
        // entry's compression for a replaced entry.
        if (zip_delete(main.get(), static_cast<zip_uint64_t>(index)) != 0) main.fail();
    }

    // Each part is deflated into an archive of its own beside the package, by
    // the zip writer of the plain path, the parts in parallel (no more
    // threads than cores); the package then takes them as they are.
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < tails.size(); ++i) {
        std::filesystem::path side = package;
        side += "." + std::to_string(i);
        files.push_back(std::move(side));
    }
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
                detail::ZipWriter part(files[i], package);
                part.add(names[i], [&](detail::ByteBuffer& out) { return sources[i]->produce(out); });
                part.finish();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    {
        // Saves on other threads (a save queue's workers) hold their cores:
        // this one adds threads only while cores are free.
        const detail::Cores extra(tails.size() - 1);
        for (std::size_t t = 0; t < extra.taken(); ++t) workers.emplace_back(work);
        work();
        for (auto& w : workers) w.join();
    }
    if (cancel) cancel->check_cancel();
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);

    std::vector<ZipHandle> parts;
    for (std::size_t i = 0; i < tails.size(); ++i) {
        parts.emplace_back(files[i], ZIP_RDONLY);
        main.add(names[i], zip_source_zip(main.get(), parts.back().get(), 0, 0, 0, -1), 0);
    }
    main.close();
}

}  // namespace veltara::xlsx::bulk
