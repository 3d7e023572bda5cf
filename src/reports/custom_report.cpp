/*
 * Counts the pupils and event participants that hold chosen values in chosen columns, then writes
 * the matching lists and the summaries. The choice comes from a workbook of sheet, column and
 * value triples, which prepare_file_params reads and check_params compares with the reference
 * headers. CustomRun is the policy handed to sr::run_report: reference_checked must come before
 * its other counting steps, because it fills params_ and creates counts_, which class_added
 * extends and after_egisso reads. A key made of column and value ties each parameter to its count
 * column in all summaries.
 */
#include "reports/custom_report.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "reports/standart_report.h"
#include "reports/standart_report_svod.h"
#include "support/support_functions.h"

namespace veltara::custom_report {

namespace ops = table_ops;
namespace sf = support_functions;
namespace sr = standart_report;

namespace {

// Event rows carry a number of participants here; the slice reports sum it instead of counting
// rows.
constexpr const char* kParticipants = "Количество_участников";
// Joins column and value into a key. The sheet is not part of it, so the same column and value on
// two sheets share one key.
constexpr const char* kKeyJoint = "_&_";

// The three sheets a parameter may name, in the reference's terms.
constexpr const char* kSheets[] = {sr::kSocSheet, sr::kEducSheet, sr::kOtherSheet};

using text::join;

// Text of length zero counts as empty too, but text made of spaces does not.
bool empty_cell(const Cell& c) { return c.missing() || (c.is_text() && c.text().empty()); }

// The names not yet in `seen`, in order.
void add_once(std::vector<std::string>& seen, const std::string& name) {
    if (std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
}

}  // namespace

// The texts for wrong sheets and columns end in a colon because check_params appends the names it
// found.
std::string_view message(Failure kind) {
    switch (kind) {
        case Failure::BadCountCustomCol:
            return "В файле параметров настраиваемого отчета должно быть 3 колонки: Название листа, Название Колонки, "
                   "Значение которое нужно подсчитать";
        case Failure::NotCustomSheet:
            return "В первой колонке файла параметров настраиваемого отчета допустимы только названия листов: "
                   "Соцпаспорт, Образовательные мероприятия, Прочие мероприятия.\nНайдены другие названия: ";
        case Failure::NotCustomColumn:
            return "В эталонном файле отсутствуют колонки указанные в файле с параметрами отчета,\n не найдены "
                   "колонки: ";
        case Failure::EmptyCustomParams:
            return "В файле параметров настраиваемого отчета нет ни одной строки, в которой заполнены все 3 колонки: "
                   "Название листа, Название Колонки, Значение которое нужно подсчитать";
        case Failure::BadParamsFile:
            return "Не удалось открыть файл с параметрами настраиваемого отчета. Возможно он поврежден. "
                   "Пересохраните документ в Excel.";
        case Failure::NotGoodSheet:
            return "Заголовки ни одного листа не соответствуют эталонному файлу,\nОткройте файл с ошибками и устраните "
                   "проблему";
    }
    return {};
}

const std::vector<std::string>& required_soc_columns() {
    static const std::vector<std::string> cols{
        "Статус_Номер_класса", "Статус_Буква_класса", "ФИО", "Статус_Формат_обучения", "Статус_Состояние",
        "Дата_рождения", "СНИЛС", "Статус_Пол", "Серия_паспорта", "Номер_паспорта", "Дата_выдачи_паспорта",
        "Кем_выдан", "Серия_свидетельство_о_рождении", "Номер_свидетельство_о_рождении",
        "Дата_выдачи_свидетельства", "Кем_выдано_свидетельство"};
    return cols;
}

// The participants column is required because create_slice_report uses it as the weight of each
// event row.
const std::vector<std::string>& required_event_columns() {
    static const std::vector<std::string> cols{"ФИО", "Наименование_мероприятия", kParticipants};
    return cols;
}

const sr::CheckRules& custom_check_rules() {
    // Built once on first use and shared afterwards, hence the const reference.
    static const sr::CheckRules rules = [] {
        sr::CheckRules r;
        r.soc = required_soc_columns();
        r.educ = required_event_columns();
        r.other = required_event_columns();
        r.cannot_open = "Не удалось обработать файл.";
        r.soc_unreadable = "Не удалось обработать лист Соцпаспорт";
        r.missing_sheets = [](const std::vector<std::string>& names) {
            return "В файле отсутствуют обязательные листы: " + join(names, ";") + ".";
        };
        r.soc_unnamed = false;
        r.error_columns = sr::ErrorColumns::ValueThenDescription;
        return r;
    }();
    return rules;
}

// ---- Parameters ----

std::string Parameter::key() const { return column + kKeyJoint + value; }

// The order is that of the sheet groups and, inside them, of first mention. ClassCounts and
// SliceCounts both take their column order from it.
std::vector<std::string> Parameters::keys() const {
    std::vector<std::string> out;
    for (const auto& s : by_sheet)
        for (const auto& p : s.params) add_once(out, p.key());
    return out;
}

Parameters prepare_file_params(const std::string& params_file) {
    Table t;
    try {
        xlsx::Reader reader(u8path(params_file));
        // Only the first sheet of the workbook is read, whatever its name.
        if (!reader.sheet_names().empty()) t = reader.read_table(reader.sheet_names().front());
    } catch (const std::exception& e) {
        VELTARA_LOG_WARNING("custom report parameters " + params_file + ": " + e.what());
        // Whatever stopped the reading, the user gets one message; the original reason goes to the
        // log and into the error's detail.
        throw Error(Failure::BadParamsFile, e.what());
    }
    // Stands outside the try block so that this failure keeps its own kind. Columns after the
    // third are accepted and ignored.
    if (t.cols() < 3) throw Error(Failure::BadCountCustomCol, params_file);

    Parameters out;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        // A row missing one of its three cells is skipped silently; only a workbook without a
        // single full row is an error.
        if (empty_cell(t.at(r, 0)) || empty_cell(t.at(r, 1)) || empty_cell(t.at(r, 2))) continue;
        Parameter p{t.at(r, 0).to_text(), t.at(r, 1).to_text(), t.at(r, 2).to_text()};
        auto sheet = std::find_if(out.by_sheet.begin(), out.by_sheet.end(),
                                  [&](const SheetParameters& s) { return s.sheet == p.sheet; });
        // insert returns the position of the new group, so `sheet` points at a valid group for the
        // lines below in both cases.
        if (sheet == out.by_sheet.end()) sheet = out.by_sheet.insert(out.by_sheet.end(), SheetParameters{p.sheet, {}});
        const bool repeated = std::any_of(sheet->params.begin(), sheet->params.end(), [&](const Parameter& q) {
            return q.column == p.column && q.value == p.value;
        });
        // Groups hold each column and value once, so sums built from them do not double, while
        // `rows` keeps repeats. The copy into the group must come before the move into `rows`.
        if (!repeated) sheet->params.push_back(p);
        out.rows.push_back(std::move(p));
    }
    if (out.rows.empty()) throw Error(Failure::EmptyCustomParams, params_file);
    return out;
}

void check_params(const Parameters& params, const sr::Reference& ref) {
    std::vector<std::string> bad_sheets;
    // Sheet names are settled first, because the header choice further down takes every name other
    // than the first two for the other events sheet.
    for (const auto& s : params.by_sheet)
        if (std::find(std::begin(kSheets), std::end(kSheets), s.sheet) == std::end(kSheets)) bad_sheets.push_back(s.sheet);
    if (!bad_sheets.empty())
        throw Error(Failure::NotCustomSheet, join(bad_sheets, ";"),
                    std::string(message(Failure::NotCustomSheet)) + join(bad_sheets, ";"));

    std::vector<std::string> missing;
    for (const auto& p : params.rows) {
        const auto& header = p.sheet == sr::kSocSheet ? ref.soc : p.sheet == sr::kEducSheet ? ref.educ : ref.other;
        // A column named in several parameters is reported once.
        if (std::find(header.begin(), header.end(), p.column) == header.end()) add_once(missing, p.column);
    }
    if (!missing.empty())
        throw Error(Failure::NotCustomColumn, join(missing, ";"),
                    std::string(message(Failure::NotCustomColumn)) + join(missing, ";"));
}

// Translates a column name of the reference into the name it has in an event list. If the list
// holds "ФИО_x", a parameter on "ФИО" reads that column; without such a column the name stays as
// it is.
std::string event_list_column(const std::vector<std::string>& list_names, const std::string& column) {
    auto has = [&](const std::string& n) { return std::find(list_names.begin(), list_names.end(), n) != list_names.end(); };
    // This name has a fixed counterpart and is decided before the list is searched.
    if (column == "Примечание") return "Примечание_Образ_М";
    if (has(column + "_x")) return column + "_x";
    return column;
}

namespace {

// Position of a column by its (shown) name.
std::optional<std::size_t> column_of(const Table& t, std::string_view name) { return t.find(name); }
// Counterpart of the Table overload, so that rows_with and count_parameter work on both types.
// With repeated names the first column wins.
std::optional<std::size_t> column_of(const TableView& v, std::string_view name) {
    for (std::size_t c = 0; c < v.cols(); ++c)
        if (v.name(c) == name) return c;
    return std::nullopt;
}

// The column of a sheet's table that a parameter reads.
std::string parameter_column(const Parameter& p, const std::vector<std::string>& names) {
    // Columns of the pupils' sheet keep their reference names; only event lists need the
    // translation.
    return p.sheet == sr::kSocSheet ? p.column : event_list_column(names, p.column);
}

// Rows of a table or view whose cell in `column` has the text `value`.
template <class T>
std::vector<std::size_t> rows_with(const T& v, const std::string& column, const std::string& value) {
    std::vector<std::size_t> out;
    const auto c = column_of(v, column);
    // An absent column matches no rows and is not an error here.
    if (!c) return out;
    // One buffer serves all rows, so the text from key_text is compared at once and not kept.
    std::string scratch;
    for (std::size_t r = 0; r < v.rows(); ++r)
        if (!v.at(r, *c).missing() && ops::key_text(v.at(r, *c), scratch) == value) out.push_back(r);
    return out;
}

// The rows of a view at these positions, shown as the view shows them.
TableView view_rows(const TableView& v, const std::vector<std::size_t>& rows) {
    // Translates positions in the view into positions in the table beneath it, so the new view
    // shares that table. If `v` shows table rows 4, 7 and 9, positions 0 and 2 become rows 4 and
    // 9.
    std::vector<std::size_t> table_rows, cols;
    table_rows.reserve(rows.size());
    for (auto r : rows) table_rows.push_back(v.table_row(r));
    for (std::size_t c = 0; c < v.cols(); ++c) cols.push_back(v.table_col(c));
    TableView out(v.shared(), std::move(table_rows));
    out.select_columns(std::move(cols), v.names());
    // The new view is built from the bare table, so the blanking has to be applied again.
    if (v.blanked()) out.blank_text(*v.blanked());
    return out;
}

}  // namespace

// ---- Per-class counts ----

ClassCounts::ClassCounts(const Parameters& params) : params_(params) {
    // add_row fills the first two columns by position and custom_summary_sheets looks both up by
    // name, so keep their names and order in step with them.
    std::vector<std::string> names{"Файл", "Класс_буква"};
    for (auto& k : params.keys()) names.push_back(std::move(k));
    table_ = Table(std::move(names));
}

// Adds one row for one class and one sheet. Key columns belonging only to other sheets stay
// missing in it, and the summaries count those as 0.
void ClassCounts::add_row(const sr::ClassRows& rows, const std::string& sheet, const Table& t, sr::RowRange range) {
    std::vector<Cell> row(table_.cols());
    row[0] = Cell(rows.file);
    row[1] = rows.class_label;
    std::string scratch;
    for (const auto& s : params_.by_sheet) {
        if (s.sheet != sheet) continue;
        for (const auto& p : s.params) {
            const auto col = t.find(parameter_column(p, t.names()));
            // If the table lacks the column, n stays 0 and the cell becomes 0 rather than missing.
            double n = 0;
            if (col)
                for (std::size_t r = range.from; r < range.to; ++r) {
                    // The range is half open: from 10 to 12 covers rows 10 and 11.
                    const Cell& c = t.at(r, *col);
                    if (!c.missing() && ops::key_text(c, scratch) == p.value) ++n;
                }
            Cell& cell = row[table_.index(p.key())];
            // Adds to the cell instead of replacing it, so parameters that lead to the same key
            // are summed.
            cell = Cell((cell.missing() ? 0.0 : cell.number()) + n);
        }
    }
    table_.add_row(std::move(row));
}

// A class gives up to three rows, one for each sheet where it has any. The ranges in `rows` index
// the register's tables, so both must come from the same register.
void ClassCounts::add_class(const sr::Register& reg, const sr::ClassRows& rows) {
    if (!rows.pupils.empty()) add_row(rows, sr::kSocSheet, reg.pupils, rows.pupils);
    if (!rows.educ.empty()) add_row(rows, sr::kEducSheet, reg.educ_events, rows.educ);
    if (!rows.other.empty()) add_row(rows, sr::kOtherSheet, reg.other_events, rows.other);
}

// ---- Lists behind the parameters ----

ViewMap create_for_custom_report(const std::shared_ptr<const Table>& df, const TableView& educ,
                                 const TableView& other, const Parameters& params) {
    constexpr std::size_t kNameChars = 30;
    ViewMap sheets;
    // Several parameters may name the same column and would ask for the same sheet name, so the
    // names given out are remembered across the whole loop.
    text::UniqueNames taken;
    // Walks `rows` and not the groups, so the sheets follow the order of the parameter workbook. A
    // value that matches nothing still gets a sheet, without rows.
    for (std::size_t i = 0; i < params.rows.size(); ++i) {
        const Parameter& p = params.rows[i];
        TableView rows;
        if (p.sheet == sr::kSocSheet) {
            // The view shares ownership of the register table, so the returned lists stay valid
            // after the caller drops its pointer.
            const TableView whole(df);
            rows = view_rows(whole, rows_with(whole, p.column, p.value));
        } else {
            const TableView& list = p.sheet == sr::kEducSheet ? educ : other;
            if (list.empty()) continue;
            rows = view_rows(list, rows_with(list, parameter_column(p, list.names()), p.value));
        }
        sheets.emplace_back(taken.claim(text::utf8_prefix(p.column, kNameChars), i), std::move(rows));
    }
    return sheets;
}

// ---- Summaries by slice ----

namespace {

// The values of a slice and, per key, the counts for each of them.
class SliceCounts {
public:
    // counts_ and shown_ run parallel to keys_, one element for each key.
    explicit SliceCounts(std::vector<std::string> keys)
        : keys_(std::move(keys)), counts_(keys_.size()), shown_(keys_.size(), false) {}

