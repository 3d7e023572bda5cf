/*
 * Turns A1-style text into row and column numbers and back. One parser reads the text and gives a
 * zero-based column but a one-based row, with row 0 standing for letters without digits. The
 * functions around it test for that 0 to tell a cell from a bare column, then shift the row to
 * zero-based.
 */
#include "platform/xlsx/xlsx_types.h"

#include <algorithm>

namespace veltara::xlsx {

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
        // Letters count 1 to 26 with no zero digit: "AB" gives 1 * 26 + 2 = 28, stored as column
        // 27.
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
    // "A" passes with row 0 while "A0" fails, because digits were seen. col and row are written
    // only on success.
    if (c > kMaxCols || r > kMaxRows || (p > d0 && r == 0)) return false;
    col = c - 1;
    row = r;
    return true;
}

std::optional<CellRef> parse_cell_ref(std::string_view a1) {
    std::size_t col = 0, row = 0;
    if (!parse_ref_parts(a1, col, row) || row == 0) return std::nullopt;
    return CellRef{row - 1, col};
}

std::optional<Range> parse_range(std::string_view a1) {
    auto colon = a1.find(':');
    if (colon == std::string_view::npos) {
        auto c = parse_cell_ref(a1);
        if (!c) return std::nullopt;
        return Range{*c, *c};
    }
    auto a = parse_cell_ref(a1.substr(0, colon));
    auto b = parse_cell_ref(a1.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    return Range{CellRef{std::min(a->row, b->row), std::min(a->col, b->col)},
                 CellRef{std::max(a->row, b->row), std::max(a->col, b->col)}};
}

std::string column_letters(std::size_t col) {
    std::string s;
    std::size_t n = col + 1;
    while (n > 0) {
        // Undoes the parser's sum: column 27 makes n 28, giving 'B', then n 1, giving 'A' in
        // front.
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

std::optional<std::size_t> column_index(std::string_view letters) {
    std::size_t col = 0, row = 0;
    if (!parse_ref_parts(letters, col, row) || row != 0) return std::nullopt;
    return col;
}

std::string cell_name(CellRef ref) { return column_letters(ref.col) + std::to_string(ref.row + 1); }

}  // namespace veltara::xlsx
