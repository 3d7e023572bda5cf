// The plain way of writing a workbook: the package's XML parts written here
// into the zip container of xlsx_write_zip.h.
//
// Package: [Content_Types].xml, _rels/.rels, docProps/app.xml and core.xml,
// xl/workbook.xml with its relationships, xl/styles.xml, one part per sheet
// and xl/sharedStrings.xml, written last. A text shown by several sheets from
// the same row-source data is stored once there; so is every text of a
// column whose texts repeat (a status, a sex); a column whose texts rarely
// repeat keeps them in its cells. Either way the XML to compress stays
// small, and compressing is most of the time of a save. A cell that
// directly follows the one before it in its row goes without its reference
// (the format's rule: such a cell takes the next column). Characters XML
// cannot hold are written as _xHHHH_.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/folders.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_write_package.h"
#include "platform/xlsx/xlsx_write_zip.h"

namespace veltara::xlsx {

namespace detail {

namespace {

// Part XML is produced in pieces of about this size.
constexpr std::size_t kChunk = 256 * 1024;

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Writing at a cursor. Literal pieces are copied with their length known.
template <std::size_t N>
char* put(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}
char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}
// A whole number in decimal: its digits counted first, then written from
// the last one, two at a time.
char* put_uint(char* p, std::uint64_t v) {
    static constexpr auto kPow10 = [] {
        std::array<std::uint64_t, 20> t{};
        std::uint64_t x = 1;
        for (auto& e : t) {
            e = x;
            x *= 10;  // wraps after the last, unused
        }
        return t;
    }();
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const unsigned t = (static_cast<unsigned>(std::bit_width(v | 1)) * 1233) >> 12;
    const std::size_t n = t + (v >= kPow10[t]) + (v == 0);
    char* q = p + n;
    while (v >= 100) {
        const auto r = static_cast<std::size_t>(v % 100);
        v /= 100;
        q -= 2;
        std::memcpy(q, kPairs + 2 * r, 2);
    }
    if (v >= 10) std::memcpy(q - 2, kPairs + 2 * v, 2);
    else q[-1] = static_cast<char>('0' + v);
    return p + n;
}
char* put_number(char* p, double d) { return std::to_chars(p, p + 32, d).ptr; }


}  // namespace

// Every byte that needs a look: the control characters (below 0x20), and
// these: markup, "_", and the lead byte of U+FFFE and U+FFFF.
constexpr std::array<char, 6> kLookedAtBytes = {'&', '<', '>', '"', '_', '\xEF'};
// The same, one look-up a byte.
constexpr std::array<bool, 256> kLookedAt = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (char c : kLookedAtBytes) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

namespace {

// The position of the first byte from `i` on that needs a look, or the size.
// Most texts have none: on x86-64 sixteen bytes are looked at together.
std::size_t next_looked_at(std::string_view s, std::size_t i) {
#if defined(__SSE2__) || defined(_M_X64)
    // The bytes of s from `at` on that need a look, as bits.
    const auto looked_at = [&](std::size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
        for (const char c : kLookedAtBytes) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8(c)));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    if (s.size() >= 16) {
        for (; i + 16 <= s.size(); i += 16)
            if (const unsigned mask = looked_at(i)) return i + static_cast<std::size_t>(std::countr_zero(mask));
        if (i >= s.size()) return s.size();
        // The last sixteen bytes, without those looked at already.
        const std::size_t last = s.size() - 16;
        const unsigned mask = looked_at(last) & (0xFFFFu << (i - last));
        return mask ? last + static_cast<std::size_t>(std::countr_zero(mask)) : s.size();
    }
#endif
    for (; i < s.size(); ++i)
        if (kLookedAt[static_cast<unsigned char>(s[i])]) return i;
    return s.size();
}

}  // namespace

