/*
 * Groups the cells of a column by their text and builds counts, cross tables, sorted tables and
 * summaries from the groups. The central step gives each row a group number on a first pass; later
 * steps then work on these small numbers in plain arrays instead of on text. Display order is
 * worked out separately, as a list of group positions, so totals can be gathered in any order and
 * are only placed at the end. A group's first row leads back to the original cell, which lets
 * output tables carry cells rather than their text. Columns used together must have the same
 * length, since they are read by the same row number.
 */
#include "core/table_ops.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <unordered_map>

#include "core/text.h"

namespace veltara::table_ops {

namespace {

// Sort key of one value under an order: a group (0 = ordinary, 1 = after
// them), a number, a class key; ties end with the text itself.
struct SortKey {
    int group = 0;
    double number = 0;
    text::DigitsLettersKey cls;
};

// FirstSeen and Text leave the key at its defaults, so key_less falls through to comparing the
// texts.
SortKey sort_key(const std::string& s, Order order) {
    SortKey k;
    switch (order) {
        case Order::FirstSeen:
        case Order::Text:
            break;
        case Order::ClassLabel: {
            // The number alone cannot tell "0 А" from "А", as both give 0; the digit test keeps
            // the first among the classes.
            bool digit = std::any_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            k.cls = text::digits_letters_key(s);
            // A label without any digit has no class number: it follows every class.
            if (!digit && k.cls.number == 0) k.group = 1;
            break;
        }
        case Order::ClassNumber:
            if (auto v = text::parse_decimal(s)) k.number = *v;
            else k.group = 1;
            break;
        case Order::Numeric:
            // Text that is no number shares one rank, so it sorts among itself by text, and a real
            // number above 100000000 comes after it.
            k.number = text::parse_decimal(s).value_or(kBadValueRank);
            break;
    }
    return k;
}

// Equal numbers fall back to the text, so "5" comes before "5.0". parse_decimal yields finite
// values only, so no NaN can upset the strict ordering the sort needs.
bool key_less(const SortKey& a, const std::string& sa, const SortKey& b, const std::string& sb, Order order) {
    if (a.group != b.group) return a.group < b.group;
    if (order == Order::ClassNumber || order == Order::Numeric) {
        if (a.number != b.number) return a.number < b.number;
    } else if (order == Order::ClassLabel) {
        if (a.cls != b.cls) return a.cls < b.cls;
    }
    return sa < sb;
}

}  // namespace

// The view lasts only until the text cell changes or `scratch` is written again, so a caller that
// keeps it must copy it. Missing and empty cells look alike here; callers that must tell them
// apart ask missing() themselves.
std::string_view key_text(const Cell& c, std::string& scratch) {
    if (const std::string* t = c.text_if()) return *t;
    if (c.missing()) return {};
    scratch = c.to_text();
    return scratch;
}

// The result lists positions, not ranks: {"10 А", "5 Б", "5 А"} under ClassLabel gives {2, 1, 0}.
// Sort keys are built once per text, so comparisons don't parse again.
std::vector<std::size_t> order_of(const std::vector<std::string>& keys, Order order) {
    std::vector<std::size_t> idx(keys.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    if (order == Order::FirstSeen) return idx;
    std::vector<SortKey> sk;
    sk.reserve(keys.size());
    for (const auto& k : keys) sk.push_back(sort_key(k, order));
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        return key_less(sk[a], keys[a], sk[b], keys[b], order);
    });
    return idx;
}

void sort_texts(std::vector<std::string>& keys, Order order) {
    if (order == Order::FirstSeen) return;
    auto idx = order_of(keys, order);
    std::vector<std::string> out;
    out.reserve(keys.size());
    // Each position occurs once in idx, so no text is moved out twice.
    for (auto i : idx) out.push_back(std::move(keys[i]));
    keys = std::move(out);
}

std::vector<std::size_t> Grouping::counts() const {
    std::vector<std::size_t> n(size(), 0);
    for (auto g : ids) ++n[g];
    return n;
}

// Needs a value for every grouped row; cells that cell_number cannot read add 0.
std::vector<double> Grouping::sums(const Column& values) const {
    std::vector<double> s(size(), 0.0);
    for (std::size_t r = 0; r < ids.size(); ++r) s[ids[r]] += cell_number(values[r]);
    return s;
}

