// The field rules of the ЕГИССО upload workbook, one table of cases per
// column kind, and the whole chain (cleaning, filling, rules, mixing) on a row.
#include "egisso/cheking_egisso_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "egisso/egisso.h"

using namespace veltara;
using namespace veltara::cheking_egisso;

namespace {

// Each measure owns one category, so a category can be known to the registry and still not belong
// to the measure beside it.
const std::string kMeasure = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kOtherMeasure = "0a1b2c3d-0000-4000-8000-00000000000b";
const std::string kCategory = "c0000000-0000-4000-8000-000000000001";
const std::string kOtherCategory = "c0000000-0000-4000-8000-000000000002";
// Passed to the chain in place of the clock, so the date checks give the same result on any day.
const DateTime kToday{2024, 9, 1, 12, 0, 0};

// A registry built in memory. The categories are held twice, per measure and as one set across the
// measures, so a category added to one has to be added to the other.
LmszRegistry registry() {
    LmszRegistry r;
    r.measure_names[kMeasure] = "Питание";
    r.measure_names[kOtherMeasure] = "Проезд";
    r.categories[kMeasure][kCategory] = "Дети из многодетных семей";
    r.categories[kOtherMeasure][kOtherCategory] = "Дети-инвалиды";
    r.category_ids = {kCategory, kOtherCategory};
    return r;
}

struct TextCase {
    std::string in;
    std::string out;
};

void expect_text_rule(const std::function<std::string(const std::string&)>& rule, const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rule(c.in), c.out);
    }
}

// Goes straight after the quoted value, hence the opening full stop. The Latin and Cyrillic
// letters of the examples look alike, so copy this text and do not retype it.
const std::string kNameError =
    ". Допустимы только буквы русского алфавита,дефис, пробел. Возможно лишний пробел рядом с дефисом или вместо "
    "русской буквы случайно записана английская. Например c-с или o-о";

TEST(EgissoRules, CodesAndIdentifiers) {
    // The comparison is case-sensitive, so fact fails. A text that is already an error comes back
    // unchanged, which keeps the first cause instead of quoting it in a second message.
    expect_text_rule(check_rec_type, {{"Fact", "Fact"},
                                      {"ErrorsInvalidation", "ErrorsInvalidation"},
                                      {"fact", "Ошибка: значение fact отличается от допустимого"},
                                      {"Ошибка: Ячейка не заполнена", "Ошибка: Ячейка не заполнена"}});
    const LmszRegistry reg = registry();
    // Blanks and tabs are removed from the identifier first, even inside it. The form is judged
    // before the registry is searched: the capital-letter variant gets the message about its
    // characters, not the one about absence.
    expect_text_rule([&](const std::string& v) { return check_lmszid(v, reg); },
                     {{kMeasure, kMeasure},
                      {" 0a1b2c3d-0000-4000-8000-\t00000000000a ", kMeasure},
                      {"0A1B2C3D-0000-4000-8000-00000000000A",
                       "Ошибка: в значении 0A1B2C3D-0000-4000-8000-00000000000A найдены символы отличающиеся от "
                       "маленьких латинских букв, цифр и тире или в значении не 36 символов."},
                      {"0a1b2c3d-0000-4000-8000-00000000000c",
                       "Ошибка: указанный идентификатор ЛМСЗ(LMSZID) -0a1b2c3d-0000-4000-8000-00000000000c "
                       "отсутствует в файле с реестром ЛМСЗ "}});
    const std::string cannot =
        "Ошибка: не удается проверить соответствие идентификатора категории пользователя идентификатору ЛМСЗ. Из за "
        "наличия ошибки в LMSZID или указан идентификатор категории которого нет в реестре мер";
    struct CatCase {
        std::string category, lmsz, out;
    };
    // In order: the category belongs to the measure; it is malformed; it is well-formed but
    // unknown; the measure is itself an error text; the category is known but belongs to the other
    // measure. The middle three share one message, because no pair can be compared there.
    const CatCase cats[] = {
        {kCategory, kMeasure, kCategory},
        {"short", kMeasure, cannot},                     // the identifier error gives way
        {"c0000000-0000-4000-8000-000000000009", kMeasure, cannot},  // not in the registry
        {kCategory, "Ошибка: в LMSZID", cannot},
        {kOtherCategory, kMeasure,
         "Ошибка: указанный идентификатор категории получателей(categoryID) -" + kOtherCategory +
             " не относится к идентификатору ЛМСЗ(LMSZID) -" + kMeasure + "."},
    };
    for (const auto& c : cats) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(check_category_id(c.category, c.lmsz, reg), c.out);
    }
    // Four digits, a dot and six digits, after blanks are dropped. 123.4567890 has ten digits too,
    // but its dot is one place early.
    expect_text_rule(check_onmsz_code, {{"1234 .567890", "1234.567890"},
                                        {"1234-567890", "Ошибка: значение 1234-567890 отличается от формата 0000.000000"},
                                        {"123.4567890", "Ошибка: значение 123.4567890 отличается от формата 0000.000000"}});
    // The fact identifier only for the nine change types; no white space is removed.
    EXPECT_EQ(check_fact_uuid(Cell(), "Fact"), Cell());
    // RecType is an error text here, so the identifier cannot be judged and x stays.
    EXPECT_EQ(check_fact_uuid(Cell("x"), "Ошибка: значение"), Cell("x"));
    EXPECT_EQ(check_fact_uuid(Cell(), "ErrorsInvalidation"),
              Cell("Ошибка: assignmentFactUuid не заполнен несмотря на то что указан RecType отличный от Fact, Reason, "
                   "Criteria"));
    EXPECT_EQ(check_fact_uuid(Cell(kMeasure), "TerminationBasedOnEndOfRight"), Cell(kMeasure));
    EXPECT_TRUE(check_fact_uuid(Cell(" " + kMeasure), "DuplicatesInvalidation").text().starts_with("Ошибка: в значении"));
}