char* put_escaped(char* p, std::string_view s, bool attribute) {
    static const char* kHex = "0123456789ABCDEF";
    std::size_t plain_from = 0;
    for (std::size_t i = next_looked_at(s, 0); i < s.size(); i = next_looked_at(s, i + 1)) {
        const auto ch = static_cast<unsigned char>(s[i]);
        std::string_view entity;
        switch (ch) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            // A raw carriage return would become a line feed in every XML reader.
            case '\r': entity = "&#13;"; break;
            case '"': if (attribute) entity = "&quot;"; break;
            case '_': if (escape_at(s, i)) entity = "_x005F_"; break;
            default: break;
        }
        const std::size_t n = entity.empty() && ch != '\r' ? escape_length(s, i) : 0;
        if (entity.empty() && n == 0) continue;
        p = put(p, s.substr(plain_from, i - plain_from));
        if (!entity.empty()) {
            p = put(p, entity);
        } else if (n == 1) {
            p = put(p, "_x00");
            *p++ = kHex[ch >> 4];
            *p++ = kHex[ch & 0xF];
            *p++ = '_';
        } else {
            p = put(p, (static_cast<unsigned char>(s[i + 2]) & 1) ? "_xFFFF_" : "_xFFFE_");
        }
        plain_from = i + n + (n == 0 ? 1 : 0);
        i += n > 0 ? n - 1 : 0;
    }
    return put(p, s.substr(plain_from));
}

std::string escaped(std::string_view s, bool attribute) {
    std::string out(kEscapeGrowth * s.size(), '\0');
    out.resize(static_cast<std::size_t>(put_escaped(out.data(), s, attribute) - out.data()));
    return out;
}

bool keeps_blanks(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    return !t.empty() && (blank(t.front()) || blank(t.back()));
}

namespace {

std::string rgb_text(std::uint32_t rgb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "FF%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// ---------------------------------------------------------------------------
// Styles: cellXfs 0 is the default; every style gets two entries, the second
// with the date format for date cells; the last serves dates without a style.

class StyleTable {
public:
    explicit StyleTable(const std::vector<CellStyle>& styles) : styles_(styles) {}

    std::size_t xf(StyleId id, bool is_date) const {
        if (id < 0 || static_cast<std::size_t>(id) >= styles_.size()) return is_date ? 1 + 2 * styles_.size() : 0;
        return 1 + 2 * static_cast<std::size_t>(id) + (is_date ? 1 : 0);
    }

    std::string xml() const {
        std::vector<std::string> formats{kDefaultDateFormat};
        auto format_id = [&](const std::string& code) {
            for (std::size_t i = 0; i < formats.size(); ++i)
                if (formats[i] == code) return 164 + i;
            formats.push_back(code);
            return 164 + formats.size() - 1;
        };
        std::vector<std::string> fonts{font_xml(CellStyle{})};
        std::vector<std::string> fills{"<fill><patternFill patternType=\"none\"/></fill>",
                                       "<fill><patternFill patternType=\"gray125\"/></fill>"};
        auto index_of = [](std::vector<std::string>& list, std::string item) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i] == item) return i;
            list.push_back(std::move(item));
            return list.size() - 1;
        };

        std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const auto& st : styles_) {
            const std::size_t font = index_of(fonts, font_xml(st));
            std::size_t fill = 0;
            if (st.fill_color)
                fill = index_of(fills, "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" +
                                           rgb_text(*st.fill_color) + "\"/><bgColor indexed=\"64\"/></patternFill></fill>");
            for (bool dated : {false, true}) {
                std::size_t number = st.num_format_id;
                if (!st.num_format.empty()) number = format_id(st.num_format);
                else if (dated && number == 0) number = 164;
                xfs += xf_xml(number, font, fill, st);
            }
        }
        xfs += xf_xml(164, 0, 0, CellStyle{});

        std::string out = kXmlHead;
        out += "<styleSheet xmlns=\"";
        out += kMainNs;
        out += "\"><numFmts count=\"" + std::to_string(formats.size()) + "\">";
        for (std::size_t i = 0; i < formats.size(); ++i)
            out += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + escaped(formats[i], true) + "\"/>";
        out += "</numFmts><fonts count=\"" + std::to_string(fonts.size()) + "\">";
        for (const auto& f : fonts) out += f;
        out += "</fonts><fills count=\"" + std::to_string(fills.size()) + "\">";
        for (const auto& f : fills) out += f;
        out += "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        out += "<cellXfs count=\"" + std::to_string(2 + 2 * styles_.size()) + "\">" + xfs + "</cellXfs>";
        out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
        return out;
    }

