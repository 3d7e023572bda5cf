// A whole standard report run on a small school with every family of columns,
// event rows and group rows, for each counting variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "reports/standart_report.h"
#include "support/school_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::standart_report;
using test::RowValues;

namespace {

// Names of one folder without the changing run time. Folders keep their full name and get a "/" so
// that they cannot be mistaken for files. As the result is a set, two files that differ only in
// their last word become one entry.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        auto n = file_name_text(e.path());
        // Drop the run time: "Сводка от 12_00_00.xlsx" -> "Сводка от".
        auto cut = n.find_last_of(' ');
        // Without a space in the name, cut is npos and substr returns the whole name.
        out.insert(e.is_directory() ? n + "/" : n.substr(0, cut));
    }
    return out;
}

std::vector<std::string> texts(const Table& t, const std::string& col) {
    std::vector<std::string> out;
    for (const auto& c : t.col(col)) out.push_back(c.to_text());
    return out;
}

// Name, number and letter overwrite whatever is in more, so a test cannot change them through that
// argument.
RowValues pupil(const std::string& fio, const std::string& number, const std::string& letter, RowValues more = {}) {
    more["ФИО"] = Cell(fio);
    more["Статус_Номер_класса"] = Cell(number);
    more["Статус_Буква_класса"] = Cell(letter);
    return more;
}

// Two classes with five pupils. Class 5А has one pupil for each way the variants differ, an
// individual event and a group event. Class 6Б has no events at all, which checks that empty event
// sheets do no harm.
void write_school(const fs::path& ref, const fs::path& data) {
    test::SchoolSheets s;
    // Both columns are added before anything is written, because the reference and the class
    // workbooks are made from the same sheet description and have to agree on the columns.
    s.soc.push_back("Подсчет_Баллы");
    s.soc.push_back("Дата_справки");
    test::write_reference(ref, s);
    // The values are mixed on purpose: dates as text and as real dates, a SNILS with spaces,
    // points as a number and as a word, and the impossible date "32.01.2012". The run has to get
    // through all of them without an error message.
    test::write_class(
        data / u8path("5А.xlsx"), s,
        {pupil("Иванов Иван Иванович", "5", "А",
               {{"Статус_Формат_обучения", Cell("обучается в школе")}, {"Дата_рождения", Cell("01.01.2012")},
                {"Статус_Пол", Cell("М")}, {"СНИЛС", Cell("123 456 789 01")}, {"Подсчет_Баллы", Cell(5.0)},
                {"Дата_справки", Cell(DateTime{2024, 3, 1})}, {"Список_Гражданств", Cell("РФ, Украина")}}),
         pupil("Семейная Анна Петровна", "5", "А",
               {{"Статус_Формат_обучения", Cell("семейная форма")}, {"Дата_рождения", Cell(DateTime{2012, 5, 5})},
                {"Статус_Пол", Cell("Ж")}, {"Подсчет_Баллы", Cell("не число")}}),
         pupil("Отсеянный Петр Петрович", "5", "А",
               {{"Статус_Состояние", Cell("отсев")}, {"Дата_рождения", Cell("32.01.2012")}})},
        {{{"ФИО", Cell("Иванов Иван Иванович")}, {"Количество_участников", Cell(1.0)},
          {"Наименование_мероприятия", Cell("Олимпиада")}}},
        {{{"ФИО", Cell("Группа")}, {"Количество_участников", Cell(25.0)},
          {"Статус_Сфера_мероприятия", Cell("спортивное")}, {"Наименование_мероприятия", Cell("Эстафета")}},
         {{"ФИО", Cell("Семейная Анна Петровна")}, {"Количество_участников", Cell(1.0)},
          {"Статус_Сфера_мероприятия", Cell("творческое")}, {"Наименование_мероприятия", Cell("Конкурс")}}});
    // These two pupils have no form of education, so they count in "Всего" but under none of the
    // named forms.
    test::write_class(data / u8path("6Б.xlsx"), s,
                      {pupil("Сидоров Олег Павлович", "6", "Б",
                             {{"Дата_рождения", Cell("10.10.2011")}, {"Статус_Пол", Cell("М")},
                              {"Список_Гражданств", Cell("РФ")}}),
                       pupil("Орлова Мария Олеговна", "6", "Б",
                             {{"Дата_рождения", Cell("11.11.2011")}, {"Статус_Пол", Cell("Ж")}})},
                      {}, {});
}

// The school in a folder of its own: the reference, the data folder and an
// empty result folder.
struct School {
    // Both folders must exist before write_school puts the class workbooks into data and before
    // the run writes to out.
    School() {
        fs::create_directories(data);
        fs::create_directories(out);
        write_school(ref, data);
    }
    void run(MessageSink& sink) const {
        create_standart_report(path_text(ref), path_text(data), "Не выбрано", path_text(out), CountingVariant::All,
                               DateTime{2024, 9, 1}, sink);
    }
    // Declared first because ref, data and out are built from it, and members are initialised in
    // the order of declaration.
    test::TempDir dir;
    fs::path ref = dir / "Эталон.xlsx";
    fs::path data = dir / "data";
    fs::path out = dir / "out";
};

}  // namespace

