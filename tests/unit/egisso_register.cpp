// ЕГИССО files from the register: the parameters workbook, the recipient rows
// and their checks, the matching, the three workbooks and the print lists; and
// the standard report's upload workbook going through the preparation tool.
#include "egisso/egisso.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include <map>

#include "core/folders.h"
#include "egisso/cheking_egisso.h"
#include "platform/xlsx/xlsx_reader.h"
#include "reports/standart_report.h"
#include "support/openpyxl_dump.h"
#include "support/school_fixture.h"
#include "support/support_functions_egisso_params.h"
#include "support/support_functions_write.h"
#include "support/support_functions_write_egisso.h"
#include "support/test_support.h"

using namespace veltara;

namespace {

// Two measures that differ in their last character, so one benefit can be tied to both. kCategory
// comes from the support code instead of being written out a second time.
const std::string kMeasure = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kMeasure2 = "0a1b2c3d-0000-4000-8000-00000000000b";
const std::string kCategory = test::kEgissoCategory;

Table read(const fs::path& file, const std::string& sheet) { return xlsx::Reader(file).read_table(sheet); }

std::vector<std::string> texts(const Table& t, const std::string& col) {
    std::vector<std::string> out;
    for (const auto& c : t.col(col)) out.push_back(c.to_text());
    return out;
}

// The file (never the folder "Льготники по классам") whose name starts so.
std::string with_prefix(const fs::path& dir, const std::string& prefix) {
    // The order of a directory listing is unspecified, so the prefix has to fit one file for the
    // result to be settled. The bare name is returned, without the folder, and an empty one when
    // nothing fits.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && file_name_text(e.path()).rfind(prefix, 0) == 0) return file_name_text(e.path());
    return {};
}

TEST(ExtractParametersEgisso, RowsErrorsAndConversions) {
    test::TempDir dir;
    const fs::path file = dir / "Параметры.xlsx";
    auto unknown = test::egisso_parameter_row("Статус_Нет_такой", "x", kMeasure);
    test::write_workbook(file, {{"Лист1",
                                 {test::egisso_parameter_header(), test::egisso_parameter_row("Статус_Льгота_Питание", "", kMeasure),
                                  {Cell("Статус_Льгота_Питание"), Cell("x")},  // two filled cells: dropped
                                  unknown}}});
    const auto p = support_functions::extract_parameters_egisso(path_text(file), {"ФИО", "Статус_Льгота_Питание"});
    ASSERT_EQ(p.rows.rows(), 1u);
    // The status was left empty in the parameter row; a fixed text takes its place and the row is
    // kept.
    EXPECT_EQ(p.rows.col("Наименование категории")[0], Cell("Не заполнено"));
    EXPECT_EQ(p.rows.col("decision_date")[0], Cell("30.08.2024"));
    EXPECT_EQ(p.rows.col("dateStart")[0], Cell("01.09.2024"));
    EXPECT_EQ(p.rows.col("amount")[0], Cell(150.5));
    // The value is emptied without an error row: the single error below belongs to the unknown
    // column.
    EXPECT_EQ(p.rows.col("equivalentAmount")[0], Cell());  // a decimal comma
    EXPECT_EQ(p.rows.col("Примечание школы")[0], Cell("заметка"));
    ASSERT_EQ(p.errors.rows(), 1u);
    EXPECT_EQ(p.errors.at(0, 2), Cell("Статус_Нет_такой"));
    EXPECT_EQ(p.errors.at(0, 3), Cell("Колонка Статус_Нет_такой на строке 4 в файле с параметрами ЕГИССО отсутствует "
                                      "в эталонном файле. Параметры в данной строке не будут обрабатываться"));

    auto header = test::egisso_parameter_header();
    // The position follows the order of egisso_parameter_header. If that order changes, this index
    // must follow, or another column's name is reported and the check below fails.
    header.erase(header.begin() + 14);  // "amount"
    test::write_workbook(file, {{"Лист1", {header}}});
    const auto missing = support_functions::extract_parameters_egisso(path_text(file), {"ФИО"});
    // One missing column rejects the whole sheet: no rows come back and the error names the
    // column.
    EXPECT_EQ(missing.rows.rows(), 0u);
    ASSERT_EQ(missing.errors.rows(), 1u);
    EXPECT_EQ(missing.errors.at(0, 1), Cell("Первый лист по порядку"));
    EXPECT_EQ(missing.errors.at(0, 2), Cell("amount"));
}

// A register after the report's preparation, with one benefit run and one
// status column the parameters name alone.
Table small_register() {
    Table t({"Файл", "ФИО", "СНИЛС", "Статус_Пол", "Дата_рождения", "Серия_свидетельство_о_рождении",
             "Номер_свидетельство_о_рождении", "Дата_выдачи_свидетельства", "Кем_выдано_свидетельство",
             "Серия_паспорта", "Номер_паспорта", "Дата_выдачи_паспорта", "Кем_выдан", "Статус_Льгота_Питание",
             "Реквизит_Документ_Питание", "Дата_окончания_Документ_Питание", "Статус_Родитель_СВО",
             "Текущий_возраст", "Фамилия", "Имя", "Отчество"});
    // Birth date, documents and certificate data are the same for everyone, so the pupils differ
    // in the fields passed in. age is a Cell because one pupil carries an error text there. An
    // empty patronymic leaves a blank at the end of ФИО.
    auto pupil = [&](const std::string& file, const std::string& surname, const Cell& age, const std::string& status,
                     const std::string& snils, const std::string& patronymic, const std::string& svo = "") {
        t.add_row({Cell(file), Cell(surname + " Иван " + patronymic), Cell(snils), Cell("М"), Cell("01.02.2011"),
                   Cell("II-АН"), Cell("012345"), Cell("05.03.2011"), Cell("ЗАГС"), Cell("0343"), Cell("123456"),
                   Cell("01.03.2025"), Cell("ОВД"), Cell(status), Cell("Справка 1"), Cell("31.12.2025"), Cell(svo),
                   age, Cell(surname), Cell("Иван"), Cell(patronymic)});
    };
    // Age 13 means the birth certificate is used; the dashes and the blank in СНИЛС are to be
    // removed.
    pupil("6Б", "Алексеев", Cell(13.0), "Многодетные", "111-111-111 11", "Иванович");
    // Exactly 14, the first age that takes the passport, and the one pupil with a second benefit.
    pupil("5А", "Борисов", Cell(14.0), "Многодетные", "22222222222", "Иванович", "да");
    // An age that is no number falls to the certificate side.
    pupil("5А", "Васильев", Cell("Ошибочное значение!!!"), "Многодетные", "33333333333", "Иванович");
    // Lowercase нет means no benefit, so this pupil is absent from the upload and from the
    // unmatched recipients. Нет with a capital, in the next row, is taken for a status and ends up
    // among the recipients without a match.
    pupil("5А", "Григорьев", Cell(10.0), "нет", "44444444444", "Иванович");
    pupil("5А", "Дмитриев", Cell(10.0), "Нет", "55555555555", "Иванович");
    // This pupil and the next fail a check, one for the empty patronymic and one for a СНИЛС of 9
    // digits, so they go to the errors workbook and not to the upload.
    pupil("5А", "Егоров", Cell(10.0), "Многодетные", "66666666666", "");
    pupil("5А", "Жуков", Cell(10.0), "Многодетные", "123456789", "Иванович");
    return t;
}

TEST(CreateFullEgissoData, RecipientsMatchingAndTheThreeWorkbooks) {
    test::TempDir dir;
    const fs::path params_file = dir / "Параметры.xlsx";
    // Two rows share the pair of column and status but name different measures, so a fitting pupil
    // gets two upload rows. Сироты fits nobody, and the СВО row fits Борисов alone.
    test::write_workbook(params_file, {{"Лист1",
                                        {test::egisso_parameter_header(), test::egisso_parameter_row("Статус_Льгота_Питание", "Многодетные", kMeasure),
                                         test::egisso_parameter_row("Статус_Льгота_Питание", "Сироты", kMeasure),
                                         test::egisso_parameter_row("Статус_Льгота_Питание", "Многодетные", kMeasure2),
                                         test::egisso_parameter_row("Статус_Родитель_СВО", "да", kMeasure)}}});
    const Table reg = small_register();
    const auto params = support_functions::extract_parameters_egisso(path_text(params_file), reg.names());
    ASSERT_EQ(params.rows.rows(), 4u);

    RecordingSink sink;
    egisso::EgissoWorkbooks books = egisso::create_full_egisso_data(reg, params.rows, dir.path(), sink);
    // The three workbooks come back unsaved and are written here, while the print lists have
    // already been placed in dir by the call.
    books.upload.save(dir / "upload.xlsx");
    books.unmatched.save(dir / "unmatched.xlsx");
    books.errors.save(dir / "errors.xlsx");

    const Table upload = xlsx::Reader(dir / "upload.xlsx").read_table("Общий список", xlsx::CellMode::Typed);
    ASSERT_EQ(upload.names(), egisso::upload_columns());
    // Certificates (under 14, and an unreadable age) before passports; each
    // pupil once per parameter row of the pair; the СВО benefit last.
    EXPECT_EQ(texts(upload, "FamilyName_recip"),
              (std::vector<std::string>{"Алексеев", "Алексеев", "Васильев", "Васильев", "Борисов", "Борисов", "Борисов"}));
    // Seven rows: Алексеев and Васильев have 2 each, Борисов has 2 for Льгота_Питание and 1 for
    // Родитель_СВО.
    EXPECT_EQ(texts(upload, "LMSZID"),
              (std::vector<std::string>{kMeasure, kMeasure2, kMeasure, kMeasure2, kMeasure, kMeasure2, kMeasure}));
    EXPECT_EQ(texts(upload, "doctype_recip"), (std::vector<std::string>{"05", "05", "05", "05", "03", "03", "03"}));
    // A leading zero would be lost in a number, so 0343 and 012345 stay text, while 123456 becomes
    // a number. Reading in Typed mode is what lets these checks see the difference.
    EXPECT_EQ(upload.col("doc_Series_recip")[4], Cell("0343"));
    EXPECT_EQ(upload.col("doc_Number_recip")[4], Cell(123456.0));
    EXPECT_EQ(upload.col("doc_Number_recip")[0], Cell("012345"));
    EXPECT_EQ(texts(upload, "SNILS_recip")[0], "11111111111");
    EXPECT_EQ(texts(upload, "Льгота")[6], "Родитель_СВО");
    // The register has no document columns for the СВО status, so there is nothing to fill in.
    EXPECT_EQ(upload.col("Реквизиты")[6], Cell());
    EXPECT_EQ(upload.col("RecType")[0], Cell("Fact"));
    EXPECT_EQ(upload.col("Name_reason")[0], Cell());
    EXPECT_EQ(upload.col("amount")[0], Cell(150.5));
    const xlsx::Reader upload_book(dir / "upload.xlsx");
    EXPECT_EQ(upload_book.sheet_names(),
              (std::vector<std::string>{"Общий список", "Несколько льгот", "Льгота_Питание", "Родитель_СВО"}));
    // Each of the three pupils has more than one row, 2 + 2 + 3, so all seven appear here.
    EXPECT_EQ(upload_book.read_table("Несколько льгот").rows(), 7u);

    const Table lone_recipients = read(dir / "unmatched.xlsx", "Получатели без льгот");
    // Pupils with a failed check are not listed here even though they have no upload row; they
    // belong to the errors workbook.
    EXPECT_EQ(texts(lone_recipients, "Фамилия"), std::vector<std::string>{"Дмитриев"});
    EXPECT_EQ(lone_recipients.names().back(), "Примечание школы");
    EXPECT_TRUE(lone_recipients.has("dateStart"));
    EXPECT_FALSE(lone_recipients.has("LMSZID"));
    const Table lone_params = read(dir / "unmatched.xlsx", "Льготы без получателей");
    EXPECT_EQ(texts(lone_params, "Наименование категории"), std::vector<std::string>{"Сироты"});
    EXPECT_EQ(texts(lone_params, "Название колонки с льготой"), std::vector<std::string>{"Льгота_Питание"});

    const Table errors = read(dir / "errors.xlsx", "Общий список");
    // Rows keep the register's order: 0 is Егоров, 1 is Жуков. The error text takes the place of
    // the value and quotes it.
    EXPECT_EQ(texts(errors, "СНИЛС")[1],
              "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке 9 цифр(ы). В ячейке указано - 123456789");
    EXPECT_EQ(texts(errors, "Отчество")[0], "Ошибка: ФИО должно начинаться с большой буквы и содержать только буквы "
                                            "кириллицы и дефис. В ячейке указано - ");

    // The print lists: all pupils, then one sheet and one workbook per class.
    const std::string all = with_prefix(dir.path(), "Льготники ");
    const xlsx::Reader print(dir.path() / u8path(all));
    // Classes are sorted here, since the register itself begins with 6Б.
    EXPECT_EQ(print.sheet_names(), (std::vector<std::string>{"Общий список льготников", "5А", "6Б"}));
    const Table five = print.read_table("5А");
    EXPECT_EQ(texts(five, "№ п/п"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(texts(five, "ФИО")[0], "Васильев Иван Иванович");
    const xlsx::Reader class_book(dir / "Льготники по классам/6Б.xlsx");
    EXPECT_EQ(class_book.sheet_names(), (std::vector<std::string>{"Общий список", "Льгота_Питание"}));
}

TEST(CreateFullEgissoData, PrintListOfManyClasses) {
    test::TempDir dir;
    Table list({"№ п/п", "Льгота", "Статус_льготы", "Класс", "ФИО", "Справка", "Дата_окончания_справки"});
    // Both class names turn into 5_А once the blank is replaced. The second sheet then gets _2 and
    // the second file _1, so neither class overwrites the other.
    for (const char* cls : {"5 А", "5_А"}) list.add_row({Cell(1.0), Cell("Льгота"), Cell("да"), Cell(cls), Cell("Ф И О"), Cell(""), Cell("")});
    RecordingSink sink;
    support_functions::write_to_excel_print_group_egisso(list, dir.path(), sink);
    const xlsx::Reader all(dir.path() / u8path(with_prefix(dir.path(), "Льготники ")));
    EXPECT_EQ(all.sheet_names(), (std::vector<std::string>{"Общий список льготников", "5_А", "5_А_2"}));
    EXPECT_TRUE(fs::exists(dir / "Льготники по классам/5_А.xlsx"));
    EXPECT_TRUE(fs::exists(dir / "Льготники по классам/5_А_1.xlsx"));

    // A second folder, because dir already holds the lists written above and could not show that
    // nothing was left behind.
    test::TempDir many;
    Table big = Table(list.names());
    for (int i = 0; i < 253; ++i)
        big.add_row({Cell(1.0), Cell("Льгота"), Cell("да"), Cell("Класс " + std::to_string(i)), Cell("Ф И О"), Cell(""), Cell("")});
    EXPECT_THROW(support_functions::write_to_excel_print_group_egisso(big, many.path(), sink),
                 support_functions::Error);
    // The refusal has to come before the first file or folder is created.
    EXPECT_TRUE(fs::is_empty(many.path()));
}

TEST(BuildEgissoFromRegister, NoParametersAndEmptyParameters) {
    test::TempDir dir;
    RecordingSink sink;
    const Table reg = small_register();
    // Both texts stand for no parameters: the result is empty and the ЕГИССО folder is not made.
    for (const char* none : {"Не выбрано", ""}) {
        EXPECT_EQ(egisso::build_egisso_from_register(reg, none, dir.path(), "10_00_00", sink).rows(), 0u);
        EXPECT_FALSE(fs::exists(dir / "ЕГИССО"));
    }
    const fs::path params = dir / "Параметры.xlsx";
    // A header without rows is reported as data, not thrown: one error row with the path in column
    // 0 and the text in column 3. The folder has been made by then and stays empty.
    test::write_workbook(params, {{"Лист1", {test::egisso_parameter_header()}}});
    const Table rows = egisso::build_egisso_from_register(reg, path_text(params), dir.path(), "10_00_00", sink);
    ASSERT_EQ(rows.rows(), 1u);
    EXPECT_EQ(rows.at(0, 0), Cell(path_text(params)));
    EXPECT_EQ(rows.at(0, 3), Cell("На первом листе отсутствуют данные"));
    EXPECT_TRUE(fs::is_directory(dir / "ЕГИССО"));
    EXPECT_TRUE(fs::is_empty(dir / "ЕГИССО"));

    // Bytes that are no workbook lead to an exception, unlike the empty sheet, which is returned
    // as an error row.
    test::write_bytes(params, "broken");
    EXPECT_THROW(egisso::build_egisso_from_register(reg, path_text(params), dir.path(), "10_00_00", sink),
                 egisso::Error);
}

// The standard report with a parameters workbook writes the ЕГИССО files,
// and its upload workbook passes the preparation tool without rejection.
TEST(BuildEgissoFromRegister, StandardReportUploadPassesThePreparation) {
    test::TempDir dir;
    const fs::path ref = dir / "Эталон.xlsx", data = dir / "data", out = dir / "out", params = dir / "Параметры.xlsx";
    fs::create_directories(data);
    fs::create_directories(out);
    test::SchoolSheets s;
    test::write_reference(ref, s);
    // Born 01.02.2012 and reported on 01.09.2024, the pupil is 12, under 14, so the certificate
    // fields are filled and no passport is given.
    test::RowValues pupil{{"ФИО", Cell("Иванов Иван Иванович")}, {"Статус_Номер_класса", Cell("5")},
                          {"Статус_Буква_класса", Cell("А")}, {"Дата_рождения", Cell("01.02.2012")},
                          {"Статус_Пол", Cell("М")}, {"СНИЛС", Cell("123-456-789 01")},
                          {"Серия_свидетельство_о_рождении", Cell("II-АН")},
                          {"Номер_свидетельство_о_рождении", Cell("123456")},
                          {"Дата_выдачи_свидетельства", Cell("05.03.2012")},
                          {"Кем_выдано_свидетельство", Cell("Отдел ЗАГС")},
                          {"Статус_Льгота_Питание", Cell("Многодетные")}, {"Реквизит_Документ_Питание", Cell("Справка")},
                          {"Дата_окончания_Документ_Питание", Cell("31.12.2025")}};
    test::write_class(data / u8path("5А.xlsx"), s, {pupil}, {}, {});
    // A full parameter row that fits the pupil's status; nothing is taken out of it.
    auto missing_amount = test::egisso_parameter_row("Статус_Льгота_Питание", "Многодетные", kMeasure);
    test::write_workbook(params, {{"Лист1", {test::egisso_parameter_header(), missing_amount,
                                             test::egisso_parameter_row("Статус_Нет_такой", "x", kMeasure)}}});

    RecordingSink sink;
    standart_report::create_standart_report(path_text(ref), path_text(data), path_text(params), path_text(out),
                                            standart_report::CountingVariant::All, DateTime{2024, 9, 1}, sink);
    ASSERT_FALSE(sink.has_error()) << sink.messages.back().text;
    const fs::path folder = out / "ЕГИССО";
    const std::string upload = with_prefix(folder, "ЕГИССО полные данные от ");
    ASSERT_FALSE(upload.empty());
    EXPECT_FALSE(with_prefix(folder, "ЕГИССО Не найденные льготы ").empty());
    EXPECT_FALSE(with_prefix(folder, "ЕГИССО перс данные ОШИБКИ от ").empty());
    EXPECT_TRUE(fs::exists(folder / "Льготники по классам/5А.xlsx"));
    // Every finished file is listed once, and only once it exists.
    const auto finished = sink.finished_outputs();
    EXPECT_EQ(std::set<std::string>(finished.begin(), finished.end()).size(), finished.size());
    for (const auto& f : finished) EXPECT_TRUE(fs::exists(u8path(f))) << f;
    // Counts the files really present in the folder and its subfolders. The announced paths
    // containing ЕГИССО must come to the same number, so a file written but not announced shows up
    // as a difference. The search covers the whole path, which is how the class lists in the
    // subfolder are counted.
    std::size_t egisso_files = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) egisso_files += e.is_regular_file();
    EXPECT_EQ(std::count_if(finished.begin(), finished.end(),
                            [](const std::string& f) { return f.find("ЕГИССО") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(egisso_files));
    // openpyxl gives a second opinion on whether the workbooks open; without it this part is
    // skipped.
    if (test::have_openpyxl()) {
        std::vector<fs::path> outputs;  // listed first: the dump leaves files of its own beside them
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) outputs.push_back(e.path());
        for (const auto& file : outputs) {
            SCOPED_TRACE(file_name_text(file));
            const auto book = test::openpyxl_dump(file);
            EXPECT_TRUE(book.ok) << book.error;
        }
    }
    // The parameter row naming a column the register lacks is in the report's error workbook.
    const Table report_errors = read(out / u8path(with_prefix(out, "Ошибки в файлах от ")), "Ошибки");
    // A bad parameter row does not stop the report; it ends up in the report's error workbook.
    EXPECT_NE(std::find(report_errors.col("Значение ошибки").begin(), report_errors.col("Значение ошибки").end(),
                        Cell("Статус_Нет_такой")),
              report_errors.col("Значение ошибки").end());

    // The preparation tool takes the upload workbook as it stands.
    const fs::path prep_in = dir / "prep_in", prep_out = dir / "prep_out", registry = dir / "Реестр.xlsx";
    fs::create_directories(prep_in);
    fs::create_directories(prep_out);
    // The new name matters: the tool names its output folder and error workbook after it, as the
    // path below shows.
    fs::copy_file(folder / u8path(upload), prep_in / "Выгрузка.xlsx");
    std::vector<Cell> reg_header;
    for (const char* c : cheking_egisso::registry_columns()) reg_header.emplace_back(c);
    // The measure and the category stand in the same row because a category is accepted under its
    // own measure alone.
    test::write_workbook(registry, {{"Лист1", {reg_header, {Cell(kMeasure), Cell("1"), Cell("Питание"), Cell("0"),
                                                             Cell(kCategory), Cell("2"), Cell("Многодетные"), Cell("")}}}});
    RecordingSink prep;
    cheking_egisso::fix_files_egisso(path_text(prep_in), path_text(prep_out), path_text(registry), prep);
    ASSERT_EQ(prep.messages.back().text, "Обработка завершена.");
    EXPECT_EQ(read(prep_out / u8path(with_prefix(prep_out, "Критические ошибки ")), "Критические ошибки").rows(), 0u);
    // What the rules still mark in a well-formed pupil's row: the person
    // through whom the right arises, which the register cannot know.
    const xlsx::Reader marked(prep_out / "Выгрузка/Базовые ошибки Выгрузка.xlsx");
    // A sheet stands for a column with errors. The patronymic, the kinship code and the document
    // series of that person have no sheet, so blanks in them pass.
    EXPECT_EQ(marked.sheet_names(),
              (std::vector<std::string>{"SNILS_reason", "FamilyName_reason", "Name_reason", "Gender_reason",
                                        "BirthDate_reason", "doctype_reason", "doc_Number_reason",
                                        "doc_IssueDate_reason", "doc_Issuer_reason"}));
}

}  // namespace