private:
    const std::vector<CellStyle>& styles_;

    static std::string font_xml(const CellStyle& st) {
        std::string f = "<font>";
        if (st.bold) f += "<b/>";
        if (st.italic) f += "<i/>";
        f += "<sz val=\"11\"/>";
        if (st.font_color) f += "<color rgb=\"" + rgb_text(*st.font_color) + "\"/>";
        f += "<name val=\"Calibri\"/><family val=\"2\"/></font>";
        return f;
    }

    static std::string xf_xml(std::size_t number, std::size_t font, std::size_t fill, const CellStyle& st) {
        static const char* kH[] = {"general", "left",   "center",           "right",
                                   "fill",    "justify", "centerContinuous", "distributed"};
        static const char* kV[] = {"bottom", "top", "center", "justify", "distributed"};
        const bool aligned = st.halign != HAlign::General || st.valign != VAlign::Bottom || st.wrap;
        std::string x = "<xf numFmtId=\"" + std::to_string(number) + "\" fontId=\"" + std::to_string(font) +
                        "\" fillId=\"" + std::to_string(fill) + "\" borderId=\"0\" xfId=\"0\"";
        if (number) x += " applyNumberFormat=\"1\"";
        if (font) x += " applyFont=\"1\"";
        if (fill) x += " applyFill=\"1\"";
        if (!aligned) return x + "/>";
        x += " applyAlignment=\"1\"><alignment";
        if (st.halign != HAlign::General) x += std::string(" horizontal=\"") + kH[static_cast<int>(st.halign)] + "\"";
        if (st.valign != VAlign::Bottom) x += std::string(" vertical=\"") + kV[static_cast<int>(st.valign)] + "\"";
        if (st.wrap) x += " wrapText=\"1\"";
        return x + "/></xf>";
    }
};

// ---------------------------------------------------------------------------
// The shared strings of one workbook, in order of first use. Texts are held
// as views of the cells, which live until the workbook is saved; the few made
// while writing are kept here. A text may be stored more than once: only the
// repeats that the row-source data or a column's recent values show are found.

class SharedStrings {
public:
    std::size_t add(std::string_view text) {
        texts_.push_back(text);
        return texts_.size() - 1;
    }
    std::size_t add_owned(std::string text) { return add(owned_.emplace_back(std::move(text))); }
    void used() { ++uses_; }

    // The part's XML, in pieces.
    bool produce(ByteBuffer& out) {
        if (next_ > texts_.size()) return false;
        if (next_ == 0 && !started_) {
            char* p = out.reserve(512);
            p = put(p, kXmlHead);
            p = put(p, "<sst xmlns=\"");
            p = put(p, kMainNs);
            p = put(p, "\" count=\"");
            p = put_uint(p, uses_);
            p = put(p, "\" uniqueCount=\"");
            p = put_uint(p, texts_.size());
            p = put(p, "\">");
            out.commit(p);
            started_ = true;
        }
        const std::size_t start = out.size();
        while (next_ < texts_.size() && out.size() - start < kChunk) {
            const std::string_view t = texts_[next_++];
            char* p = out.reserve(64 + kEscapeGrowth * t.size());
            p = keeps_blanks(t) ? put(p, "<si><t xml:space=\"preserve\">") : put(p, "<si><t>");
            p = put_escaped(p, t);
            out.commit(put(p, "</t></si>"));
        }
        if (next_ == texts_.size()) {
            out.append("</sst>");
            ++next_;
        }
        return true;
    }

private:
    std::vector<std::string_view> texts_;
    std::deque<std::string> owned_;
    std::size_t uses_ = 0;
    std::size_t next_ = 0;
    bool started_ = false;
};