    // Position of the slice value of a cell, added when new.
    std::size_t slice(const Cell& value) {
        // The key text decides which cells belong together. It is copied because the scratch
        // buffer is reused by the next call.
        std::string k(ops::key_text(value, scratch_));
        auto [it, added] = index_.emplace(k, values_.size());
        if (added) {
            // emplace has copied `k`, so it can be moved now. texts_ and values_ grow together,
            // which keeps the stored index right for both.
            texts_.push_back(std::move(k));
            // A missing value forms its own slice and is shown as empty text.
            values_.push_back(value.missing() ? Cell(std::string()) : value);
        }
        return it->second;
    }
    // The key gets a column, even when nothing is added to it.
    void show(const std::string& key) { shown_[position(key)] = true; }
    void add(const std::string& key, std::size_t slice, double n) {
        auto& col = counts_[position(key)];
        // Columns grow only as far as needed: adding to slice 4 of an empty column makes it five
        // long, with zeros before it.
        if (col.size() <= slice) col.resize(slice + 1, 0.0);
        col[slice] += n;
    }

    // The table: the slice values in `order`, the shown keys, a row "Итого".
    Table table(const std::string& slice_column, ops::Order order) const {
        // The order is computed once on the texts and used for every column, so that counts stay
        // beside their slice value.
        const auto rows = ops::order_of(texts_, order);
        Table t;
        Column first(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) first[i] = values_[rows[i]];
        // The total row takes one more cell, matched in each count column by the total appended
        // after its loop.
        first.emplace_back(ops::kTotal);
        t.insert_column(0, slice_column, std::move(first));
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            if (!shown_[k]) continue;
            Column col;
            double total = 0;
            for (auto r : rows) {
                // A column may be shorter than the list of slices; slices past its end had no
                // matches.
                const double v = r < counts_[k].size() ? counts_[k][r] : 0.0;
                col.emplace_back(v);
                total += v;
            }
            col.emplace_back(total);
            t.insert_column(t.cols(), keys_[k], std::move(col));
        }
        return t;
    }

private:
    // A key not given to the constructor would yield a position past the end of counts_, so
    // callers pass only keys of the same parameters.
    std::size_t position(const std::string& key) const {
        return static_cast<std::size_t>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
    }
    // Must stay declared before counts_ and shown_: members are initialised in this order, and
    // both take their size from it.
    std::vector<std::string> keys_;
    std::vector<std::vector<double>> counts_;
    std::vector<bool> shown_;
    std::vector<Cell> values_;  // first cell of each slice value
    std::vector<std::string> texts_;
    std::unordered_map<std::string, std::size_t> index_;
    std::string scratch_;
};

// Adds, per slice value, the rows of a table or view that hold the
// parameter's value in `column` (with `weights`, the numbers of that column
// are summed instead of counting rows).
template <class T>
void count_parameter(SliceCounts& counts, const T& v, const std::string& slice_column, const Parameter& p,
                     const std::string& column, const char* weights) {
    // Comes before the loop so that a parameter without matches still gets a column of zeros.
    counts.show(p.key());
    // If the slice column is absent, all matches fall into the slice of the missing value.
    const auto slice = column_of(v, slice_column);
    const auto w = weights ? column_of(v, weights) : std::nullopt;
    const Cell none;
    for (auto r : rows_with(v, column, p.value)) {
        // Two matching event rows with 10 and 15 participants add 25; without weights they add 2.
        // When weights are asked for but their column is absent, each row adds 0.
        const double n = weights ? (w ? ops::cell_number(v.at(r, *w)) : 0.0) : 1.0;
        counts.add(p.key(), counts.slice(slice ? v.at(r, *slice) : none), n);
    }
}

}  // namespace