TEST(EgissoRules, PersonFields) {
    expect_text_rule(check_snils, {{"123-456-789 01", "12345678901"},
                                   {"123456789", "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке 9 цифр(ы). В ячейке "
                                                 "указано - 123456789"}});
    // The rule repairs what it can: the first letter is raised, № and brackets are dropped,
    // repeated blanks become one. What is left must fit the pattern, so a blank together with a
    // hyphen, or a Latin a, is refused. A lone dot is reduced to nothing and gives an empty text,
    // not an error.
    expect_text_rule([](const std::string& v) { return processing_name(v, true); },
                     {{"Иванов-Петров", "Иванов-Петров"},
                      {"иванова", "Иванова"},
                      {"Иванов-", "Иванов-"},
                      {"Иванов  (Петров)", "Иванов Петров"},
                      {"ёлкина", "Ёлкина"},
                      {"яковлев№", "Яковлев"},
                      {"Иванов Петров-Сидоров", "Ошибка: в значение Иванов Петров-Сидоров" + kNameError},
                      {"Ивaнов", "Ошибка: в значение Ивaнов" + kNameError},
                      {".", ""},
                      {"Ошибка: Ячейка не заполнена", "Ошибка: Ячейка не заполнена"}});
    // The patronymic rule does not let error texts through.
    EXPECT_EQ(processing_name("Ошибка", false), "Ошибка");
    // With false an error text is treated as an ordinary name. The colon is dropped, so "Ошибка:
    // не" becomes two words and passes, while "Ошибка: не указано" becomes three words and is
    // refused.
    EXPECT_EQ(processing_name("Ошибка: не", false), "Ошибка не");
    EXPECT_EQ(processing_name("Ошибка: не указано", false), "Ошибка: в значение Ошибка не указано" + kNameError);
    // мужской is cut to М and ж is raised to Ж. The last value looks like the accepted М but is
    // the Latin letter, so it is refused.
    expect_text_rule(check_gender, {{"мужской", "М"},
                                    {"ж", "Ж"},
                                    {"M", "Ошибка: M неправильное значение"}});
    expect_text_rule(check_issuer, {{"ОВД  района\n Центральный", "ОВД района Центральный"}});
}