// The recent texts of one column of a sheet and where they are stored. A
// column of few values (a status, a sex) finds nearly every text here and
// writes a short reference; a column whose values rarely repeat (names,
// numbers of documents) is soon written with its texts in the cells.
class ColumnStrings {
public:
    // Where a text looked for was met, or goes.
    struct Probe {
        std::uint64_t hash = 0;
        std::size_t at = 0;
    };

    // The stored position of the text when the column met the same text
    // before; a text met before was checked when it was stored.
    std::optional<std::size_t> seen(std::string_view text, Probe& p) {
        if (in_cells_) return std::nullopt;
        if (slots_.empty()) slots_.resize(kSlots);
        p.hash = text_hash(text);
        p.at = p.hash >> (64 - kSlotBits);
        const Slot& slot = slots_[p.at];
        ++lookups_;
        // The same cell seen again (the same text in memory) needs no comparison.
        if (slot.data && slot.hash == p.hash && slot.size == text.size() &&
            (slot.data == text.data() || text::same_bytes({slot.data, slot.size}, text))) {
            ++hits_;
            return slot.index;
        }
        return std::nullopt;
    }

    // After seen() found nothing: the text stored and its position, or
    // nothing when the column writes texts in its cells.
    std::optional<std::size_t> store(std::string_view text, const Probe& p, SharedStrings& strings) {
        if (in_cells_) return std::nullopt;
        if (lookups_ == kTrial && 2 * hits_ < kTrial) {
            in_cells_ = true;
            slots_ = {};
        }
        const std::size_t index = strings.add(text);
        if (!in_cells_) slots_[p.at] = Slot{p.hash, text.data(), text.size(), index};
        return index;
    }

private:
    static constexpr unsigned kSlotBits = 8;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

    // A quick hash of a text, eight bytes at a time, its top bits the best
    // mixed: texts of a column are told apart, nothing more is asked of it.
    static std::uint64_t text_hash(std::string_view s) {
        constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = (s.size() + 1) * kMix;
        const auto take = [&](std::uint64_t w) {
            h = (h ^ w) * kMix;
            h ^= h >> 29;
        };
        std::uint64_t w = 0;
        if (s.size() < 8) {
            for (std::size_t i = 0; i < s.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
            take(w);
        } else {
            std::size_t i = 0;
            for (; i + 8 <= s.size(); i += 8) {
                std::memcpy(&w, s.data() + i, 8);
                take(w);
            }
            // The last eight bytes, overlapping those taken.
            if (i < s.size()) {
                std::memcpy(&w, s.data() + s.size() - 8, 8);
                take(w);
            }
        }
        return h * kMix;
    }
    static constexpr std::size_t kTrial = 512;
    struct Slot {
        std::uint64_t hash = 0;
        const char* data = nullptr;
        std::size_t size = 0;
        std::size_t index = 0;
    };
    std::vector<Slot> slots_;
    std::size_t lookups_ = 0, hits_ = 0;
    bool in_cells_ = false;
};

// Where the texts of the data behind row sources are stored, by cell: a
// text shown by several sheets of the workbook is stored once. Data that
// only one sheet shows needs no such record.
class OriginStrings {
public:
    explicit OriginStrings(const std::vector<const Sheet*>& sheets) {
        for (const Sheet* s : sheets)
            if (const RowSource* source = s->row_source(); source && source->origin()) ++shown_[source->origin()];
    }

    // The slots of one data, position + 1 per cell (0: not stored yet), or
    // null when one sheet alone shows it.
    std::vector<std::uint32_t>* slots(const RowSource& source) {
        if (shown_[source.origin()] < 2) return nullptr;
        for (auto& [origin, slots] : known_)
            if (origin == source.origin()) return &slots;
        known_.emplace_back(source.origin(), std::vector<std::uint32_t>(source.origin_rows() * source.origin_cols(), 0));
        return &known_.back().second;
    }

private:
    std::map<const void*, std::size_t> shown_;
    std::deque<std::pair<const void*, std::vector<std::uint32_t>>> known_;
};

// ---------------------------------------------------------------------------
// One sheet's XML, produced in pieces.

class SheetWriter {
public:
    // The whole sheet part of a plain workbook.
    SheetWriter(const Sheet& sheet, bool selected, const StyleTable& styles, SharedStrings& strings,
                OriginStrings& origins, const std::filesystem::path& file, const MessageSink* cancel)
        : sheet_(sheet), selected_(selected), styles_(styles), strings_(&strings), origins_(&origins), file_(file),
          cancel_(cancel), rows_(sheet.row_count()) {}