Grouping group_column(const Column& col) {
    Grouping g;
    g.ids.resize(col.size());
    // Views point into the column's own texts or into `owned` (stable addresses).
    std::deque<std::string> owned;
    std::unordered_map<std::string_view, std::uint32_t> index;
    std::string scratch;
    for (std::size_t r = 0; r < col.size(); ++r) {
        std::string_view k = key_text(col[r], scratch);
        auto it = index.find(k);
        if (it == index.end()) {
            // For a cell that is not text, k points into scratch, which a later row overwrites, so
            // the map needs its own copy. g.keys can't serve: as that vector grows, its strings,
            // and the characters of short ones, may move.
            if (!col[r].is_text()) k = owned.emplace_back(k);
            const auto id = static_cast<std::uint32_t>(g.keys.size());
            it = index.emplace(k, id).first;
            g.keys.emplace_back(k);
            g.first_row.push_back(r);
        }
        g.ids[r] = it->second;
    }
    return g;
}

// Works as a counting sort. For "b", "a", "b", "", "a", "" the groups start at a = 0, b = 2, empty
// = 4, and the rows come out as 1, 4, 0, 2, 3, 5.
std::vector<std::size_t> repeated_rows(const Column& col) {
    const Grouping g = group_column(col);
    const std::vector<std::size_t> counts = g.counts();
    std::vector<std::size_t> groups;
    for (std::size_t i = 0; i < g.size(); ++i)
        if (counts[i] > 1) groups.push_back(i);
    // A group holds the rows of one text, so ordering the groups orders the rows.
    std::sort(groups.begin(), groups.end(), [&](std::size_t a, std::size_t b) {
        const std::string& ka = g.keys[a];
        const std::string& kb = g.keys[b];
        // When just one text is empty, the other goes first.
        if (ka.empty() != kb.empty()) return kb.empty();
        return ka < kb;
    });
    // Each group's first place in the list; the rows dealt out in row order.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Texts that occur once keep kNone and are skipped when the rows are dealt out.
    std::vector<std::size_t> place(g.size(), kNone);
    std::size_t total = 0;
    for (std::size_t i : groups) {
        place[i] = total;
        total += counts[i];
    }
    std::vector<std::size_t> rows(total);
    for (std::size_t r = 0; r < col.size(); ++r)
        if (std::size_t& at = place[g.ids[r]]; at != kNone) rows[at++] = r;
    return rows;
}

// Each column is grouped alone first, so a combination is a short list of group numbers and its
// texts are joined only once, when it is new.
Grouping group_columns(const Table& t, const std::vector<std::string>& names) {
    if (names.size() == 1) return group_column(t.col(names[0]));
    std::vector<Grouping> parts;
    parts.reserve(names.size());
    for (const auto& n : names) parts.push_back(group_column(t.col(n)));

    // Collisions cost only time: the map compares the whole lists before treating two as equal.
    struct VecHash {
        std::size_t operator()(const std::vector<std::uint32_t>& v) const noexcept {
            std::size_t h = 1469598103934665603ull;
            for (auto x : v) h = (h ^ x) * 1099511628211ull;
            return h;
        }
    };
    Grouping g;
    g.ids.resize(t.rows());
    std::unordered_map<std::vector<std::uint32_t>, std::uint32_t, VecHash> index;
    std::vector<std::uint32_t> combo(names.size());
    for (std::size_t r = 0; r < t.rows(); ++r) {
        for (std::size_t i = 0; i < parts.size(); ++i) combo[i] = parts[i].ids[r];
        auto [it, fresh] = index.emplace(combo, static_cast<std::uint32_t>(g.keys.size()));
        if (fresh) {
            std::string key;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // The separator keeps ("ab", "c") and ("a", "bc") apart in the key text; the
                // grouping itself rests on the numbers.
                if (i) key += '\x1f';
                key += parts[i].keys[combo[i]];
            }
            g.keys.push_back(std::move(key));
            g.first_row.push_back(r);
        }
        g.ids[r] = it->second;
    }
    return g;
}

