/*
 * Reads one worksheet part as a stream and turns it into cell values or layout settings, without
 * building a tree of the XML. SheetScanner pulls tokens, settles row and column numbers, expands
 * shared formulas and hands raw cells, row starts and ends and other sheet elements to a
 * SheetHandler. ValueHandler makes typed values of the raw cells for a RowSink, while InfoHandler
 * gathers row, column, merge and pane settings. Rows must come in ascending order, and a handler
 * that returns false from row_end ends the scan. Damaged content is reported by throwing XmlError.
 */
#include "platform/xlsx/xlsx_read_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace veltara::xlsx {

namespace {

// Digits only, no blanks or sign: the common form of indexes and row numbers.
bool parse_digits(std::string_view s, std::size_t& out) {
    // Eighteen digits stay below 10^18, so v cannot overflow 64 bits. On failure out is left as it
    // was, which lets parse_index try the slower parser next.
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

// "-12.5" has two whole digits and one fraction digit and is a Decimal; "007", "1.50" and "1E5"
// are No and have to go through a real number parser.
PlainNumber plain_number(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    std::size_t int0 = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t int_digits = i - int0;
    // This also turns away "" and "-" before s[int0] is read below.
    if (int_digits == 0 || int_digits > 15) return PlainNumber::No;
    const bool zero_whole = s[int0] == '0';
    if (zero_whole && int_digits > 1) return PlainNumber::No;
    // "0" is an Integer but "-0" is not: integer_value goes through a long long, which has no
    // negative zero.
    if (i == n) return zero_whole && int0 > 0 ? PlainNumber::No : PlainNumber::Integer;
    if (s[i] != '.') return PlainNumber::No;
    std::size_t f0 = ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t frac_digits = i - f0;
    if (i != n || frac_digits == 0 || s[n - 1] == '0') return PlainNumber::No;
    // After a whole part of 0 the fraction alone holds the significant digits, so only it is
    // counted; otherwise both parts are added up. "0.05" is refused here, "123.456" counts as 6
    // digits.
    if (zero_whole ? (s[f0] == '0' || frac_digits > 15) : int_digits + frac_digits > 15) return PlainNumber::No;
    return PlainNumber::Decimal;
}

// The value of a PlainNumber::Integer text (exact: at most 15 digits).
double integer_value(std::string_view s) {
    // Nothing is checked here, so the text must already have passed plain_number. Fifteen digits
    // stay below 2^53, which makes the cast to double exact.
    bool neg = !s.empty() && s[0] == '-';
    long long v = 0;
    for (std::size_t i = neg ? 1 : 0; i < s.size(); ++i) v = v * 10 + (s[i] - '0');
    return static_cast<double>(neg ? -v : v);
}

// Takes a 1-based row and a 0-based column: row 3, column 1 gives "B3". Row 0 stands for an
// unknown row and leaves just the letters.
std::string cell_label(std::size_t row, std::size_t col) {
    std::string s = column_letters(col);
    if (row) s += std::to_string(row);
    return s;
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters; counting them in keeps a non-ASCII
// name in one piece.
bool ident_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// At f[i]: an optional '$' and 1-3 letters (a column) or 1-7 digits (a row).
// Returns the end, or i when there is none.
std::size_t match_part(std::string_view f, std::size_t i, bool letters, bool& anchored, long long& value) {
    // Columns are read in base 26 with A as 1, so "AB" is 1 * 26 + 2 = 28; "| 0x20" folds upper
    // case to lower. The length caps keep the value small but not within the sheet: "ZZZ" gives
    // 18278, and the range check is left to shift_formula.
    std::size_t j = i;
    anchored = j < f.size() && f[j] == '$';
    if (anchored) ++j;
    std::size_t k = j;
    long long v = 0;
    while (k < f.size() && (letters ? is_letter(f[k]) : is_digit(f[k])) && k - j < (letters ? 3u : 7u)) {
        v = letters ? v * 26 + ((f[k] | 0x20) - 'a' + 1) : v * 10 + (f[k] - '0');
        ++k;
    }
    // Returning i and not j leaves a lone '$' unconsumed.
    if (k == j) return i;
    value = v;
    return k;
}

}  // namespace

// Walks the text once, moving relative references and copying the rest. With drow 2 and dcol 1,
// "A1*$B$2+SUM(C:C)" becomes "B3*$B$2+SUM(D:D)": A1 moves both ways, the '$' parts stay, and SUM
// is no reference because no row digits or colon follow it.
std::string shift_formula(std::string_view f, long long drow, long long dcol) {
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t i = 0;
    auto col_text = [&](bool anchored, long long c, bool& bad) {
        long long n = anchored ? c : c + dcol;
        // The flag is shared by the parts of one reference and is not reset here, so a single part
        // off the sheet turns the whole reference into #REF!. Column A moved left by one gives n =
        // 0, and the letters are then skipped because n - 1 would wrap.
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
        // Quoted text, quoted sheet names and bracketed parts are copied untouched, so an "A1"
        // inside them is not shifted. In 'Q1'!A1 the name is copied here and the A1 after the '!'
        // is handled as a reference of its own.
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
            // Without a closing mark j is already at the end; the min keeps it there and the rest
            // of the text is copied.
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // A reference may not begin in the middle of a name. In "_A1" the underscore is copied
        // alone, and the A after it is then no start.
        bool at_start = i == 0 || !ident_char(f[i - 1]);
        if (at_start && (c == '$' || is_letter(c) || is_digit(c))) {
            bool a1 = false, a2 = false;
            long long v1 = 0, v2 = 0;
            std::size_t p = match_part(f, i, true, a1, v1);
            std::size_t q = p > i ? match_part(f, p, false, a2, v2) : i;
            // Looks at what follows the digits: "LOG10(" is a function and "Q1!" a sheet name,
            // though both begin like a cell reference.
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
                // Both ends must be of the same kind with a colon between them. "A1:B2" does not
                // get this far: it is handled as two cell references with the colon copied in
                // between. Until a match is certain, neither out nor i is touched, so the second
                // try starts from the same place.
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
            // The run goes out in one piece, so the E5 in "1E5" stays unshifted. It holds at least
            // the byte at i, so the loop always moves on.
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The scanner

namespace {

// The value of a t attribute as a CellType; anything unknown is a number.
CellType cell_type(std::string_view t) {
    if (t.empty() || t == "n") return CellType::Number;
    if (t == "s") return CellType::SharedString;
    if (t == "str") return CellType::FormulaString;
    if (t == "inlineStr") return CellType::InlineString;
    if (t == "b") return CellType::Boolean;
    if (t == "e") return CellType::Error;
    if (t == "d") return CellType::IsoDate;
    return CellType::Number;
}

// A missing or unknown t means Normal. None is left for cells whose formula was not read at all,
// as set by read_cell.
FormulaKind formula_kind(std::string_view t) {
    if (t == "shared") return FormulaKind::Shared;
    if (t == "array") return FormulaKind::Array;
    if (t == "dataTable") return FormulaKind::DataTable;
    return FormulaKind::Normal;
}

// A whole number attribute: the plain digits most writers use, else any
// form XML allows.
bool parse_index(std::string_view raw, std::size_t& out) { return parse_digits(raw, out) || parse_xml_uint(raw, out); }

// Holds the state of one pass over one sheet: the row counters and shared formulas carry over from
// row to row, so an object cannot be used for a second sheet. The options and the handler are kept
// by reference and must outlive it.
class SheetScanner {
public:
    SheetScanner(ByteSource& src, std::vector<char>& buffer, const ScanOptions& options, SheetHandler& handler)
        : x_(src, buffer), options_(options), handler_(handler) {}

    void read_worksheet();

private:
    // The text of the worksheet's elements, one function each.
    bool read_sheet_data();
    bool read_row();
    void read_cell();
    void read_formula();
    void read_inline_string();

    // Row numbers.
    std::size_t row_number_attribute();
    void row_number_from_cell(std::size_t row);
    void deliver();
    void flush_pending();
    // Skips what the handler left of an element at depth 2.
    void leave_sheet_element();

    XmlScanner x_;
    const ScanOptions& options_;
    SheetHandler& handler_;
    // One cell is reused for the whole sheet. Handlers get it by reference and may move its
    // strings out, so read_cell resets it before filling it again.
    RawCell cell_;
    std::size_t row_ = 0;       // the current row's number, 0 while not known
    std::size_t last_row_ = 0;  // the number of the row before
    // The 0-based column for a cell without an address: one past the cell before it.
    std::size_t next_col_ = 0;
    // Cells of a row whose number is not known yet: a row without a number
    // whose first cells carry no address either.
    std::vector<RawCell> pending_;
    // Shared formulas: the text and place of the cell that holds each.
    struct SharedFormula {
        std::string text;
        std::size_t row = 0, col = 0;
    };
    // Keyed by the si attribute. Rows are 1-based and columns 0-based here, which does no harm as
    // just differences between places are used.
    std::unordered_map<std::size_t, SharedFormula> shared_;
};

void SheetScanner::read_worksheet() {
    using Tok = XmlScanner::Token;
    if (x_.next() != Tok::Start) throw XmlError("no root element");
    for (;;) {
        const Tok tok = x_.next();
        if (tok == Tok::Eof) return;
        if (tok != Tok::Start) continue;
        if (x_.name() == "sheetData") {
            // A false result means the handler has asked to stop, so nothing after the rows is
            // read even when the whole sheet was wanted.
            if (!read_sheet_data() || !options_.whole_sheet) return;
        } else if (options_.whole_sheet) {
            // The handler may read none, part or all of the element. leave_sheet_element then
            // skips the rest, as otherwise its children would be taken for children of the
            // worksheet.
            handler_.sheet_element(x_.name(), x_);
            leave_sheet_element();
        } else {
            x_.skip_element();
        }
    }
}

void SheetScanner::leave_sheet_element() {
    // The root is at depth 1 and its children at depth 2, so the element is closed once the depth
    // falls below 2. If the handler has read it to its end, the loop does not run.
    while (x_.depth() >= 2)
        if (x_.next() == XmlScanner::Token::Eof) throw XmlError("the part ends inside an element");
}

bool SheetScanner::read_sheet_data() {
    using Tok = XmlScanner::Token;
    // The rows and skipped elements use up their own end tags, so an end that takes the depth
    // below this value is that of sheetData itself.
    const std::size_t depth = x_.depth();
    for (;;) {
        const Tok tok = x_.next();
        if (tok == Tok::End && x_.depth() < depth) return true;
        if (tok != Tok::Start) continue;
        // A row can stop the scan, so this loop is not for_each_inner_start's.
        if (x_.name() != "row") x_.skip_element();
        else if (!read_row()) return false;
    }
}

// Gives 0 when the attribute is missing or blank, which leaves the number to the cells or to
// counting. A number that repeats or falls below the last row's throws, so handlers see rows
// strictly ascending.
std::size_t SheetScanner::row_number_attribute() {
    std::string_view raw;
    if (!x_.attr("r", raw) || trim_xml_blank(raw).empty()) return 0;
    std::size_t r = 0;
    if (!parse_index(raw, r) || r == 0 || r > kMaxRows)
        throw XmlError("a row number out of range '" + std::string(raw.substr(0, 32)) + "'");
    if (r <= last_row_) throw XmlError("rows are not in ascending order");
    return r;
}

bool SheetScanner::read_row() {
    row_ = row_number_attribute();
    next_col_ = 0;
    // Without an r attribute this number is provisional. After row 4, a row whose first addressed
    // cell is B9 starts as 5, but its cells and row_end get 9.
    handler_.row_start(row_ ? row_ : last_row_ + 1, x_);
    if (!options_.cells) {
        x_.skip_element();
    } else {
        for_each_inner_start(x_, [&] {
            if (x_.name() == "c") read_cell();
            else x_.skip_element();
        });
    }
    // Neither the row nor a cell gave a number, so the row follows the last one. The cells held
    // back must go out before row_end reports the row as complete.
    if (row_ == 0) {
        if (last_row_ >= kMaxRows) throw XmlError("more than 1048576 rows");
        row_ = last_row_ + 1;
        flush_pending();
    }
    last_row_ = row_;
    return handler_.row_end(row_);
}

// The first cell with a row number settles an unnumbered row. Once row_ is known the row part of
// later addresses is ignored: a cell marked B9 in row 5 is delivered in row 5.
void SheetScanner::row_number_from_cell(std::size_t row) {
    if (row_ != 0 || row == 0) return;
    if (row <= last_row_) throw XmlError("rows are not in ascending order");
    row_ = row;
    // The cells before this one are sent first, so the handler gets them in file order.
    flush_pending();
}

// Collects the attributes and children of one cell and delivers it at the end, when its value and
// formula are both complete.
void SheetScanner::read_cell() {
    cell_.type = CellType::Number;
    cell_.style = 0;
    cell_.has_value = cell_.has_inline = false;
    cell_.value.clear();
    cell_.inline_text.clear();
    cell_.formula_kind = FormulaKind::None;
    cell_.formula.clear();
    cell_.formula_range.clear();

    // The first of each attribute counts, as a lookup by name would give.
    std::string_view ref, style, type;
    bool have_r = false, have_s = false, have_t = false;
    for (const auto& a : x_.attrs()) {
        if (a.name.size() != 1) continue;
        switch (a.name[0]) {
            case 'r': if (!have_r) ref = a.raw, have_r = true; break;
            case 's': if (!have_s) style = a.raw, have_s = true; break;
            case 't': if (!have_t) type = a.raw, have_t = true; break;
            default: break;
        }
    }
    ref = trim_xml_blank(ref);
    // After C1, a cell without an address gets column 3, which is D. Addresses are not checked for
    // order, so a handler may meet a column twice or out of order.
    std::size_t col = next_col_;
    if (!ref.empty()) {
        std::size_t row = 0;
        if (!parse_ref_parts(ref, col, row))
            throw XmlError("a malformed or out-of-range cell reference '" + std::string(ref.substr(0, 32)) + "'");
        row_number_from_cell(row);
    } else if (col >= kMaxCols) {
        throw XmlError("a row with more than 16384 cells");
    }
    next_col_ = col + 1;
    cell_.col = col;
    std::size_t s = 0;
    // An unreadable style stays 0. The clamp keeps a huge number out of range: cut to 32 bits,
    // 4294967297 would become style 1.
    if (have_s && parse_index(style, s)) cell_.style = static_cast<std::uint32_t>(std::min<std::size_t>(s, UINT32_MAX));
    if (have_t) cell_.type = cell_type(trim_xml_blank(type));

    for_each_inner_start(x_, [&] {
        const std::string_view name = x_.name();
        if (name == "v") {
            cell_.has_value = true;
            // element_text appends, so a second v element replaces the first value only because of
            // this clear.
            cell_.value.clear();
            x_.element_text(cell_.value);
        } else if (name == "f" && options_.formulas) {
            read_formula();
        } else if (name == "is") {
            read_inline_string();
        } else {
            x_.skip_element();
        }
    });
    deliver();
}

// One cell of a shared formula holds its text, the others just its si number. If D2 holds "B2*C2",
// an empty formula in D5 with the same si is shifted by 3 rows and 0 columns to "B5*C5". The
// holder must come first in the file; otherwise the formula stays empty and ValueHandler uses the
// stored value.
void SheetScanner::read_formula() {
    std::string_view raw;
    cell_.formula_kind = formula_kind(x_.attr("t", raw) ? trim_xml_blank(raw) : std::string_view());
    std::size_t si = 0;
    const bool shared = cell_.formula_kind == FormulaKind::Shared && x_.attr("si", raw) && parse_xml_uint(raw, si);
    cell_.formula_range.clear();
    if (cell_.formula_kind == FormulaKind::Array && x_.attr("ref", raw)) XmlScanner::decode_attr(raw, cell_.formula_range);
    cell_.formula.clear();
    x_.element_text(cell_.formula);
    // Taken before the text is cleared below, because it decides whether this cell holds the
    // shared formula or borrows it.
    const bool blank = trim_xml_blank(cell_.formula).empty();
    // A data table's formula is no formula a cell can hold.
    if (blank || cell_.formula_kind == FormulaKind::DataTable) cell_.formula.clear();
    if (!shared) return;
    const std::size_t row = row_ ? row_ : last_row_ + 1;
    if (!blank) {
        // A later text under the same si replaces the earlier one for the cells that follow.
        shared_[si] = SharedFormula{cell_.formula, row, cell_.col};
    } else if (auto it = shared_.find(si); it != shared_.end()) {
        const SharedFormula& f = it->second;
        cell_.formula = shift_formula(f.text, static_cast<long long>(row) - static_cast<long long>(f.row),
                                      static_cast<long long>(cell_.col) - static_cast<long long>(f.col));
    }
}

void SheetScanner::read_inline_string() {
    // Set even when no text follows, so an empty inline string counts as present and the reader
    // does not fall back to a v element. The texts of several runs are joined: "ab" and "cd" give
    // "abcd".
    cell_.has_inline = true;
    // Runs (<r>) and their properties are entered; phonetic runs are left out.
    for_each_inner_start(x_, [&] {
        if (x_.name() == "t") x_.element_text(cell_.inline_text);
        else if (x_.name() == "rPh") x_.skip_element();
    });
}

// While the row number is unknown a copy is kept, since cell_ is overwritten by the next cell.
void SheetScanner::deliver() {
    if (row_ == 0) {
        pending_.push_back(cell_);
        return;
    }
    cell_.row = row_;
    handler_.cell(cell_);
}

// Call this only once row_ is set, as that number is stamped on each waiting cell. Clearing the
// list keeps them out of the next row.
void SheetScanner::flush_pending() {
    for (auto& c : pending_) {
        c.row = row_;
        handler_.cell(c);
    }
    pending_.clear();
}

}  // namespace

void scan_sheet(ByteSource& src, std::vector<char>& buffer, const ScanOptions& options, SheetHandler& handler) {
    SheetScanner(src, buffer, options, handler).read_worksheet();
}

// ---------------------------------------------------------------------------
// ISO 8601 values

bool parse_iso_value(std::string_view text, IsoValue& out) {
    // Takes a date, a date with a time, or a time alone, and writes out only on success. "18:00"
    // gives no date, the text "18:00:00" and a day fraction of 64800 / 86400 = 0.75.
    std::string_view s = trim_xml_blank(text);
    IsoValue v;
    std::string_view time = s;
    // A '-' at index 4 marks a date: a time in the accepted form has a digit there. The length
    // check comes first so that the index is valid.
    if (s.size() >= 10 && s[4] == '-') {
        v.has_date = true;
        if (s.size() == 10) {
            if (!parse_xml_iso_date(s, v.date)) return false;
            out = v;
            return true;
        }
        if (s[10] != 'T' && s[10] != ' ') return false;
        time = s.substr(11);
    }
    // hh:mm[:ss[.fff]], then an optional zone (Z, +hh:mm, -hh:mm), dropped.
    auto two = [&](std::size_t at, int& value) {
        if (at + 2 > time.size() || !is_digit(time[at]) || !is_digit(time[at + 1])) return false;
        value = (time[at] - '0') * 10 + (time[at + 1] - '0');
        return true;
    };
    int h = 0, m = 0, sec = 0;
    if (!two(0, h) || time.size() < 5 || time[2] != ':' || !two(3, m)) return false;
    std::size_t i = 5;
    if (i < time.size() && time[i] == ':') {
        if (!two(i + 1, sec)) return false;
        i += 3;
    }
    std::size_t frac_begin = i, frac_end = i;
    if (i < time.size() && (time[i] == '.' || time[i] == ',')) {
        frac_begin = ++i;
        while (i < time.size() && is_digit(time[i])) ++i;
        frac_end = i;
        if (frac_end == frac_begin) return false;
    }
    std::string_view zone = time.substr(i);
    if (!(zone.empty() || zone == "Z" ||
          ((zone[0] == '+' || zone[0] == '-') && (zone.size() == 3 || (zone.size() == 6 && zone[3] == ':')))))
        return false;
    // An hour of 24 and a leap second of 60 are refused.
    if (h > 23 || m > 59 || sec > 59) return false;
    double fraction = 0;
    if (frac_end > frac_begin) {
        // At most nine fraction digits are used. The fraction reaches day_fraction and, for a time
        // alone, time_text; the DateTime keeps whole seconds.
        std::string digits = "0." + std::string(time.substr(frac_begin, std::min<std::size_t>(frac_end - frac_begin, 9)));
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    }
    if (v.has_date) {
        DateTime d;
        if (!parse_xml_iso_date(s.substr(0, 10), d)) return false;
        d.hour = h;
        d.minute = m;
        d.second = sec;
        v.date = d;
    } else {
        // A time alone gets a fixed day to fill the DateTime. Callers have to look at has_date
        // first, as iso_value does, and use time_text or day_fraction instead.
        v.date = DateTime{1899, 12, 31, h, m, sec};
        // The time as written, trailing zeros of the fraction dropped.
        std::string_view digits = time.substr(frac_begin, frac_end - frac_begin);
        while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
        // Room for exactly eight characters and the terminator, which the range check above
        // guarantees is enough.
        char hms[9];
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", h, m, sec);
        v.time_text = hms;
        if (!digits.empty()) (v.time_text += '.') += digits;
    }
    v.day_fraction = (h * 3600.0 + m * 60.0 + sec + fraction) / 86400.0;
    out = std::move(v);
    return true;
}

// ---------------------------------------------------------------------------
// Rows of values

namespace {

// Turns stored cells into values by the reading mode and gives them to a RowSink.
class ValueHandler : public SheetHandler {
public:
    ValueHandler(const SheetReadContext& ctx, RowSink& sink) : ctx_(ctx), sink_(sink) {}

    // Missing values are dropped here, so a cell that has only a style neither reaches the sink
    // nor makes its row count as filled.
    void cell(RawCell& c) override {
        Cell value = value_of(c);
        if (value.missing()) return;
        row_has_value_ = true;
        sink_.cell(c.row, c.col, std::move(value));
    }

    // A row without values is not reported to the sink and cannot stop the scan. For other rows
    // the sink's answer decides whether reading goes on.
    bool row_end(std::size_t row) override {
        if (!row_has_value_) return true;
        row_has_value_ = false;
        return sink_.end_row(row);
    }

private:
    [[noreturn]] static void damaged(const RawCell& c, const std::string& what) {
        throw XmlError("cell " + cell_label(c.row, c.col) + " " + what);
    }

    // In Formula mode a formula text wins over the stored value; a cell without one falls through
    // to its value. Strings may be moved out of c, so its texts must not be used afterwards. An
    // error cell gives the same default Cell as a cell without a value.
    Cell value_of(RawCell& c) const {
        if (ctx_.mode == CellMode::Formula && !c.formula.empty()) return Cell("=" + c.formula);
        switch (c.type) {
            case CellType::Error: return Cell();
            case CellType::SharedString: return shared_string(c);
            case CellType::FormulaString:
                if (!c.has_value) return Cell();
                unescape_stored_string(c.value);
                return Cell(std::move(c.value));
            case CellType::InlineString:
                if (c.has_inline) {
                    unescape_stored_string(c.inline_text);
                    return Cell(std::move(c.inline_text));
                }
                if (c.has_value) return Cell(std::move(c.value));
                return Cell();
            case CellType::Boolean: return logical(c);
            case CellType::IsoDate: return iso_value(c);
            case CellType::Number: return number(c);
        }
        return Cell();
    }

    Cell shared_string(const RawCell& c) const {
        if (!c.has_value) return Cell();
        std::size_t idx = 0;
        if (!parse_digits(c.value, idx)) {
            if (trim_xml_blank(c.value).empty()) return Cell();
            // An unreadable index becomes the largest possible one, so the range check below
            // reports it just like an index past the end.
            if (!parse_xml_uint(c.value, idx)) idx = ~std::size_t{0};
        }
        if (!ctx_.strings || idx >= ctx_.strings->size())
            damaged(c, "points to shared string '" + c.value.substr(0, 32) + "', which does not exist");
        return Cell(std::string(ctx_.strings->at(idx)));
    }

    Cell logical(const RawCell& c) const {
        if (!c.has_value) return Cell();
        const std::string_view v = trim_xml_blank(c.value);
        bool b;
        // damaged() does not return, so b is set on every path that goes on.
        if (v == "1" || v == "true") b = true;
        else if (v == "0" || v == "false") b = false;
        else damaged(c, "holds no logical value");
        return ctx_.mode == CellMode::Text ? Cell(b ? "True" : "False") : Cell::boolean(b);
    }

    Cell iso_value(const RawCell& c) const {
        if (!c.has_value || trim_xml_blank(c.value).empty()) return Cell();
        IsoValue v;
        if (!parse_iso_value(c.value, v)) damaged(c, "holds no date");
        // Without a date the value is a time: its text in Text mode, else the fraction of a day as
        // a number.
        if (!v.has_date) return ctx_.mode == CellMode::Text ? Cell(v.time_text) : Cell(v.day_fraction);
        return ctx_.mode == CellMode::Text ? Cell(v.date.iso()) : Cell(v.date);
    }

    // In Text mode "1.5" passes through as it stands, while "1.50" is parsed and written anew by
    // number_to_text. Text that is not a number throws; a blank value counts as none.
    Cell number(RawCell& c) const {
        if (!c.has_value) return Cell();
        const bool is_date = ctx_.styles && ctx_.styles->is_date(c.style);
        // A date style needs the number itself even in Text mode, because the text is then made
        // from the DateTime.
        const bool as_text = ctx_.mode == CellMode::Text && !is_date;
        double d;
        switch (plain_number(c.value)) {
            case PlainNumber::Integer:
                if (as_text) return Cell(std::move(c.value));
                d = integer_value(c.value);
                break;
            case PlainNumber::Decimal:
                if (as_text) return Cell(std::move(c.value));
                [[fallthrough]];
            case PlainNumber::No:
                if (trim_xml_blank(c.value).empty()) return Cell();
                if (!parse_xml_double(c.value, d)) damaged(c, "holds no number");
                break;
        }
        if (is_date) {
            // A duration counts from the 1900 start whatever the workbook's
            // date system: it is no day of a calendar.
            const bool date1904 = ctx_.date1904 && !ctx_.styles->is_elapsed(c.style);
            // A serial number that gives no DateTime falls through and is returned as a plain
            // number.
            if (auto dt = DateTime::from_excel_serial(d, date1904))
                return ctx_.mode == CellMode::Text ? Cell(dt->iso()) : Cell(*dt);
        }
        return ctx_.mode == CellMode::Text ? Cell(number_to_text(d)) : Cell(d);
    }

    // Both are kept by reference and must outlive the handler.
    const SheetReadContext& ctx_;
    RowSink& sink_;
    bool row_has_value_ = false;
};

}  // namespace

void stream_sheet_rows(ByteSource& src, std::vector<char>& buffer, const SheetReadContext& ctx, RowSink& sink) {
    ValueHandler handler(ctx, sink);
    ScanOptions options;
    // Formulas are read only for the mode that shows them; otherwise the scanner skips them and
    // ValueHandler finds no formula text.
    options.formulas = ctx.mode == CellMode::Formula;
    scan_sheet(src, buffer, options, handler);
}

void stream_sheet_rows(ByteSource& src, std::vector<char>& buffer, const SheetReadContext& ctx,
                       const std::function<bool(RowView)>& fn) {
    // Gathers each row's values for the callback.
    class Rows : public RowSink {
    public:
        explicit Rows(const std::function<bool(RowView)>& f) : fn_(f) { cells_.reserve(64); }
        void cell(std::size_t, std::size_t col, Cell&& value) override {
            // Columns that were left out are filled with default cells, so the index in the row is
            // the column: a lone value in C gives three cells. If a column comes twice, the later
            // value stays.
            if (cells_.size() <= col) cells_.resize(col + 1);
            cells_[col] = std::move(value);
        }
        bool end_row(std::size_t row) override {
            while (!cells_.empty() && cells_.back().missing()) cells_.pop_back();
            // The cells are cleared only after the callback has returned, and before the next row,
            // so no value carries over.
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

// ---------------------------------------------------------------------------
// Layout settings

unsigned attr_outline_level(const XmlScanner& x) {
    // A missing or unreadable level counts as 0 and a larger one is cut to 7, so "9" gives 7.
    std::string_view raw;
    std::size_t v = 0;
    if (x.attr("outlineLevel", raw) && parse_xml_uint(raw, v)) return static_cast<unsigned>(std::min<std::size_t>(v, 7));
    return 0;
}

namespace {

// Collects layout settings as the scan passes them. It expects a scan of the whole sheet and has
// no use for cells.
class InfoHandler : public SheetHandler {
public:
    SheetInfo info;

    void row_start(std::size_t row, const XmlScanner& x) override {
        RowInfo ri;
        // The scanner counts rows from 1, SheetInfo from 0.
        ri.row = row - 1;
        // A height is taken only when the row is marked as having its own; otherwise ht is
        // ignored.
        if (attr_flag(x, "customHeight")) ri.height = attr_number(x, "ht");
        ri.hidden = attr_flag(x, "hidden");
        ri.outline_level = attr_outline_level(x);
        // Rows without any special setting are left out, which keeps the list short on large
        // sheets.
        if (ri.height || ri.hidden || ri.outline_level) info.rows.push_back(ri);
    }
    void cell(RawCell&) override {}

    void sheet_element(std::string_view name, XmlScanner& x) override {
        if (name == "sheetFormatPr") {
            info.default_row_height = attr_number(x, "defaultRowHeight");
            info.default_column_width = attr_number(x, "defaultColWidth");
        } else {
            // Elements that the callback does not consume are entered, which is how a pane inside
            // a sheetView is reached. With the worksheet at depth 1 and sheetViews at 2, such a
            // pane is at depth 4.
            for_each_inner_start(x, [&] {
                const std::string_view child = x.name();
                if (name == "cols" && child == "col") read_col(x);
                else if (name == "mergeCells" && child == "mergeCell") read_merge(x);
                else if (name == "sheetViews" && child == "pane" && x.depth() == 4) read_pane(x);
            });
        }
    }

private:
    bool pane_seen_ = false;

    void read_col(const XmlScanner& x) {
        std::string_view raw;
        std::size_t lo = 0, hi = 0;
        // An entry with missing, unreadable or reversed bounds is left out without an error.
        if (!x.attr("min", raw) || !parse_xml_uint(raw, lo) || !x.attr("max", raw) || !parse_xml_uint(raw, hi) ||
            lo == 0 || hi < lo)
            return;
        // The bounds are 1-based and inclusive: 2 to 4 becomes 1 to 3. An upper bound of 20000 is
        // cut to the last column, and an entry that starts past that column is dropped by the next
        // check.
        hi = std::min(hi, kMaxCols);
        if (lo > hi) return;
        ColumnInfo c;
        c.first = lo - 1;
        c.last = hi - 1;
        c.width = attr_number(x, "width");
        c.hidden = attr_flag(x, "hidden");
        c.outline_level = attr_outline_level(x);
        info.columns.push_back(c);
    }

    void read_merge(const XmlScanner& x) {
        std::string_view raw;
        if (x.attr("ref", raw))
            if (auto range = parse_range(raw)) info.merged.push_back(*range);
    }

    // The first sheet view's pane.
    void read_pane(const XmlScanner& x) {
        if (pane_seen_) return;
        // Set before the pane is checked, so a first pane that is not frozen still keeps those of
        // later views out.
        pane_seen_ = true;
        std::string_view raw;
        if (!x.attr("state", raw) || (raw != "frozen" && raw != "frozenSplit")) return;
        auto xs = attr_number(x, "xSplit").value_or(0), ys = attr_number(x, "ySplit").value_or(0);
        // The split counts are also the 0-based position of the first cell that scrolls: one
        // column and two rows give row 2, column 1, which is B3. The range checks run on the
        // doubles first, because casting a negative or NaN value to an index would be undefined.
        if (xs >= 0 && ys >= 0 && xs < kMaxCols && ys < kMaxRows && (xs > 0 || ys > 0))
            info.frozen = CellRef{static_cast<std::size_t>(ys), static_cast<std::size_t>(xs)};
    }
};

}  // namespace

SheetInfo stream_sheet_info(ByteSource& src, std::vector<char>& buffer) {
    InfoHandler handler;
    ScanOptions options;
    // Cells are skipped unread, but the scan has to go on past the rows, since merged ranges are
    // stored after them.
    options.cells = false;
    options.whole_sheet = true;
    scan_sheet(src, buffer, options, handler);
    return std::move(handler.info);
}

}  // namespace veltara::xlsx