    // Only the rows from `first_row` on, every text in its cell: the tail of
    // a sheet part that another writer began.
    SheetWriter(const Sheet& sheet, std::size_t first_row, const std::filesystem::path& file, const MessageSink* cancel)
        : sheet_(sheet), selected_(false), styles_(no_styles()), file_(file), cancel_(cancel), rows_(sheet.row_count()),
          row_(first_row), rows_only_(true) {}

    // Appends the next piece to `out`; false once everything is written.
    // Throws RunCancelled when the run is asked to stop.
    bool produce(ByteBuffer& out) {
        if (done_) return false;
        if (cancel_) cancel_->check_cancel();
        if (!started_) {
            if (!rows_only_) head(out);
            started_ = true;
        }
        const std::size_t start = out.size();
        while (row_ < rows_ && out.size() - start < kChunk) write_row(row_++, out);
        if (row_ < rows_) return true;
        if (!rows_only_) out.append("</sheetData></worksheet>");
        log_text_fixes(fixes_, file_, sheet_.name());
        done_ = true;
        return true;
    }

private:
    const Sheet& sheet_;
    bool selected_;
    const StyleTable& styles_;
    SharedStrings* strings_ = nullptr;  // none: every text in its cell
    OriginStrings* origins_ = nullptr;
    const std::filesystem::path& file_;
    const MessageSink* cancel_;
    std::size_t rows_;
    std::size_t row_ = 0;
    bool rows_only_ = false;
    bool started_ = false, done_ = false;
    TextFixes fixes_;
    std::vector<std::string> letters_;
    std::vector<ColumnStrings> column_strings_;
    // The row source's data, when it has one, and the current row's start in it.
    const RowSource* source_ = nullptr;
    std::vector<std::uint32_t>* origin_slots_ = nullptr;
    std::vector<std::size_t> origin_cols_;
    std::size_t origin_row_base_ = 0;
    std::vector<Sheet::CellRef> cells_;
    std::string cut_;
    // The current row: its number as text, and the column a cell without reference takes.
    char row_text_[24] = {};
    std::size_t row_digits_ = 0;
    std::size_t next_col_ = 0;

    static const StyleTable& no_styles() {
        static const std::vector<CellStyle> none;
        static const StyleTable table(none);
        return table;
    }

    const std::string& letters(std::size_t col) {
        while (letters_.size() <= col) letters_.push_back(column_letters(letters_.size()));
        return letters_[col];
    }

    // The stored position of a text from the row source known already, as a slot.
    std::uint32_t* origin_slot(const Sheet::CellRef& c) {
        if (!origin_slots_ || !c.from_source || c.col >= origin_cols_.size()) return nullptr;
        const std::size_t at = origin_row_base_ + origin_cols_[c.col];
        return at < origin_slots_->size() ? &(*origin_slots_)[at] : nullptr;
    }

