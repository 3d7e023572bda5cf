#include "reports/standart_report_svod.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "platform/names/names.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "support/support_functions_convert.h"

namespace veltara::standart_report {

namespace ops = table_ops;
namespace sf = support_functions;

namespace {

using text::utf8_prefix;
using text::fold_case;

constexpr const char* kParticipants = "Количество_участников";
constexpr const char* kIndicator = "Показатель";
constexpr const char* kValue = "Значение";

std::string replace_all(std::string s, std::string_view what, std::string_view with) {
    if (what.empty()) return s;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, what.size(), with);
    return s;
}

// A column of the table, or nullptr.
const Column* column_if(const Table& t, std::string_view name) {
    auto c = t.find(name);
    return c ? &t.col(*c) : nullptr;
}

bool text_is(const Cell& c, std::string_view v) { return c.is_text() && c.text() == v; }
bool text_has(const Cell& c, std::string_view v) { return c.is_text() && c.text().find(v) != std::string::npos; }

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Calls fn for every item of a list text: split at commas, trimmed, non-empty.
template <class Fn>
void for_each_item(std::string_view s, Fn&& fn) {
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) comma = s.size();
        std::string_view piece = names::trim_space(s.substr(start, comma - start));
        if (!piece.empty()) fn(piece);
        start = comma + 1;
    }
}

void add_row(Table& t, Cell a, Cell b) { t.add_row({std::move(a), std::move(b)}); }
void add_block_header(Table& t, const std::string& name) { add_row(t, Cell(name), Cell()); }

Table indicator_table() { return Table({kIndicator, kValue}); }

// Counts of every value of a column in the given order: (first cell, count).
void add_value_counts(Table& out, const Column& col, ops::Order order, const Column* weights = nullptr) {
    ops::Grouping g = ops::group_column(col);
    std::vector<double> values;
    if (weights) {
        values = g.sums(*weights);
    } else {
        auto n = g.counts();
        values.assign(n.begin(), n.end());
    }
    for (auto gi : ops::order_of(g.keys, order)) add_row(out, col[g.first_row[gi]], Cell(values[gi]));
}

std::string svod_prefix(const std::string& postfix_file) { return "Свод " + postfix_file + " "; }

void save_workbook(xlsx::Workbook& wb, const fs::path& folder, const std::string& file_name) {
    fs::create_directories(folder);
    xlsx::save_or_queue(std::move(wb), folder / u8path(file_name));
}

}  // namespace

const std::vector<Slice>& register_slices() {
    static const std::vector<Slice> slices = {
        {"Класс_буква", "по классам"},
        {"Статус_Номер_класса", "по номерам классов"},
        {"Текущий_возраст", "по возрастам"},
        {"Год_рождения", "по годам рождения"},
        {"Статус_Пол", "по полам"},
    };
    return slices;
}

const std::vector<Slice>& event_slices() {
    static const std::vector<Slice> slices = [] {
        std::vector<Slice> s = {{"Наименование_мероприятия", "по мероприятиям"}};
        for (const auto& r : register_slices()) s.push_back(r);
        return s;
    }();
    return slices;
}

std::vector<std::string> columns_containing(const Table& df, std::string_view part) {
    std::vector<std::string> out;
    for (const auto& n : df.names())
        if (n.find(part) != std::string::npos) out.push_back(n);
    return out;
}

double convert_number(const Cell& value) { return ops::cell_number(value); }

namespace {

template <class Map>
std::vector<fs::path> save_split(const Map& sheets, const fs::path& folder, const std::string& prefix,
                                 const std::string& numbered_prefix, const std::string& current_time,
                                 std::size_t split_from) {
    std::vector<fs::path> written;
    if (sheets.empty()) return written;
    auto save = [&](const Map& part, const std::string& name) {
        xlsx::Workbook wb = sf::write_df_big_dct_to_excel(part);
        sf::del_sheet(wb, {"Sheet"});
        save_workbook(wb, folder, name);
        written.push_back(folder / u8path(name));
    };
    if (sheets.size() < split_from) {
        save(sheets, prefix + current_time + ".xlsx");
        return written;
    }
    std::size_t count = 1;
    for (std::size_t start = 0; start < sheets.size(); start += sf::kMaxSheets, ++count) {
        const std::size_t end = std::min(sheets.size(), start + sf::kMaxSheets);
        Map part(sheets.begin() + static_cast<std::ptrdiff_t>(start), sheets.begin() + static_cast<std::ptrdiff_t>(end));
        save(part, numbered_prefix + std::to_string(count) + ".xlsx");
    }
    return written;
}

}  // namespace