TEST(EgissoRules, Documents) {
    expect_text_rule(check_doctype, {{"5", "05"},
                                     {"0 3", "03"},
                                     {"9", "Ошибка: 9 не входит в список допустимых 01,02,03,04,05,06,07,08"},
                                     {"10", "Ошибка: 10 не входит в список допустимых 01,02,03,04,05,06,07,08"}});
    struct DocCase {
        Cell in;
        std::string type;
        Cell out;
    };
    const std::string cert = " серия свидетельства должна соответствовать следующим требованиям 2 римские цифры, "
                             "дефис и две заглавные русские буквы";
    // Blanks are dropped, not turned into a hyphen, so "IV АБ" is quoted as IVАБ and fails. The
    // Roman letters are not checked as a numeral: XIIII passes. An empty series is an error for
    // type 03 but not for 01, and with an error text as the type the value is left as it is.
    const DocCase series[] = {
        {Cell("iv-аб"), "05", Cell("IV-АБ")},
        {Cell("IV АБ"), "05", Cell("Ошибка: IVАБ" + cert)},
        {Cell("IV|АБ"), "05", Cell("Ошибка: IV|АБ" + cert)},
        {Cell("XIIII-ЖЁ"), "05", Cell("XIIII-ЖЁ")},
        {Cell("45 10"), "03", Cell("4510")},
        {Cell("451"), "03", Cell("Ошибка: 451 серия паспорта должна состоять из 4 цифр")},
        {Cell(), "03", Cell("Ошибка: не заполнена серия свидетельства о рождении или паспорта гражданина РФ")},
        {Cell(), "01", Cell()},
        {Cell("любая"), "Ошибка: 9 не входит", Cell("любая")},
    };
    for (const auto& c : series) {
        SCOPED_TRACE(c.in.to_text() + " / " + c.type);
        EXPECT_EQ(check_doc_series(c.in, c.type), c.out);
    }
    // Types 03 and 05 need six digits: № and blanks go first, so "№ 420343" passes and "42 03 4"
    // leaves 5. Type 07 takes A-1 as it stands.
    const DocCase numbers[] = {
        {Cell("№ 420343"), "03", Cell("420343")},
        {Cell("42 03 4"), "05", Cell("Ошибка: 42034 номер свидетельства или паспорта РФ должен состоять из 6 цифр")},
        {Cell("A-1"), "07", Cell("A-1")},
        {Cell("Ошибка: Ячейка не заполнена"), "03", Cell("Ошибка: Ячейка не заполнена")},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.in.to_text() + " / " + c.type);
        EXPECT_EQ(check_doc_number(c.in, c.type), c.out);
    }
    // The code is accepted only together with a gender that allows it: 1621010 fits Ж and not М.
    // The blank inside the code is dropped first.
    EXPECT_EQ(check_kinship_type_code(Cell("1621 010"), "Ж"), Cell("1621010"));
    EXPECT_EQ(check_kinship_type_code(Cell("1621010"), "М"),
              Cell("Ошибка: значение 1621010 не входит в список допустимых значений для колонки kinshipTypeCode при "
                   "значении в колонке Gender_reason равном М"));
    EXPECT_EQ(check_kinship_type_code(Cell("16210"), "Ж"), Cell("Ошибка: количество цифр в 16210 не равно 7"));
    // A gender that is neither М nor Ж is blamed itself, even with a good code.
    EXPECT_EQ(check_kinship_type_code(Cell("1621010"), "Ошибка: x"),
              Cell("Ошибка: допустимые значения для колонки Gender_reason это М или Ж"));
    EXPECT_EQ(check_kinship_type_code(Cell(), "Ж"), Cell());
}

