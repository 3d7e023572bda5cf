/*
 * Turns the event rows gathered from the classes into participant lists, status summaries and an
 * EventReport for each list. write_event_reports drives the work: educational events first, then
 * the other events as a whole, then once more for each sphere that has rows. A list is prepared
 * once, in place, and then put into a shared constant Table, so the sphere reports are row
 * selections of it and not copies. The EventReport keeps its view, from which final_list and
 * final_status_table later build the final form.
 */
#include "reports/standart_report_events.h"

#include <algorithm>

#include "core/folders.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "reports/standart_report_run.h"
#include "reports/standart_report_svod.h"
#include "support/support_functions.h"

namespace veltara::standart_report {

namespace sf = support_functions;

namespace {

constexpr const char* kParticipants = "Количество_участников";
constexpr const char* kEventName = "Наименование_мероприятия";

// Plain names of the list and their names in the final form.
constexpr std::pair<const char*, const char*> kFinalNames[] = {
    {"Класс_буква", "Статус_Класс_буква"},
    {"Текущий_возраст", "Статус_Текущий_возраст"},
    {"Год_рождения", "Статус_Год_рождения"},
};

// A name outside the list comes back unchanged. The added prefix matters: final_status_table picks
// columns by "Статус_", so "Год_рождения" is counted there only as "Статус_Год_рождения".
std::string final_name(const std::string& name) {
    for (const auto& [plain, final] : kFinalNames)
        if (name == plain) return final;
    return name;
}

// A cell as the report counts it: the empty text as "Нет статуса".
Cell marked(const Cell& c) {
    // Only a text cell of length zero is replaced; a missing cell or a number is returned as it
    // is.
    if (c.is_text() && c.text().empty()) return Cell(kNoStatusMark);
    return c;
}

// The columns of a view at `cols`, under `names`, cells marked.
Table marked_columns(const TableView& v, const std::vector<std::size_t>& cols, const std::vector<std::string>& names) {
    // `cols` and `names` run in parallel and must have the same length, as names[i] becomes the
    // heading of the column at cols[i].
    Table out;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        Column col;
        col.reserve(v.rows());
        for (std::size_t r = 0; r < v.rows(); ++r) col.push_back(marked(v.at(r, cols[i])));
        out.insert_column(out.cols(), names[i], std::move(col));
    }
    return out;
}

// Position of a column of the view by its shown name.
std::optional<std::size_t> view_column(const TableView& v, std::string_view name) {
    for (std::size_t c = 0; c < v.cols(); ++c)
        if (v.name(c) == name) return c;
    return std::nullopt;
}

// What the event status summaries read, marked: the six event slices,
// "Количество_участников" and the status columns, each once.
Table summary_source(const TableView& list, const std::vector<std::string>& lst_status) {
    // The same name can be wanted twice, as a slice and as a status column, so the loop below
    // skips those already taken. A column that the list does not have is left out without an
    // error.
    std::vector<std::string> wanted;
    for (const auto& s : event_slices()) wanted.push_back(s.column);
    wanted.emplace_back(kParticipants);
    wanted.insert(wanted.end(), lst_status.begin(), lst_status.end());
    std::vector<std::size_t> cols;
    std::vector<std::string> names;
    for (const auto& w : wanted) {
        if (std::find(names.begin(), names.end(), w) != names.end()) continue;
        if (auto c = view_column(list, w)) {
            cols.push_back(*c);
            names.push_back(w);
        }
    }
    return marked_columns(list, cols, names);
}

// The summary rows: columns of the source in their fixed order, under their final names.
Table summary_rows_of(Table source, const std::vector<std::string>& lst_status) {
    // `source` is taken by value because its columns are moved out. A second move of one column
    // would give an empty one, so each status is added only when not yet in `order`: with
    // "Статус_Пол" and "Статус_Уровень" in the list, only the second is appended.
    std::vector<std::string> order = {"Статус_Номер_класса", "Класс_буква", kEventName, "Текущий_возраст",
                                      "Год_рождения",        "Статус_Пол",  kParticipants};
    for (const auto& s : lst_status)
        if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    Table out;
    for (const auto& name : order)
        if (auto c = source.find(name)) out.insert_column(out.cols(), final_name(name), std::move(source.col(*c)));
    return out;
}

}  // namespace

// Changes `df` in place. False means that prepare_pupil_table refused the table, and the callers
// then end their work on it without writing a list.
bool prepare_event_list(Table& df, const DateTime& raw_date, const fs::path& end_folder, MessageSink& sink,
                        sf::NameForms* known) {
    if (!prepare_pupil_table(df, raw_date, end_folder, false, sink, known)) return false;
    if (auto c = df.find(kParticipants))
        for (auto& cell : df.col(*c)) {
            // A number of participants below 0 counts as none.
            const std::int64_t n = sf::convert_to_int(cell);
            // The count is stored as a floating-point number: -3 becomes 0.0 and 12 becomes 12.0.
            cell = Cell(static_cast<double>(std::max<std::int64_t>(n, 0)));
        }
    convert_counting_columns(df);
    return true;
}

// Gives a view with changed headings over the same rows, so no cells are copied and `list` keeps
// its plain names.
TableView EventReport::final_list() const {
    std::vector<std::size_t> cols;
    std::vector<std::string> names;
    for (std::size_t c = 0; c < list.cols(); ++c) {
        cols.push_back(c);
        names.push_back(final_name(list.name(c)));
    }
    // The event name is shown a second time under a "Статус_" name, so that final_status_table,
    // which selects by that prefix, includes it.
    if (auto c = view_column(list, kEventName)) {
        cols.push_back(*c);
        names.emplace_back("Статус_Наименование_мероприятия");
    }
    TableView v = list;
    v.select_columns(std::move(cols), std::move(names));
    return v;
}

