// The custom report: its parameter workbook, its checks, the counts per
// class and per slice with the lists behind them, and a whole run compared
// with the standard report's on the same school.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "reports/custom_report.h"
#include "reports/standart_report.h"
#include "support/openpyxl_dump.h"
#include "support/school_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::custom_report;
using test::RowValues;
using Rows = std::vector<std::vector<Cell>>;
using V = std::vector<std::string>;

namespace {

// A fixed date for the runs, so the ages do not depend on the day of the test. On 1 September 2024
// a pupil born on 01.02.2013 is 11 and one born on 11.11.2011 is still 12, which the sheet by ages
// relies on.
const DateTime kDate{2024, 9, 1};

// Puts the three-column header above the given rows, so callers pass data rows only. With no rows
// the workbook has just its header, which is the "a header only" case below.
void write_params(const fs::path& file, const Rows& rows) {
    Rows all{{Cell("Название листа"), Cell("Название Колонки"), Cell("Значение которое нужно подсчитать")}};
    all.insert(all.end(), rows.begin(), rows.end());
    test::write_workbook(file, {{"Лист1", all}});
}

// Six rows, of which five are usable and four are distinct. The tests count on all three numbers:
// the lists follow the usable rows, the counts follow the distinct pairs of column and value.
Rows default_params() {
    return {
        {Cell("Соцпаспорт"), Cell("Статус_Пол"), Cell("М")},
        {Cell("Соцпаспорт"), Cell("Статус_Пол"), Cell("Ж")},
        {Cell("Соцпаспорт"), Cell("Статус_Пол"), Cell()},  // ignored: no value
        {Cell("Образовательные мероприятия"), Cell("Статус_Результат"), Cell("победитель")},
        {Cell("Прочие мероприятия"), Cell("Статус_Сфера_мероприятия"), Cell("спортивное")},
        {Cell("Соцпаспорт"), Cell("Статус_Пол"), Cell("М")},  // a repeat: one more list, no more counts
    };
}

// Takes the other cells by value and adds the name and class to them; a cell given under one of
// these three column names would be overwritten.
RowValues pupil(const std::string& fio, const std::string& number, const std::string& letter, RowValues more) {
    more["ФИО"] = Cell(fio);
    more["Статус_Номер_класса"] = Cell(number);
    more["Статус_Буква_класса"] = Cell(letter);
    return more;
}

// Two classes: 5А with a boy, two girls (one in family education), an
// educational winner and a winning group of 25, a sports group of 20 and a
// creative event; 6Б with a boy and a girl, a winner and no other events.
void write_school(const fs::path& ref, const fs::path& data, const test::SchoolSheets& s) {
    // The reference and the class workbooks are written from the same sheet description, so their
    // columns agree and a test that wants a difference has to make it itself.
    test::write_reference(ref, s);
    // One birth date is a date cell and the others are text, so both forms go through the run.
    // With 6Б the winners are three rows but 1 + 25 + 1 = 27 participants; the tests expect 3 or
    // 27 depending on the sheet.
    test::write_class(
        data / u8path("5А.xlsx"), s,
        {pupil("Иванов Иван Иванович", "5", "А",
               {{"Статус_Пол", Cell("М")}, {"Дата_рождения", Cell("01.01.2012")},
                {"Статус_Формат_обучения", Cell("обучается в школе")}, {"СНИЛС", Cell("123 456 789 01")},
                {"Статус_Льгота_Питание", Cell("Многодетные")}}),
         pupil("Петрова Анна Сергеевна", "5", "А", {{"Статус_Пол", Cell("Ж")}, {"Дата_рождения", Cell(DateTime{2012, 5, 5})}}),
         pupil("Сидорова Ольга Петровна", "5", "А",
               {{"Статус_Пол", Cell("Ж")}, {"Дата_рождения", Cell("01.02.2013")},
                {"Статус_Формат_обучения", Cell("семейная форма")}})},
        {{{"ФИО", Cell("Иванов Иван Иванович")}, {"Наименование_мероприятия", Cell("Олимпиада")},
          {"Количество_участников", Cell(1.0)}, {"Статус_Результат", Cell("победитель")}},
         {{"ФИО", Cell("Группа")}, {"Наименование_мероприятия", Cell("Конкурс")}, {"Количество_участников", Cell(25.0)},
          {"Статус_Результат", Cell("победитель")}},
         {{"ФИО", Cell("Петрова Анна Сергеевна")}, {"Наименование_мероприятия", Cell("Олимпиада")},
          {"Количество_участников", Cell(1.0)}, {"Статус_Результат", Cell("призер")}}},
        {{{"ФИО", Cell("Группа")}, {"Наименование_мероприятия", Cell("Эстафета")}, {"Количество_участников", Cell(20.0)},
          {"Статус_Сфера_мероприятия", Cell("спортивное")}},
         {{"ФИО", Cell("Петрова Анна Сергеевна")}, {"Наименование_мероприятия", Cell("Выставка")},
          {"Количество_участников", Cell(1.0)}, {"Статус_Сфера_мероприятия", Cell("творческое")}}});
    // The empty last list leaves this class without other events, so the summary by class has two
    // rows for 6Б against three for 5А.
    test::write_class(data / u8path("6Б.xlsx"), s,
                      {pupil("Орлов Олег Павлович", "6", "Б", {{"Статус_Пол", Cell("М")}, {"Дата_рождения", Cell("10.10.2011")}}),
                       pupil("Кузнецова Мария Олеговна", "6", "Б",
                             {{"Статус_Пол", Cell("Ж")}, {"Дата_рождения", Cell("11.11.2011")}})},
                      {{{"ФИО", Cell("Орлов Олег Павлович")}, {"Наименование_мероприятия", Cell("Олимпиада")},
                        {"Количество_участников", Cell(1.0)}, {"Статус_Результат", Cell("победитель")}}},
                      {});
}

// The school with its parameter workbook, and the runs of both reports.
struct School {
    // The paths are member initialisers and are ready before this body runs. A test that needs
    // more or broken class workbooks writes them after construction and before a run.
    explicit School(const test::SchoolSheets& s = {}, const Rows& params = default_params()) {
        write_school(ref, folders.data, s);
        write_params(params_file, params);
    }
    // The output folder is a parameter, though the tests here pass the fixture's own. By default
    // the text "Не выбрано" stands in the place of the path to a ЕГИССО parameter workbook.
    void run_custom(MessageSink& sink, const fs::path& out, CountingVariant variant = CountingVariant::All,
                    const std::string& egisso = "Не выбрано") const {
        create_local_report(path_text(ref), path_text(folders.data), path_text(out), path_text(params_file), egisso,
                            variant, kDate, sink);
    }
    // Must stay the first member: members are initialised in the order of declaration, and the two
    // paths below are built from its root.
    test::RunFolders folders;
    fs::path ref = folders.root / "Эталон.xlsx";
    fs::path params_file = folders.root / "Параметры.xlsx";
};

// One column as texts, with the header as its first element, so the expected lists start with the
// column's name. A row shorter than the column gives an empty text instead of a read past its end.
std::vector<std::string> column(const Rows& rows, std::size_t c) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(c < r.size() ? r[c].to_text() : "");
    return out;
}