TEST(EgissoRules, MeasureFields) {
    expect_text_rule(check_using_sign, {{"ДА", "Да"}, {"нет", "Нет"},
                                        {"1", "Ошибка: 1 допустимые значения это Да, Нет, да, нет"}});
    expect_text_rule(check_form_code, {{"1", "01"}, {"04", "04"},
                                       {"5", "Ошибка: 5 не входит в список допустимых 01,02,03,04"}});
    // The blank is dropped and the comma read as a decimal point, which gives the number 1500.5.
    // On failure the message quotes the text as it was typed, blank included.
    EXPECT_EQ(check_amount(Cell("1 500,50")), Cell(1500.5));
    EXPECT_EQ(check_amount(Cell("1 5x")), Cell("Ошибка: 1 5x не является числом или в числе есть пробелы"));
    EXPECT_EQ(check_length(Cell(std::string(11, 'a')), 10), Cell("Ошибка: Длина значения больше 10 символов aaaaaaaaaaa"));
    EXPECT_EQ(check_length(Cell(std::string(10, 'a')), 10), Cell(std::string(10, 'a')));
    const std::string form_error = "Ошибка: допустимые значения для колонки FormCode это 01,02,03,04";
    struct FormCase {
        std::string form;
        Cell measury, measury_out, monetization, equivalent, equivalent_out;
    };
    // With 01 the measury code and the equivalent are left alone, even xyz and abc. With 02, 03
    // and 04 the measury code is required: 6 is padded to 06, 2 is refused and an empty cell is an
    // error. Monetization is Да for 03 and Нет for the other valid codes. An unusable FormCode
    // puts the same error in all three columns.
    const FormCase cases[] = {
        {"01", Cell("xyz"), Cell("xyz"), Cell("Нет"), Cell("abc"), Cell("abc")},
        {"03", Cell("6"), Cell("06"), Cell("Да"), Cell("12,5"), Cell(12.5)},
        {"02", Cell(" 383"), Cell("383"), Cell("Нет"), Cell(), Cell()},
        {"04", Cell("2"),
         Cell("Ошибка: 2 допустимые значения в колонке measury_Code это 01,03,04,05,06,07,383,796,778,744,9910,166"),
         Cell("Нет"), Cell("x"), Cell("Ошибка: x не является числом или в числе есть пробелы")},
        {"02", Cell(),
         Cell("Ошибка: ячейка в колонке measury_Сode не заполнена хотя в колонке FormCode указано одно из значений "
              "02,03,04"),
         Cell("Нет"), Cell(), Cell()},
        {"Ошибка: 7", Cell("01"), Cell(form_error), Cell(form_error), Cell("1"), Cell(form_error)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(check_measury_code(c.measury, c.form), c.measury_out);
        EXPECT_EQ(processing_monetization(c.form), c.monetization);
        EXPECT_EQ(check_equivalent_amount(c.equivalent, c.form), c.equivalent_out);
    }
}

// A row of an upload workbook by column, the rest missing.
Table upload_row(const std::map<Col, Cell>& values) {
    // The header is taken from upload_columns, and the cells are placed by the value of Col, so
    // the enumeration and that list must keep the same order.
    std::vector<std::string> names;
    for (const auto& c : upload_columns()) names.emplace_back(c.name);
    Table t(names);
    std::vector<Cell> row(kColumnCount);
    for (const auto& [c, v] : values) row[static_cast<std::size_t>(c)] = v;
    t.add_row(row);
    return t;
}

// Values that are either right or can be put right, so the chain leaves no error in them. Several
// are untidy: blanks around a surname, lowercase letters, unpadded codes. Every call builds a new
// map, so a test may overwrite entries freely.
std::map<Col, Cell> good_row() {
    return {{Col::RecType, Cell("Fact")},           {Col::LMSZID, Cell(kMeasure)},
            {Col::CategoryID, Cell(kCategory)},     {Col::ONMSZCode, Cell("1234.567890")},
            {Col::SnilsRecip, Cell("123-456-789 01")}, {Col::FamilyNameRecip, Cell(" иванов ")},
            {Col::NameRecip, Cell("Иван")},         {Col::PatronymicRecip, Cell("Иванович")},
            {Col::GenderRecip, Cell("м")},          {Col::BirthDateRecip, Cell("2012-03-04 00:00:00")},
            {Col::DoctypeRecip, Cell("5")},         {Col::DocSeriesRecip, Cell("ii-ан")},
            {Col::DocNumberRecip, Cell("123456")},  {Col::DocIssueDateRecip, Cell("05.04.2012")},
            {Col::DocIssuerRecip, Cell("ЗАГС")},     {Col::SnilsReason, Cell("98765432100")},
            {Col::FamilyNameReason, Cell("Иванова")}, {Col::NameReason, Cell("Мария")},
            {Col::PatronymicReason, Cell("   ")},   {Col::GenderReason, Cell("Ж")},
            {Col::BirthDateReason, Cell("01.02.1985")}, {Col::KinshipTypeCode, Cell("1621010")},
            {Col::DoctypeReason, Cell("03")},       {Col::DocSeriesReason, Cell("4510")},
            {Col::DocNumberReason, Cell("654321")}, {Col::DocIssueDateReason, Cell("01.03.2005")},
            {Col::DocIssuerReason, Cell("ОВД")},    {Col::DecisionDate, Cell("01.09.2024")},
            {Col::DateStart, Cell("01.09.2024")},   {Col::DateFinish, Cell()},
            {Col::UsingSign, Cell("да")},           {Col::FormCode, Cell("3")},
            {Col::Amount, Cell("100,5")},           {Col::MeasuryCode, Cell("5")},
            {Col::Monetization, Cell("Нет")},       {Col::Comment, Cell("Russian слово; 2024")}};
}

TEST(EgissoRules, WholeRowIsNormalised) {
    Table t = upload_row(good_row());
    processing_egisso_table(t, registry(), kToday);
    auto at = [&](Col c) { return t.at(0, static_cast<std::size_t>(c)); };
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        SCOPED_TRACE(upload_columns()[c].name);
        // text_if gives null for cells without text, such as the converted amount. The loop covers
        // all the columns, so an error in one that is not compared below is still noticed.
        if (const std::string* s = t.at(0, c).text_if()) {
            EXPECT_EQ(s->find("Ошибка"), std::string::npos) << *s;
        }
    }
    EXPECT_EQ(at(Col::SnilsRecip), Cell("12345678901"));
    EXPECT_EQ(at(Col::FamilyNameRecip), Cell("Иванов"));
    EXPECT_EQ(at(Col::GenderRecip), Cell("М"));
    EXPECT_EQ(at(Col::BirthDateRecip), Cell("04.03.2012"));
    EXPECT_EQ(at(Col::DoctypeRecip), Cell("05"));
    EXPECT_EQ(at(Col::DocSeriesRecip), Cell("II-АН"));
    EXPECT_EQ(at(Col::PatronymicReason), Cell());  // optional, blank
    EXPECT_EQ(at(Col::UsingSign), Cell("Да"));
    EXPECT_EQ(at(Col::FormCode), Cell("03"));
    EXPECT_EQ(at(Col::Amount), Cell(100.5));
    EXPECT_EQ(at(Col::MeasuryCode), Cell("05"));
    // The row says Нет. The given value is not kept but derived from FormCode: 3 becomes 03, and
    // 03 means Да.
    EXPECT_EQ(at(Col::Monetization), Cell("Да"));
    EXPECT_EQ(at(Col::DateFinish), Cell());
    EXPECT_EQ(at(Col::Comment), Cell("Russian слово  2024"));  // ";" becomes a blank
}

