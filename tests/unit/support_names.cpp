// Name forms of a list: full names in the oblique cases, initials, the parts
// of a name, and the thirty-two columns added to a table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/table.h"
#include "support/support_functions_names.h"

using namespace veltara;
using namespace veltara::support_functions;
using names::Case;
using names::Gender;

namespace {

using Forms = std::array<std::string, names::kCaseCount>;  // genitive ... prepositional

// The result that all five cases give when a name is not exactly three words. Held as a
// std::string so it can fill Forms and Expect entries directly.
const std::string kWords(kWordCountText);

// Compares by text, so a numeric cell and its written form count as equal: the row label 0 reads
// "0". Rows are counted from 0 without the header, and the row must exist, since nothing here
// checks it.
std::string text_at(const Table& t, std::size_t row, std::string_view col) { return t.col(col)[row].to_text(); }

}  // namespace

// Full names whose forms were worked out by hand from the rule set.
TEST(DeclOnCase, FullNamesInEveryCase) {
    // The gender is not part of a row because the functions under test get just the name and have
    // to work it out from its words.
    struct Row {
        const char* fio;
        // Entry i must be the form for names::kAllCases[i], so the order is genitive, dative,
        // accusative, instrumental, prepositional. A row with fewer than five entries still
        // compiles; the rest become empty strings and the comparison fails.
        Forms forms;
    };
    // The same surname stands with a male and a female name where gender decides the result:
    // "Черных" stays as it is, while the words after it take different endings. "Никита" and
    // "Кузьма" are male names that take the endings of names in -а, so their accusative ("Никиту")
    // differs from the genitive ("Никиты"), unlike "Ивана" in both. "Любовь" keeps its accusative
    // equal to the base form, and "Лев" and "Пётр" change inside the stem (Льва, Петра).
    const Row rows[] = {
        {"Иванов Иван Иванович",
         {"Иванова Ивана Ивановича", "Иванову Ивану Ивановичу", "Иванова Ивана Ивановича",
          "Ивановым Иваном Ивановичем", "Иванове Иване Ивановиче"}},
        {"Петрова Анна Сергеевна",
         {"Петровой Анны Сергеевны", "Петровой Анне Сергеевне", "Петрову Анну Сергеевну",
          "Петровой Анной Сергеевной", "Петровой Анне Сергеевне"}},
        {"Кузнецова Мария Петровна",
         {"Кузнецовой Марии Петровны", "Кузнецовой Марии Петровне", "Кузнецову Марию Петровну",
          "Кузнецовой Марией Петровной", "Кузнецовой Марии Петровне"}},
        {"Сидоренко Ольга Николаевна",
         {"Сидоренко Ольги Николаевны", "Сидоренко Ольге Николаевне", "Сидоренко Ольгу Николаевну",
          "Сидоренко Ольгой Николаевной", "Сидоренко Ольге Николаевне"}},
        {"Черных Дмитрий Алексеевич",
         {"Черных Дмитрия Алексеевича", "Черных Дмитрию Алексеевичу", "Черных Дмитрия Алексеевича",
          "Черных Дмитрием Алексеевичем", "Черных Дмитрии Алексеевиче"}},
        {"Черных Елена Викторовна",
         {"Черных Елены Викторовны", "Черных Елене Викторовне", "Черных Елену Викторовну",
          "Черных Еленой Викторовной", "Черных Елене Викторовне"}},
        {"Соколов Никита Ильич",
         {"Соколова Никиты Ильича", "Соколову Никите Ильичу", "Соколова Никиту Ильича",
          "Соколовым Никитой Ильичем", "Соколове Никите Ильиче"}},
        {"Смирнова Любовь Кузьминична",
         {"Смирновой Любови Кузьминичны", "Смирновой Любови Кузьминичне", "Смирнову Любовь Кузьминичну",
          "Смирновой Любовью Кузьминичной", "Смирновой Любови Кузьминичне"}},
        {"Толстой Лев Николаевич",
         {"Толстого Льва Николаевича", "Толстому Льву Николаевичу", "Толстого Льва Николаевича",
          "Толстым Львом Николаевичем", "Толстом Льве Николаевиче"}},
        {"Чайковский Пётр Ильич",
         {"Чайковского Петра Ильича", "Чайковскому Петру Ильичу", "Чайковского Петра Ильича",
          "Чайковским Петром Ильичем", "Чайковском Петре Ильиче"}},
        {"Белая Наталья Игоревна",
         {"Белой Натальи Игоревны", "Белой Наталье Игоревне", "Белую Наталью Игоревну",
          "Белой Натальей Игоревной", "Белой Наталье Игоревне"}},
        // capitals of the input do not matter
        {"иванов иван иванович",
         {"Иванова Ивана Ивановича", "Иванову Ивану Ивановичу", "Иванова Ивана Ивановича",
          "Ивановым Иваном Ивановичем", "Иванове Иване Ивановиче"}},
        // double surnames and first names, part by part
        {"Римский-Корсаков Николай Андреевич",
         {"Римского-Корсакова Николая Андреевича", "Римскому-Корсакову Николаю Андреевичу",
          "Римского-Корсакова Николая Андреевича", "Римским-Корсаковым Николаем Андреевичем",
          "Римском-Корсакове Николае Андреевиче"}},
        {"Петров-Водкин Кузьма Сергеевич",
         {"Петрова-Водкина Кузьмы Сергеевича", "Петрову-Водкину Кузьме Сергеевичу",
          "Петрова-Водкина Кузьму Сергеевича", "Петровым-Водкиным Кузьмой Сергеевичем",
          "Петрове-Водкине Кузьме Сергеевиче"}},
        {"иванова-петрова анна-мария сергеевна",
         {"Ивановой-Петровой Анны-Марии Сергеевны", "Ивановой-Петровой Анне-Марии Сергеевне",
          "Иванову-Петрову Анну-Марию Сергеевну", "Ивановой-Петровой Анной-Марией Сергеевной",
          "Ивановой-Петровой Анне-Марии Сергеевне"}},
        {"Бонч-Бруевич Владимир Дмитриевич",
         {"Бонч-Бруевича Владимира Дмитриевича", "Бонч-Бруевичу Владимиру Дмитриевичу",
          "Бонч-Бруевича Владимира Дмитриевича", "Бонч-Бруевичем Владимиром Дмитриевичем",
          "Бонч-Бруевиче Владимире Дмитриевиче"}},
        // runs of white space, no-break spaces included, separate words
        {"  Иванов  Иван\u00A0\tИванович ",
         {"Иванова Ивана Ивановича", "Иванову Ивану Ивановичу", "Иванова Ивана Ивановича",
          "Ивановым Иваном Ивановичем", "Иванове Иване Ивановиче"}},
        // more than one hyphen: that part cannot be declined, the others are
        {"Иванов--Петров Иван Иванович",
         {"Не удалось просклонять Ивана Ивановича", "Не удалось просклонять Ивану Ивановичу",
          "Не удалось просклонять Ивана Ивановича", "Не удалось просклонять Иваном Ивановичем",
          "Не удалось просклонять Иване Ивановиче"}},
        {"Петрова Анна-Мария-Луиза Сергеевна",
         {"Петровой Не удалось просклонять Сергеевны", "Петровой Не удалось просклонять Сергеевне",
          "Петрову Не удалось просклонять Сергеевну", "Петровой Не удалось просклонять Сергеевной",
          "Петровой Не удалось просклонять Сергеевне"}},
        // nothing the rules know: capitalised, otherwise unchanged
        {"SMITH john paul", {"Smith John Paul", "Smith John Paul", "Smith John Paul", "Smith John Paul", "Smith John Paul"}},
        {"123 456 789", {"123 456 789", "123 456 789", "123 456 789", "123 456 789", "123 456 789"}},
        // not three words
        {"Мамедов Рашид Ахмед оглы", {kWords, kWords, kWords, kWords, kWords}},
        {"Иванов Иван", {kWords, kWords, kWords, kWords, kWords}},
        {"   ", {kWords, kWords, kWords, kWords, kWords}},
        {"", {kWords, kWords, kWords, kWords, kWords}},
    };
    // Both entry points must agree on each name: the one that returns the five forms together and
    // the one that is asked for a single case. A change made to one path alone shows up here.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fio);
        EXPECT_EQ(decl_on_all_cases(r.fio), r.forms);
        // Index i links the requested case with the expected form, so reordering names::kAllCases
        // breaks this check even if the declension itself is right.
        for (std::size_t i = 0; i < names::kCaseCount; ++i) EXPECT_EQ(decl_on_case(r.fio, names::kAllCases[i]), r.forms[i]);
    }
}