Table group_count(const Table& t, const std::vector<std::string>& keys, const std::vector<Order>& orders,
                  const std::string& count_name, const std::string& sum_column) {
    Grouping g = group_columns(t, keys);

    // Rank of every group under each key column's own order.
    std::vector<std::vector<std::size_t>> ranks(keys.size(), std::vector<std::size_t>(g.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Grouping part = group_column(t.col(keys[i]));
        auto ord = order_of(part.keys, i < orders.size() ? orders[i] : Order::Text);
        std::vector<std::size_t> pos(part.size());
        // Turns the list of positions into ranks: ord {2, 0, 1} gives pos {1, 2, 0}.
        for (std::size_t p = 0; p < ord.size(); ++p) pos[ord[p]] = p;
        // All rows of a combined group share the same text in this column, so its first row can
        // stand for them.
        for (std::size_t gi = 0; gi < g.size(); ++gi) ranks[i][gi] = pos[part.ids[g.first_row[gi]]];
    }
    std::vector<std::size_t> order(g.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Compares the ranks key by key. Two groups differ in at least one key text, and each text has
    // its own rank, so ties don't arise.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& rk : ranks)
            if (rk[a] != rk[b]) return rk[a] < rk[b];
        return false;
    });

    std::vector<double> values;
    if (sum_column.empty()) {
        auto n = g.counts();
        values.assign(n.begin(), n.end());
    } else {
        values = g.sums(t.col(sum_column));
    }

    Table out;
    for (const auto& k : keys) {
        const Column& src = t.col(k);
        Column c;
        c.reserve(order.size());
        for (auto gi : order) c.push_back(src[g.first_row[gi]]);
        out.insert_column(out.cols(), k, std::move(c));
    }
    Column vc;
    vc.reserve(order.size());
    for (auto gi : order) vc.emplace_back(values[gi]);
    out.insert_column(out.cols(), count_name, std::move(vc));
    return out;
}

Table cross_table(const Column& row_keys, const std::string& row_name, const Column& col_keys, const CrossOptions& opt) {
    return cross_table(group_column(row_keys), row_keys, row_name, col_keys, opt);
}

// `rows` must be the grouping of `row_keys`, because its first rows are used to fetch the label
// cells.
Table cross_table(const Grouping& rows, const Column& row_keys, const std::string& row_name, const Column& col_keys,
                  const CrossOptions& opt) {
    const Grouping cols = group_column(col_keys);
    const std::size_t nr = rows.size(), nc = cols.size();
    std::vector<double> cells(nr * nc, 0.0);
    for (std::size_t r = 0; r < rows.ids.size(); ++r) {
        const double w = opt.weights ? cell_number((*opt.weights)[r]) : 1.0;
        // The grid is flat, one run of nc cells per row group: with nc = 3, row group 1 and column
        // group 2 land in cell 5.
        cells[rows.ids[r] * nc + cols.ids[r]] += w;
    }
    const auto row_ord = order_of(rows.keys, opt.row_order);
    const auto col_ord = order_of(cols.keys, opt.col_order);
    const std::size_t out_rows = nr + (opt.totals ? 1 : 0);

    Table out;
    {
        Column first;
        first.reserve(out_rows);
        for (auto ri : row_ord) first.push_back(row_keys[rows.first_row[ri]]);
        if (opt.totals) first.emplace_back(kTotal);
        out.insert_column(0, row_name, std::move(first));
    }
    // Indexed by group number, not by output place, so both this pass and the totals column must
    // go through row_ord.
    std::vector<double> row_totals(nr, 0.0);
    for (auto ci : col_ord) {
        Column c;
        c.reserve(out_rows);
        double total = 0;
        for (auto ri : row_ord) {
            const double v = cells[ri * nc + ci];
            c.emplace_back(v);
            total += v;
            row_totals[ri] += v;
        }
        if (opt.totals) c.emplace_back(total);
        out.insert_column(out.cols(), cols.keys[ci], std::move(c));
    }
    if (opt.totals) {
        Column c;
        c.reserve(out_rows);
        double grand = 0;
        for (auto ri : row_ord) {
            c.emplace_back(row_totals[ri]);
            grand += row_totals[ri];
        }
        c.emplace_back(grand);
        out.insert_column(out.cols(), kTotal, std::move(c));
    }
    return out;
}