std::vector<fs::path> save_sheets_split(const DfMap& sheets, const fs::path& folder, const std::string& prefix,
                                        const std::string& numbered_prefix, const std::string& current_time,
                                        std::size_t split_from) {
    return save_split(sheets, folder, prefix, numbered_prefix, current_time, split_from);
}

std::vector<fs::path> save_sheets_split(const ViewMap& sheets, const fs::path& folder, const std::string& prefix,
                                        const std::string& numbered_prefix, const std::string& current_time,
                                        std::size_t split_from) {
    return save_split(sheets, folder, prefix, numbered_prefix, current_time, split_from);
}

// ---- Counting summaries ----

std::vector<std::string> convert_counting_columns(Table& df) {
    auto cols = columns_containing(df, "Подсчет_");
    for (const auto& name : cols)
        for (auto& c : df.col(name)) c = Cell(convert_number(c));
    return cols;
}

void create_svod_counting(const Table& df, const std::string& name_column, const std::string& postfix_file,
                          const std::vector<std::string>& lst_counting_name_columns, const fs::path& path,
                          const std::string& current_time) {
    const Column& slice = df.col(name_column);
    const ops::Grouping g = ops::group_column(slice);
    const auto order = ops::order_of(g.keys, support_functions::slice_order(name_column));

    DfMap sheets;
    for (const auto& name : lst_counting_name_columns) {
        const auto stats = ops::summarize_groups(g, df.col(name));
        Table t({name_column, "Среднее", "Сумма", "Медиана", "Минимум", "Максимум", "Количество"});
        for (auto gi : order) {
            const auto& s = stats[gi];
            t.add_row({slice[g.first_row[gi]], Cell(s.mean), Cell(s.sum), Cell(s.median), Cell(s.min), Cell(s.max),
                       Cell(static_cast<double>(s.count))});
        }
        sheets.emplace_back(name, std::move(t));
    }
    save_sheets_split(sheets, path, "Свод " + postfix_file + " от ", svod_prefix(postfix_file), current_time);
}

// ---- List summaries ----

std::vector<std::string> list_items(const Cell& cell) {
    std::vector<std::string> out;
    std::string scratch;
    for_each_item(ops::key_text(cell, scratch), [&](std::string_view item) { out.emplace_back(item); });
    return out;
}

ListItems collect_list_items(const Table& df, const std::vector<std::string>& list_columns) {
    ListItems out;
    std::string scratch;
    for (const auto& name : list_columns) {
        const Column* col = column_if(df, name);
        if (!col) continue;
        std::deque<std::string> owned;
        std::unordered_map<std::string_view, std::size_t> counts;
        for (const auto& cell : *col)
            for_each_item(ops::key_text(cell, scratch), [&](std::string_view item) {
                auto it = counts.find(item);
                if (it == counts.end()) it = counts.emplace(owned.emplace_back(item), 0).first;
                ++it->second;
            });
        ListColumnItems li;
        li.items.reserve(counts.size());
        for (const auto& [item, n] : counts) li.items.emplace_back(item);
        std::sort(li.items.begin(), li.items.end());
        li.counts = indicator_table();
        for (const auto& item : li.items) add_row(li.counts, Cell(item), Cell(static_cast<double>(counts.at(item))));
        out.emplace(name, std::move(li));
    }
    return out;
}

ListSheetRows list_sheet_rows(const Table& df, const std::vector<std::string>& list_columns, const ListItems& items) {
    ListSheetRows sheets;
    for (const auto& name : list_columns) {
        auto it = items.find(name);
        const Column* col = column_if(df, name);
        if (it == items.end() || !col) continue;
        const std::string short_name = utf8_prefix(replace_all(name, "Список_", ""), 5);
        for (const auto& item : it->second.items)
            sheets.emplace_back(short_name + "_" + item, ops::rows_containing(*col, item));
    }
    return sheets;
}