// Calls the building blocks directly, so a failure in a full name can be traced to the surname
// rule, the capitals or the gender.
TEST(DeclOnCase, SurnameAndDoubleFirstNameHelpers) {
    // The second half comes in lower case and still leaves with a capital. This matters because
    // ordinary capitalising turns "Петров-Водкин" into "Петров-водкин", which the table test below
    // expects in its "Фамилия" column.
    EXPECT_EQ(case_lastname("Петров-водкин", Gender::Male, Case::Instrumental), "Петровым-Водкиным");
    EXPECT_EQ(case_lastname("Иванова", Gender::Female, Case::Accusative), "Иванову");
    // Two hyphens give a fixed text instead of an exception, and that text takes the place of the
    // one word in a full name, leaving its neighbours declined.
    EXPECT_EQ(case_lastname("А-б-в", Gender::Male, Case::Genitive), "Не удалось просклонять");
    // A single hyphen means two halves that both get a capital; a word without a hyphen passes
    // through; two hyphens are refused with the same text as for surnames.
    EXPECT_EQ(capitalize_double_name("анны-марии"), "Анны-Марии");
    EXPECT_EQ(capitalize_double_name("Анны"), "Анны");
    EXPECT_EQ(capitalize_double_name("а-б-в"), "Не удалось просклонять");
    EXPECT_EQ(detect_gender("Иванова", "Анна", "Сергеевна"), Gender::Female);
}