// Finds an output by its name without the time of the run, as the full name changes with each run.
// An output that is not there gives an empty path.
fs::path output(const fs::path& dir, const std::string& name) {
    auto files = test::files_by_name_without_time(dir);
    auto it = files.find(name);
    return it == files.end() ? fs::path() : it->second;
}

}  // namespace

// First the reading of the parameter workbook, then the check of what was read against a reference
// built by hand, so no class workbook is needed.
TEST(CustomReportParams, ReadGroupedAndChecked) {
    test::TempDir dir;
    const fs::path file = dir / "p.xlsx";
    write_params(file, default_params());
    const Parameters p = prepare_file_params(path_text(file));
    // Of the six rows the one without a value is dropped and the repeated one is kept. The repeat
    // disappears only further on: the first sheet has two parameters, not three, and there are
    // four keys, not five.
    ASSERT_EQ(p.rows.size(), 5u);
    std::vector<std::string> sheets;
    for (const auto& s : p.by_sheet) sheets.push_back(s.sheet);
    EXPECT_EQ(sheets, (V{"Соцпаспорт", "Образовательные мероприятия", "Прочие мероприятия"}));
    EXPECT_EQ(p.by_sheet[0].params.size(), 2u);
    EXPECT_EQ(p.keys(), (V{"Статус_Пол_&_М", "Статус_Пол_&_Ж", "Статус_Результат_&_победитель",
                           "Статус_Сфера_мероприятия_&_спортивное"}));

    // Holds just the columns the parameters name, besides "ФИО"; that is enough for the check to
    // pass.
    standart_report::Reference ref;
    ref.soc = {"ФИО", "Статус_Пол"};
    ref.educ = {"ФИО", "Статус_Результат"};
    ref.other = {"ФИО", "Статус_Сфера_мероприятия"};
    EXPECT_NO_THROW(check_params(p, ref));
    // Two of the three sheets lose their column, to show that one error names all the columns not
    // found. "Статус_Пол" is in two parameters but must be listed once.
    ref.soc = {"ФИО"};
    ref.other = {"ФИО"};
    try {
        check_params(p, ref);
        // Reached only if the check did not throw; FAIL is no exception, so the handler below does
        // not catch it.
        FAIL() << "a column the reference lacks passed";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Failure::NotCustomColumn);
        EXPECT_EQ(e.text(), "В эталонном файле отсутствуют колонки указанные в файле с параметрами отчета,\n не найдены "
                            "колонки: Статус_Пол;Статус_Сфера_мероприятия");
    }
}