ViewMap list_sheet_views(const ListSheetRows& rows, const std::shared_ptr<const Table>& df) {
    ViewMap out;
    out.reserve(rows.size());
    for (const auto& [name, r] : rows) out.emplace_back(name, TableView(df, r).blank_text(kNoStatusMark));
    return out;
}

void write_list_sheets(const ViewMap& list_sheets, const fs::path& path_end_folder, const std::string& current_time) {
    save_sheets_split(list_sheets, path_end_folder / u8path(kListFolder), "Данные по сводам Списков ",
                      "Данные по сводам Списков ", current_time);
}

ViewMap citizenship_sheets(const ViewMap& list_sheets) {
    ViewMap out;
    for (const auto& entry : list_sheets)
        if (entry.first.rfind("Гражд", 0) == 0) out.push_back(entry);
    return out;
}

void create_svod_list(const Table& df, const std::string& name_column, const std::string& postfix_file,
                      const std::vector<std::string>& lst_list_name_columns, const fs::path& path,
                      const std::string& current_time, const ListItems& dct_values_in_list_columns,
                      ListSummaries& dct_main_list_values) {
    const Column& slice = df.col(name_column);
    const ops::Grouping g = ops::group_column(slice);
    const auto order = ops::order_of(g.keys, support_functions::slice_order(name_column));

    DfMap tables;
    std::string scratch;
    for (const auto& name : lst_list_name_columns) {
        const Column* col = column_if(df, name);
        if (!col) continue;
        std::vector<std::string> items;
        if (auto it = dct_values_in_list_columns.find(name); it != dct_values_in_list_columns.end())
            items = it->second.items;
        else
            items = collect_list_items(df, {name}).at(name).items;

        std::unordered_map<std::string_view, std::size_t> item_index;
        for (std::size_t i = 0; i < items.size(); ++i) item_index.emplace(items[i], i);
        const std::size_t ni = items.size();
        std::vector<double> counts(g.size() * ni, 0.0);
        for (std::size_t r = 0; r < col->size(); ++r) {
            const std::size_t base = g.ids[r] * ni;
            for_each_item(ops::key_text((*col)[r], scratch), [&](std::string_view item) {
                if (auto it = item_index.find(item); it != item_index.end()) counts[base + it->second] += 1;
            });
        }

        Table t;
        Column first;
        first.reserve(order.size() + 1);
        for (auto gi : order) first.emplace_back(g.keys[gi]);  // slice values as text
        first.emplace_back(ops::kTotal);
        t.insert_column(0, name_column, std::move(first));
        for (std::size_t i = 0; i < ni; ++i) {
            Column c;
            c.reserve(order.size() + 1);
            double total = 0;
            for (auto gi : order) {
                const double v = counts[gi * ni + i];
                c.emplace_back(v);
                total += v;
            }
            c.emplace_back(total);
            t.insert_column(t.cols(), items[i], std::move(c));
        }
        tables.emplace_back(name, std::move(t));
    }
    save_sheets_split(tables, path, svod_prefix(postfix_file), svod_prefix(postfix_file), current_time);
    dct_main_list_values[name_column] = std::move(tables);
}

// ---- Status summaries ----

DfMap status_tables(const Table& df, const std::string& name_column, const std::vector<std::string>& lst_status,
                    const std::string& weights) {
    const Column& slice = df.col(name_column);
    const ops::Grouping rows = ops::group_column(slice);
    ops::CrossOptions opt;
    opt.row_order = support_functions::slice_order(name_column);
    opt.col_order = ops::Order::Text;
    opt.weights = weights.empty() ? nullptr : &df.col(weights);

    DfMap sheets;
    for (const auto& name : lst_status) {
        if (name == name_column) continue;
        const Column* col = column_if(df, name);
        if (!col) continue;
        sheets.emplace_back(replace_all(name, "Статус_", ""), ops::cross_table(rows, slice, name_column, *col, opt));
    }
    return sheets;
}

void create_svod_status(const Table& df, const std::string& name_column, const std::string& postfix_file,
                        const std::vector<std::string>& lst_status, const fs::path& path,
                        const std::string& current_time) {
    save_sheets_split(status_tables(df, name_column, lst_status, {}), path, svod_prefix(postfix_file),
                      svod_prefix(postfix_file), current_time);
}

