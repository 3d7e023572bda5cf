#include "reports/standart_report_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/folders.h"
#include "core/table_ops.h"
#include "core/text.h"
#include "egisso/egisso.h"
#include "platform/dates/dates.h"
#include "platform/names/names.h"
#include "platform/xlsx/xlsx_save_queue.h"
#include "reports/processing_date.h"
#include "reports/standart_report_kontingent.h"
#include "reports/standart_report_soc.h"
#include "reports/standart_report_svod.h"
#include "support/support_functions_pers_data.h"
#include "support/support_functions.h"

namespace veltara::standart_report {

namespace sf = support_functions;

namespace {

constexpr const char* kFio = "ФИО";
constexpr const char* kGroup = "Группа";

// A text made only of white space (the Unicode spaces too, as a no-break space pasted from Word).
bool blank_text(const Cell& c) {
    return c.is_text() && !c.text().empty() && names::trim_space(c.text()).empty();
}

// A birth date as the class value reads it: "ДД.ММ.ГГГГ" day first, or a date
// cell's text "%Y-%m-%d %H:%M:%S".
std::optional<DateTime> read_birth_date(const Cell& c) {
    if (c.is_date()) return c.date();
    const std::string* s = c.text_if();
    if (!s) return std::nullopt;
    if (auto d = dates::parse_ddmmyyyy(*s)) return d;
    return dates::parse_iso_datetime(*s);
}

ClassValues class_values(const Table& pupils) {
    ClassValues v;
    if (pupils.empty()) return v;
    v.class_label = pupils.col("Класс_буква")[0];
    v.class_letter = pupils.col("Статус_Буква_класса")[0];
    v.class_number = pupils.col("Статус_Номер_класса")[0];

    std::vector<std::int64_t> secs;
    for (const auto& c : pupils.col("Дата_рождения"))
        if (auto d = read_birth_date(c)) secs.push_back(d->seconds());
    if (!secs.empty()) {
        std::sort(secs.begin(), secs.end());
        std::size_t n = secs.size();
        std::int64_t mid = n % 2 ? secs[n / 2] : secs[n / 2 - 1] + (secs[n / 2] - secs[n / 2 - 1]) / 2;
        v.birth_date = Cell(DateTime::from_seconds(mid).date_only().iso());
    }

    std::map<std::string, int> counts;  // ordered, so ties go to the smaller text
    for (const auto& c : pupils.col("Статус_Пол"))
        if (!c.missing()) ++counts[c.to_text()];
    int best = 0;
    for (const auto& [value, n] : counts)
        if (n > best) {
            best = n;
            v.sex = Cell(value);
        }
    return v;
}

// Inner join of event rows with the class's pupils on an exactly equal "ФИО";
// group rows follow the joined rows. Rows matching nobody that are not group
// rows are reported and dropped.
Table join_events(Table events, const Table& pupils, const ClassValues& cv, const std::string& file,
                  const std::string& sheet, ErrorTable& errors) {
    events.rename("Примечание", "Примечание_Образ_М");
    const std::size_t ev_fio = events.index(kFio);
    const std::size_t pu_fio = pupils.index(kFio);

    // Result columns: the event columns, then the pupil columns but "ФИО";
    // names on both sides get "_x" (event) and "_y" (pupil).
    std::vector<std::string> names;
    std::vector<std::pair<bool, std::size_t>> source;  // (from pupils, column)
    for (std::size_t c = 0; c < events.cols(); ++c) {
        const auto& n = events.name(c);
        bool both = c != ev_fio && pupils.has(n);
        names.push_back(both ? n + "_x" : n);
        source.emplace_back(false, c);
    }
    for (std::size_t c = 0; c < pupils.cols(); ++c) {
        if (c == pu_fio) continue;
        const auto& n = pupils.name(c);
        bool both = events.has(n) && n != kFio;
        names.push_back(both ? n + "_y" : n);
        source.emplace_back(true, c);
    }

    // Pupil rows by their name, in sheet order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
    const auto& pfio = pupils.col(pu_fio);
    for (std::size_t r = 0; r < pupils.rows(); ++r)
        if (const std::string* t = pfio[r].text_if()) by_name[*t].push_back(r);

    Table out(names);
    std::vector<std::size_t> group_rows;
    std::vector<Cell> not_found;
    const auto& efio = events.col(ev_fio);
    std::string scratch;
    for (std::size_t r = 0; r < events.rows(); ++r) {
        const Cell& name = efio[r];
        if (name.is_text() || name.is_number()) {
            if (auto hit = by_name.find(table_ops::key_text(name, scratch)); hit != by_name.end()) {
                for (auto pr : hit->second) {
                    std::vector<Cell> row;
                    row.reserve(names.size());
                    for (auto [from_pupils, c] : source) row.push_back(from_pupils ? pupils.at(pr, c) : events.at(r, c));
                    out.add_row(std::move(row));
                }
                continue;
            }
        }
        if (name.is_text() && name.text() == kGroup) group_rows.push_back(r);
        else not_found.push_back(name);
    }

    const std::pair<const char*, const Cell*> group_values[] = {
        {"Файл", nullptr},
        {"Класс_буква", &cv.class_label},
        {"Статус_Буква_класса", &cv.class_letter},
        {"Статус_Номер_класса", &cv.class_number},
        {"Дата_рождения", &cv.birth_date},
        {"Статус_Пол", &cv.sex},
    };
    const Cell file_cell(file);
    for (auto r : group_rows) {
        std::vector<Cell> row(names.size());
        for (std::size_t i = 0; i < source.size(); ++i)
            if (!source[i].first) row[i] = events.at(r, source[i].second);
        for (const auto& [col, value] : group_values)
            if (auto c = out.find(col)) row[*c] = value ? *value : file_cell;
        out.add_row(std::move(row));
    }

    if (!not_found.empty()) errors.add(Cell(file), Cell(sheet), not_found_text(not_found), Cell());
    return out;
}

}  // namespace

void prepare_class_pupils(ClassWork& work, CountingVariant checkbox_expelled) {
    const std::string& file = work.file;
    Table& soc = work.pupils;

    // White-space names keep their row under a text that says where it was.
    {
        auto& fio = soc.col(kFio);
        for (std::size_t r = 0; r < soc.rows(); ++r)
            if (blank_text(fio[r]))
                fio[r] = Cell("Строка " + std::to_string(r + 2) + " состоит из только из пробельных символов");
    }
    soc = drop_empty_rows(soc);
    {
        const auto& fio = soc.col(kFio);
        soc = soc.filter_rows([&](std::size_t r) { return !fio[r].empty_or_missing(); });
    }

    if (!soc.has("Файл")) soc.insert_column(0, "Файл", Column(soc.rows(), Cell(file)));

    {
        auto& num = soc.col("Статус_Номер_класса");
        for (auto& c : num) {
            if (c.missing()) c = Cell(sf::kBadClassNumber);
            else c = Cell(sf::check_status_number_class(c.to_text()));
        }
        auto& letter = soc.col("Статус_Буква_класса");
        for (auto& c : letter) c = Cell(sf::check_status_alpha_class(c.missing() ? std::string() : c.to_text()));
    }
    if (!soc.has("Класс_буква")) {
        const auto& num = soc.col("Статус_Номер_класса");
        const auto& letter = soc.col("Статус_Буква_класса");
        Column label;
        label.reserve(soc.rows());
        for (std::size_t r = 0; r < soc.rows(); ++r) label.emplace_back(num[r].to_text() + " " + letter[r].to_text());
        soc.insert_column(0, "Класс_буква", std::move(label));
    }

    if (checkbox_expelled != CountingVariant::All) {
        const auto& state = soc.col("Статус_Состояние");
        const auto& form = soc.col("Статус_Формат_обучения");
        auto is = [](const Cell& c, const char* v) { return c.is_text() && c.text() == v; };
        soc = soc.filter_rows([&](std::size_t r) {
            if (is(state[r], "отсев")) return false;
            if (checkbox_expelled == CountingVariant::NoFamilyNoExpelled && (is(form[r], "семейная форма") || is(form[r], "самообразование")))
                return false;
            return true;
        });
    }

    work.counted = !soc.empty();
    if (work.counted) work.values = class_values(soc);
    else work.errors.add(Cell(file), Cell(kSocSheet), empty_file_text(), Cell());
}

void join_class_events(ClassWork& work, std::optional<Table> ClassWork::*events) {
    std::optional<Table>& rows = work.*events;
    const char* sheet = events == &ClassWork::educ ? kEducSheet : kOtherSheet;
    if (rows && !rows->empty())
        rows = join_events(std::move(*rows), work.pupils, work.values, work.file, sheet, work.errors);
}

void join_class_events(ClassWork& work) {
    join_class_events(work, &ClassWork::educ);
    join_class_events(work, &ClassWork::other);
}

void add_to_register(ClassWork&& work, Register& reg) {
    reg.pupils.append(std::move(work.pupils));
    if (work.counted) ++reg.number_of_classes;
    if (work.educ && !work.educ->empty()) reg.educ_events.append(std::move(*work.educ));
    if (work.other && !work.other->empty()) reg.other_events.append(std::move(*work.other));
}

void add_class_to_register(ClassWorkbook&& cw, CountingVariant checkbox_expelled, Register& reg, ErrorTable& errors) {
    ClassWork w(std::move(cw.file), errors.order());
    w.passed = true;
    w.pupils = std::move(cw.soc);
    prepare_class_pupils(w, checkbox_expelled);
    w.educ = std::move(cw.educ);
    w.other = std::move(cw.other);
    join_class_events(w);
    errors.table.append(std::move(w.errors.table));
    add_to_register(std::move(w), reg);
}

namespace {
// Phase times on stderr when VELTARA_TIMING is set (for the benchmarks).
class PhaseTimer {
public:
    PhaseTimer() : on_(std::getenv("VELTARA_TIMING") != nullptr), t_(std::chrono::steady_clock::now()) {}
    void mark(const char* phase) {
        if (!on_) return;
        auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "  %-28s %7.3f s\n", phase, std::chrono::duration<double>(now - t_).count());
        t_ = now;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point t_;
};
}  // namespace

bool is_date_column(const std::string& name) {
    return text::to_lower(name).find("дата") != std::string::npos;
}

namespace {
using sf::kNoStatus;

bool is_text(const Cell& c, std::string_view v) { return c.is_text() && c.text() == v; }
}  // namespace

bool prepare_pupil_table(Table& t, const DateTime& raw_date, const fs::path& folder, bool age_summary,
                         MessageSink& sink, sf::NameForms* known) {
    if (auto c = t.find("Файл")) t.move_column(*c, 0);
    if (auto c = t.find("Класс_буква")) t.move_column(*c, 1);

    // Empty cells become the marker, date columns are read, the marker goes again.
    for (std::size_t c = 0; c < t.cols(); ++c) {
        const bool date_col = is_date_column(t.name(c));
        for (auto& cell : t.col(c)) {
            if (cell.empty_or_missing() || is_text(cell, kNoStatus)) {
                cell = date_col ? Cell() : Cell(std::string());
                continue;
            }
            if (!date_col) continue;
            Cell converted = sf::convert_to_date(cell.as_text_cell());
            if (converted.is_date()) cell = Cell(converted.date().ddmmyyyy());
            else cell = converted;  // an error text, or nothing
        }
    }

    if (t.has("СНИЛС")) {
        const auto& snils = t.col("СНИЛС");
        const auto& fio = t.col("ФИО");
        Column dash, plain;
        dash.reserve(t.rows());
        plain.reserve(t.rows());
        for (std::size_t r = 0; r < t.rows(); ++r) {
            if (is_text(fio[r], kGroup)) {
                dash.emplace_back(std::string());
                plain.emplace_back(std::string());
                continue;
            }
            Cell v = snils[r].missing() ? Cell(std::string()) : snils[r].as_text_cell();
            dash.emplace_back(sf::convert_snils_dash(v));
            plain.emplace_back(sf::convert_snils_not_dash(v));
        }
        t.set_column("СНИЛС_дефис", std::move(dash));
        t.set_column("СНИЛС_без_дефиса", std::move(plain));
    }

    PhaseTimer timer;
    auto aged = processing_date::proccessing_date(Cell(raw_date), "Дата_рождения", std::move(t), folder, age_summary,
                                                  sink);
    if (!aged) return false;
    t = std::move(*aged);
    timer.mark("  age columns");
    sf::declension_fio_by_case(t, known);
    timer.mark("  name forms");
    return true;
}

bool prepare_register(Table& reg, const RunInput& in, MessageSink& sink, sf::NameForms* known) {
    return prepare_pupil_table(reg, in.raw_date, u8path(in.path_end_folder), true, sink, known);
}

void write_register_workbook(const std::shared_ptr<const Table>& reg, const EventOutputs& events,
                             const std::string& path_end_folder, const std::string& current_time,
                             const RegisterSheets& sheets) {
    const auto no_rows = std::make_shared<const Table>();
    auto written = [](TableView v) { return v.blank_text(kNoStatus); };
    TableView other(no_rows);
    if (sheets.other_final) {
        if (events.other_all) other = written(events.other_all->final_list());
    } else if (events.other) {
        other = TableView(events.other);
    }
    sf::ViewMap m;
    m.emplace_back(sheets.register_sheet, written(TableView(reg)));
    m.emplace_back("Образовательные мероприятия", events.educ ? written(events.educ->final_list()) : TableView(no_rows));
    m.emplace_back(sheets.other_sheet, std::move(other));
    for (std::size_t i = 0; i < spheres().size(); ++i) {
        const bool has = i < events.spheres.size() && events.spheres[i];
        m.emplace_back(spheres()[i].sheet, has ? written(events.spheres[i]->final_list()) : TableView(no_rows));
    }
    auto wb = sf::write_df_to_excel(m, false);
    sf::del_sheet(wb, {"Sheet", "Sheet1", "Для подсчета"});
    xlsx::save_or_queue(std::move(wb), u8path(path_end_folder) / u8path("Общий файл от " + current_time + ".xlsx"));
}

SvodkaEvents svodka_events(EventOutputs& events, bool blank_marker) {
    SvodkaEvents out;
    if (events.educ) out.educ = std::move(events.educ->summary_rows);
    if (events.other) {
        // The whole list as prepared: its status columns and the participants.
        const Table& other = *events.other;
        std::vector<std::string> cols;
        for (const auto& n : other.names())
            if (n.find("Статус_") != std::string::npos || n == "Наименование_мероприятия" || n == "Количество_участников")
                cols.push_back(n);
        out.other = other.select(cols);
    }
    Table SvodkaEvents::*const sphere_tables[] = {&SvodkaEvents::sport, &SvodkaEvents::creative,
                                                  &SvodkaEvents::career, &SvodkaEvents::other_sphere};
    for (std::size_t i = 0; i < events.spheres.size() && i < std::size(sphere_tables); ++i)
        if (events.spheres[i]) out.*sphere_tables[i] = events.spheres[i]->final_status_table();
    if (blank_marker)
        for (Table* t : {&out.educ, &out.other, &out.sport, &out.creative, &out.career, &out.other_sphere})
            blank_marker_cells(*t);
    return out;
}

void mark_empty_cells(Table& reg) {
    for (std::size_t c = 0; c < reg.cols(); ++c)
        for (auto& cell : reg.col(c))
            if (cell.is_text() && cell.text().empty()) cell = Cell(kNoStatus);
}

void blank_marker_cells(Table& t) {
    for (std::size_t c = 0; c < t.cols(); ++c)
        for (auto& cell : t.col(c))
            if (is_text(cell, kNoStatus)) cell = Cell(std::string());
}

namespace {

// Every class workbook of the folder checked and added to the register; the
// policy hears of each class with the rows it added.
Register assemble_register(const RunInput& in, const Reference& ref, ErrorTable& errors, RunPolicy& policy,
                           MessageSink& sink) {
    Register reg;
    scan_data_folder(
        in.data_folder, ref, errors, sink, in.checkbox_expelled,
        [&](ClassWork&& w) {
            ClassRows rows{w.file, w.values.class_label, {reg.pupils.rows(), 0}, {reg.educ_events.rows(), 0},
                           {reg.other_events.rows(), 0}};
            add_to_register(std::move(w), reg);
            rows.pupils.to = reg.pupils.rows();
            rows.educ.to = reg.educ_events.rows();
            rows.other.to = reg.other_events.rows();
            policy.class_added(reg, rows);
        },
        policy.rules());
    return reg;
}

// From the list summaries on: the register workbook, the error workbook, the
// reports on the marked register and the summaries that follow them.
void write_register_outputs(Register& reg, EventOutputs& events, const ErrorTable& errors, RunPolicy& policy,
                            const StepContext& step, const std::function<void(const char*)>& stage_done) {
    const fs::path& out = step.out;
    const std::string& current_time = step.current_time;
    // The list summaries count the register as written; then the empty text
    // cells are marked "Нет статуса" in place for the reports that follow, and
    // the outputs that show the register's rows show the marker as the empty
    // text, which is what the register held. One table serves them all.
    convert_list_columns(reg.pupils);
    ListOutputs lists = write_list_summaries(reg.pupils, out, current_time);
    mark_empty_cells(reg.pupils);
    const auto df = std::make_shared<const Table>(std::move(reg.pupils));
    const ViewMap list_sheets = list_sheet_views(lists.list_sheets, df);
    write_list_sheets(list_sheets, out, current_time);
    stage_done("list summaries");

    write_register_workbook(df, events, step.in.path_end_folder, current_time, policy.register_sheets());
    write_error_workbook(errors, step.in.path_end_folder, current_time);
    stage_done("register and error workbooks");

    sf::check_error_in_pers_data(*df, out, current_time);
    stage_done("personal-data check");
    policy.reports_on_marked_register(df, lists, list_sheets, step, stage_done);

    // The per-column summary reads the register alone: it is made on a
    // thread of its own while the status summaries and Сводка are made here,
    // at the end of the run, when the saves no longer fill the cores. Its
    // workbook goes to the run's queue like the others.
    std::exception_ptr column_failure;
    xlsx::SaveQueue* const saves = xlsx::current_save_queue();
    const auto column_summary_work = [&] {
        try {
            std::optional<xlsx::SaveScope> scope;
            if (saves) scope.emplace(*saves);
            write_column_summary(*df, out, current_time);
        } catch (...) {
            column_failure = std::current_exception();
        }
    };
    std::jthread column_summary;
    try {
        column_summary = std::jthread(column_summary_work);
    } catch (const std::system_error&) {
        column_summary_work();  // no thread to be had: made here first
    }
    write_status_summaries(*df, out, current_time);
    stage_done("status summaries");
    write_svodka(*df, reg.number_of_classes, step.in.checkbox_expelled, lists.items,
                 svodka_events(events, policy.blank_event_marker()), out, current_time);
    stage_done("Сводка");
    // The event lists are not needed any more: let go while the last
    // workbooks are being saved (those queued keep what they show).
    events = EventOutputs();
    if (column_summary.joinable()) column_summary.join();
    if (column_failure) std::rethrow_exception(column_failure);
    stage_done("per-column summary");
}

}  // namespace

[[noreturn]] void StandartRun::no_pupils() const { throw Error(Failure::NotGoodSheet, "no pupil rows"); }

void StandartRun::reports_on_marked_register(const std::shared_ptr<const Table>& df, const ListOutputs& lists,
                                             const ViewMap& list_sheets, const StepContext& step,
                                             const std::function<void(const char*)>& stage_done) {
    create_soc_report(df, soc_report_slices(), step.out, lists.summaries, list_sheets);
    stage_done("social report");
    create_report_contingent(df, step.out, citizenship_sheets(list_sheets));
    stage_done("contingent report");
}

void run_report(const RunInput& in, RunPolicy& policy, MessageSink& sink) {
    PhaseTimer timer;
    // The run shows its register and event lists in many workbooks and never
    // changes a table once it is shared.
    const sf::SharedTextLengths shared_lengths;
    // After each stage the user may have asked the run to stop; the workbooks
    // finished so far stay (the queue saves those it holds).
    auto stage_done = [&](const char* stage) {
        timer.mark(stage);
        sink.check_cancel();
    };
    const Reference ref = check_reference(in.etalon_file, policy.rules());
    policy.reference_checked(ref);
    ErrorTable errors(policy.rules().error_columns);
    Register reg = assemble_register(in, ref, errors, policy, sink);
    stage_done("scan and assembly");
    const std::string current_time = file_time_text();
    if (reg.pupils.empty()) {
        write_no_pupils_errors(errors, in.path_end_folder, current_time, sink);
        policy.no_pupils();
    }

    // Workbooks are saved on two worker threads while the next ones are built.
    xlsx::SaveQueue saves(2, 2, &sink);
    xlsx::SaveScope save_scope(saves);

    // Pupils of the event lists and of the register are declined once.
    sf::NameForms name_forms;
    EventOutputs events;
    if (!write_event_reports(reg, ref, in, current_time, errors, events, sink, &name_forms))
        return;  // the age step showed its message
    stage_done("event reports");

    if (!prepare_register(reg.pupils, in, sink, &name_forms)) return;
    // Let go now, while workbooks are being saved, not at the end of the run.
    name_forms = sf::NameForms();
    stage_done("register preparation");
    const fs::path out = u8path(in.path_end_folder);
    const StepContext step{in, out, current_time, sink};
    write_counting_summaries(reg.pupils, out, current_time);
    stage_done("counting summaries");
    policy.after_counting_summaries(reg.pupils, events, step);
    stage_done("report's steps after counting");

    const Table egisso_errors = egisso::build_egisso_from_register(reg.pupils, in.path_egisso_params, out, current_time, sink);
    for (std::size_t r = 0; r < egisso_errors.rows(); ++r)
        errors.add(egisso_errors.at(r, 0), egisso_errors.at(r, 1), egisso_errors.at(r, 3).to_text(), egisso_errors.at(r, 2));
    stage_done("ЕГИССО files");
    policy.after_egisso(reg.pupils, events, step);
    stage_done("report's steps after ЕГИССО");

    write_register_outputs(reg, events, errors, policy, step, stage_done);
    saves.wait();
    timer.mark("waiting for the last saves");
    show_closing_messages(errors, sink);
}

void run_standart_report(const RunInput& in, MessageSink& sink) {
    StandartRun policy;
    run_report(in, policy, sink);
}

}  // namespace veltara::standart_report