TEST(CustomReportParams, RefusedWorkbooks) {
    // A way to write the parameter workbook and the kind of error that reading it must give. The
    // writer gets the path and may leave it without a file, as the last case does.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        Failure kind;
    };
    // The kinds fall into three groups: fewer than three columns, no usable row under a good
    // header, and a file that cannot be opened as a workbook. A sheet with nothing in it counts as
    // a wrong number of columns, not as empty parameters.
    const Case cases[] = {
        {"two columns", [](const fs::path& f) { test::write_workbook(f, {{"Лист1", {{Cell("a"), Cell("b")}, {Cell("Соцпаспорт"), Cell("ФИО")}}}}); },
         Failure::BadCountCustomCol},
        {"an empty sheet", [](const fs::path& f) { test::write_workbook(f, {{"Лист1", {}}}); }, Failure::BadCountCustomCol},
        {"a header only", [](const fs::path& f) { write_params(f, {}); }, Failure::EmptyCustomParams},
        {"no row filled in", [](const fs::path& f) { write_params(f, {{Cell("Соцпаспорт"), Cell(), Cell("М")}}); },
         Failure::EmptyCustomParams},
        {"not a workbook", [](const fs::path& f) { test::write_bytes(f, "просто текст"); }, Failure::BadParamsFile},
        {"no file", [](const fs::path&) {}, Failure::BadParamsFile},
    };
    // Every case has a folder of its own, so "no file" cannot find the workbook of the case before
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = dir / "p.xlsx";
        c.write(file);
        try {
            prepare_file_params(path_text(file));
            // Does not end the test as FAIL would, so the cases after this one still run.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
    // A sheet name with odd case or spacing is no sheet of the three.
    test::TempDir dir;
    // The name differs from "Соцпаспорт" by a small first letter and a space at the end. The error
    // must quote it unchanged, or the user could not see what is wrong with it.
    write_params(dir / "p.xlsx", {{Cell("соцпаспорт "), Cell("Статус_Пол"), Cell("М")}});
    try {
        // The reference is empty, so its columns could not match either; the expected kind shows
        // that the sheet's name is what gets reported.
        check_params(prepare_file_params(path_text(dir / "p.xlsx")), standart_report::Reference{});
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Failure::NotCustomSheet);
        EXPECT_NE(e.text().find("соцпаспорт "), std::string::npos);
    }
}