void create_svod_status_for_event(const Table& df, const std::string& name_column, const std::string& postfix_file,
                                  const std::vector<std::string>& lst_status, const fs::path& path,
                                  const std::string& current_time) {
    save_sheets_split(status_tables(df, name_column, lst_status, kParticipants), path, svod_prefix(postfix_file),
                      svod_prefix(postfix_file), current_time);
}

// ---- "Сводка" ----

namespace {

struct FormCounts {
    std::size_t a = 0, b = 0, c = 0, d = 0, e = 0, n = 0;
};

std::string form_text(const FormCounts& f, CountingVariant checkbox_expelled) {
    auto s = [](std::size_t v) { return std::to_string(v); };
    if (checkbox_expelled == CountingVariant::NoFamilyNoExpelled)
        return "Обучается в школе - " + s(f.a) + ", Домашнее обучение - " + s(f.b) + ", Дистанционное образование - " +
               s(f.e) + ", Всего " + s(f.n);
    return "Обучается в школе - " + s(f.a) + ", Домашнее обучение - " + s(f.b) + ", Семейная форма - " + s(f.c) +
           ", Самообразование - " + s(f.d) + ", Дистанционное образование - " + s(f.e) + ", Всего " + s(f.n);
}

std::string state_text(const FormCounts& f, CountingVariant checkbox_expelled) {
    auto s = [](std::size_t v) { return std::to_string(v); };
    std::string t = "Обучается - " + s(f.a) + ", Адаптированная программа - " + s(f.b) + ", Повторное обучение - " + s(f.c);
    if (checkbox_expelled == CountingVariant::All) t += ", Отсев - " + s(f.d);
    return t + ", Всего " + s(f.n);
}

constexpr const char* kForms[] = {"обучается в школе", "домашнее обучение", "семейная форма", "самообразование",
                                  "дистанционное образование"};
constexpr const char* kStates[] = {"переведен на адаптированную программу обучения", "оставлен на повторное обучение",
                                   "отсев"};

// One row per slice value (slice order): `count_row` adds a row's target
// value to its group's counts, `text` makes the group's line.
template <class Match>
Table per_group_texts(const Table& df, const std::string& name_column, const std::string& target_name_column,
                      Match&& count_row, const std::function<std::string(const FormCounts&)>& text) {
    Table out = indicator_table();
    const Column* slice = column_if(df, name_column);
    if (!slice) return out;
    const Column* target = column_if(df, target_name_column);
    const Column empty_col(df.rows());
    if (!target) target = &empty_col;
    const ops::Grouping g = ops::group_column(*slice);
    std::vector<FormCounts> counts(g.size());
    for (std::size_t r = 0; r < df.rows(); ++r) {
        FormCounts& f = counts[g.ids[r]];
        ++f.n;
        count_row((*target)[r], f);
    }
    for (auto gi : ops::order_of(g.keys, support_functions::slice_order(name_column)))
        add_row(out, (*slice)[g.first_row[gi]], Cell(text(counts[gi])));
    return out;
}

}  // namespace

Table create_value_str_format(const Table& df, const std::string& name_column, const std::string& target_name_column,
                              CountingVariant checkbox_expelled) {
    return per_group_texts(
        df, name_column, target_name_column,
        [](const Cell& v, FormCounts& f) {
            if (text_is(v, kForms[0])) ++f.a;
            if (text_has(v, kForms[1])) ++f.b;
            if (text_has(v, kForms[2])) ++f.c;
            if (text_has(v, kForms[3])) ++f.d;
            if (text_has(v, kForms[4])) ++f.e;
        },
        [&](const FormCounts& f) { return form_text(f, checkbox_expelled); });
}

Table create_value_str_format_status_educ(const Table& df, const std::string& name_column,
                                          const std::string& target_name_column, CountingVariant checkbox_expelled) {
    return per_group_texts(
        df, name_column, target_name_column,
        [](const Cell& v, FormCounts& f) {
            if (text_is(v, kNoStatusMark)) ++f.a;
            if (text_has(v, kStates[0])) ++f.b;
            if (text_has(v, kStates[1])) ++f.c;
            if (text_has(v, kStates[2])) ++f.d;
        },
        [&](const FormCounts& f) { return state_text(f, checkbox_expelled); });
}