TEST(EgissoRules, FillingDatesAndMixing) {
    auto row = good_row();
    row[Col::ONMSZCode] = Cell();                  // required, missing
    row[Col::DateStart] = Cell("  ");              // required, blank
    row[Col::DateFinish] = Cell("   ");            // free, blank: the date rule judges it
    row[Col::BirthDateRecip] = Cell("02.09.2024"); // tomorrow
    row[Col::FamilyNameRecip] = Cell("Ивaнов");    // Latin a
    row[Col::Content] = Cell("Cлово");             // Latin C
    Table t = upload_row(row);
    processing_egisso_table(t, registry(), kToday);
    auto at = [&](Col c) { return t.at(0, static_cast<std::size_t>(c)).to_text(); };
    // Filling tells an empty cell from one holding blanks, and the rules that follow leave both
    // texts as they are.
    EXPECT_EQ(at(Col::ONMSZCode), "Ошибка: Ячейка не заполнена");
    EXPECT_EQ(at(Col::DateStart), "Ошибка: Ячейка заполнена только пробельными символами");
    // The quoted value is empty because the blanks are gone by then, hence the comma right after
    // the colon. A truly empty DateFinish passes, as the whole-row test shows.
    EXPECT_EQ(at(Col::DateFinish), "Ошибка: , проверьте  правильность даты");
    EXPECT_EQ(at(Col::BirthDateRecip),
              "Ошибка: 02.09.2024, превышает текущую дату. Проверьте значение или системное время на компьютере");
    // Two errors nested: the name rule runs first and replaces the cell with its text, then the
    // mixing check finds the Latin a inside that text and wraps it. Swapping the two steps changes
    // this result.
    EXPECT_EQ(at(Col::FamilyNameRecip),
              "Ошибка: в тексте Ошибка: в значение Ивaнов" + kNameError +
                  " найдено смешение русского и английского: Ошибка: в слове Ивaнов найдены английские буквы: a");
    // No field rule objects to Content, so the mixing message stands alone. Mixing is judged
    // within a word: "Russian слово" in good_row passes, as each word keeps to one alphabet.
    EXPECT_EQ(at(Col::Content), "Ошибка: в тексте Cлово найдено смешение русского и английского: Ошибка: в слове "
                                "Cлово найдены английские буквы: C");
}