// The whole run: its outputs, the counts per class and per slice, the lists.
TEST(CustomReportRun, CountsListsAndWorkbooks) {
    const School school;
    const fs::path& out = school.folders.out;
    // Taken before the run and compared after it: the report must leave its input files as they
    // were.
    const auto inputs = school.folders.inputs();
    RecordingSink sink;
    school.run_custom(sink, out);
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages.back().text, "Данные успешно обработаны");
    EXPECT_FALSE(sink.has_error());
    EXPECT_EQ(school.folders.inputs(), inputs);

    // Names of files and of folders together, without the time of the run. The whole set is
    // compared, so an output too many fails the test as well as one too few.
    std::set<std::string> names;
    for (const auto& [name, path] : test::files_by_name_without_time(out)) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{
                         "Общий файл от", "Ошибки в файлах от", "Свод по возрастам от", "Сводка от",
                         "Свод по каждой колонке таблицы от", "Своды по колонкам Списков", "Своды по колонкам Статусов",
                         "Ошибки в персональных данных от", "Образовательные мероприятия", "Прочие мероприятия",
                         "Списки для свода по выбранным колонкам от", "Свод по выбранным колонкам Статусов от"}));

    const fs::path svod = output(out, "Свод по выбранным колонкам Статусов от");
    // Compared as a list, so the order of the sheets is checked too.
    EXPECT_EQ(xlsx::Reader(svod).sheet_names(), (V{"Общий свод", "Свод по номерам классов", "Свод по классам",
                                                   "Свод по возрастам", "Свод по годам рождения", "Свод по полам"}));
    // In the order in which the parameters first name them. In the slice sheets column 0 is the
    // slice itself, so keys[n] is in column n + 1: the winners, keys[2], are read from column 3.
    const V keys{"Статус_Пол_&_М", "Статус_Пол_&_Ж", "Статус_Результат_&_победитель",
                 "Статус_Сфера_мероприятия_&_спортивное"};
    // Pupils of the school; winning rows (the group counts once); sports rows.
    EXPECT_EQ(test::sheet_rows(svod, "Общий свод"),
              (Rows{{Cell("Наименование параметра"), Cell("Количество")},
                    {Cell(keys[0]), Cell(2.0)},
                    {Cell(keys[1]), Cell(3.0)},
                    {Cell(keys[2]), Cell(3.0)},
                    {Cell(keys[3]), Cell(1.0)}}));
    // One row per class and sheet that added rows: 6Б has no other events.
    const Rows by_class = test::sheet_rows(svod, "Свод по классам");
    // 5А added rows from three sheets and 6Б from two, which with the header and the total makes
    // seven. The girls are counted in the first row of each class, 2 + 1 = 3, and the cells of the
    // other rows stay empty, not zero.
    EXPECT_EQ(column(by_class, 0), (V{"Класс_буква", "5 А", "5 А", "5 А", "6 Б", "6 Б", "Итого"}));
    EXPECT_EQ(column(by_class, 2), (V{keys[1], "2", "", "", "1", "", "3"}));
    // Rows are counted here, not participants: the group of 25 adds one, so 5А has 2 and the total
    // is 3. The sheet by ages has 27 for the same parameter.
    EXPECT_EQ(column(by_class, 3), (V{keys[2], "", "2", "", "", "1", "3"}));
    EXPECT_EQ(column(by_class, 4), (V{keys[3], "", "", "1", "", "", "1"}));
    // By age the participants are summed: the group of 25 was born, as its
    // class, in the middle of its pupils' birth dates (aged 12).
    const Rows by_age = test::sheet_rows(svod, "Свод по возрастам");
    EXPECT_EQ(by_age[0], (std::vector<Cell>{Cell("Текущий_возраст"), Cell(keys[0]), Cell(keys[1]), Cell(keys[2]),
                                            Cell(keys[3])}));
    // The one pupil aged 11 is the girl born in 2013; the other four are 12 on the date of the
    // run.
    EXPECT_EQ(column(by_age, 0), (V{"Текущий_возраст", "11", "12", "Итого"}));
    EXPECT_EQ(column(by_age, 2), (V{keys[1], "1", "2", "3"}));
    // All winners are 12: the boy of 5А, the group and the boy of 6Б, 1 + 25 + 1 = 27. Age 11 has
    // a zero here, where the sheet by classes leaves such cells empty.
    EXPECT_EQ(column(by_age, 3), (V{keys[2], "0", "27", "27"}));
    EXPECT_EQ(column(by_age, 4), (V{keys[3], "0", "20", "20"}));
    // Sexes in their order of first occurrence; the group row has its class's most frequent sex.
    const Rows by_sex = test::sheet_rows(svod, "Свод по полам");
    EXPECT_EQ(column(by_sex, 0), (V{"Статус_Пол", "М", "Ж", "Итого"}));
    // The boys of both classes give 2. The group of 25 goes to the girls, since 5А has two girls
    // and one boy.
    EXPECT_EQ(column(by_sex, 3), (V{keys[2], "2", "25", "27"}));
    // Both winning rows of 5А fall under number 5, 1 + 25 = 26, and the winner of 6Б under number
    // 6.
    EXPECT_EQ(column(test::sheet_rows(svod, "Свод по номерам классов"), 3), (V{keys[2], "26", "1", "27"}));
    EXPECT_EQ(column(test::sheet_rows(svod, "Свод по годам рождения"), 0), (V{"Год_рождения", "2011", "2012", "2013", "Итого"}));

    // The lists: one sheet per usable row of the parameter workbook.
    const fs::path lists = output(out, "Списки для свода по выбранным колонкам от");
    // The number after a name is the row's place among the usable rows, counted from zero, and is
    // there only when the name is already taken: the second row gives "_1" and the repeat, fifth,
    // gives "_4". The long name is cut to 20 characters.
    EXPECT_EQ(xlsx::Reader(lists).sheet_names(),
              (V{"Статус_Пол", "Статус_Пол_1", "Статус_Результат", "Статус_Сфера_меропри", "Статус_Пол_4"}));
    // The list of the second usable row, "Статус_Пол" with "Ж": a header and three girls. The size
    // is asserted first because the header is indexed right after.
    const Rows girls = test::sheet_rows(lists, "Статус_Пол_1");
    ASSERT_EQ(girls.size(), 4u);
    EXPECT_EQ(girls[0][0].to_text(), "Файл");
    // If the column were not found this would be the header's length, and column() would return
    // empty texts, so the comparison fails without reading out of range.
    const auto fio = std::find(girls[0].begin(), girls[0].end(), Cell("ФИО")) - girls[0].begin();
    auto girl_names = column(girls, fio);
    std::sort(girl_names.begin() + 1, girl_names.end());  // classes come in the folder's order
    EXPECT_EQ(girl_names, (V{"ФИО", "Кузнецова Мария Олеговна", "Петрова Анна Сергеевна", "Сидорова Ольга Петровна"}));
    // Three rows under the header, the group's among them: a list has a row per entry, whatever
    // its number of participants.
    const Rows winners = test::sheet_rows(lists, "Статус_Результат");
    ASSERT_EQ(winners.size(), 4u);
    EXPECT_NE(std::find(winners[0].begin(), winners[0].end(), Cell("Статус_Наименование_мероприятия")), winners[0].end());

    // The register workbook and the error workbook of this report.
    const fs::path reg = output(out, "Общий файл от");
    EXPECT_EQ(xlsx::Reader(reg).sheet_names(),
              (V{"Соцпаспорт", "Образовательные мероприятия", "Прочие мероприятия", "Спортивные мероприятия",
                 "Творческие мероприятия", "Профориентационные мероприятия", "Иные мероприятия"}));
    // A header and the two events of 5А; 6Б adds nothing. The class column must be there, as the
    // rows of all classes stand on one sheet.
    const Rows others = test::sheet_rows(reg, "Прочие мероприятия");
    ASSERT_EQ(others.size(), 3u);
    EXPECT_NE(std::find(others[0].begin(), others[0].end(), Cell("Статус_Класс_буква")), others[0].end());
    const fs::path errors = output(out, "Ошибки в файлах от");
    // The exact order matters: the tests below read the description from column 3 and the value
    // from column 2 of this report's error sheet.
    EXPECT_EQ(test::sheet_rows(errors, "Ошибки")[0],
              (std::vector<Cell>{Cell("Название файла"), Cell("Название листа"), Cell("Значение ошибки"),
                                 Cell("Описание ошибки")}));
}

