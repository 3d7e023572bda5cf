#include "platform/xlsx/xlsx_read_sheet.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace veltara::xlsx {

namespace {

enum class ValueType { Number, Shared, Str, Inline, Bool, Error, IsoDate };

// Digits only, no blanks or sign: the common form of indexes and row numbers.
bool parse_digits(std::string_view s, std::size_t& out) {
    if (s.empty() || s.size() > 18) return false;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    out = v;
    return true;
}

// Numbers that read back to exactly the text they are written as: an
// optional '-', digits without a needless leading zero, an optional fraction
// that does not end in '0' (and starts with a non-zero digit after a whole
// part of 0), at most 15 significant digits, not "-0". Any such decimal is
// the shortest text of the double nearest to it, and that text is written
// without an exponent, so a sheet read as text keeps it as it stands.
enum class PlainNumber { No, Integer, Decimal };

PlainNumber plain_number(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    std::size_t int0 = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t int_digits = i - int0;
    if (int_digits == 0 || int_digits > 15) return PlainNumber::No;
    const bool zero_whole = s[int0] == '0';
    if (zero_whole && int_digits > 1) return PlainNumber::No;
    if (i == n) return zero_whole && int0 > 0 ? PlainNumber::No : PlainNumber::Integer;
    if (s[i] != '.') return PlainNumber::No;
    std::size_t f0 = ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t frac_digits = i - f0;
    if (i != n || frac_digits == 0 || s[n - 1] == '0') return PlainNumber::No;
    if (zero_whole ? (s[f0] == '0' || frac_digits > 15) : int_digits + frac_digits > 15) return PlainNumber::No;
    return PlainNumber::Decimal;
}

// The value of a PlainNumber::Integer text (exact: at most 15 digits).
double integer_value(std::string_view s) {
    bool neg = !s.empty() && s[0] == '-';
    long long v = 0;
    for (std::size_t i = neg ? 1 : 0; i < s.size(); ++i) v = v * 10 + (s[i] - '0');
    return static_cast<double>(neg ? -v : v);
}

std::string cell_label(std::size_t row, std::size_t col) {
    std::string s = column_letters(col);
    if (row) s += std::to_string(row);
    return s;
}

bool ident_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// At f[i]: an optional '$' and 1-3 letters (a column) or 1-7 digits (a row).
// Returns the end, or i when there is none.
std::size_t match_part(std::string_view f, std::size_t i, bool letters, bool& anchored, long long& value) {
    std::size_t j = i;
    anchored = j < f.size() && f[j] == '$';
    if (anchored) ++j;
    std::size_t k = j;
    long long v = 0;
    while (k < f.size() && (letters ? is_letter(f[k]) : is_digit(f[k])) && k - j < (letters ? 3u : 7u)) {
        v = letters ? v * 26 + ((f[k] | 0x20) - 'a' + 1) : v * 10 + (f[k] - '0');
        ++k;
    }
    if (k == j) return i;
    value = v;
    return k;
}

}  // namespace