Table EventReport::final_status_table() const {
    const TableView v = final_list();
    std::vector<std::size_t> cols;
    std::vector<std::string> names;
    // The number of participants is kept by its own name because it lacks the prefix. "Статус_Пол"
    // passes, "ФИО" does not.
    for (std::size_t c = 0; c < v.cols(); ++c)
        if (v.name(c).find("Статус_") != std::string::npos || v.name(c) == kParticipants) {
            cols.push_back(c);
            names.push_back(v.name(c));
        }
    return marked_columns(v, cols, names);
}

EventReport report_on_event_list(const TableView& list, const fs::path& folder, const std::string& current_time,
                                 const std::vector<std::string>& lst_status) {
    // Creates the parent folders too and accepts an existing folder. It must come before the files
    // are written; a failure is thrown as a filesystem_error.
    fs::create_directories(folder);
    {
        support_functions::ViewMap m;
        m.emplace_back("Список участников", list);
        xlsx::Workbook wb = sf::write_df_to_excel(m);
        sf::del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
        xlsx::save_or_queue(std::move(wb), folder / u8path("Список участников " + current_time + ".xlsx"));
    }
    // The summaries are written from `source` before it is moved into summary_rows_of; the other
    // way round they would find its columns emptied.
    Table source = summary_source(list, lst_status);
    write_event_status_summaries(source, lst_status, folder, current_time);

    EventReport report;
    report.list = list;
    report.summary_rows = summary_rows_of(std::move(source), lst_status);
    return report;
}

// An empty result means that the preparation failed, not that there were no events;
// write_event_reports tests for an empty table before calling.
std::optional<EventReport> create_educ_event_report(Table df, const fs::path& end_folder, const DateTime& raw_date,
                                                    const std::string& current_time,
                                                    const std::vector<std::string>& lst_cols_educ_event,
                                                    MessageSink& sink, sf::NameForms* known) {
    if (!prepare_event_list(df, raw_date, end_folder, sink, known)) return std::nullopt;
    auto prepared = std::make_shared<const Table>(std::move(df));
    return report_on_event_list(TableView(prepared), end_folder / u8path(kEducEventFolder), current_time,
                                lst_cols_educ_event);
}

// Expects a list that has already been through prepare_event_list, as nothing is prepared here.
// `type_report` names the subfolder, which keeps the equally named files of the spheres apart.
EventReport create_other_event_report(const TableView& df, const fs::path& end_folder, const std::string& current_time,
                                      const std::vector<std::string>& lst_cols_other_event,
                                      const std::string& type_report) {
    return report_on_event_list(df, end_folder / u8path(kOtherEventFolder) / u8path(type_report), current_time,
                                lst_cols_other_event);
}

// The order matters: write_event_reports adds one entry to out.spheres for each element here, in
// this order.
const std::vector<Sphere>& spheres() {
    static const std::vector<Sphere> list = {
        {"спортивное", "Спорт", "Спортивные мероприятия"},
        {"творческое", "Творчество", "Творческие мероприятия"},
        {"профориентационное", "Профориентация", "Профориентационные мероприятия"},
        {"иное", "Иное", "Иные мероприятия"},
    };
    return list;
}

// Returns positions in ascending order. The match is exact, so a cell in another letter case
// belongs to no sphere, and a list without the column gives no rows.
std::vector<std::size_t> sphere_rows(const Table& list, const std::string& value) {
    std::vector<std::size_t> rows;
    const auto c = list.find("Статус_Сфера_мероприятия");
    if (!c) return rows;
    const Column& col = list.col(*c);
    for (std::size_t r = 0; r < col.size(); ++r)
        if (col[r].is_text() && col[r].text() == value) rows.push_back(r);
    return rows;
}

bool write_event_reports(Register& reg, const Reference& ref, const RunInput& in, const std::string& current_time,
                         ErrorTable& errors, EventOutputs& out, MessageSink& sink, sf::NameForms* known) {
    const fs::path end = u8path(in.path_end_folder);
    // A missing kind of event is an error row and not a failure, so the other events are still
    // reported.
    if (reg.educ_events.empty()) {
        errors.add(Cell(), Cell(), "Не найдено ни одного заполненного листа Образовательные мероприятия.", Cell());
    } else {
        out.educ = create_educ_event_report(std::move(reg.educ_events), end, in.raw_date, current_time,
                                            ref.educ_status, sink, known);
        // A moved-from table is not certain to be empty, so it is replaced by a fresh one.
        reg.educ_events = Table();
        if (!out.educ) return false;
    }

    if (reg.other_events.empty()) {
        errors.add(Cell(), Cell(), "Не найдено ни одного заполненного листа Прочие мероприятия.", Cell());
        // Counts as success: `out.other` is not set and no sphere entries are added.
        return true;
    }
    Table other = std::move(reg.other_events);
    reg.other_events = Table();
    if (!prepare_event_list(other, in.raw_date, end, sink, known)) return false;
    out.other = std::make_shared<const Table>(std::move(other));
    out.other_all = create_other_event_report(TableView(out.other), end, current_time, ref.other_status, "Общее");
    for (const auto& s : spheres()) {
        std::vector<std::size_t> rows = sphere_rows(*out.other, s.value);
        if (rows.empty()) {
            // An empty entry holds the place of a sphere without events, so the entries added here
            // stay in step with spheres().
            out.spheres.emplace_back();
            continue;
        }
        sink.check_cancel();
        // The rows are positions in *out.other, so the view has to be built on that same table.
        out.spheres.emplace_back(create_other_event_report(TableView(out.other, std::move(rows)), end, current_time,
                                                           ref.other_status, s.type_report));
    }
    return true;
}

}  // namespace veltara::standart_report