// The checks of this report: its own required columns, texts and column
// order; a reference the standard report refuses passes, and gives the
// ЕГИССО files.
TEST(CustomReportRun, SmallerReferenceAndItsChecks) {
    // Starts from the columns this report requires and adds those the default parameters name,
    // without which check_params would refuse the reference. The benefit column is there for the
    // ЕГИССО files.
    test::SchoolSheets s;
    s.soc = required_soc_columns();
    s.soc.push_back("");  // an unnamed column: this report does not look for them
    s.soc.push_back("Статус_Льгота_Питание");
    s.educ = required_event_columns();
    s.educ.push_back("Статус_Результат");
    s.other = required_event_columns();
    s.other.push_back("Статус_Сфера_мероприятия");
    const School school(s);
    // Two workbooks that must end up in the error file without stopping the run: one cannot be
    // opened, the other has one of the three sheets.
    test::write_bytes(school.folders.data / u8path("сломан.xlsx"), "не книга");
    test::write_workbook(school.folders.data / u8path("листы.xlsx"), {{"Соцпаспорт", {}}});

    // The standard report runs first and into the same folder. It must stop with its single
    // message and write nothing, or its files would mix with those checked after the second run.
    RecordingSink standard;
    standart_report::create_standart_report(path_text(school.ref), path_text(school.folders.data), "Не выбрано",
                                            path_text(school.folders.out), CountingVariant::All, kDate, standard);
    ASSERT_EQ(standard.messages.size(), 1u);
    EXPECT_EQ(standard.messages[0].text.rfind("Проверьте названия колонок в листе Соцпаспорт", 0), 0u);
    EXPECT_TRUE(fs::is_empty(school.folders.out));

    // Lies outside the data folder, so it is not among the class workbooks. Its first row fits the
    // benefit of a pupil of 5А; its second names a column that is not in the register.
    const fs::path egisso = school.folders.root / "ЕГИССО параметры.xlsx";
    test::write_workbook(egisso, {{"Лист1",
                                   {test::egisso_parameter_header(),
                                    test::egisso_parameter_row("Статус_Льгота_Питание", "Многодетные",
                                                               "0a1b2c3d-0000-4000-8000-00000000000a"),
                                    test::egisso_parameter_row("Статус_Нет_такой", "x", "")}}});

    RecordingSink sink;
    school.run_custom(sink, school.folders.out, CountingVariant::All, path_text(egisso));
    ASSERT_EQ(sink.messages.size(), 2u) << sink.messages[0].text;
    EXPECT_EQ(sink.messages[0].text, "Обнаружены файлы содержащие ошибки.\nПроверьте файл Ошибки в файле");
    const Rows errors = test::sheet_rows(output(school.folders.out, "Ошибки в файлах от"), "Ошибки");
    // Descriptions by the first column, the file. Class workbooks appear there by name without
    // extension, the ЕГИССО workbook by its full path. A later row of the same file replaces the
    // earlier one, so this suits files with a single error.
    std::map<std::string, std::vector<std::string>> by_file;
    for (std::size_t r = 1; r < errors.size(); ++r) by_file[errors[r][0].to_text()] = column({errors[r]}, 3);
    EXPECT_EQ(by_file["сломан"], V{"Не удалось обработать файл."});
    EXPECT_EQ(by_file["листы"], V{"В файле отсутствуют обязательные листы: Образовательные мероприятия;Прочие мероприятия."});
    EXPECT_EQ(by_file.count("5А"), 0u);
    // The ЕГИССО row of a benefit column the register lacks names it as the value.
    EXPECT_EQ(by_file[path_text(egisso)].size(), 1u);
    bool named = false;
    for (const auto& row : errors) named |= row.size() > 2 && row[2] == Cell("Статус_Нет_такой");
    EXPECT_TRUE(named);
    for (const char* prefix : {"ЕГИССО полные данные от ", "ЕГИССО Не найденные льготы ", "ЕГИССО перс данные ОШИБКИ от "})
        EXPECT_FALSE(test::file_with_prefix(school.folders.out / "ЕГИССО", prefix).empty()) << prefix;
    // The same totals as with the full reference: the broken workbooks add nothing, and the
    // columns left out take no counts away.
    EXPECT_EQ(column(test::sheet_rows(output(school.folders.out, "Свод по выбранным колонкам Статусов от"), "Общий свод"), 1),
              (V{"Количество", "2", "3", "3", "1"}));
}

TEST(CustomReportRun, FailuresEndTheRunWithTheirMessage) {
    // The parameters, whether to break the class workbooks, and the full text of the single
    // message expected.
    struct Case {
        const char* what;
        Rows params;
        bool no_pupils;
        std::string message;
    };
    const Case cases[] = {
        {"a column the reference lacks", {{Cell("Соцпаспорт"), Cell("Статус_Кружок"), Cell("да")}}, false,
         "В эталонном файле отсутствуют колонки указанные в файле с параметрами отчета,\n не найдены колонки: "
         "Статус_Кружок"},
        {"no class workbook gives a pupil", default_params(), true,
         "Заголовки ни одного листа не соответствуют эталонному файлу,\nОткройте файл с ошибками и устраните проблему"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const School school({}, c.params);
        // Writes over both class workbooks after the fixture has made them, so the reference and
        // the parameters stay good and only the pupils are lacking.
        if (c.no_pupils)
            for (const char* f : {"5А.xlsx", "6Б.xlsx"}) test::write_bytes(school.folders.data / u8path(f), "не книга");
        RecordingSink sink;
        school.run_custom(sink, school.folders.out);
        // Exactly one message: after a failure no notice of success may follow.
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text, c.message);
        // Only the run without pupils writes its errors, in this report's column order.
        const auto files = test::file_names(school.folders.out);
        if (!c.no_pupils) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        // This error workbook has its rows on "Sheet1", while a finished run uses "Ошибки". The
        // descriptions are still in column 3: the header, then one row for each of the two broken
        // workbooks.
        const Rows errors = test::sheet_rows(school.folders.out / u8path(files[0]), "Sheet1");
        EXPECT_EQ(column(errors, 3), (V{"Описание ошибки", "Не удалось обработать файл.", "Не удалось обработать файл."}));
    }
}