TEST(CreateInitials, FormsAndPassThrough) {
    // checkbox sets the order: "ФИ" puts the surname first, "ИФ" the initials. space decides just
    // whether the two initials are parted ("И. И." or "И.И."); the gap between surname and
    // initials stays in both settings.
    struct Row {
        const char* cell;
        const char* checkbox;
        const char* space;
        const char* result;
    };
    // Unlike the declension, which answers a wrong word count with a fixed text, this function
    // hands back the cell itself, so placeholders such as "Не заполнено" survive. Repeated spaces
    // yield no extra pieces: "Иванов  Иван   Иванович" still counts as three. In "Иванов \t
    // Иванович" the middle piece is blank, two remain, and the cell comes back with its tab kept.
    const Row rows[] = {
        {"Иванов Иван Иванович", "ФИ", "без пробела", "Иванов И.И."},
        {"Иванов Иван Иванович", "ФИ", "пробел", "Иванов И. И."},
        {"Иванов Иван Иванович", "ИФ", "без пробела", "И.И. Иванов"},
        {"Иванов Иван Иванович", "ИФ", "пробел", "И. И. Иванов"},
        // the surname keeps its letters, the initials become capitals
        {"иванов иван иванович", "ФИ", "без пробела", "иванов И.И."},
        {"Иванов  Иван   Иванович", "ИФ", "пробел", "И. И. Иванов"},
        // a piece that is only white space is no piece
        {"Иванов \t Иванович", "ФИ", "без пробела", "Иванов \t Иванович"},
        // not three pieces: unchanged
        {"Иванов Иван", "ФИ", "без пробела", "Иванов Иван"},
        {"Мамедов Рашид Ахмед оглы", "ИФ", "пробел", "Мамедов Рашид Ахмед оглы"},
        {"Не заполнено", "ФИ", "пробел", "Не заполнено"},
        {"", "ФИ", "пробел", ""},
    };
    for (const auto& r : rows) {
        // The same name recurs with different options, so the trace needs the three inputs to tell
        // the rows apart.
        SCOPED_TRACE(std::string(r.cell) + " / " + r.checkbox + " / " + r.space);
        EXPECT_EQ(create_initials(r.cell, r.checkbox, r.space), r.result);
    }
}