Table create_svodka_df(const Table& df) {
    Table out = indicator_table();
    // The event's name is summed as a status column of its own, unless the
    // table already carries that column.
    const bool rename_event = !df.has("Статус_Наименование_мероприятия");
    const Column* weights = column_if(df, kParticipants);
    const Column zeros(df.rows());
    if (!weights) weights = &zeros;
    for (std::size_t c = 0; c < df.cols(); ++c) {
        std::string name = df.name(c);
        if (rename_event && name == "Наименование_мероприятия") name = "Статус_Наименование_мероприятия";
        if (name.find("Статус_") == std::string::npos) continue;
        add_block_header(out, name);
        add_value_counts(out, df.col(c), support_functions::slice_order(name), weights);
    }
    return out;
}

DfMap build_svodka(const Table& df, int number_of_classes, CountingVariant checkbox_expelled, const ListItems& list_items,
                   const SvodkaEvents& events) {
    const Column empty_col(df.rows());
    auto col_or_empty = [&](std::string_view name) -> const Column& {
        const Column* c = column_if(df, name);
        return c ? *c : empty_col;
    };

    Table main = indicator_table();
    add_row(main, Cell("Количество классов"), Cell(number_of_classes));

    {
        const Column& form = col_or_empty("Статус_Формат_обучения");
        FormCounts f;
        f.n = df.rows();
        for (const auto& v : form) {
            if (text_is(v, kForms[0])) ++f.a;
            if (text_is(v, kForms[1])) ++f.b;
            if (text_is(v, kForms[2])) ++f.c;
            if (text_is(v, kForms[3])) ++f.d;
            if (text_is(v, kForms[4])) ++f.e;
        }
        add_row(main, Cell("Количество школьников по формату обучения"), Cell(form_text(f, checkbox_expelled)));
    }
    {
        const Column& state = col_or_empty("Статус_Состояние");
        FormCounts f;
        f.n = df.rows();
        for (const auto& v : state) {
            if (text_is(v, kNoStatusMark)) ++f.a;
            if (text_is(v, kStates[0])) ++f.b;
            if (text_is(v, kStates[1])) ++f.c;
            if (text_is(v, kStates[2])) ++f.d;
        }
        add_row(main, Cell("Количество школьников по состоянию"), Cell(state_text(f, checkbox_expelled)));
    }

    auto append_block = [&](const std::string& header, const Table& rows) {
        add_block_header(main, header);
        main.append(rows);
    };
    append_block("Статус_формат обучения по  номерам классов",
                 create_value_str_format(df, "Статус_Номер_класса", "Статус_Формат_обучения", checkbox_expelled));
    append_block("Статус_состояние по  номерам классов",
                 create_value_str_format_status_educ(df, "Статус_Номер_класса", "Статус_Состояние", checkbox_expelled));

    for (const auto& [column, header] : {std::pair<const char*, const char*>{"Текущий_возраст", "Статус_Текущий_возраст"},
                                         {"Год_рождения", "Статус_Год_рождения"}}) {
        add_block_header(main, header);
        if (const Column* c = column_if(df, column)) add_value_counts(main, *c, ops::Order::Numeric);
    }

    for (std::size_t ci = 0; ci < df.cols(); ++ci) {
        const std::string& name = df.name(ci);
        const Column& col = df.col(ci);
        if (name.find("Статус_Учёт") != std::string::npos) {
            add_block_header(main, "Статус_Учет по комбинированным статусам");
            add_value_counts(main, col, ops::Order::Text);
            add_block_header(main, "Статус_Учет по отдельным статусам");
            std::map<std::string, std::size_t> parts;  // ascending order of parts
            std::string scratch;
            for (const auto& cell : col) {
                std::string_view s = ops::key_text(cell, scratch);
                std::size_t start = 0;
                while (true) {
                    std::size_t slash = s.find('/', start);
                    std::string_view part = names::trim_space(s.substr(start, slash == std::string_view::npos
                                                                           ? std::string_view::npos
                                                                           : slash - start));
                    ++parts[std::string(part)];
                    if (slash == std::string_view::npos) break;
                    start = slash + 1;
                }
            }
            for (const auto& [part, n] : parts) add_row(main, Cell(part), Cell(static_cast<double>(n)));
        } else if (name.find("Статус_") != std::string::npos) {
            add_block_header(main, name);
            add_value_counts(main, col, name == "Статус_Номер_класса" ? ops::Order::ClassNumber : ops::Order::Text);
        } else if (name.find("Подсчет_") != std::string::npos) {
            add_block_header(main, name);
            std::vector<double> values;
            values.reserve(col.size());
            for (const auto& c : col) values.push_back(convert_number(c));
            const auto s = ops::summarize(std::move(values));
            add_row(main, Cell("Среднее"), Cell(round2(s.mean)));
            add_row(main, Cell("Сумма"), Cell(round2(s.sum)));
            add_row(main, Cell("Медиана"), Cell(s.median));
            add_row(main, Cell("Минимум"), Cell(s.min));
            add_row(main, Cell("Максимум"), Cell(s.max));
            add_row(main, Cell("Количество"), Cell(static_cast<double>(s.count)));
        } else if (name.find("Список_") != std::string::npos) {
            add_block_header(main, name);
            auto it = list_items.find(name);
            if (it != list_items.end()) main.append(it->second.counts);
            else main.append(collect_list_items(df, {name}).at(name).counts);
        }
    }

    append_block("Статус_формат обучения по  классам",
                 create_value_str_format(df, "Класс_буква", "Статус_Формат_обучения", checkbox_expelled));
    append_block("Статус_состояние по классам",
                 create_value_str_format_status_educ(df, "Класс_буква", "Статус_Состояние", checkbox_expelled));

    DfMap sheets;
    sheets.emplace_back("Основные данные", std::move(main));
    const std::pair<const char*, const Table*> event_sheets[] = {
        {"Образовательные мероприятия", &events.educ},
        {"Все, кроме образовательных", &events.other},
        {"Спортивные мероприятия", &events.sport},
        {"Творческие мероприятия", &events.creative},
        {"Профориентационные мероприятия", &events.career},
        {"Иные мероприятия", &events.other_sphere},
    };
    for (const auto& [sheet, table] : event_sheets)
        if (!table->empty()) sheets.emplace_back(sheet, create_svodka_df(*table));
    return sheets;
}