// The checks of a recipient row built from the register.
TEST(EgissoRecipientChecks, OneRuleAColumnKind) {
    const std::string fio = "Ошибка: ФИО должно начинаться с большой буквы и содержать только буквы кириллицы и дефис. "
                            "В ячейке указано - ";
    // This check corrects nothing, unlike processing_name: иванов is refused rather than raised.
    // White space is spelt out in the message so that it can be seen: "Иван ов" is quoted as Иван,
    // the words for a blank, then ов.
    expect_text_rule(egisso::check_fio_egisso, {{"Иванов-Петров", "Иванов-Петров"},
                                                {"иванов", fio + "иванов"},
                                                {"Иван ов", fio + "ИванПробельный символов"},
                                                {"", fio},
                                                {"Не найдено отчество", fio + "НеПробельный символнайденоПробельный символотчество"}});
    // ж is refused here, while check_gender turns it into Ж.
    expect_text_rule(egisso::check_gender_egisso, {{"Ж", "Ж"}, {"ж", "Ошибка: Допустимые значения М и Ж. В ячейке указано ж"}});
    expect_text_rule(egisso::check_date_egisso,
                     {{"01.09.2010", "01.09.2010"},
                      {"не заполнено", "Ошибка: Дата должна иметь формат ДД.ММ.ГГГГ, например 21.10.2024. В ячейке "
                                       "указано - не заполнено"}});
    // Both series are valid. 0343 stays text because a number would lose its zero; 4510 becomes a
    // number. Document numbers below are divided in the same way.
    EXPECT_EQ(egisso::check_series_passport_egisso("0343"), Cell("0343"));
    EXPECT_EQ(egisso::check_series_passport_egisso("4510"), Cell(4510.0));
    EXPECT_EQ(egisso::check_series_passport_egisso("45 10"),
              Cell("Ошибка: Серия паспорта должна состоять из 4 цифр без пробелов, например 0343. В ячейке указано - "
                   "45Пробельный символ10"));
    EXPECT_EQ(egisso::check_number_doc_egisso("012345"), Cell("012345"));
    EXPECT_EQ(egisso::check_number_doc_egisso("123456"), Cell(123456.0));
    EXPECT_TRUE(egisso::check_number_doc_egisso("12345").text().starts_with("Ошибка: Номер паспорта должен"));
}

}  // namespace