// Extraction is more tolerant than declension: it takes the words by position, ignores a fourth
// word and gives a separate text for each missing part. A blank name has its own text, which is
// the same for the four codes tried.
TEST(ExtractFio, PartsAndMissingParts) {
    struct Row {
        const char* fio;
        std::array<const char*, 4> parts;  // codes 0, 1, 2, 7
    };
    // Code 7 lies outside 0 to 2 and gives the patronymic just as 2 does, including the text for a
    // missing one. The first row also shows that a part is capitalised on its way out.
    const Row rows[] = {
        {"иванов иван иванович", {"Иванов", "Иван", "Иванович", "Иванович"}},
        {"Иванов Иван Иванович Младший", {"Иванов", "Иван", "Иванович", "Иванович"}},
        {"Иванов Иван", {"Иванов", "Иван", "Не найдено отчество", "Не найдено отчество"}},
        {"Группа", {"Группа", "Не найдено имя", "Не найдено отчество", "Не найдено отчество"}},
        {"   ", {"Не заполнено ФИО", "Не заполнено ФИО", "Не заполнено ФИО", "Не заполнено ФИО"}},
    };
    // The order must match the columns of Row::parts, because k indexes both.
    const int codes[4] = {0, 1, 2, 7};
    for (const auto& r : rows)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(extract_fio(r.fio, codes[k]), r.parts[k]) << r.fio << " code " << codes[k];
}

