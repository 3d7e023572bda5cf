/*
 * Reads the look of a workbook along with its cell values and formulas. The style tables are
 * resolved once into one complete CellStyle per cell format, with colours worked out from the
 * theme and palettes. A sheet is then scanned as a stream: cells go to the caller's callback as
 * they come, while row, column, merge and link data are collected. Merges and links are settled
 * after the scan, because oversized ranges are cut to the used area, which is known only then;
 * comments come last from their own part.
 */
#include "platform/xlsx/xlsx_read_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "platform/xlsx/xlsx_read_sheet.h"
#include "platform/xlsx/xlsx_read_xml.h"

namespace veltara::xlsx {

namespace {

// Small parts (styles, theme, comments) are read whole up to this size.
constexpr std::uint64_t kMaxPartBytes = 64ull << 20;
// Ranges up to this many cells are kept wherever they are; larger ones are
// first cut to the used area of the sheet.
constexpr std::size_t kTrustedRangeCells = 65536;
// Excel's limit of hyperlinks on one sheet.
constexpr std::size_t kMaxLinks = 65530;

// The legacy palette of indexed colours 0..63.
constexpr std::array<std::uint32_t, 64> kIndexed = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Theme colours in the order cells refer to them (theme="0" is the light
// background, "1" the dark text, then lt2, dk2, accent1..6, hlink, folHlink),
// with the defaults of the standard Office theme.
constexpr std::array<std::uint32_t, 12> kDefaultTheme = {
    0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
    0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080,
};

// An absent attribute reads as an empty string and so counts as off.
bool truthy(std::string_view v) { return v == "1" || v == "true"; }

// Accepts six digits, or eight with the alpha byte in front, which the mask removes: "FF4F81BD"
// gives 0x4F81BD. The end pointer is compared because from_chars would otherwise accept a number
// followed by other characters.
std::optional<std::uint32_t> parse_hex_rgb(std::string_view s) {
    s = trim_xml_blank(s);
    if (s.size() != 6 && s.size() != 8) return std::nullopt;
    std::uint32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v & 0xFFFFFF;
}

// Colours of one workbook: its theme and its own indexed palette, if any.
struct Palette {
    std::array<std::uint32_t, 12> theme = kDefaultTheme;
    std::vector<std::uint32_t> indexed;  // overrides of the legacy palette

    // The first source given decides, in the order rgb, theme, indexed. An rgb value that cannot
    // be read gives no colour; it does not fall through to the theme. An automatic colour gives
    // nullopt whatever else is set.
    std::optional<std::uint32_t> resolve(std::string_view rgb, std::string_view theme_idx, std::string_view index,
                                         std::string_view tint, std::string_view autom) const {
        if (truthy(autom)) return std::nullopt;
        std::optional<std::uint32_t> c;
        std::size_t i = 0;
        if (!rgb.empty()) {
            c = parse_hex_rgb(rgb);
        } else if (!theme_idx.empty()) {
            if (parse_xml_uint(theme_idx, i) && i < theme.size()) c = theme[i];
        } else if (!index.empty()) {
            if (parse_xml_uint(index, i)) {
                // The workbook's palette may be shorter than the legacy one. With 8 entries of its
                // own, index 3 comes from the workbook and index 10 from the legacy table,
                // 0xFF0000.
                if (i < indexed.size()) c = indexed[i];
                else c = indexed_color(i);
            }
        }
        double t = 0;
        if (c && !tint.empty() && parse_xml_double(tint, t) && t != 0) c = apply_tint(*c, t);
        return c;
    }

    std::optional<std::uint32_t> resolve(const pugi::xml_node& n) const {
        if (!n) return std::nullopt;
        return resolve(attr_local(n, "rgb").value(), attr_local(n, "theme").value(), attr_local(n, "indexed").value(),
                       attr_local(n, "tint").value(), attr_local(n, "auto").value());
    }
};

// Slots are found by name, so their order in the file does not matter. A slot that is missing or
// holds no readable colour keeps the value already in the palette, which is the Office default for
// a fresh Palette.
void read_theme(const std::string& xml, Palette& p) {
    if (xml.empty()) return;
    pugi::xml_document doc;
    load_small_part(doc, xml);
    pugi::xml_node scheme;
    for (auto n : doc.document_element().children()) {
        if (local_name(n.name()) != "themeElements") continue;
        scheme = child_local(n, "clrScheme");
    }
    if (!scheme) return;
    // File order dk1 lt1 dk2 lt2 accent1..6 hlink folHlink; cells count
    // lt1 dk1 lt2 dk2 first.
    static constexpr std::array<std::string_view, 12> kOrder = {"lt1", "dk1", "lt2", "dk2",
                                                                "accent1", "accent2", "accent3", "accent4",
                                                                "accent5", "accent6", "hlink", "folHlink"};
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        pugi::xml_node slot = child_local(scheme, kOrder[i]);
        if (!slot) continue;
        for (auto c : slot.children()) {
            std::string_view kind = local_name(c.name());
            std::optional<std::uint32_t> v;
            // srgbClr holds the colour itself; sysClr names a system colour, and its lastClr is
            // the value it had when the file was saved.
            if (kind == "srgbClr") v = parse_hex_rgb(attr_local(c, "val").value());
            else if (kind == "sysClr") v = parse_hex_rgb(attr_local(c, "lastClr").value());
            if (v) {
                p.theme[i] = *v;
                break;
            }
        }
    }
}

// The position in kNames becomes the enumerator's value, so the list and BorderStyle must keep the
// same order. An unknown name gives None.
BorderStyle border_style(std::string_view s) {
    static constexpr std::array<std::string_view, 14> kNames = {
        "none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
        "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == s) return static_cast<BorderStyle>(i);
    return BorderStyle::None;
}

// Works by position like border_style: a name inserted in the wrong place would shift the patterns
// after it.
FillPattern fill_pattern(std::string_view s) {
    static constexpr std::array<std::string_view, 19> kNames = {
        "none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal", "darkVertical",
        "darkDown", "darkUp", "darkGrid", "darkTrellis", "lightHorizontal", "lightVertical", "lightDown",
        "lightUp", "lightGrid", "lightTrellis", "gray125", "gray0625"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == s) return static_cast<FillPattern>(i);
    return FillPattern::None;
}

// The on/off of a font flag such as <b/> or <b val="0"/>.
bool flag(const pugi::xml_node& font, std::string_view name) {
    pugi::xml_node n = child_local(font, name);
    if (!n) return false;
    pugi::xml_attribute v = attr_local(n, "val");
    // An element without val is on: <b/> gives true, <b val="0"/> gives false.
    return !v || truthy(v.value());
}

// One entry of the fonts list. An empty name or a size of 0 means that the file gave none.
struct FontPart {
    std::string name;
    double size = 0;
    bool bold = false, italic = false, strike = false;
    Underline underline = Underline::None;
    FontScript script = FontScript::Baseline;
    std::optional<std::uint32_t> color;
};

// One entry of the fills list, with the colours as the file names them. Which of them ends up as
// the visible colour is decided when a cell format picks the fill up.
struct FillPart {
    FillPattern pattern = FillPattern::None;
    std::optional<std::uint32_t> fg, bg;
};

// One entry of the borders list. Both diagonals share one line style and colour; up and down say
// which of them are drawn.
struct BorderPart {
    BorderSide left, right, top, bottom, diagonal;
    bool up = false, down = false;
};

template <typename T, typename F>
std::vector<T> read_list(const pugi::xml_node& root, std::string_view list, std::string_view item, F&& read) {
    std::vector<T> out;
    for (auto n : child_local(root, list).children()) {
        // Cell formats refer to these entries by position, so each matching element must add
        // exactly one entry, even an empty one. Skipping an unusable item here would shift the
        // ones after it.
        if (n.type() != pugi::node_element || local_name(n.name()) != item) continue;
        out.push_back(read(n));
    }
    return out;
}

// Whether a style looks like no format at all in a new workbook.
bool plain_style(const CellStyle& s) {
    // Works on a copy in which Calibri, size 11 and black are reset to the unset state, then
    // compares it with a default style. Calibri 11 in black is therefore plain, while the same
    // font in bold is not.
    CellStyle probe = s;
    if (probe.font_name == "Calibri") probe.font_name.clear();
    if (probe.font_size == 11) probe.font_size = 0;
    if (probe.font_color == 0x000000u) probe.font_color.reset();
    return probe == CellStyle{};
}

// "A1:C3" -> range; a single cell gives a range of one.
std::optional<MergedRange> parse_ref_range(std::string_view ref) {
    ref = trim_xml_blank(ref);
    // A list of ranges ("A1:B2 D4"): the first one.
    if (auto sp = ref.find(' '); sp != std::string_view::npos) ref = ref.substr(0, sp);
    auto colon = ref.find(':');
    std::size_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    // Without a colon, substr(0, npos) takes the whole text. A row of 0 means that no digits were
    // given, so whole-column references such as "A:C" are refused.
    if (!parse_ref_parts(ref.substr(0, colon), c1, r1) || r1 == 0) return std::nullopt;
    if (colon == std::string_view::npos) {
        c2 = c1;
        r2 = r1;
    } else if (!parse_ref_parts(ref.substr(colon + 1), c2, r2) || r2 == 0) {
        return std::nullopt;
    }
    // The corners may come in either order: "C3:A1" gives rows 0 to 2 and columns 0 to 2. The rows
    // are made zero-based here; the columns already are.
    MergedRange m{std::min(r1, r2) - 1, std::min(c1, c2), std::max(r1, r2) - 1, std::max(c1, c2)};
    return m;
}

// Both ends are inclusive, so A1:C3 gives 3 * 3 = 9. The corners must be in order, as
// parse_ref_range leaves them, or the unsigned differences wrap.
std::size_t area(const MergedRange& m) { return (m.last_row - m.first_row + 1) * (m.last_col - m.first_col + 1); }

// A range from the file, made safe to use: small ranges stay as they are,
// larger ones are cut to the used area (never below their first cell);
// nullopt when even then it covers more than `max_cells`.
std::optional<MergedRange> tame_range(MergedRange m, const SheetLayout& layout, std::size_t max_cells) {
    if (area(m) <= kTrustedRangeCells) return m;
    const std::size_t used_row = layout.last_row.value_or(0);
    const std::size_t used_col = layout.last_col.value_or(0);
    // A2:A100000 covers 99999 cells, more than 65536. If the last used row is index 99, it is cut
    // to rows 1 to 99, which is 99 cells. The max keeps a range that starts below the used area at
    // its first row, so last never falls before first.
    m.last_row = std::max(m.first_row, std::min(m.last_row, used_row));
    m.last_col = std::max(m.first_col, std::min(m.last_col, used_col));
    if (area(m) > max_cells) return std::nullopt;
    return m;
}

std::string decoded(std::string_view raw) {
    std::string out;
    XmlScanner::decode_attr(raw, out);
    return out;
}

}  // namespace

std::optional<std::uint32_t> indexed_color(std::size_t index) {
    // An index of 64 or more has no entry in the table and gives no colour.
    if (index < kIndexed.size()) return kIndexed[index];
    return std::nullopt;
}

// Changes only the lightness: the colour is split into hue, saturation and lightness, the
// lightness is moved, and the result is turned back into RGB. A tint of -1 gives black and 1 gives
// white; values beyond are clamped.
std::uint32_t apply_tint(std::uint32_t rgb, double tint) {
    tint = std::clamp(tint, -1.0, 1.0);
    double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, h = 0, s = 0;
    // Greys have equal channels, so they keep hue and saturation 0; this also avoids dividing by
    // zero below.
    if (mx != mn) {
        double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // The hue is counted in sixths of the colour circle and scaled to 0..1 afterwards. Adding
        // 6 keeps a red with more blue than green from getting a negative hue.
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    // A negative tint scales the lightness towards 0, a positive one moves it towards 1 by that
    // share of the gap. White with -0.25 gets lightness 0.75, and 0.75 * 255 = 191.25 rounds to
    // 191, so 0xBFBFBF.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    // Gives one channel from its position on the colour circle. Red is asked for a third ahead of
    // the hue and blue a third behind it, so t can leave 0..1 and is wrapped back first.
    auto hue = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double R = l, G = l, B = l;
    if (s != 0) {
        double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        double p = 2 * l - q;
        R = hue(p, q, h + 1.0 / 3);
        G = hue(p, q, h);
        B = hue(p, q, h - 1.0 / 3);
    }
    // The clamp keeps a rounding excess from spilling into the neighbouring channel when the bytes
    // are joined.
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return (byte(R) << 16) | (byte(G) << 8) | byte(B);
}

namespace {

// Takes the palette by value because the workbook's own indexed colours are added to this copy.
// The theme must already be in it. Empty XML gives an empty list.
std::vector<CellStyle> resolve_styles_with(const std::string& styles_xml, Palette palette) {
    std::vector<CellStyle> out;
    if (styles_xml.empty()) return out;
    pugi::xml_document doc;
    load_small_part(doc, styles_xml);
    pugi::xml_node root = doc.document_element();

    for (auto c : child_local(child_local(root, "colors"), "indexedColors").children()) {
        if (local_name(c.name()) != "rgbColor") continue;
        // An unreadable colour is stored as black instead of being left out, so the entries after
        // it keep their index.
        palette.indexed.push_back(parse_hex_rgb(attr_local(c, "rgb").value()).value_or(0));
    }

    // Number format codes that the file defines, by id. If an id occurs twice, the later code
    // replaces the earlier one.
    std::map<std::uint32_t, std::string> codes;
    for (auto f : child_local(root, "numFmts").children())
        if (local_name(f.name()) == "numFmt") codes[attr_local(f, "numFmtId").as_uint()] = attr_local(f, "formatCode").value();

    // A missing child is an empty node in pugixml, and its attributes read as empty or 0, so an
    // incomplete font needs no checks here.
    auto fonts = read_list<FontPart>(root, "fonts", "font", [&](const pugi::xml_node& n) {
        FontPart f;
        f.name = attr_local(child_local(n, "name"), "val").value();
        f.size = attr_local(child_local(n, "sz"), "val").as_double();
        f.bold = flag(n, "b");
        f.italic = flag(n, "i");
        f.strike = flag(n, "strike");
        if (pugi::xml_node u = child_local(n, "u")) {
            std::string_view v = attr_local(u, "val").value();
            // The value is optional: <u/> alone means a single underline, while an unknown value
            // gives none.
            f.underline = v.empty() || v == "single"    ? Underline::Single
                          : v == "double"               ? Underline::Double
                          : v == "singleAccounting"     ? Underline::SingleAccounting
                          : v == "doubleAccounting"     ? Underline::DoubleAccounting
                                                        : Underline::None;
        }
        std::string_view va = attr_local(child_local(n, "vertAlign"), "val").value();
        f.script = va == "superscript" ? FontScript::Superscript
                   : va == "subscript" ? FontScript::Subscript
                                       : FontScript::Baseline;
        f.color = palette.resolve(child_local(n, "color"));
        return f;
    });
    auto fills = read_list<FillPart>(root, "fills", "fill", [&](const pugi::xml_node& n) {
        FillPart f;
        // Gradient fills cannot be written; they are left out.
        if (pugi::xml_node p = child_local(n, "patternFill")) {
            pugi::xml_attribute type = attr_local(p, "patternType");
            f.fg = palette.resolve(child_local(p, "fgColor"));
            f.bg = palette.resolve(child_local(p, "bgColor"));
            // Without a type, a pattern fill with colours is solid.
            f.pattern = type ? fill_pattern(type.value()) : (f.fg ? FillPattern::Solid : FillPattern::None);
        }
        return f;
    });
    auto borders = read_list<BorderPart>(root, "borders", "border", [&](const pugi::xml_node& n) {
        BorderPart b;
        auto side = [&](std::string_view name, std::string_view alt) {
            BorderSide s;
            pugi::xml_node e = child_local(n, name);
            // Some files name the sides start and end instead of left and right; the second name
            // is tried only when the first is absent.
            if (!e && !alt.empty()) e = child_local(n, alt);
            if (!e) return s;
            s.style = border_style(attr_local(e, "style").value());
            // The colour of a side without a line is dropped, so that side stays equal to a
            // default BorderSide and does not make a style look formatted.
            if (s.style != BorderStyle::None) s.color = palette.resolve(child_local(e, "color"));
            return s;
        };
        b.left = side("left", "start");
        b.right = side("right", "end");
        b.top = side("top", "");
        b.bottom = side("bottom", "");
        b.diagonal = side("diagonal", "");
        b.up = truthy(attr_local(n, "diagonalUp").value());
        b.down = truthy(attr_local(n, "diagonalDown").value());
        return b;
    });

    // The position in this list is the style index that cells carry, so each xf adds one style, in
    // file order.
    for (auto xf : child_local(root, "cellXfs").children()) {
        if (xf.type() != pugi::node_element || local_name(xf.name()) != "xf") continue;
        CellStyle st;
        std::size_t font_id = attr_local(xf, "fontId").as_uint();
        // A missing fontId reads as 0 and means the first font. An id past the end of the list
        // leaves the default font fields; fills and borders are treated the same way.
        if (font_id < fonts.size()) {
            const FontPart& f = fonts[font_id];
            st.font_name = f.name;
            st.font_size = f.size;
            st.bold = f.bold;
            st.italic = f.italic;
            st.strike = f.strike;
            st.underline = f.underline;
            st.script = f.script;
            st.font_color = f.color;
        }
        std::size_t fill_id = attr_local(xf, "fillId").as_uint();
        if (fill_id < fills.size()) {
            const FillPart& f = fills[fill_id];
            if (f.pattern == FillPattern::Solid) {
                st.pattern = FillPattern::Solid;
                // In a solid fill the foreground is the colour seen. If only a background colour
                // is given, it becomes the visible colour and is not stored a second time as the
                // background.
                st.fill_color = f.fg ? f.fg : f.bg;
                if (f.fg) st.fill_bg_color = f.bg;
            } else if (f.pattern != FillPattern::None) {
                st.pattern = f.pattern;
                st.fill_color = f.fg;
                st.fill_bg_color = f.bg;
            }
        }
        std::size_t border_id = attr_local(xf, "borderId").as_uint();
        if (border_id < borders.size()) {
            const BorderPart& b = borders[border_id];
            st.left = b.left;
            st.right = b.right;
            st.top = b.top;
            st.bottom = b.bottom;
            // The diagonal side is copied only when a direction is switched on; otherwise a line
            // style that is never drawn would make the style differ from a plain one.
            if (b.up || b.down) {
                st.diagonal = b.diagonal;
                st.diagonal_up = b.up;
                st.diagonal_down = b.down;
            }
        }
        std::uint32_t fmt = attr_local(xf, "numFmtId").as_uint();
        // A code defined in the file wins over the built-in meaning of its id. "General" is left
        // unset, so such a style can still count as plain.
        if (auto it = codes.find(fmt); it != codes.end()) {
            if (it->second != "General") st.num_format = it->second;
        } else if (fmt > 0 && fmt < 164) {
            // Ids 1 to 163 without a code in the file are passed on by number, which fits in eight
            // bits. Id 0 is General and needs nothing; higher ids without a code leave the number
            // format unset.
            st.num_format_id = static_cast<std::uint8_t>(fmt);
        }
        if (pugi::xml_node a = child_local(xf, "alignment")) {
            std::string_view h = attr_local(a, "horizontal").value();
            st.halign = h == "left"               ? HAlign::Left
                        : h == "center"           ? HAlign::Center
                        : h == "right"            ? HAlign::Right
                        : h == "fill"             ? HAlign::Fill
                        : h == "justify"          ? HAlign::Justify
                        : h == "centerContinuous" ? HAlign::CenterContinuous
                        : h == "distributed"      ? HAlign::Distributed
                                                  : HAlign::General;
            std::string_view v = attr_local(a, "vertical").value();
            // An absent or unknown vertical alignment means Bottom, and an absent horizontal one
            // means General.
            st.valign = v == "top"           ? VAlign::Top
                        : v == "center"      ? VAlign::Center
                        : v == "justify"     ? VAlign::Justify
                        : v == "distributed" ? VAlign::Distributed
                                             : VAlign::Bottom;
            st.wrap = truthy(attr_local(a, "wrapText").value());
            st.shrink = truthy(attr_local(a, "shrinkToFit").value());
            // The cap is applied before the cast, so a large value cannot wrap round in eight
            // bits.
            st.indent = static_cast<std::uint8_t>(std::min(attr_local(a, "indent").as_uint(), 250u));
            int rot = attr_local(a, "textRotation").as_int();
            // The file stores 0 to 90 for text turned upwards and 91 to 180 for downwards: 135
            // becomes -45. The value 255 stands for stacked text and is passed on as 270; other
            // values mean no rotation.
            st.rotation = static_cast<std::int16_t>(rot >= 0 && rot <= 90 ? rot
                                                    : rot > 90 && rot <= 180 ? -(rot - 90)
                                                    : rot == 255             ? 270
                                                                             : 0);
        }
        if (pugi::xml_node p = child_local(xf, "protection")) {
            // Without the attribute the default of CellStyle stays; an absent locked must not be
            // read as unlocked. hidden is simply off when absent.
            if (pugi::xml_attribute l = attr_local(p, "locked")) st.locked = truthy(l.value());
            st.hidden = truthy(attr_local(p, "hidden").value());
        }
        out.push_back(std::move(st));
    }
    return out;
}

}  // namespace

// Resolves the styles from XML already in memory. Unlike FormatReader::styles, it does not replace
// a damaged theme by the default one: the exception passes to the caller.
std::vector<CellStyle> resolve_styles(const std::string& styles_xml, const std::string& theme_xml) {
    Palette palette;
    read_theme(theme_xml, palette);
    return resolve_styles_with(styles_xml, palette);
}

FormatReader::FormatReader(const std::filesystem::path& file) : pkg_(std::make_unique<Package>(file)) {}
FormatReader::~FormatReader() = default;

std::vector<std::string> FormatReader::sheet_names() const {
    std::vector<std::string> out;
    for (const auto& s : pkg_->sheets()) out.push_back(s.name);
    return out;
}

// Resolves the styles on the first call and returns the stored list afterwards. The same call
// fills theme_colors_ and xf_plain_, which read_sheet relies on. A damaged theme falls back to the
// defaults, whereas a damaged styles part goes to fail_part.
const std::vector<CellStyle>& FormatReader::styles() {
    if (styles_) return *styles_;
    Package& pkg = *pkg_;
    Palette palette;
    if (std::string theme_part = pkg.related_part("theme", "xl/theme/theme1.xml"); !theme_part.empty()) {
        try {
            read_theme(pkg.read_small(theme_part, kMaxPartBytes), palette);
        } catch (const XmlError&) {
            palette = Palette{};  // a damaged theme only costs the theme colours
        }
    }
    theme_colors_ = palette.theme;
    const std::string styles_part = pkg.related_part("styles", "xl/styles.xml");
    try {
        styles_ = resolve_styles_with(styles_part.empty() ? std::string() : pkg.read_small(styles_part, kMaxPartBytes),
                                      palette);
    } catch (const XmlError& e) {
        pkg.fail_part(styles_part, e);
    }
    xf_plain_.clear();
    // Kept in step with styles_: entry i says whether style i is plain, so the test is made once
    // per style and not once per cell.
    for (const auto& s : *styles_) xf_plain_.push_back(plain_style(s));
    return *styles_;
}

namespace {

// A hyperlink as the sheet states it. rel_id is looked up in the sheet's relationships after the
// scan, which is also when the range is cut to size.
struct RawLink {
    MergedRange range;
    std::string rel_id, location, tooltip;
};

// Builds the formatted cells and the layout of a sheet from the scanner's events.
class FormatHandler : public SheetHandler {
public:
    FormatHandler(const SharedStrings& strings, const Styles& date_styles, bool date1904, std::size_t style_count,
                  const std::vector<bool>& xf_plain, const Palette& palette,
                  const std::function<void(FormattedCell&&)>& on_cell)
        : strings_(strings), date_styles_(date_styles), date1904_(date1904), style_count_(style_count),
          xf_plain_(xf_plain), palette_(palette), on_cell_(on_cell) {}

    SheetLayout layout;
    std::vector<MergedRange> merges;
    std::vector<RawLink> links;

    void row_start(std::size_t row, const XmlScanner& x) override {
        RowOptions o;
        // A height outside 0 to 409 points is ignored, as if the row had none.
        if (auto ht = attr_number(x, "ht"); ht && *ht >= 0 && *ht <= 409) o.height = *ht;
        o.hidden = attr_flag(x, "hidden");
        o.level = static_cast<std::uint8_t>(attr_outline_level(x));
        o.collapsed = attr_flag(x, "collapsed");
        // Rows without options of their own are not recorded. A row that has some extends the used
        // area even when it holds no cells, which matters later when large ranges are cut.
        if (o == RowOptions{} || row > kMaxRows) return;
        layout.rows.emplace_back(row - 1, o);
        layout.last_row = std::max(layout.last_row.value_or(0), row - 1);
    }

    void cell(RawCell& raw) override {
        FormattedCell c;
        c.row = raw.row - 1;
        c.col = raw.col;
        // A style index past the end of the table falls back to style 0, so the index handed to
        // the caller is valid whenever the workbook has styles.
        c.xf = raw.style < style_count_ ? raw.style : 0;
        read_value(raw, c);
        read_formula(raw, c);
        c.styled = c.xf < xf_plain_.size() && !xf_plain_[c.xf];
        // A cell with no value, no formula and a plain style is not reported and does not widen
        // the used area.
        if (c.value.missing() && c.formula.empty() && !c.styled) return;
        layout.last_row = std::max(layout.last_row.value_or(0), c.row);
        layout.last_col = std::max(layout.last_col.value_or(0), c.col);
        on_cell_(std::move(c));
    }

    // Called with the sheet's elements outside the rows; names not listed here are ignored.
    // Containers such as cols are walked child by child, and the readers check the child's name
    // themselves.
    void sheet_element(std::string_view name, XmlScanner& x) override {
        if (name == "sheetFormatPr") read_sheet_format(x);
        else if (name == "pageMargins") read_margins(x);
        else if (name == "sheetPr") for_each_inner_start(x, [&] { read_sheet_properties(x); });
        else if (name == "sheetViews") read_first_view(x);
        else if (name == "cols") for_each_inner_start(x, [&] { read_column(x); });
        else if (name == "mergeCells") for_each_inner_start(x, [&] { read_merge(x); });
        else if (name == "hyperlinks") for_each_inner_start(x, [&] { read_hyperlink(x); });
    }

private:
    const SharedStrings& strings_;
    const Styles& date_styles_;
    const bool date1904_;
    const std::size_t style_count_;
    const std::vector<bool>& xf_plain_;
    const Palette& palette_;
    const std::function<void(FormattedCell&&)>& on_cell_;

    // Gives the attribute with its XML escapes decoded. An absent attribute and an empty one look
    // the same to the caller.
    static std::string attr_text(const XmlScanner& x, std::string_view name) {
        std::string_view raw;
        return x.attr(name, raw) ? decoded(raw) : std::string();
    }

    // The value as stored: dates stay numbers (their look is the number
    // format), moved to the 1900 date system of the workbooks we write.
    void read_value(RawCell& raw, FormattedCell& c) const {
        // A trimmed view into raw.value, used for numbers, flags and indices. Text cases take
        // raw.value itself, since blanks belong to the text, and v must not be used once raw.value
        // has been changed or moved.
        const std::string_view v = trim_xml_blank(raw.value);
        switch (raw.type) {
            case CellType::SharedString: {
                if (!raw.has_value || v.empty()) return;
                std::size_t idx = 0;
                // An index that is no number or lies past the table means damaged data. The
                // XmlError ends the scan and is caught in read_sheet, which knows the name of the
                // part.
                if (!parse_xml_uint(v, idx) || idx >= strings_.size())
                    throw XmlError("cell " + cell_name({c.row, c.col}) + " points to a missing shared string");
                c.value = Cell(std::string(strings_.at(idx)));
                return;
            }
            case CellType::FormulaString:
                if (!raw.has_value) return;
                unescape_stored_string(raw.value);
                c.value = Cell(std::move(raw.value));
                return;
            case CellType::InlineString:
                if (raw.has_inline) {
                    unescape_stored_string(raw.inline_text);
                    c.value = Cell(std::move(raw.inline_text));
                } else if (raw.has_value) {
                    c.value = Cell(std::move(raw.value));
                }
                return;
            case CellType::Boolean:
                if (raw.has_value && !v.empty()) c.value = Cell::boolean(v == "1" || v == "true");
                return;
            case CellType::Error:
                if (!raw.has_value || v.empty()) return;
                // An error such as #N/A is kept as its text, and the flag tells it apart from a
                // string that happens to read the same.
                c.value = Cell(std::string(v));
                c.error_value = true;
                return;
            case CellType::IsoDate: {
                IsoValue iso;
                if (!raw.has_value || !parse_iso_value(raw.value, iso)) return;
                if (iso.has_date) {
                    c.value = Cell(iso.date);
                } else {
                    c.value = Cell(iso.day_fraction);
                    c.time_of_day = true;
                }
                return;
            }
            case CellType::Number: {
                if (!raw.has_value || v.empty()) return;
                double d = 0;
                if (!parse_xml_double(v, d)) throw XmlError("cell " + cell_name({c.row, c.col}) + " holds no number");
                // A date of the 1904 system: the same day counted from 1900.
                // A duration is no day and stays as it is.
                if (date1904_ && d >= 1 && date_styles_.is_date(c.xf) && !date_styles_.is_elapsed(c.xf))
                    d += kDays1900To1904;
                c.value = Cell(d);
                return;
            }
        }
    }

    static void read_formula(const RawCell& raw, FormattedCell& c) {
        if (raw.formula.empty()) return;
        c.formula = raw.formula;
        if (raw.formula_kind != FormulaKind::Array) return;
        auto r = parse_ref_range(raw.formula_range);
        // The range is attached only at its top left cell and only up to the size limit. Otherwise
        // the cell keeps its formula without an array range.
        if (r && r->first_row == c.row && r->first_col == c.col && area(*r) <= kMaxMergedCells) c.array_range = *r;
    }

    void read_sheet_format(const XmlScanner& x) {
        layout.default_row_height = attr_number(x, "defaultRowHeight");
        layout.default_col_width = attr_number(x, "defaultColWidth");
        layout.base_col_width = attr_number(x, "baseColWidth");
        layout.zero_height = attr_flag(x, "zeroHeight");
    }

    void read_margins(const XmlScanner& x) {
        Margins m;
        auto set = [&](const char* a, double& v) {
            // A margin that is missing, negative or 50 and above keeps the default from Margins,
            // independently of the others.
            if (auto d = attr_number(x, a); d && *d >= 0 && *d < 50) v = *d;
        };
        set("left", m.left);
        set("right", m.right);
        set("top", m.top);
        set("bottom", m.bottom);
        set("header", m.header);
        set("footer", m.footer);
        layout.margins = m;
    }

    void read_sheet_properties(const XmlScanner& x) {
        std::string_view raw;
        if (x.name() == "tabColor") {
            layout.tab_color = palette_.resolve(attr_text(x, "rgb"), attr_text(x, "theme"), attr_text(x, "indexed"),
                                                attr_text(x, "tint"), attr_text(x, "auto"));
        } else if (x.name() == "outlinePr") {
            // Set only when the attribute is there, since an absent one means the default of
            // SheetLayout and not false.
            if (x.attr("summaryBelow", raw)) layout.summary_below = truthy(trim_xml_blank(raw));
            if (x.attr("summaryRight", raw)) layout.summary_right = truthy(trim_xml_blank(raw));
        }
    }

    // The first sheet view's frozen panes.
    void read_first_view(XmlScanner& x) {
        bool first = true;
        for_each_inner_start(x, [&] {
            // Later views are passed over without looking at their panes.
            if (x.name() != "sheetView" || !first) return;
            first = false;
            for_each_inner_start(x, [&] {
                if (x.name() == "pane") read_pane(x);
            });
        });
    }

    void read_pane(const XmlScanner& x) {
        const std::string state = attr_text(x, "state");
        // A pane that is split but not frozen is ignored.
        if (state != "frozen" && state != "frozenSplit") return;
        FrozenPanes f;
        // For frozen panes the split is a number of columns or rows. The upper bound leaves at
        // least one column and one row that can scroll, and the cast drops a fraction.
        f.cols = static_cast<std::size_t>(std::clamp(attr_number(x, "xSplit").value_or(0), 0.0, double(kMaxCols - 1)));
        f.rows = static_cast<std::size_t>(std::clamp(attr_number(x, "ySplit").value_or(0), 0.0, double(kMaxRows - 1)));
        // Without a usable topLeftCell the scrolling part starts right after the frozen one. With
        // ySplit 1 and topLeftCell "A20", one row is frozen and the scrolling part starts at row
        // index 19, column 0.
        f.top_row = f.rows;
        f.left_col = f.cols;
        std::size_t c = 0, r = 0;
        const std::string tl = attr_text(x, "topLeftCell");
        if (!tl.empty() && parse_ref_parts(tl, c, r) && r > 0) {
            f.top_row = r - 1;
            f.left_col = c;
        }
        if (f.rows > 0 || f.cols > 0) layout.frozen = f;
    }

    void read_column(const XmlScanner& x) {
        std::string_view raw;
        std::size_t lo = 0, hi = 0;
        // The file counts columns from 1 with both ends included. An entry without a readable,
        // ordered span is skipped; an end past the last column is cut instead. min 2 and max 5
        // become columns 1 to 4.
        if (x.name() != "col" || !x.attr("min", raw) || !parse_xml_uint(raw, lo) || !x.attr("max", raw) ||
            !parse_xml_uint(raw, hi) || lo < 1 || lo > kMaxCols || hi < lo)
            return;
        ColumnOptions c;
        c.first = lo - 1;
        c.last = std::min(hi, kMaxCols) - 1;
        if (auto w = attr_number(x, "width"); w && *w >= 0 && *w <= 255) c.width = *w;
        c.hidden = attr_flag(x, "hidden");
        c.level = static_cast<std::uint8_t>(attr_outline_level(x));
        c.collapsed = attr_flag(x, "collapsed");
        layout.columns.push_back(c);
    }

    void read_merge(const XmlScanner& x) {
        if (x.name() != "mergeCell") return;
        if (auto r = parse_ref_range(attr_text(x, "ref"))) merges.push_back(*r);
    }

    void read_hyperlink(const XmlScanner& x) {
        if (x.name() != "hyperlink") return;
        if (auto r = parse_ref_range(attr_text(x, "ref")))
            links.push_back(RawLink{*r, attr_text(x, "id"), attr_text(x, "location"), attr_text(x, "tooltip")});
    }
};

// The merged ranges kept, now that the used area is known. All merged
// ranges of a sheet together may cover no more than four of the largest.
void keep_merges(const std::vector<MergedRange>& merges, SheetLayout& layout) {
    std::size_t merged_cells = 0;
    for (const auto& m : merges) {
        // A merge of a single cell has no effect, so it is left out without being counted as
        // dropped.
        if (area(m) < 2) continue;
        auto t = tame_range(m, layout, kMaxMergedCells);
        // The size is tested again because the cut can leave a single cell. The running total
        // limits the merges together; one that does not fit is counted as dropped, and smaller
        // ones after it may still be kept.
        if (t && area(*t) >= 2 && merged_cells + area(*t) <= 4 * kMaxMergedCells) {
            merged_cells += area(*t);
            layout.merged.push_back(*t);
        } else {
            ++layout.dropped_ranges;
        }
    }
}

// The links kept: each cell of a link's range (cut to the used area) gets it.
void add_links(const Relationships& rels, const std::vector<RawLink>& raw_links, SheetLayout& layout) {
    for (const auto& l : raw_links) {
        Hyperlink h;
        // Only an external relationship supplies a URL. A link inside the workbook has just a
        // location, and a link with neither is skipped.
        if (!l.rel_id.empty())
            if (const Relationship* r = rels.by_id(l.rel_id); r && r->external) h.url = r->target;
        h.location = l.location;
        h.tooltip = l.tooltip;
        if (h.url.empty() && h.location.empty()) continue;
        auto t = tame_range(l.range, layout, kMaxLinks);
        if (!t) {
            ++layout.dropped_ranges;
            // When the range is too large even after the cut, the link is kept on its first cell,
            // and the loss is counted.
            t = MergedRange{l.range.first_row, l.range.first_col, l.range.first_row, l.range.first_col};
        }
        // A sheet holds at most 65530 links; the rest are given up.
        if (layout.hyperlinks.size() + area(*t) > kMaxLinks) {
            ++layout.dropped_ranges;
            continue;
        }
        for (std::size_t r = t->first_row; r <= t->last_row; ++r)
            for (std::size_t c = t->first_col; c <= t->last_col; ++c) layout.hyperlinks.push_back({CellRef{r, c}, h});
    }
}

// The text of a comment: every run's text, phonetic runs left out.
std::string comment_text(const pugi::xml_node& comment) {
    struct Walker : pugi::xml_tree_walker {
        std::string out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                // Looks at the whole chain of ancestors, because t can stand directly under text,
                // inside a run, or inside a phonetic run (rPh), whose text is a reading aid and
                // not part of the comment.
                bool in_t = false, in_rph = false;
                for (pugi::xml_node p = n.parent(); p; p = p.parent()) {
                    std::string_view ln = local_name(p.name());
                    in_t = in_t || ln == "t";
                    in_rph = in_rph || ln == "rPh";
                }
                if (in_t && !in_rph) out += n.value();
            }
            return true;
        }
    } walker;
    child_local(comment, "text").traverse(walker);
    unescape_stored_string(walker.out);
    // walker.out is a member, not a local variable, so returning it without the move would copy
    // it.
    return std::move(walker.out);
}

// Comments: the legacy comments part of the sheet.
void add_comments(Package& pkg, const Relationships& rels, SheetLayout& layout) {
    for (const auto& r : rels.items) {
        // The part is recognised by the end of its relationship type, whatever its file name;
        // targets that the package lacks are passed over.
        if (r.external || !r.type.ends_with("/comments") || !pkg.has_part(r.target)) continue;
        std::string xml = pkg.read_small(r.target, kMaxPartBytes);
        pugi::xml_document doc;
        try {
            load_small_part(doc, xml);
        } catch (const XmlError& e) {
            pkg.fail_part(r.target, e);
        }
        pugi::xml_node root = doc.document_element();
        std::vector<std::string> authors;
        for (auto a : child_local(root, "authors").children())
            if (local_name(a.name()) == "author") authors.emplace_back(a.text().get());
        for (auto c : child_local(root, "commentList").children()) {
            if (local_name(c.name()) != "comment") continue;
            std::size_t col = 0, row = 0;
            // A comment without a usable cell address is skipped, since there is no cell to attach
            // it to.
            if (!parse_ref_parts(trim_xml_blank(attr_local(c, "ref").value()), col, row) || row == 0) continue;
            Comment cm;
            // Authors are referred to by position. A missing authorId reads as 0, the first
            // author, and an id past the list leaves the author empty.
            std::size_t a = attr_local(c, "authorId").as_uint();
            if (a < authors.size()) cm.author = authors[a];
            cm.text = comment_text(c);
            layout.comments.push_back({CellRef{row - 1, col}, std::move(cm)});
        }
    }
}

}  // namespace

SheetLayout FormatReader::read_sheet(std::string_view sheet_name,
                                     const std::function<void(FormattedCell&&)>& on_cell) {
    Package& pkg = *pkg_;
    const std::string part = pkg.sheet_with_part(sheet_name).part;
    // Must come before the handler is built: this call fills theme_colors_ and xf_plain_, which
    // are used just below.
    const std::vector<CellStyle>& cell_styles = styles();
    // Colours of the sheet itself (the tab) use the workbook's theme.
    Palette palette;
    palette.theme = theme_colors_;
    // The handler keeps references to the palette, the plain flags and the callback, so these have
    // to live until the scan has ended.
    FormatHandler handler(pkg.shared_strings(), pkg.styles(), pkg.date1904(), cell_styles.size(), xf_plain_, palette,
                          on_cell);
    ZipEntryStream in = pkg.open_part(part);
    EntrySource src(in);
    try {
        ScanOptions options;
        options.formulas = true;
        options.whole_sheet = true;
        scan_sheet(src, pkg.buffer(), options, handler);
    } catch (const XmlError& e) {
        pkg.fail_part(part, e);
    } catch (const ZipError& e) {
        pkg.fail_part(part, e);
    }
    SheetLayout layout = std::move(handler.layout);
    // Merges and links wait until here because tame_range needs the final last_row and last_col.
    // During the scan, a large range would be cut to whatever had been seen so far.
    keep_merges(handler.merges, layout);
    Relationships rels;
    try {
        rels = pkg.rels_of(part);
    } catch (const XlsxError&) {
        // Damaged relationships cost the external links and comments only.
    }
    add_links(rels, handler.links, layout);
    add_comments(pkg, rels, layout);
    return layout;
}

}  // namespace veltara::xlsx