    void head(ByteBuffer& out) {
        source_ = sheet_.row_source();
        if (source_ && source_->origin()) {
            origin_slots_ = origins_->slots(*source_);
            if (origin_slots_)
                for (std::size_t c = 0; c < source_->cols(); ++c) origin_cols_.push_back(source_->origin_col(c));
        }
        std::string h = kXmlHead;
        h += "<worksheet xmlns=\"";
        h += kMainNs;
        h += "\" xmlns:r=\"";
        h += kRelNs;
        h += "\"><dimension ref=\"A1";
        if (rows_ > 0 && sheet_.col_count() > 0) h += ":" + letters(sheet_.col_count() - 1) + std::to_string(rows_);
        h += "\"/><sheetViews><sheetView ";
        if (selected_) h += "tabSelected=\"1\" ";
        h += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
        const auto& widths = sheet_.column_widths();
        if (!widths.empty()) {
            h += "<cols>";
            for (const auto& [col, width] : widths) {
                if (col >= kMaxCols) continue;
                const double w = std::isfinite(width) ? std::clamp(width, 0.0, 255.0) : 8.43;
                char num[32];
                const std::string_view wt(num, static_cast<std::size_t>(put_number(num, w) - num));
                h += "<col min=\"" + std::to_string(col + 1) + "\" max=\"" + std::to_string(col + 1) + "\" width=\"";
                h += wt;
                h += "\" customWidth=\"1\"/>";
            }
            h += "</cols>";
        }
        h += "<sheetData>";
        out.append(h);
    }

    // Room for a cell's opening and its value's markup, beyond its text.
    static constexpr std::size_t kCellMarkup = 96;

    // The cell's reference is left out where it directly follows the one before.
    char* open_cell(char* p, std::size_t col, std::size_t xf) {
        if (col == next_col_) {
            p = put(p, "<c");
        } else {
            p = put(p, "<c r=\"");
            p = put(p, letters(col));
            p = put(p, std::string_view(row_text_, row_digits_));
            *p++ = '"';
        }
        next_col_ = col + 1;
        if (xf) {
            p = put(p, " s=\"");
            p = put_uint(p, xf);
            *p++ = '"';
        }
        return p;
    }

    void write_row(std::size_t r, ByteBuffer& out) {
        sheet_.row_cells(r, cells_);
        if (cells_.empty()) return;
        if (origin_slots_ && r >= sheet_.row_source_start() && r - sheet_.row_source_start() < source_->rows())
            origin_row_base_ = source_->origin_row(r - sheet_.row_source_start()) * source_->origin_cols();
        row_digits_ = static_cast<std::size_t>(std::to_chars(row_text_, row_text_ + sizeof row_text_, r + 1).ptr - row_text_);
        char* p = out.reserve(64);
        p = put(p, "<row r=\"");
        p = put(p, std::string_view(row_text_, row_digits_));
        out.commit(put(p, "\">"));
        next_col_ = 0;
        for (const auto& c : cells_) write_cell(c, out);
        out.append("</row>");
    }

    // A blank with a style, or nothing.
    void blank(const Sheet::CellRef& c, StyleId style, ByteBuffer& out) {
        if (style < 0) return;
        char* p = out.reserve(kCellMarkup);
        out.commit(put(open_cell(p, c.col, styles_.xf(style, false)), "/>"));
    }

    void shared_text(const Sheet::CellRef& c, StyleId style, std::size_t id, ByteBuffer& out) {
        strings_->used();
        char* p = open_cell(out.reserve(kCellMarkup), c.col, styles_.xf(style, false));
        p = put(p, " t=\"s\"><v>");
        p = put_uint(p, id);
        out.commit(put(p, "</v></c>"));
    }

    void text_cell(const Sheet::CellRef& c, const std::string& given, ByteBuffer& out) {
        if (given.empty()) return blank(c, c.style, out);
        // A text stored before passed the checks below when it was stored:
        // one of the source (only such texts get a slot), or one the column
        // met before.
        std::uint32_t* slot = strings_ ? origin_slot(c) : nullptr;
        if (slot && *slot) return shared_text(c, c.style, *slot - 1, out);
        ColumnStrings* column = nullptr;
        ColumnStrings::Probe probe;
        if (strings_) {
            if (column_strings_.size() <= c.col) column_strings_.resize(c.col + 1);
            column = &column_strings_[c.col];
            if (const auto id = column->seen(given, probe)) {
                if (slot) *slot = static_cast<std::uint32_t>(*id + 1);
                return shared_text(c, c.style, *id, out);
            }
        }
        // Text that is no valid UTF-8 or longer than a cell holds is stored as mended.
        const std::string& text = utf8_text(given, cut_, fixes_);
        const bool too_long = text.size() > kMaxTextChars && text::utf8_length(text) > kMaxTextChars;
        if (too_long) {
            ++fixes_.cut;
            return made_text(c, text.substr(0, text::utf8_prefix_bytes(text, kMaxTextChars)), out);
        }
        if (&text != &given) return made_text(c, text, out);
        if (!column) return inline_text(c, text, out);
        std::optional<std::size_t> id = column->store(text, probe, *strings_);
        // A text of the source's data is always stored: another sheet may show it again.
        if (!id && slot) id = strings_->add(text);
        if (id && slot) *slot = static_cast<std::uint32_t>(*id + 1);
        if (id) return shared_text(c, c.style, *id, out);
        inline_text(c, text, out);
    }

