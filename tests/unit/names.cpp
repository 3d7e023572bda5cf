// The declension engine and gender detection on the built-in rule set, and
// the reading of rule texts.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/names/names.h"

using namespace veltara::names;

namespace {

using Forms = std::array<std::string, kCaseCount>;  // genitive, dative, accusative, instrumental, prepositional

struct WordCase {
    NamePart part;
    Gender gender;
    const char* word;
    Forms forms;
};

const char* part_name(NamePart p) {
    return p == NamePart::Lastname ? "lastname" : p == NamePart::Firstname ? "firstname" : "middlename";
}

}  // namespace

TEST(Declension, WordsByPartAndGender) {
    const auto M = Gender::Male, F = Gender::Female, A = Gender::Androgynous;
    const auto L = NamePart::Lastname, N = NamePart::Firstname;
    const WordCase cases[] = {
        // exceptions win over suffix rules
        {N, M, "Лев", {"Льва", "Льву", "Льва", "Львом", "Льве"}},
        {N, M, "Пётр", {"Петра", "Петру", "Петра", "Петром", "Петре"}},
        {N, M, "Павел", {"Павла", "Павлу", "Павла", "Павлом", "Павле"}},
        {N, F, "Нинель", {"Нинель", "Нинель", "Нинель", "Нинель", "Нинель"}},
        {L, M, "Цой", {"Цоя", "Цою", "Цоя", "Цоем", "Цое"}},
        {L, F, "Гусь", {"Гусь", "Гусь", "Гусь", "Гусь", "Гусь"}},
        // the same ending declines by gender
        {N, F, "Любовь", {"Любови", "Любови", "Любовь", "Любовью", "Любови"}},
        {N, M, "Игорь", {"Игоря", "Игорю", "Игоря", "Игорем", "Игоре"}},
        {L, M, "Ковальчук", {"Ковальчука", "Ковальчуку", "Ковальчука", "Ковальчуком", "Ковальчуке"}},
        {L, F, "Ковальчук", {"Ковальчук", "Ковальчук", "Ковальчук", "Ковальчук", "Ковальчук"}},
        {L, M, "Толстой", {"Толстого", "Толстому", "Толстого", "Толстым", "Толстом"}},
        {L, F, "Белая", {"Белой", "Белой", "Белую", "Белой", "Белой"}},
        {L, M, "Кравец", {"Кравца", "Кравцу", "Кравца", "Кравцом", "Кравце"}},
        // androgynous rules serve both genders and an undecided one
        {L, A, "Глинка", {"Глинки", "Глинке", "Глинку", "Глинкой", "Глинке"}},
        {N, A, "Анна", {"Анны", "Анне", "Анну", "Анной", "Анне"}},
        {L, M, "Шевченко", {"Шевченко", "Шевченко", "Шевченко", "Шевченко", "Шевченко"}},
        // a male surname with no androgynous rule stays as it is when the gender is open
        {L, A, "Иванов", {"Иванов", "Иванов", "Иванов", "Иванов", "Иванов"}},
        // double names: part by part; Бонч- stays only as the first part
        {N, F, "Анна-Мария", {"Анны-Марии", "Анне-Марии", "Анну-Марию", "Анной-Марией", "Анне-Марии"}},
        {L, M, "Бонч-Бруевич", {"Бонч-Бруевича", "Бонч-Бруевичу", "Бонч-Бруевича", "Бонч-Бруевичем", "Бонч-Бруевиче"}},
        {L, M, "Бонч", {"Бонча", "Бончу", "Бонча", "Бончем", "Бонче"}},
        // matching ignores case; the word keeps its letters up to the ending,
        // and the first letter stays a capital where the ending replaced it
        {L, M, "ИВАНОВ", {"ИВАНОВа", "ИВАНОВу", "ИВАНОВа", "ИВАНОВым", "ИВАНОВе"}},
        {L, F, "Ая", {"Ой", "Ой", "Ую", "Ой", "Ой"}},
        // no rule: unchanged
        {L, M, "Smith", {"Smith", "Smith", "Smith", "Smith", "Smith"}},
        {N, F, "123", {"123", "123", "123", "123", "123"}},
        {L, M, "", {"", "", "", "", ""}},
        {L, M, "-", {"-", "-", "-", "-", "-"}},
    };
    const Decliner& d = Decliner::builtin();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(part_name(c.part)) + " " + c.word);
        EXPECT_EQ(d.inflect_all(c.part, c.gender, c.word), c.forms);
        for (std::size_t i = 0; i < kCaseCount; ++i) EXPECT_EQ(inflect(c.part, c.gender, kAllCases[i], c.word), c.forms[i]);
    }
}