std::string shift_formula(std::string_view f, long long drow, long long dcol) {
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t i = 0;
    auto col_text = [&](bool anchored, long long c, bool& bad) {
        long long n = anchored ? c : c + dcol;
        if (n < 1 || n > static_cast<long long>(kMaxCols)) bad = true;
        return (anchored ? "$" : "") + (bad ? std::string() : column_letters(static_cast<std::size_t>(n - 1)));
    };
    auto row_text = [&](bool anchored, long long r, bool& bad) {
        long long n = anchored ? r : r + drow;
        if (n < 1 || n > static_cast<long long>(kMaxRows)) bad = true;
        return (anchored ? "$" : "") + std::to_string(n);
    };
    while (i < f.size()) {
        char c = f[i];
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == close) {
                    if (close != ']' && j + 1 < f.size() && f[j + 1] == close) {
                        j += 2;  // a doubled quote inside the text
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        bool at_start = i == 0 || !ident_char(f[i - 1]);
        if (at_start && (c == '$' || is_letter(c) || is_digit(c))) {
            bool a1 = false, a2 = false;
            long long v1 = 0, v2 = 0;
            std::size_t p = match_part(f, i, true, a1, v1);
            std::size_t q = p > i ? match_part(f, p, false, a2, v2) : i;
            bool followed_ok = [&](std::size_t k) {
                return k >= f.size() || (!ident_char(f[k]) && f[k] != '(' && f[k] != '!' && f[k] != '$');
            }(q);
            if (p > i && q > p && followed_ok) {
                // A cell reference.
                bool bad = false;
                std::string ref = col_text(a1, v1, bad) + row_text(a2, v2, bad);
                out += bad ? "#REF!" : ref;
                i = q;
                continue;
            }
            // Whole columns (A:C) or whole rows (1:3).
            auto whole_span = [&](bool letters) {
                long long x1 = 0, x2 = 0;
                bool b1 = false, b2 = false;
                std::size_t e1 = match_part(f, i, letters, b1, x1);
                if (e1 == i || e1 >= f.size() || f[e1] != ':') return false;
                std::size_t e2 = match_part(f, e1 + 1, letters, b2, x2);
                if (e2 == e1 + 1 || (e2 < f.size() && (ident_char(f[e2]) || f[e2] == '(' || f[e2] == '!'))) return false;
                bool bad = false;
                std::string ref = letters ? col_text(b1, x1, bad) + ":" + col_text(b2, x2, bad)
                                          : row_text(b1, x1, bad) + ":" + row_text(b2, x2, bad);
                out += bad ? "#REF!" : ref;
                i = e2;
                return true;
            };
            if (whole_span(true) || whole_span(false)) continue;
            // A name, a function or a number: copied as it stands.
            std::size_t j = i;
            while (j < f.size() && (ident_char(f[j]) || f[j] == '$')) ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

bool parse_ref_parts(std::string_view ref, std::size_t& col, std::size_t& row) {
    const char* p = ref.data();
    const char* const e = p + ref.size();
    if (p < e && *p == '$') ++p;
    const char* const l0 = p;
    std::size_t c = 0;
    for (; p < e; ++p) {
        // Letters of either case; 0..25, anything else past it.
        unsigned u = (static_cast<unsigned char>(*p) | 0x20u) - static_cast<unsigned char>('a');
        if (u >= 26) break;
        if (p - l0 == 3) return false;  // a fourth letter
        c = c * 26 + u + 1;
    }
    if (p == l0) return false;
    if (p < e && *p == '$') ++p;
    const char* const d0 = p;
    std::size_t r = 0;
    for (; p < e; ++p) {
        unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned char>('0');
        if (d >= 10) break;
        if (p - d0 == 7) return false;  // an eighth digit
        r = r * 10 + d;
    }
    if (p != e) return false;
    if (c > kMaxCols || r > kMaxRows || (p > d0 && r == 0)) return false;
    col = c - 1;
    row = r;
    return true;
}

void stream_sheet_rows(ByteSource& src, std::vector<char>& buffer, const SheetReadContext& ctx, RowSink& sink) {
    using Tok = XmlScanner::Token;
    XmlScanner x(src, buffer);
    const CellMode mode = ctx.mode;

    std::string vbuf, fbuf, isbuf;
    // Values of a row whose number is not known yet (no r on the row and
    // none on its cells so far); given to the sink once it is.
    std::vector<std::pair<std::size_t, Cell>> pending;

    bool in_data = false;
    // Row state.
    bool in_row = false;
    std::size_t row_no = 0, last_row = 0;
    bool row_has_value = false;
    std::size_t next_col = 0;
    // Cell state.
    bool in_cell = false;
    std::size_t col = 0;
    std::size_t style = 0;
    ValueType vt = ValueType::Number;
    bool have_v = false, have_is = false;
    int in_v = 0, in_f = 0, in_t = 0, in_rph = 0;
    // Shared formulas: the master cell's text and place, by shared index.
    struct SharedMaster {
        std::string text;
        std::size_t row = 0, col = 0;
    };
    std::unordered_map<std::size_t, SharedMaster> shared_masters;
    bool f_shared = false;
    std::size_t f_si = 0;

    auto flush_pending = [&]() {
        for (auto& [c, v] : pending) sink.cell(row_no, c, std::move(v));
        pending.clear();
    };

    // The value of the cell just closed; a missing cell when it holds none.
    auto cell_value = [&]() -> Cell {
        std::size_t cur_row = row_no ? row_no : last_row + 1;
        if (mode == CellMode::Formula && f_shared && !fbuf.empty()) {
            shared_masters[f_si] = SharedMaster{fbuf, cur_row, col};
        }
        if (mode == CellMode::Formula && !fbuf.empty()) return Cell("=" + fbuf);
        if (mode == CellMode::Formula && f_shared) {
            auto it = shared_masters.find(f_si);
            if (it != shared_masters.end()) {
                const SharedMaster& master = it->second;
                return Cell("=" + shift_formula(master.text,
                                                static_cast<long long>(cur_row) - static_cast<long long>(master.row),
                                                static_cast<long long>(col) - static_cast<long long>(master.col)));
            }
        }
        switch (vt) {
            case ValueType::Error:
                return Cell();
            case ValueType::Shared: {
                if (!have_v) return Cell();
                std::size_t idx = 0;
                if (!parse_digits(vbuf, idx)) {
                    if (trim_xml_blank(vbuf).empty()) return Cell();
                    if (!parse_xml_uint(vbuf, idx)) idx = ~std::size_t{0};
                }
                if (!ctx.strings || idx >= ctx.strings->size())
                    throw XmlError("cell " + cell_label(row_no, col) + " points to shared string '" +
                                   vbuf.substr(0, 32) + "', which does not exist");
                return Cell(std::string(ctx.strings->at(idx)));
            }
            case ValueType::Str:
                if (!have_v) return Cell();
                unescape_stored_string(vbuf);
                return Cell(std::move(vbuf));
            case ValueType::Inline:
                if (have_is) {
                    unescape_stored_string(isbuf);
                    return Cell(std::move(isbuf));
                }
                if (have_v) return Cell(std::move(vbuf));
                return Cell();
            case ValueType::Bool: {
                if (!have_v) return Cell();
                auto v = trim_xml_blank(vbuf);
                bool b;
                if (v == "1" || v == "true") b = true;
                else if (v == "0" || v == "false") b = false;
                else throw XmlError("cell " + cell_label(row_no, col) + " holds no logical value");
                return mode == CellMode::Text ? Cell(b ? "True" : "False") : Cell::boolean(b);
            }
            case ValueType::IsoDate: {
                if (!have_v || trim_xml_blank(vbuf).empty()) return Cell();
                DateTime d;
                if (!parse_xml_iso_date(vbuf, d)) throw XmlError("cell " + cell_label(row_no, col) + " holds no date");
                return mode == CellMode::Text ? Cell(d.iso()) : Cell(d);
            }
            case ValueType::Number: {
                if (!have_v) return Cell();
                const bool is_date = ctx.styles && ctx.styles->is_date(static_cast<std::uint32_t>(style));
                double d;
                switch (plain_number(vbuf)) {
                    case PlainNumber::Integer:
                        if (mode == CellMode::Text && !is_date) return Cell(std::move(vbuf));
                        d = integer_value(vbuf);
                        break;
                    case PlainNumber::Decimal:
                        if (mode == CellMode::Text && !is_date) return Cell(std::move(vbuf));
                        [[fallthrough]];
                    case PlainNumber::No:
                        if (trim_xml_blank(vbuf).empty()) return Cell();
                        if (!parse_xml_double(vbuf, d))
                            throw XmlError("cell " + cell_label(row_no, col) + " holds no number");
                        break;
                }
                if (is_date) {
                    if (auto dt = DateTime::from_excel_serial(d, ctx.date1904))
                        return mode == CellMode::Text ? Cell(dt->iso()) : Cell(*dt);
                }
                return mode == CellMode::Text ? Cell(number_to_text(d)) : Cell(d);
            }
        }
        return Cell();
    };

    auto finish_cell = [&]() {
        Cell value = cell_value();
        if (value.missing()) return;
        row_has_value = true;
        if (row_no) sink.cell(row_no, col, std::move(value));
        else pending.emplace_back(col, std::move(value));
    };

    for (;;) {
        Tok tok = x.next();
        if (tok == Tok::Eof) return;
        if (tok == Tok::Start) {
            std::string_view name = x.name();
            if (in_cell) {
                if (name == "v") {
                    in_v = 1;
                    have_v = true;
                    vbuf.clear();
                } else if (name == "f") {
                    in_f = 1;
                    fbuf.clear();
                    std::string_view raw;
                    f_shared = x.attr("t", raw) && raw == "shared" && x.attr("si", raw) && parse_xml_uint(raw, f_si);
                } else if (name == "is") {
                    have_is = true;
                } else if (name == "rPh") {
                    ++in_rph;
                } else if (name == "t" && have_is && !in_rph) {
                    in_t = 1;
                }
                continue;
            }
            const std::size_t depth = x.depth();
            if (in_row) {
                if (name != "c" || depth != 4) {
                    x.skip_element();
                    continue;
                }
                in_cell = true;
                vt = ValueType::Number;
                style = 0;
                have_v = have_is = false;
                f_shared = false;
                vbuf.clear();
                fbuf.clear();
                isbuf.clear();
                in_rph = 0;
                // The first of each attribute counts, as a lookup by name would give.
                std::string_view ref, s_raw, t_raw;
                bool have_r = false, have_s = false, have_t = false;
                for (const auto& a : x.attrs()) {
                    if (a.name.size() != 1) continue;
                    switch (a.name[0]) {
                        case 'r':
                            if (!have_r) ref = a.raw, have_r = true;
                            break;
                        case 's':
                            if (!have_s) s_raw = a.raw, have_s = true;
                            break;
                        case 't':
                            if (!have_t) t_raw = a.raw, have_t = true;
                            break;
                        default:
                            break;
                    }
                }
                if (!ref.empty()) {
                    std::size_t r = 0;
                    if (!parse_ref_parts(ref, col, r))
                        throw XmlError("a malformed or out-of-range cell reference '" +
                                       std::string(ref.substr(0, 32)) + "'");
                    if (row_no == 0 && r != 0) {
                        if (r <= last_row) throw XmlError("rows are not in ascending order");
                        row_no = r;
                        flush_pending();
                    }
                } else {
                    col = next_col;
                    if (col >= kMaxCols) throw XmlError("a row with more than 16384 cells");
                }
                next_col = col + 1;
                if (have_s && !parse_digits(s_raw, style) && !parse_xml_uint(s_raw, style)) style = 0;
                if (have_t) {
                    if (t_raw == "s") vt = ValueType::Shared;
                    else if (t_raw == "str") vt = ValueType::Str;
                    else if (t_raw == "inlineStr") vt = ValueType::Inline;
                    else if (t_raw == "b") vt = ValueType::Bool;
                    else if (t_raw == "e") vt = ValueType::Error;
                    else if (t_raw == "d") vt = ValueType::IsoDate;
                    else vt = ValueType::Number;
                }
                if (x.self_closing()) {
                    x.skip_element();
                    in_cell = false;
                }
                continue;
            }
            if (!in_data) {
                if (depth == 2 && name == "sheetData") in_data = true;
                else if (depth == 2) x.skip_element();
                continue;
            }
            if (depth == 3 && name == "row") {
                in_row = true;
                row_has_value = false;
                next_col = 0;
                row_no = 0;
                std::string_view raw;
                if (x.attr("r", raw) && !raw.empty()) {
                    if ((!parse_digits(raw, row_no) && !parse_xml_uint(raw, row_no)) || row_no == 0 || row_no > kMaxRows)
                        throw XmlError("a row number out of range '" + std::string(raw.substr(0, 32)) + "'");
                    if (row_no <= last_row) throw XmlError("rows are not in ascending order");
                }
                if (x.self_closing()) {
                    // An empty (perhaps styled) row: nothing to give.
                    x.skip_element();
                    in_row = false;
                    last_row = row_no ? row_no : last_row + 1;
                }
                continue;
            }
            x.skip_element();
            continue;
        }
        if (tok == Tok::Text) {
            if (!in_cell) continue;
            if (in_v) x.append_text(vbuf);
            else if (in_f) x.append_text(fbuf);
            else if (in_t) x.append_text(isbuf);
            continue;
        }
        // End.
        if (!in_data) continue;
        std::size_t depth = x.depth();
        if (in_cell) {
            if (depth == 3) {
                in_cell = false;
                finish_cell();
            } else {
                std::string_view name = x.name();
                if (name == "v") in_v = 0;
                else if (name == "f") in_f = 0;
                else if (name == "t") in_t = 0;
                else if (name == "rPh" && in_rph) --in_rph;
            }
            continue;
        }
        if (in_row && depth == 2) {
            in_row = false;
            if (row_no == 0) {
                row_no = last_row + 1;
                if (row_no > kMaxRows) throw XmlError("more than 1048576 rows");
                flush_pending();
            }
            last_row = row_no;
            if (!row_has_value) continue;
            if (!sink.end_row(row_no)) return;
            continue;
        }
        if (depth == 1) return;  // </sheetData>: the rest of the sheet holds no cells
    }
}

void stream_sheet_rows(ByteSource& src, std::vector<char>& buffer, const SheetReadContext& ctx,
                       const std::function<bool(RowView)>& fn) {
    // Gathers each row's values for the callback.
    class Rows : public RowSink {
    public:
        explicit Rows(const std::function<bool(RowView)>& f) : fn_(f) { cells_.reserve(64); }
        void cell(std::size_t, std::size_t col, Cell&& value) override {
            if (cells_.size() <= col) cells_.resize(col + 1);
            cells_[col] = std::move(value);
        }
        bool end_row(std::size_t row) override {
            while (!cells_.empty() && cells_.back().missing()) cells_.pop_back();
            bool go_on = fn_(RowView{row, cells_});
            cells_.clear();
            return go_on;
        }

    private:
        const std::function<bool(RowView)>& fn_;
        std::vector<Cell> cells_;
    } rows(fn);
    stream_sheet_rows(src, buffer, ctx, rows);
}

unsigned attr_outline_level(const XmlScanner& x) {
    std::string_view raw;
    std::size_t v = 0;
    if (x.attr("outlineLevel", raw) && parse_xml_uint(raw, v)) return static_cast<unsigned>(std::min<std::size_t>(v, 7));
    return 0;
}

SheetInfo stream_sheet_info(ByteSource& src, std::vector<char>& buffer) {
    using Tok = XmlScanner::Token;
    XmlScanner x(src, buffer);
    SheetInfo info;
    std::size_t last_row = 0;
    bool pane_seen = false;
    for (;;) {
        Tok tok = x.next();
        if (tok == Tok::Eof) break;
        if (tok != Tok::Start) continue;
        std::string_view name = x.name();
        std::size_t depth = x.depth();
        std::string_view raw;
        if (depth == 4 && name == "pane" && !pane_seen) {
            // The first sheet view's pane.
            pane_seen = true;
            if (x.attr("state", raw) && (raw == "frozen" || raw == "frozenSplit")) {
                auto xs = attr_number(x, "xSplit").value_or(0), ys = attr_number(x, "ySplit").value_or(0);
                if (xs >= 0 && ys >= 0 && xs < kMaxCols && ys < kMaxRows && (xs > 0 || ys > 0))
                    info.frozen = CellRef{static_cast<std::size_t>(ys), static_cast<std::size_t>(xs)};
            }
        } else if (depth == 2 && name == "sheetFormatPr") {
            info.default_row_height = attr_number(x, "defaultRowHeight");
            info.default_column_width = attr_number(x, "defaultColWidth");
        } else if (depth == 3 && name == "col") {
            std::size_t lo = 0, hi = 0;
            if (!x.attr("min", raw) || !parse_xml_uint(raw, lo) || !x.attr("max", raw) || !parse_xml_uint(raw, hi) || lo == 0 ||
                hi < lo)
                continue;
            hi = std::min(hi, kMaxCols);
            if (lo > hi) continue;
            ColumnInfo c;
            c.first = lo - 1;
            c.last = hi - 1;
            c.width = attr_number(x, "width");
            c.hidden = attr_flag(x, "hidden");
            c.outline_level = attr_outline_level(x);
            info.columns.push_back(c);
        } else if (depth == 3 && name == "row") {
            std::size_t r = 0;
            if (!x.attr("r", raw) || !parse_xml_uint(raw, r)) r = last_row + 1;
            if (r == 0 || r > kMaxRows) throw XmlError("a row number out of range");
            last_row = r;
            RowInfo ri;
            ri.row = r - 1;
            if (attr_flag(x, "customHeight")) ri.height = attr_number(x, "ht");
            ri.hidden = attr_flag(x, "hidden");
            ri.outline_level = attr_outline_level(x);
            if (ri.height || ri.hidden || ri.outline_level) info.rows.push_back(ri);
            x.skip_element();
        } else if (depth == 3 && name == "mergeCell") {
            if (x.attr("ref", raw))
                if (auto range = parse_range(raw)) info.merged.push_back(*range);
        }
    }
    return info;
}

}  // namespace veltara::xlsx