xlsx::Workbook svodka_workbook(const DfMap& sheets) {
    xlsx::Workbook wb = sf::write_df_to_excel(sheets);
    sf::del_sheet(wb, {"Sheet"});

    for (std::size_t s = 0; s < wb.sheet_count(); ++s) {
        xlsx::Sheet& sheet = wb.sheet_at(s);
        sf::highlight_rows(wb, sheet, std::max<std::size_t>(sheet.col_count(), 2), [](const std::string& a) {
            return a.find("Статус_") != std::string::npos || a.find("Подсчет_") != std::string::npos ||
                   a.find("Список_") != std::string::npos;
        });
    }
    return wb;
}

fs::path write_svodka(const Table& df, int number_of_classes, CountingVariant checkbox_expelled, const ListItems& list_items,
                      const SvodkaEvents& events, const fs::path& path_end_folder, const std::string& current_time) {
    xlsx::Workbook wb = svodka_workbook(build_svodka(df, number_of_classes, checkbox_expelled, list_items, events));
    const std::string name = "Сводка от " + current_time + ".xlsx";
    save_workbook(wb, path_end_folder, name);
    return path_end_folder / u8path(name);
}

// ---- Per-column summary ----

xlsx::Workbook column_summary_workbook(const Table& df) {
    constexpr std::size_t kNameChars = 30;
    std::vector<std::string> names = df.names();

    auto clean = [](const std::string& n) {
        std::string out;
        out.reserve(n.size());
        for (char ch : n)
            if (ch != '/' && ch != '*' && ch != '\'' && ch != '[' && ch != ']' && ch != '\\') out += ch;
        return out;
    };
    auto numbered = [&] {
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = "Колонка №" + std::to_string(i + 1);
    };

    bool renumber = false;
    {
        std::unordered_set<std::string> prefixes;
        for (const auto& n : names)
            if (n.find("Unnamed") != std::string::npos || !prefixes.insert(utf8_prefix(n, kNameChars)).second)
                renumber = true;
    }
    if (renumber) numbered();
    for (auto& n : names) n = utf8_prefix(clean(n), kNameChars);
    // Names a sheet cannot take (empty, a colon, question mark or control
    // character, equal to another without regard to case) fall back to the
    // numbered names too.
    auto has_control = [](const std::string& n) {
        for (unsigned char ch : n)
            if (ch < 0x20 || ch == 0x7F) return true;
        return false;
    };
    if (!renumber) {
        std::unordered_set<std::string> folded;
        for (const auto& n : names)
            if (n.empty() || n.find_first_of(":?") != std::string::npos || has_control(n) ||
                !folded.insert(fold_case(n)).second)
                renumber = true;
        if (renumber) numbered();
    }

    xlsx::Workbook wb;
    static const std::string kNaT = "NaT";
    std::string scratch;
    for (std::size_t c = 0; c < df.cols(); ++c) {
        const Column& col = df.col(c);
        std::deque<std::string> owned;
        std::unordered_map<std::string_view, std::size_t> index;
        std::vector<std::string_view> values;
        std::vector<std::size_t> counts;
        for (const auto& cell : col) {
            std::string_view k = cell.missing() ? std::string_view(kNaT) : ops::key_text(cell, scratch);
            auto it = index.find(k);
            if (it == index.end()) {
                if (!cell.is_text() && !cell.missing()) k = owned.emplace_back(k);
                it = index.emplace(k, values.size()).first;
                values.push_back(k);
                counts.push_back(0);
            }
            ++counts[it->second];
        }
        std::vector<std::size_t> order(values.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });

        xlsx::Sheet& sheet = wb.add_sheet(names[c]);
        sheet.set(0, 1, Cell("Количество"));
        std::size_t row = 1;
        for (auto i : order) {
            sheet.set(row, 0, Cell(std::string(values[i])));
            sheet.set(row, 1, Cell(static_cast<double>(counts[i])));
            ++row;
        }
        sheet.set_column_width(0, 50);
    }
    return wb;
}