    // A text made while writing: stored with the shared strings, or in its cell.
    void made_text(const Sheet::CellRef& c, std::string text, ByteBuffer& out) {
        if (!strings_) return inline_text(c, text, out);
        shared_text(c, c.style, strings_->add_owned(std::move(text)), out);
    }

    void inline_text(const Sheet::CellRef& c, std::string_view text, ByteBuffer& out) {
        char* p = open_cell(out.reserve(kCellMarkup + kEscapeGrowth * text.size()), c.col, styles_.xf(c.style, false));
        p = keeps_blanks(text) ? put(p, " t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                               : put(p, " t=\"inlineStr\"><is><t>");
        p = put_escaped(p, text);
        out.commit(put(p, "</t></is></c>"));
    }

    void number_cell(const Sheet::CellRef& c, double d, bool is_date, ByteBuffer& out) {
        char* p = open_cell(out.reserve(kCellMarkup), c.col, styles_.xf(c.style, is_date));
        p = put(p, "><v>");
        p = put_number(p, d);
        out.commit(put(p, "</v></c>"));
    }

    void write_cell(const Sheet::CellRef& c, ByteBuffer& out) {
        const Cell& v = *c.value;
        switch (v.kind()) {
            case Cell::Kind::Missing:
                blank(c, c.style, out);
                break;
            case Cell::Kind::Text:
                text_cell(c, v.text(), out);
                break;
            case Cell::Kind::Number: {
                const double d = v.number();
                if (std::isnan(d)) {
                    blank(c, c.style, out);
                } else if (std::isinf(d)) {
                    // Excel holds no infinite numbers; the value stays readable as text.
                    static const std::string kInf = "inf", kMinusInf = "-inf";
                    text_cell(c, d > 0 ? kInf : kMinusInf, out);
                } else {
                    number_cell(c, d, false, out);
                }
                break;
            }
            case Cell::Kind::Date:
                if (const auto serial = excel_serial(v.date())) number_cell(c, *serial, true, out);
                // Excel shows no date before 1900; keep the value as its text.
                else made_text(c, v.date().iso(), out);
                break;
            case Cell::Kind::Bool: {
                char* p = open_cell(out.reserve(kCellMarkup), c.col, styles_.xf(c.style, false));
                out.commit(put(p, v.boolean_value() ? std::string_view(" t=\"b\"><v>1</v></c>")
                                                    : std::string_view(" t=\"b\"><v>0</v></c>")));
                break;
            }
        }
    }
};

}  // namespace

struct SheetRows::Writer : SheetWriter {
    using SheetWriter::SheetWriter;
};

SheetRows::SheetRows(const Sheet& sheet, std::size_t first_row, const std::filesystem::path& file,
                     const MessageSink* cancel)
    : writer_(std::make_unique<Writer>(sheet, first_row, file, cancel)) {}
SheetRows::~SheetRows() = default;
bool SheetRows::produce(ByteBuffer& out) { return writer_->produce(out); }