TEST(StandartReportRun, EveryVariantWritesTheReportSet) {
    // What depends on the variant: the pupils kept and the line on forms of education in the main
    // summary sheet.
    struct Case {
        int variant;
        std::vector<std::string> pupils;
        std::string form_line;
    };
    // The total is larger than the sum of the forms. With variant 0 one pupil attends school and
    // "Всего" is 3, as the two pupils of 6Б have no form given. Family education and
    // self-education are not in the line at all with that variant.
    const Case cases[] = {
        {0, {"Иванов Иван Иванович", "Сидоров Олег Павлович", "Орлова Мария Олеговна"},
         "Обучается в школе - 1, Домашнее обучение - 0, Дистанционное образование - 0, Всего 3"},
        {1, {"Иванов Иван Иванович", "Семейная Анна Петровна", "Сидоров Олег Павлович", "Орлова Мария Олеговна"},
         "Обучается в школе - 1, Домашнее обучение - 0, Семейная форма - 1, Самообразование - 0, Дистанционное "
         "образование - 0, Всего 4"},
        {2,
         {"Иванов Иван Иванович", "Семейная Анна Петровна", "Отсеянный Петр Петрович", "Сидоров Олег Павлович",
          "Орлова Мария Олеговна"},
         "Обучается в школе - 1, Домашнее обучение - 0, Семейная форма - 1, Самообразование - 0, Дистанционное "
         "образование - 0, Всего 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        // A new school for each variant, so the output of one run cannot be found by the next.
        const School school;
        const fs::path &ref = school.ref, &data = school.data, &out = school.out;
        // Read before the run and compared after it, to make sure that the user's workbook is left
        // as it was.
        const auto input_before = test::read_bytes(data / u8path("5А.xlsx"));

        RecordingSink sink;
        create_standart_report(path_text(ref), path_text(data), "Не выбрано", path_text(out), static_cast<CountingVariant>(c.variant),
                               DateTime{2024, 9, 1}, sink);
        ASSERT_FALSE(sink.messages.empty());
        // The success text has to be the last message, so anything reported after it would fail
        // here too.
        EXPECT_EQ(sink.messages.back().text, "Данные успешно обработаны");
        EXPECT_FALSE(sink.has_error());
        EXPECT_EQ(test::read_bytes(data / u8path("5А.xlsx")), input_before);
        // The five summary workbooks that come back in several folders, here without their run
        // time. The sets below are copies of it with additions.
        const std::set<std::string> five{"Свод по классам", "Свод по номерам классов", "Свод по возрастам",
                                         "Свод по годам рождения", "Свод по полам"};

        // The top level is the same for all three variants. The variants differ in the sphere
        // folders inside "Прочие мероприятия".
        EXPECT_EQ(names_in(out),
                  (std::set<std::string>{
                      "Общий файл от", "Ошибки в файлах от", "Свод по возрастам от", "Сводка от",
                      "Свод по каждой колонке таблицы от", "Своды по колонкам Подсчетов/", "Своды по колонкам Списков/",
                      "Своды по колонкам Статусов/", "Ошибки в персональных данных от", "Соцпаспорт стандарт Тальвик",
                      "Данные для соцпаспорта", "Контингент стандарт Тальвик", "Данные для отчета по контингенту",
                      "Образовательные мероприятия/", "Прочие мероприятия/"}));
        // Only the spheres with rows get a sub-folder: the creative event's pupil is dropped with variant 0.
        std::set<std::string> spheres{"Общее/", "Спорт/"};
        if (c.variant != 0) spheres.insert("Творчество/");
        EXPECT_EQ(names_in(out / u8path("Прочие мероприятия")), spheres);
        auto event_set = five;
        event_set.insert({"Свод по мероприятиям", "Список участников"});
        EXPECT_EQ(names_in(out / u8path("Образовательные мероприятия")), event_set);
        EXPECT_EQ(names_in(out / u8path("Прочие мероприятия") / u8path("Спорт")), event_set);
        EXPECT_EQ(names_in(out / u8path("Своды по колонкам Статусов")), five);
        auto lists = five;
        lists.insert("Данные по сводам Списков");
        EXPECT_EQ(names_in(out / u8path("Своды по колонкам Списков")), lists);
        EXPECT_EQ(names_in(out / u8path("Своды по колонкам Подсчетов")).size(), 5u);

        xlsx::Reader reg_book(out / u8path(test::file_with_prefix(out, "Общий файл от ")));
        EXPECT_EQ(reg_book.sheet_names(),
                  (std::vector<std::string>{"Общий список", "Образовательные мероприятия", "Все остальные мероприятия",
                                            "Спортивные мероприятия", "Творческие мероприятия",
                                            "Профориентационные мероприятия", "Иные мероприятия"}));
        // Typed mode is needed for the points, which are checked to be a number further down.
        Table reg = reg_book.read_table("Общий список", xlsx::CellMode::Typed);
        // Classes come in the order the folder lists them; pupils keep their sheet order.
        auto fio = texts(reg, "ФИО");
        auto expected = c.pupils;
        // The order of the files in the folder is not fixed, so both lists are sorted before they
        // are compared.
        std::sort(fio.begin(), fio.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(fio, expected);
        EXPECT_EQ(reg.name(0), "Файл");
        EXPECT_EQ(reg.name(1), "Класс_буква");
        // Read again because fio has been sorted and its positions no longer match the rows of the
        // sheet.
        const auto names = texts(reg, "ФИО");
        const std::size_t ivanov = std::find(names.begin(), names.end(), "Иванов Иван Иванович") - names.begin();
        // If the name were not found, the index would equal the number of rows. The assert stops
        // the test before the columns are read past their end.
        ASSERT_LT(ivanov, reg.rows());
        EXPECT_EQ(reg.col("Дата_справки")[ivanov].to_text(), "01.03.2024");
        // The class workbook has "123 456 789 01" with spaces. Both forms are derived from its
        // eleven digits.
        EXPECT_EQ(reg.col("СНИЛС_дефис")[ivanov].to_text(), "123-456-789 01");
        EXPECT_EQ(reg.col("СНИЛС_без_дефиса")[ivanov].to_text(), "12345678901");
        EXPECT_TRUE(reg.col("Подсчет_Баллы")[ivanov].is_number());
        EXPECT_EQ(reg.col("Подсчет_Баллы")[ivanov].number(), 5.0);
        // Born on 01.01.2012 and counted on 01.09.2024, which makes 12 full years.
        EXPECT_EQ(reg.col("Текущий_возраст")[ivanov].to_text(), "12");
        EXPECT_EQ(reg.col("Родительный_падеж")[ivanov].to_text(), "Иванова Ивана Ивановича");
        EXPECT_EQ(reg.col("Класс_буква")[ivanov].to_text(), "5 А");

        // The group row of 5А joined with the class values; the pupil of the
        // creative event only where the variant keeps her.
        Table other = reg_book.read_table("Все остальные мероприятия");
        // With variant 0 only the group row is left. Otherwise the creative event joins it.
        ASSERT_EQ(other.rows(), c.variant == 0 ? 1u : 2u);
        EXPECT_EQ(texts(other, "ФИО").back(), "Группа");  // joined rows first, then group rows
        EXPECT_EQ(texts(other, "Класс_буква").back(), "5 А");
        // The sports event belongs to the group, so its sheet has one row whichever pupils the
        // variant drops.
        EXPECT_EQ(reg_book.read_table("Спортивные мероприятия").rows(), 1u);

        xlsx::Reader errors(out / u8path(test::file_with_prefix(out, "Ошибки в файлах от ")));
        Table err = errors.read_table("Ошибки");
        // The description column is read only when the sheet has rows.
        std::vector<std::string> descriptions = err.rows() ? texts(err, "Описание ошибки") : std::vector<std::string>{};
        bool not_found = std::any_of(descriptions.begin(), descriptions.end(), [](const std::string& d) {
            // rfind with position 0 tests for a prefix, so the advice that follows the names is
            // not compared.
            return d.rfind("Указанные ФИО отсутствуют на листе Соцпаспорт ['Семейная Анна Петровна']", 0) == 0;
        });
        // With variant 0 the pupil is no longer on the list when the events are matched, and her
        // name is reported. With the other variants she is found.
        EXPECT_EQ(not_found, c.variant == 0);

        xlsx::Reader svodka(out / u8path(test::file_with_prefix(out, "Сводка от ")));
        // This workbook has sheets only for the spheres that have rows, unlike the register
        // workbook, whose seven sheets are the same for every variant.
        std::vector<std::string> svodka_sheets = {"Основные данные", "Образовательные мероприятия",
                                                  "Все, кроме образовательных", "Спортивные мероприятия"};
        if (c.variant != 0) svodka_sheets.push_back("Творческие мероприятия");
        EXPECT_EQ(svodka.sheet_names(), svodka_sheets);
        // The group row counts its 25 participants; its class came from the class values.
        Table sport = svodka.read_table("Спортивные мероприятия");
        bool class_row = false;
        // The row is searched for and not addressed by index, so the check does not depend on
        // where the class stands on the sheet.
        for (std::size_t r = 0; r < sport.rows(); ++r)
            if (sport.at(r, 0).to_text() == "5 А" && sport.at(r, 1).to_text() == "25") class_row = true;
        EXPECT_TRUE(class_row);

        // The personal-data workbook lists the pupils with faults (none of them has a passport
        // or a certificate), the register workbook's educational sheet is in its final form.
        xlsx::Reader pers(out / u8path(test::file_with_prefix(out, "Ошибки в персональных данных от ")));
        EXPECT_EQ(pers.sheet_names().front(), "Общий список ошибок");
        // Each kept pupil takes one row, however many faults the record has, so the count equals
        // the number of pupils.
        EXPECT_EQ(pers.read_table("Общий список ошибок").rows(), c.pupils.size());
        EXPECT_TRUE(reg_book.read_table("Образовательные мероприятия").has("Статус_Наименование_мероприятия"));
        Table main = svodka.read_table("Основные данные");
        ASSERT_GE(main.rows(), 2u);
        EXPECT_EQ(main.at(0, 0).to_text(), "Количество классов");
        // 5А and 6Б. Each keeps at least one pupil with every variant, so the number of classes
        // does not change.
        EXPECT_EQ(main.at(0, 1).to_text(), "2");
        EXPECT_EQ(main.at(1, 1).to_text(), c.form_line);
    }
}

// Opens the workbooks with a second program, since the project's own reader might accept a file
// that others reject.
TEST(StandartReportRun, OutputsOpenInLibreOffice) {
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    const School school;
    const fs::path& out = school.out;
    RecordingSink sink;
    school.run(sink);
    for (const char* prefix : {"Общий файл от ", "Сводка от ", "Ошибки в файлах от ", "Контингент стандарт Тальвик ",
                               "Данные для соцпаспорта "}) {
        SCOPED_TRACE(prefix);
        // The converted files go next to the output folder and not into it, so they do not mix
        // with the report's own files.
        auto csv = test::soffice_convert(out / u8path(test::file_with_prefix(out, prefix)), "csv", school.dir.path());
        EXPECT_FALSE(csv.empty());
    }
}

// Every class workbook is a progress step; a cancel request stops the report
// between two of them, before any output.
TEST(StandartReportRun, ProgressAndCancelBetweenClassFiles) {
    const School school;
    const fs::path &ref = school.ref, &data = school.data, &out = school.out;
    // Not a workbook, so it must be neither counted as a step nor named in the progress lines.
    test::write_bytes(data / "заметки.txt", "не рабочая книга");

    RecordingSink done;
    create_standart_report(path_text(ref), path_text(data), "Не выбрано", path_text(out), CountingVariant::All,
                           DateTime{2024, 9, 1}, done);
    EXPECT_EQ(done.totals.front(), 2u);  // the two class workbooks, not the text file
    // Sorted for the comparison, as the classes come in the order in which the folder lists them.
    auto lines = done.progress_lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Файл: 5А", "Файл: 6Б"}));
    // Every file the run wrote is reported, those saved in the background too.
    std::size_t written = 0;
    // The condition adds 1 for a file and 0 for a folder. The walk goes into the sub-folders too,
    // because the summaries and sphere reports are written there.
    for (const auto& e : fs::recursive_directory_iterator(out)) written += e.is_regular_file();
    // Equal numbers mean that no file was left out of the reports to the sink, wherever it was
    // saved.
    EXPECT_EQ(done.finished_outputs().size(), written);

    // The first run has filled the other folder, so the cancelled run needs an empty one to show
    // that it wrote nothing.
    test::TempDir dir2;
    fs::create_directories(dir2 / "out");
    // Asks for the stop once one progress line has arrived. With two class workbooks, the request
    // falls between the first and the second.
    test::CancellingSink sink(1);
    EXPECT_THROW(create_standart_report(path_text(ref), path_text(data), "Не выбрано", path_text(dir2 / "out"),
                                        CountingVariant::All, DateTime{2024, 9, 1}, sink),
                 RunCancelled);
    EXPECT_EQ(sink.progress_lines.size(), 1u);
    // A cancelled run ends by the exception alone: neither a success text nor an error is sent to
    // the sink.
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(fs::is_empty(dir2 / "out"));
}

// A run asked to stop ends at the next stage with RunCancelled and leaves no
// temporary or half-written file behind.
TEST(StandartReportRun, CancelStopsBetweenStages) {
    const School school;
    RecordingSink sink;
    // The request is made before the run starts, so the run must not clear it at the beginning.
    sink.request_cancel();
    EXPECT_THROW(school.run(sink), RunCancelled);
    // "~$" is the prefix that marks the temporary files this check looks for.
    for (const auto& name : test::file_names(school.out)) EXPECT_NE(name.rfind("~$", 0), 0u) << name;
    // A stop asked for by the user is not a failure, so it must not appear as an error message.
    EXPECT_FALSE(sink.has_error());
}