Table create_slice_report(const Table& df, const TableView& educ, const TableView& other,
                          const std::string& slice_column, const Parameters& params) {
    SliceCounts counts(params.keys());
    // Registers the slice values of all pupils before counting, so values without a match appear
    // with zeros. It also puts them ahead of values found only in event lists.
    if (auto c = df.find(slice_column))
        for (const auto& cell : df.col(*c)) counts.slice(cell);
    // Goes through the groups, where repeats are removed; `rows` would count a repeated parameter
    // twice.
    for (const auto& s : params.by_sheet)
        for (const auto& p : s.params) {
            if (s.sheet == sr::kSocSheet) {
                count_parameter(counts, df, slice_column, p, p.column, nullptr);
                continue;
            }
            const TableView& list = s.sheet == sr::kEducSheet ? educ : other;
            if (list.empty()) continue;  // no column for the parameters of an event sheet without rows
            count_parameter(counts, list, slice_column, p, parameter_column(p, list.names()), kParticipants);
        }
    // The sex slice keeps the order in which values first appear in the register; the others take
    // theirs from slice_order.
    const ops::Order order =
        slice_column == "Статус_Пол" ? ops::Order::FirstSeen : sf::slice_order(slice_column);
    return counts.table(slice_column, order);
}

// The overall sheet and the one by class are summed from class_counts, while the four slice sheets
// are counted anew from the register and the event lists.
DfMap custom_summary_sheets(const Table& df, const TableView& educ, const TableView& other, const Table& class_counts,
                            const Parameters& params) {
    const std::vector<std::string> keys = params.keys();

    Table general({"Наименование параметра", "Количество"});
    for (const auto& key : keys) {
        double sum = 0;
        // A key is missing in the rows written for other sheets. A class with 3 in its pupils row
        // and nothing in its events row adds 3.
        for (const auto& c : class_counts.col(key)) sum += c.missing() ? 0.0 : c.number();
        general.add_row({Cell(key), Cell(sum)});
    }

    // Sorted before the total is added, so that the total stays last.
    Table by_class = ops::sort_rows(class_counts, "Класс_буква", ops::Order::ClassLabel);
    // With the file column gone the class label is column 0, and the total loop can start at 1 and
    // meet only counts.
    by_class.drop_column("Файл");
    {
        std::vector<Cell> total{Cell(ops::kTotal)};
        for (std::size_t c = 1; c < by_class.cols(); ++c) {
            double sum = 0;
            for (const auto& cell : by_class.col(c)) sum += cell.missing() ? 0.0 : cell.number();
            total.emplace_back(sum);
        }
        by_class.add_row(std::move(total));
    }

    DfMap sheets;
    sheets.emplace_back("Общий свод", std::move(general));
    sheets.emplace_back("Свод по номерам классов", create_slice_report(df, educ, other, "Статус_Номер_класса", params));
    sheets.emplace_back("Свод по классам", std::move(by_class));
    sheets.emplace_back("Свод по возрастам", create_slice_report(df, educ, other, "Текущий_возраст", params));
    sheets.emplace_back("Свод по годам рождения", create_slice_report(df, educ, other, "Год_рождения", params));
    sheets.emplace_back("Свод по полам", create_slice_report(df, educ, other, "Статус_Пол", params));
    return sheets;
}