// A parameter workbook that is not there is a path problem, as a missing
// folder is: the standard report's text, nothing written.
TEST(CustomReportRun, MissingParameterWorkbookGivesThePathMessage) {
    const School school;
    // Removed after the fixture has written it, so everything else the run needs is in place. Read
    // directly, such a file gives Failure::BadParamsFile, as in RefusedWorkbooks; the whole run
    // must answer with the path text.
    fs::remove(school.params_file);
    RecordingSink sink;
    school.run_custom(sink, school.folders.out);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink.messages[0].text,
              "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n в слишком "
              "длинном пути к обрабатываемым файлам или конечной папке.");
    EXPECT_TRUE(fs::is_empty(school.folders.out));
}

namespace {

// The error rows of one class workbook in their order: sheet, description, value.
std::vector<V> class_error_rows(const fs::path& out, const std::string& file) {
    const Rows rows = test::sheet_rows(output(out, "Ошибки в файлах от"), "Ошибки");
    std::vector<V> found;
    if (rows.empty()) return found;
    // Columns are looked up by their header because the two reports order the error table
    // differently. So one function serves both, and its results can be compared directly.
    std::map<std::string, std::size_t> col;
    for (std::size_t c = 0; c < rows[0].size(); ++c) col[rows[0][c].to_text()] = c;
    // An unknown header makes at() throw, which fails the test instead of passing off a missing
    // column as empty values. A row that ends early gives an empty text.
    auto at = [&](const std::vector<Cell>& row, const char* name) {
        const std::size_t c = col.at(name);
        return c < row.size() ? row[c].to_text() : std::string();
    };
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (at(rows[r], "Название файла") == file)
            found.push_back(
                {at(rows[r], "Название листа"), at(rows[r], "Описание ошибки"), at(rows[r], "Значение ошибки")});
    return found;
}

// Both reports on the school of one folder; the result folders of each.
struct BothRuns {
    // Runs both reports in its constructor with the same date and counting variant, so changes to
    // the school's files have to be made before it is built. The standard report gets a folder of
    // its own; the custom one uses the fixture's.
    explicit BothRuns(const School& school) : standard(school.folders.root / "standard") {
        fs::create_directories(standard);
        standart_report::create_standart_report(path_text(school.ref), path_text(school.folders.data), "Не выбрано",
                                                path_text(standard), CountingVariant::All, kDate, standard_sink);
        school.run_custom(custom_sink, school.folders.out);
    }
    fs::path standard;
    RecordingSink standard_sink, custom_sink;
};

}  // namespace

// A class workbook that has every column a report requires but lacks one
// the reference has: its row is that of a difference from the reference;
// only a column the report requires is reported missing.
TEST(CustomReportRun, ColumnOnlyTheReferenceHasIsADifference) {
    test::SchoolSheets s;
    // Goes into the reference and into 5А and 6Б alike, so only 7В, written without it below,
    // differs.
    s.soc.push_back("Статус_Кружок");  // a school's own column
    const School school(s);
    // Three copies with one column less each: the first lacks a column neither report requires,
    // the other two lack one that only the standard report requires.
    test::SchoolSheets no_club = s, no_educ_note = s, no_other_note = s;
    no_club.soc.pop_back();
    no_educ_note.educ.erase(std::find(no_educ_note.educ.begin(), no_educ_note.educ.end(), "Примечание"));
    no_other_note.other.erase(std::find(no_other_note.other.begin(), no_other_note.other.end(), "Примечание"));
    // The removed columns have to be the last ones: then no other column moves and the lack of one
    // is the only difference. The copies were changed, not this description.
    ASSERT_EQ(s.educ.back(), "Примечание");
    ASSERT_EQ(s.other.back(), "Примечание");
    test::write_class(school.folders.data / u8path("7В.xlsx"), no_club);
    test::write_class(school.folders.data / u8path("7Г.xlsx"), no_educ_note);
    test::write_class(school.folders.data / u8path("7Д.xlsx"), no_other_note);
    const BothRuns runs(school);

    // The three texts are kept apart because the expected rows combine them: a difference on the
    // "Соцпаспорт" sheet is followed by the notice that the file was not processed, one on an
    // event sheet is not.
    const std::string differs =
        "В файле на указанном листе найдены лишние или отличающиеся колонки по сравнению с эталоном.";
    const std::string stopped = " ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";
    const std::string missing = "В файле на указанном листе не найдены указанные обязательные колонки. ";
    for (const fs::path& out : {school.folders.out, runs.standard}) {
        SCOPED_TRACE(path_text(out));
        // Picks the expected text for 7Г and 7Д, where the reports disagree: "Примечание" is a
        // mere difference for this report and a missing required column for the standard one.
        const bool custom = out == school.folders.out;
        EXPECT_EQ(class_error_rows(out, "7В"), (std::vector<V>{{"Соцпаспорт", differs + stopped, "Статус_Кружок"}}));
        EXPECT_EQ(class_error_rows(out, "7Г"),
                  (std::vector<V>{{"Образовательные мероприятия", custom ? differs : missing, "Примечание"}}));
        EXPECT_EQ(class_error_rows(out, "7Д"),
                  (std::vector<V>{{"Прочие мероприятия", custom ? differs : missing, "Примечание"}}));
    }
}