// Totals rows are set aside before sorting, so keys[i] belongs to row others[i] and sorted
// positions must be mapped back. For "Итого", "b", "a" under Text, order_of gives {1, 0} and the
// final rows are 2, 1, 0.
Table sort_rows(const Table& t, std::string_view column, Order order) {
    const Column& col = t.col(column);
    std::vector<std::string> keys;
    keys.reserve(col.size());
    std::string scratch;
    std::vector<std::size_t> totals;
    std::vector<std::size_t> others;
    for (std::size_t r = 0; r < col.size(); ++r) {
        std::string_view k = key_text(col[r], scratch);
        if (k == kTotal) {
            totals.push_back(r);
        } else {
            others.push_back(r);
            keys.emplace_back(k);
        }
    }
    std::vector<std::size_t> rows;
    rows.reserve(col.size());
    for (auto i : order_of(keys, order)) rows.push_back(others[i]);
    rows.insert(rows.end(), totals.begin(), totals.end());
    return t.take_rows(rows);
}

// An empty needle is found in every text, even the empty one of a missing cell, so missing cells
// are ruled out explicitly.
std::vector<std::size_t> rows_containing(const Column& col, std::string_view needle) {
    std::vector<std::size_t> out;
    std::string scratch;
    for (std::size_t r = 0; r < col.size(); ++r)
        if (key_text(col[r], scratch).find(needle) != std::string_view::npos && !col[r].missing()) out.push_back(r);
    return out;
}

// Without the missing test, looking for an empty value would also return missing cells.
std::vector<std::size_t> rows_equal(const Column& col, std::string_view value) {
    std::vector<std::size_t> out;
    std::string scratch;
    for (std::size_t r = 0; r < col.size(); ++r)
        if (!col[r].missing() && key_text(col[r], scratch) == value) out.push_back(r);
    return out;
}

std::vector<std::string> distinct(const Column& col, Order order) {
    Grouping g = group_column(col);
    sort_texts(g.keys, order);
    // A member of a local is not moved on return by itself; without std::move the whole list would
    // be copied.
    return std::move(g.keys);
}

// Infinities and NaN become 0, so one such cell cannot spoil a sum. Text may have blanks around
// it: " 7.5 " gives 7.5, while "7,5" gives 0.
double cell_number(const Cell& c) {
    if (c.is_number()) return std::isfinite(c.number()) ? c.number() : 0.0;
    if (c.kind() == Cell::Kind::Bool) return c.boolean_value() ? 1.0 : 0.0;
    if (const std::string* t = c.text_if()) return text::parse_decimal(*t).value_or(0.0);
    return 0.0;
}

// Takes a copy because it sorts. The values must hold no NaN, which would break the ordering.
NumberSummary summarize(std::vector<double> values) {
    NumberSummary s;
    s.count = values.size();
    // Leaves before the division by the count and before front() and back(), which need at least
    // one value.
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    for (double v : values) s.sum += v;
    s.mean = s.sum / static_cast<double>(values.size());
    s.min = values.front();
    s.max = values.back();
    const std::size_t n = values.size();
    // For 1, 2, 3, 4 the median is (2 + 3) / 2 = 2.5; for 1, 5, 9 it is the middle value, 5.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return s;
}

// Unreadable cells enter as 0 and still count: "x" and 4 in one group give count 2 and mean 2.
std::vector<NumberSummary> summarize_groups(const Grouping& g, const Column& values) {
    std::vector<std::vector<double>> buckets(g.size());
    for (std::size_t r = 0; r < g.ids.size(); ++r) buckets[g.ids[r]].push_back(cell_number(values[r]));
    std::vector<NumberSummary> out;
    out.reserve(g.size());
    for (auto& b : buckets) out.push_back(summarize(std::move(b)));
    return out;
}

// One cell that is not missing is enough to keep a row, and the scan stops there.
Table drop_empty_rows(const Table& t) {
    return t.filter_rows([&](std::size_t r) {
        for (std::size_t c = 0; c < t.cols(); ++c)
            if (!t.at(r, c).missing()) return true;
        return false;
    });
}

}  // namespace veltara::table_ops