// ---- The run ----

sr::RegisterSheets CustomRun::register_sheets() const {
    sr::RegisterSheets s;
    s.register_sheet = sr::kSocSheet;
    s.other_sheet = sr::kOtherSheet;
    s.other_final = true;
    return s;
}

[[noreturn]] void CustomRun::no_pupils() const { throw Error(Failure::NotGoodSheet, "no pupil rows"); }

void CustomRun::reference_checked(const sr::Reference& ref) {
    // A parameter workbook that is not there is a path problem of the run, as
    // a missing data folder is, not a damaged workbook.
    const fs::path params = u8path(params_report_);
    // With `ec` given, exists() returns false instead of throwing, so a path that cannot be
    // examined ends here as well.
    if (std::error_code ec; !fs::exists(params, ec))
        throw fs::filesystem_error("parameter workbook not found", params,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    params_ = prepare_file_params(params_report_);
    check_params(params_, ref);
    // Created last, because the count columns are made from parameters that have passed the check.
    counts_ = std::make_unique<ClassCounts>(params_);
}

// Relies on counts_ made in reference_checked; a class added earlier would dereference a null
// pointer.
void CustomRun::class_added(const sr::Register& reg, const sr::ClassRows& rows) { counts_->add_class(reg, rows); }

void CustomRun::after_counting_summaries(const Table& reg, const sr::EventOutputs& events, const sr::StepContext& step) {
    // The register changes later in the run while the workbook may still be
    // saving: the lists show a copy of it.
    const auto snapshot = std::make_shared<const Table>(reg);
    // Without event output the view is empty, and create_for_custom_report then leaves out the
    // parameters of that sheet.
    const TableView educ = events.educ ? events.educ->final_list() : TableView();
    const TableView other = events.other_all ? events.other_all->final_list() : TableView();
    const std::string prefix = "Списки для свода по выбранным колонкам ";
    sr::save_sheets_split(create_for_custom_report(snapshot, educ, other, params_), step.out, prefix + "от ", prefix,
                          step.current_time, sf::kMaxSheets + 1);
}

void CustomRun::after_egisso(const Table& reg, const sr::EventOutputs& events, const sr::StepContext& step) {
    const TableView educ = events.educ ? events.educ->list : TableView();
    const TableView other = events.other_all ? events.other_all->list : TableView();
    // The class counts are read here, so every class must have been added before this step.
    xlsx::Workbook wb = sf::write_df_to_excel(custom_summary_sheets(reg, educ, other, counts_->table(), params_));
    // Removes the empty sheet a new Workbook starts with by default, leaving the summaries.
    sf::del_sheet(wb, {"Sheet"});
    xlsx::save_or_queue(std::move(wb), step.out / u8path("Свод по выбранным колонкам Статусов от " +
                                                         step.current_time + ".xlsx"));
}

void create_local_report(const std::string& etalon_file, const std::string& data_folder,
                         const std::string& path_end_folder, const std::string& params_report,
                         const std::string& path_egisso_params, CountingVariant checkbox_expelled,
                         const DateTime& raw_date, MessageSink& sink) {
    sr::show_run_failures(path_end_folder, sink, [&] {
        // The inner catch shows an Error with its own text; other exceptions, such as the missing
        // parameter workbook, pass on to show_run_failures.
        try {
            CustomRun policy(params_report);
            sr::run_report(
                sr::RunInput{etalon_file, data_folder, path_egisso_params, path_end_folder, checkbox_expelled, raw_date},
                policy, sink);
        } catch (const Error& e) {
            sink.error(e.text());
        }
    });
}

}  // namespace veltara::custom_report