// The rows of one class workbook come sheet by sheet: those about
// "Образовательные мероприятия" before those about "Прочие мероприятия",
// in both reports.
TEST(CustomReportRun, ErrorRowsOfAClassComeInSheetOrder) {
    const School school;
    const test::SchoolSheets s;
    // One pupil, an event for a name that is not on the "Соцпаспорт" sheet, and no other events,
    // so two sheets give one error each. The class number is a number cell here, where pupil()
    // writes it as text.
    test::write_class(school.folders.data / u8path("7Е.xlsx"), s,
                      {{{"ФИО", Cell("Иванов Иван Иванович")}, {"Статус_Номер_класса", Cell(7.0)},
                        {"Статус_Буква_класса", Cell("Е")}, {"Статус_Пол", Cell("М")}}},
                      {{{"ФИО", Cell("Нет Такого Ученика")}, {"Количество_участников", Cell(1.0)}}}, {});
    const BothRuns runs(school);
    // Sheet, description, value, as class_error_rows returns them. The unknown name is part of the
    // first description, so the value stays empty. Lists are compared, so the order counts.
    const std::vector<V> expected{
        {"Образовательные мероприятия",
         "Указанные ФИО отсутствуют на листе Соцпаспорт ['Нет Такого Ученика']. Написание ФИО должно совпадать.", ""},
        {"Прочие мероприятия",
         " Отсутствуют данные на листе.Это НЕВАЖНАЯ ОШИБКА, если в вашей школе не требуется заполнять этот лист.", ""}};
    EXPECT_EQ(class_error_rows(school.folders.out, "7Е"), expected);
    EXPECT_EQ(class_error_rows(runs.standard, "7Е"), expected);
}

namespace {

// Every workbook below a folder by its path without the times of the run.
std::map<std::string, fs::path> workbooks_below(const fs::path& folder, const std::string& prefix = "") {
    // Goes into subfolders and puts the folder's name before the file's, so files of the same name
    // in different event folders keep separate entries.
    std::map<std::string, fs::path> out;
    for (const auto& [name, path] : test::files_by_name_without_time(folder)) {
        if (fs::is_directory(path)) out.merge(workbooks_below(path, prefix + name + "/"));
        else out[prefix + name] = path;
    }
    return out;
}

// Every sheet of a workbook with its cells.
std::map<std::string, Rows> workbook_cells(const fs::path& file) {
    std::map<std::string, Rows> out;
    xlsx::Reader reader(file);
    for (const auto& sheet : reader.sheet_names()) out[sheet] = test::sheet_rows(file, sheet);
    return out;
}

// The rows of a sheet as a sorted list, "Нет статуса" written as the empty text.
std::vector<std::vector<std::string>> blanked_rows(const Rows& rows) {
    // The texts are replaced before sorting, since "Нет статуса" and the empty text sort to
    // different places. Sorting also drops the order of rows from the comparison, the header's
    // place included.
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) {
        std::vector<std::string> texts;
        for (const auto& c : r) texts.push_back(c.to_text() == "Нет статуса" ? "" : c.to_text());
        out.push_back(std::move(texts));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The error rows by column name.
std::set<std::map<std::string, std::string>> error_rows(const Rows& rows) {
    // Each row becomes a map from header to text, which makes the order of columns irrelevant, and
    // the set does the same for the order of rows. Equal rows collapse into one, so the number of
    // repeats is not compared.
    std::set<std::map<std::string, std::string>> out;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < rows[0].size(); ++c) row[rows[0][c].to_text()] = c < rows[r].size() ? rows[r][c].to_text() : "";
        out.insert(std::move(row));
    }
    return out;
}

}  // namespace