TEST(Declension, GenderFromTheThreeParts) {
    struct G {
        const char* last;
        const char* first;
        const char* middle;
        Gender gender;
    };
    const G cases[] = {
        {"Иванов", "Иван", "Иванович", Gender::Male},
        {"Петрова", "Анна", "Сергеевна", Gender::Female},
        {"Петрова", "Анна", "Ильинична", Gender::Female},
        {"Ильина", "Фёкла", "Саввишна", Gender::Female},
        {"Мамедов", "Рашид", "Оглы", Gender::Male},
        {"Алиева", "Лейла", "Кызы", Gender::Female},
        // the patronymic wins over the other parts
        {"Сидоренко", "Женя", "Игоревна", Gender::Female},
        {"Петрова", "Иван", "Петрович", Gender::Male},
        // no patronymic evidence: first name, then surname
        {"Сидоренко", "Иван", "-", Gender::Male},
        {"Сидоренко", "Нинель", "", Gender::Female},
        {"Петрова", "Анна", "", Gender::Female},
        {"Толстой", "Женя", "", Gender::Male},
        {"Иванова-Петрова", "Женя", "", Gender::Female},
        // nothing to go by
        {"Сидоренко", "Женя", "", Gender::Androgynous},
        {"Черных", "Мария", "", Gender::Androgynous},
        {"Smith", "John", "Paul", Gender::Androgynous},
        {"", "", "", Gender::Androgynous},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " " + c.first + " " + c.middle);
        EXPECT_EQ(detect_gender(c.last, c.first, c.middle), c.gender);
    }
}

TEST(Declension, RuleTexts) {
    // A tiny rule set: the tag limits a rule to the first part of a double
    // name; "-" removes a letter, "." keeps the word.
    const char* rules = R"({
      "lastname": {"exceptions": [{"gender": "androgynous", "test": ["аб"], "mods": [".",".",".",".","."],
                                   "tags": ["first_word"]}],
                   "suffixes": [{"gender": "male", "test": ["б"], "mods": ["а","у","а","ом","е"]},
                                {"gender": "female", "test": ["ра"], "mods": ["-ы","-е","-у","--ой","\u0435"]}]},
      "firstname": {"suffixes": []},
      "middlename": {}
    })";
    const Decliner d(rules);
    EXPECT_EQ(d.inflect_all(NamePart::Lastname, Gender::Male, "Аб-Аб"), (Forms{"Аб-Аба", "Аб-Абу", "Аб-Аба", "Аб-Абом", "Аб-Абе"}));
    EXPECT_EQ(d.inflect_all(NamePart::Lastname, Gender::Female, "Вера"), (Forms{"Веры", "Вере", "Веру", "Веой", "Верае"}));
    EXPECT_EQ(d.inflect(NamePart::Firstname, Gender::Male, Case::Dative, "Иван"), "Иван");

    const std::string bad[] = {
        "",
        "[]",
        "{\"lastname\": {}, \"firstname\": {}}",
        "{\"lastname\": {\"suffixes\": [{\"gender\": \"male\", \"test\": [\"б\"], \"mods\": [\"а\"]}]},"
        " \"firstname\": {}, \"middlename\": {}}",
        "{\"lastname\": {\"suffixes\": [{\"gender\": \"boy\", \"test\": [], \"mods\": []}]}, \"firstname\": {}, "
        "\"middlename\": {}}",
        "{\"lastname\": {\"suffixes\": [{\"gender\": \"male\", \"test\": [1], \"mods\": []}]}}",
        "{\"lastname\": \"unterminated",
        std::string(100000, '['),
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text.substr(0, 60));
        try {
            Decliner bad_rules(text);
            ADD_FAILURE() << "accepted";
        } catch (const RulesError& e) {
            EXPECT_NE(std::string(e.what()).find("name declension rules"), std::string::npos);
        }
    }
}

TEST(NameText, CapitalizeAndSpaces) {
    EXPECT_EQ(capitalize("ИВАНОВ"), "Иванов");
    EXPECT_EQ(capitalize("петров-водкин"), "Петров-водкин");
    EXPECT_EQ(capitalize("ёлкин"), "Ёлкин");
    EXPECT_EQ(capitalize(""), "");
    EXPECT_EQ(first_upper("иван"), "И");
    EXPECT_EQ(first_upper("\xff"), "\xEF\xBF\xBD");  // a broken byte reads as U+FFFD, never a crash
    // white space by its UTF-8 bytes: found forwards and backwards, never
    // inside a Cyrillic letter whose second byte equals a space's
    struct S {
        const char* text;
        std::size_t at, len_at, len_before_end;
    };
    const S spaces[] = {
        {" ", 0, 1, 1},         {"\t", 0, 1, 1},          {"\u00A0", 0, 2, 2},     {"\u3000", 0, 3, 3},
        {"\u2009", 0, 3, 3},    {"\u205F", 0, 3, 3},      {"\u1680", 0, 3, 3},     {"а", 0, 0, 0},
        {"Р", 0, 0, 0},         {"\u200B", 0, 0, 0},      {"ж\u00A0", 2, 2, 2},    {"", 0, 0, 0},
        {"\xC2", 0, 0, 0},      {"\xE2\x80", 0, 0, 0},
    };
    for (const auto& c : spaces) {
        const std::string_view t(c.text);
        EXPECT_EQ(space_length_at(t, c.at), c.len_at) << c.text;
        EXPECT_EQ(space_length_before(t, t.size()), c.len_before_end) << c.text;
    }
    // trimming takes the same spaces off both ends and keeps those inside
    EXPECT_EQ(trim_space("\u00A0 Иванов\u3000Иван\t\u2009"), "Иванов\u3000Иван");
    EXPECT_EQ(trim_space(" \u00A0\u202F"), "");
    EXPECT_EQ(trim_space("\xE2\x80 "), "\xE2\x80");  // a cut sequence is no space
}