TEST(DeclensionFioByCase, ColumnsOfATable) {
    // "Имя" is present from the start and filled with "old", which shows that an existing column
    // is overwritten where it stands and not added a second time.
    Table t({"№", "ФИО", "Имя"});
    // The row numbers in the expectations below are positions in this list, so add new names at
    // the end.
    const std::vector<Cell> fios = {
        Cell("  иванов иван иванович "), Cell("Петров-Водкин Кузьма Сергеевич"),
        Cell("Иванов Иван"),             Cell("Группа"),
        Cell(""),                        Cell("Петров Иван Иванович Младший"),
        Cell(),                          Cell(42),
    };
    for (std::size_t i = 0; i < fios.size(); ++i) t.add_row({Cell(static_cast<int>(i)), fios[i], Cell("old")});

    declension_fio_by_case(t);

    // "Имя" stays where it was; the other 31 columns follow in their order.
    std::vector<std::string> expected_names = {"№", "ФИО", "Имя"};
    // "Имя" is skipped because the table already has it: 3 starting names and 31 added ones make
    // 34 columns.
    for (auto name : kNameFormColumns)
        if (name != "Имя") expected_names.emplace_back(name);
    // Stops the test on a mismatch, since the checks below look columns up by name and rows by
    // number.
    ASSERT_EQ(t.names(), expected_names);
    ASSERT_EQ(t.rows(), fios.size());

    struct Expect {
        std::size_t row;
        const char* column;
        std::string value;
    };
    // Row 0 shows two sources of capitals: plain initials use the trimmed cell and keep "иванов",
    // while the oblique ones start from the declined name and give "Иванова И.И.". In row 4 the
    // empty cell is first replaced by "Не заполнено", and that text is then split like a name:
    // surname "Не", first name "Заполнено", no patronymic, and two words are too few to decline.
    // Row 5 has four words, so its parts are found but its case forms are not, and its initials
    // column repeats the whole name.
    const Expect expects[] = {
        {0, "ФИО", "иванов иван иванович"},
        {0, "Фамилия", "Иванов"},
        {0, "Имя", "Иван"},
        {0, "Отчество", "Иванович"},
        {0, "Родительный_падеж", "Иванова Ивана Ивановича"},
        {0, "Творительный_падеж", "Ивановым Иваном Ивановичем"},
        {0, "Фамилия_инициалы", "иванов И.И."},
        {0, "Инициалы_фамилия", "И.И. иванов"},
        {0, "Фамилия_инициалы_пробел", "иванов И. И."},
        {0, "Инициалы_фамилия_пробел", "И. И. иванов"},
        {0, "Фамилия_инициалы_род_падеж", "Иванова И.И."},
        {0, "Фамилия_инициалы_род_падеж_пробел", "Иванова И. И."},
        {0, "Инициалы_фамилия_род_падеж", "И.И. Иванова"},
        {0, "Инициалы_фамилия_род_падеж_пробел", "И. И. Иванова"},
        {0, "Фамилия_инициалы_дат_падеж", "Иванову И.И."},
        {0, "Инициалы_фамилия_вин_падеж_пробел", "И. И. Иванова"},
        {0, "Фамилия_инициалы_твор_падеж_пробел", "Ивановым И. И."},
        {0, "Инициалы_фамилия_пред_падеж", "И.И. Иванове"},
        {1, "Фамилия", "Петров-водкин"},
        {1, "Дательный_падеж", "Петрову-Водкину Кузьме Сергеевичу"},
        {1, "Фамилия_инициалы_дат_падеж", "Петрову-Водкину К.С."},
        {2, "Отчество", "Не найдено отчество"},
        {2, "Предложный_падеж", kWords},
        {2, "Фамилия_инициалы_пред_падеж", kWords},
        {2, "Инициалы_фамилия_род_падеж_пробел", kWords},
        {2, "Фамилия_инициалы", "Иванов Иван"},
        {2, "Инициалы_фамилия_пробел", "Иванов Иван"},
        {3, "Фамилия", "Группа"},
        {3, "Имя", "Не найдено имя"},
        {3, "Отчество", "Не найдено отчество"},
        {4, "ФИО", "Не заполнено"},
        {4, "Фамилия", "Не"},
        {4, "Имя", "Заполнено"},
        {4, "Отчество", "Не найдено отчество"},
        {4, "Винительный_падеж", kWords},
        {4, "Фамилия_инициалы", "Не заполнено"},
        {5, "Фамилия", "Петров"},
        {5, "Отчество", "Иванович"},
        {5, "Родительный_падеж", kWords},
        {5, "Инициалы_фамилия", "Петров Иван Иванович Младший"},
        // a missing cell counts as empty, a number as its text
        {6, "ФИО", "Не заполнено"},
        {7, "ФИО", "42"},
        {7, "Фамилия", "42"},
    };
    for (const auto& e : expects) EXPECT_EQ(text_at(t, e.row, e.column), e.value) << "row " << e.row << " " << e.column;
    // The row labels must still match their positions, so the call neither reorders nor drops rows
    // and leaves foreign columns alone.
    for (std::size_t r = 0; r < t.rows(); ++r) EXPECT_EQ(text_at(t, r, "№"), std::to_string(r));

    // A second run over its own result changes nothing and adds no column.
    Table again = t;
    // The first run has already trimmed the names and replaced empty ones, so the new input gives
    // the same forms, and the columns now exist and are overwritten in place.
    declension_fio_by_case(again);
    EXPECT_EQ(again.names(), t.names());
    for (std::size_t c = 0; c < t.cols(); ++c) EXPECT_EQ(again.col(c), t.col(c)) << t.name(c);

    // Forms kept across tables give the same columns, for names met before and new ones.
    NameForms known;
    // One store serves both tables: the first call meets it empty, the second meets names it has
    // already seen. Reversing the rows of the second table makes sure forms are matched by name
    // and not by row position.
    Table first({"ФИО"}), second({"ФИО"});
    for (const auto& f : fios) first.add_row({f});
    for (auto it = fios.rbegin(); it != fios.rend(); ++it) second.add_row({*it});
    declension_fio_by_case(first, &known);
    declension_fio_by_case(second, &known);
    for (std::size_t r = 0; r < fios.size(); ++r)
        for (auto name : kNameFormColumns) {
            const std::string n(name);
            EXPECT_EQ(first.col(n)[r], t.col(n)[r]) << r << " " << n;
            // Name r sits at the mirrored row of the second table: with 8 names, name 2 is in row
            // 5. The expected values come from t, which was built without a store.
            EXPECT_EQ(second.col(n)[fios.size() - 1 - r], t.col(n)[r]) << r << " " << n;
        }
}

// With no rows there is no name to work on, yet the columns must still appear so that later
// lookups by column name succeed.
TEST(DeclensionFioByCase, EmptyTableGetsTheColumns) {
    Table t({"ФИО"});
    declension_fio_by_case(t);
    // "ФИО" plus the 32 form columns; here none of them existed beforehand.
    EXPECT_EQ(t.cols(), 33u);
    EXPECT_EQ(t.rows(), 0u);
}