// On one school the outputs both reports write are equal cell by cell, but
// where this report differs: the names of two register sheets and the
// other-event sheet's final form, the error table's column order, the empty
// text for "Нет статуса" in the event sheets of "Сводка".
TEST(CustomReportRun, SharedOutputsEqualTheStandardReports) {
    // The default sheets with a counting and a status column of the school's own, so the outputs
    // made for such columns are compared as well.
    test::SchoolSheets s;
    s.soc.push_back("Подсчет_Баллы");
    s.soc.push_back("Статус_Кружок");
    const School school(s);
    const fs::path standard_out = school.folders.root / "standard";
    fs::create_directories(standard_out);
    RecordingSink standard_sink, custom_sink;
    // Both runs need the same date and variant, or their counts could not agree. The variant
    // differs from the one in the tests above, and the school has a pupil with "семейная форма" as
    // the form of education.
    standart_report::create_standart_report(path_text(school.ref), path_text(school.folders.data), "Не выбрано",
                                            path_text(standard_out), CountingVariant::NoFamilyNoExpelled, kDate,
                                            standard_sink);
    school.run_custom(custom_sink, school.folders.out, CountingVariant::NoFamilyNoExpelled);
    // Asserted, because the loop below indexes both lists by the size of one.
    ASSERT_EQ(standard_sink.messages.size(), custom_sink.messages.size());
    for (std::size_t i = 0; i < standard_sink.messages.size(); ++i)
        EXPECT_EQ(standard_sink.messages[i].text, custom_sink.messages[i].text);

    const auto standard = workbooks_below(standard_out);
    const auto custom = workbooks_below(school.folders.out);
    // The names are compared both ways first, so the loop below may skip an output that only one
    // report writes without hiding a lost one.
    std::set<std::string> only_standard, only_custom;
    for (const auto& [name, path] : standard)
        if (!custom.count(name)) only_standard.insert(name);
    for (const auto& [name, path] : custom)
        if (!standard.count(name)) only_custom.insert(name);
    EXPECT_EQ(only_standard, (std::set<std::string>{"Соцпаспорт стандарт Тальвик", "Данные для соцпаспорта",
                                                    "Контингент стандарт Тальвик",
                                                    "Данные для отчета по контингенту"}));
    EXPECT_EQ(only_custom, (std::set<std::string>{"Списки для свода по выбранным колонкам от",
                                                  "Свод по выбранным колонкам Статусов от"}));

    std::size_t compared = 0;
    for (const auto& [name, path] : custom) {
        if (!standard.count(name)) continue;
        SCOPED_TRACE(name);
        auto mine = workbook_cells(path);
        auto theirs = workbook_cells(standard.at(name));
        // The pupils' sheet has different names in the two registers but equal cells. The
        // other-event sheets are only checked to exist. Then all four names are erased from both
        // books, a name not present being no error, and the remaining sheets go on to the full
        // comparison below.
        if (name == "Общий файл от") {
            EXPECT_EQ(mine.at("Соцпаспорт"), theirs.at("Общий список"));
            EXPECT_TRUE(mine.count("Прочие мероприятия") && theirs.count("Все остальные мероприятия"));
            for (auto* book : {&mine, &theirs})
                for (const char* sheet : {"Соцпаспорт", "Общий список", "Прочие мероприятия", "Все остальные мероприятия"})
                    book->erase(sheet);
        } else if (name == "Ошибки в файлах от") {
            // Compared by column name because the column order differs.
            EXPECT_EQ(error_rows(mine.at("Ошибки")), error_rows(theirs.at("Ошибки")));
            // Without at least one row under the header two empty sets would count as equal. 6Б,
            // which has no other events, provides one.
            EXPECT_GE(mine.at("Ошибки").size(), 2u);
            continue;
        } else if (name == "Сводка от") {
            // The main data must agree cell by cell; the other sheets are compared with "Нет
            // статуса" made empty and without regard to the order of rows.
            EXPECT_EQ(mine.at("Основные данные"), theirs.at("Основные данные"));
            ASSERT_EQ(mine.size(), theirs.size());
            for (const auto& [sheet, rows] : theirs) EXPECT_EQ(blanked_rows(mine.at(sheet)), blanked_rows(rows)) << sheet;
            continue;
        }
        EXPECT_EQ(mine, theirs);
        // Counts only the workbooks that reached the full comparison; the error file and "Сводка"
        // leave the loop earlier. The lower bound after the loop keeps the test from passing with
        // next to nothing compared.
        ++compared;
    }
    // The register and per-column workbooks, the age and personal-data
    // workbooks, the status, list and counting summaries, the event folders.
    EXPECT_GE(compared, 30u);
}

// The workbooks of this report open in LibreOffice and in openpyxl without complaint.
TEST(CustomReportRun, OutputsOpenInLibreOfficeAndOpenpyxl) {
    // One of the two programs is enough to run the test, and each check below depends on its own;
    // with neither installed the test is skipped, not failed.
    const bool soffice = test::have_soffice(), openpyxl = test::have_openpyxl();
    if (!soffice && !openpyxl) GTEST_SKIP() << "neither LibreOffice nor openpyxl is installed";
    const School school;
    RecordingSink sink;
    school.run_custom(sink, school.folders.out);
    for (const char* name : {"Свод по выбранным колонкам Статусов от", "Списки для свода по выбранным колонкам от",
                             "Общий файл от", "Ошибки в файлах от"}) {
        SCOPED_TRACE(name);
        const fs::path file = output(school.folders.out, name);
        // output() gives an empty path for a file it does not find, so a lost workbook stops here
        // and is not handed to the outside programs.
        ASSERT_FALSE(file.empty());
        if (soffice) {
            EXPECT_FALSE(test::soffice_convert(file, "csv", school.folders.root / "csv").empty());
        }
        if (openpyxl) {
            const auto book = test::openpyxl_dump(file);
            EXPECT_TRUE(book.ok) << book.error;
        }
    }
}