fs::path write_column_summary(const Table& df, const fs::path& path_end_folder, const std::string& current_time) {
    xlsx::Workbook wb = column_summary_workbook(df);
    const std::string name = "Свод по каждой колонке таблицы от " + current_time + ".xlsx";
    save_workbook(wb, path_end_folder, name);
    return path_end_folder / u8path(name);
}

// ---- The run's steps ----

std::vector<std::string> write_counting_summaries(Table& df, const fs::path& path_end_folder,
                                                  const std::string& current_time) {
    auto cols = convert_counting_columns(df);
    if (cols.empty()) return cols;
    const fs::path folder = path_end_folder / u8path(kCountingFolder);
    for (const auto& s : register_slices())
        if (df.has(s.column)) create_svod_counting(df, s.column, s.postfix_file, cols, folder, current_time);
    return cols;
}

std::vector<std::string> convert_list_columns(Table& df) {
    std::vector<std::string> columns = columns_containing(df, "Список_");
    for (const auto& name : columns)
        for (auto& c : df.col(name))
            if (!c.is_text()) c = Cell(c.to_text());
    return columns;
}

ListOutputs write_list_summaries(const Table& df, const fs::path& path_end_folder, const std::string& current_time) {
    ListOutputs out;
    out.columns = columns_containing(df, "Список_");
    const fs::path folder = path_end_folder / u8path(kListFolder);
    fs::create_directories(folder);
    out.items = collect_list_items(df, out.columns);
    out.list_sheets = list_sheet_rows(df, out.columns, out.items);
    for (const auto& s : register_slices())
        if (df.has(s.column))
            create_svod_list(df, s.column, s.postfix_file, out.columns, folder, current_time, out.items, out.summaries);
    return out;
}

void write_status_summaries(const Table& df, const fs::path& path_end_folder, const std::string& current_time) {
    const auto status = columns_containing(df, "Статус_");
    const fs::path folder = path_end_folder / u8path(kStatusFolder);
    fs::create_directories(folder);
    for (const auto& s : register_slices())
        if (df.has(s.column)) create_svod_status(df, s.column, s.postfix_file, status, folder, current_time);
}

void write_event_status_summaries(const Table& df, const std::vector<std::string>& lst_status,
                                  const fs::path& folder, const std::string& current_time) {
    for (const auto& s : event_slices())
        if (df.has(s.column)) create_svod_status_for_event(df, s.column, s.postfix_file, lst_status, folder, current_time);
}

}  // namespace veltara::standart_report