namespace {

std::string content_types(std::size_t sheets) {
    std::string out = kXmlHead;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/xl/sharedStrings.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (std::size_t i = 1; i <= sheets; ++i)
        out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return out + "</Types>";
}

std::string package_rels() {
    std::string out = kXmlHead;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" +
           "<Relationship Id=\"rId1\" Type=\"" + kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + kPackageRelNs +
           "/metadata/core-properties\" Target=\"docProps/core.xml\"/>" + "<Relationship Id=\"rId3\" Type=\"" +
           kRelNs + "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    return out;
}

std::string app_props(const std::vector<std::string>& names) {
    std::string out = kXmlHead;
    out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
           "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
           "</vt:variant><vt:variant><vt:i4>" +
           std::to_string(names.size()) + "</vt:i4></vt:variant></vt:vector></HeadingPairs>" +
           "<TitlesOfParts><vt:vector size=\"" + std::to_string(names.size()) + "\" baseType=\"lpstr\">";
    for (const auto& n : names) out += "<vt:lpstr>" + escaped(n) + "</vt:lpstr>";
    out += "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
           "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";
    return out;
}

std::string core_props() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string out = kXmlHead;
    out += "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
           std::string(stamp) + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp +
           "</dcterms:modified></cp:coreProperties>";
    return out;
}

std::string workbook_xml(const std::vector<std::string>& names) {
    std::string out = kXmlHead;
    out += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
           "\"><bookViews><workbookView/></bookViews><sheets>";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += "<sheet name=\"" + escaped(names[i], true) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" +
               std::to_string(i + 1) + "\"/>";
    return out + "</sheets></workbook>";
}

std::string workbook_rels(std::size_t sheets) {
    std::string out = kXmlHead;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">";
    for (std::size_t i = 1; i <= sheets; ++i)
        out += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + kRelNs +
               "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
    out += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" + kRelNs +
           "/styles\" Target=\"styles.xml\"/>";
    out += "<Relationship Id=\"rId" + std::to_string(sheets + 2) + "\" Type=\"" + kRelNs +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    return out + "</Relationships>";
}

}  // namespace

void write_plain_package(const std::filesystem::path& temp, const std::filesystem::path& file,
                         const std::vector<const Sheet*>& given, const std::vector<CellStyle>& styles,
                         const MessageSink* cancel) {
    // A workbook must have a sheet to be opened at all.
    const Sheet empty("Sheet1");
    std::vector<const Sheet*> sheets = given;
    if (sheets.empty()) sheets.push_back(&empty);
    std::vector<std::string> names;
    for (const Sheet* s : sheets) {
        check_sheet_size(*s, file);
        names.push_back(s->name());
    }

    ZipWriter zip(temp, file);
    const StyleTable style_table(styles);
    zip.add("[Content_Types].xml", content_types(sheets.size()));
    zip.add("_rels/.rels", package_rels());
    zip.add("docProps/app.xml", app_props(names));
    zip.add("docProps/core.xml", core_props());
    zip.add("xl/workbook.xml", workbook_xml(names));
    zip.add("xl/_rels/workbook.xml.rels", workbook_rels(sheets.size()));
    zip.add("xl/styles.xml", style_table.xml());
    // Sheets first, then the shared strings they gathered.
    SharedStrings strings;
    OriginStrings origins(sheets);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        SheetWriter w(*sheets[i], i == 0, style_table, strings, origins, file, cancel);
        zip.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", [&w](ByteBuffer& out) { return w.produce(out); });
    }
    zip.add("xl/sharedStrings.xml", [&strings](ByteBuffer& out) { return strings.produce(out); });
    zip.finish();
}

}  // namespace detail

bool simple_style(const CellStyle& st) {
    CellStyle base;
    base.font_color = st.font_color;
    base.fill_color = st.fill_color;
    base.bold = st.bold;
    base.italic = st.italic;
    base.halign = st.halign;
    base.valign = st.valign;
    base.wrap = st.wrap;
    base.num_format = st.num_format;
    base.num_format_id = st.num_format_id;
    const bool solid_or_none = st.pattern == FillPattern::None || (st.pattern == FillPattern::Solid && st.fill_color);
    base.pattern = st.pattern;
    return solid_or_none && st == base;
}

}  // namespace veltara::xlsx
