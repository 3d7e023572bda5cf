// Russian personal-name declension: gender detection from the three parts of
// a name, and the oblique cases of a surname, first name or patronymic.
//
// The rules are the petrovich rule set (built into the library from its
// rules.json): for each kind of name part, a list of exceptions matched
// against the whole word and a list of suffix rules matched against its end,
// both tried in order, the first match winning. A rule is tied to a gender;
// an androgynous rule serves both. Each rule gives one modification per case:
// every "-" removes one letter from the end, the letters after them are
// appended, and "." alone leaves the word as it is.
//
// A word for which no rule matches (a foreign name, Latin letters, digits) is
// returned unchanged in every case.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltara::names {

enum class Gender { Male, Female, Androgynous };
enum class Case { Genitive, Dative, Accusative, Instrumental, Prepositional };
enum class NamePart { Lastname, Firstname, Middlename };

inline constexpr std::size_t kCaseCount = 5;
inline constexpr std::array<Case, kCaseCount> kAllCases = {Case::Genitive, Case::Dative, Case::Accusative,
                                                          Case::Instrumental, Case::Prepositional};

// The rules text could not be read as a rule set.
class RulesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One rule of a table.
struct Rule {
    Gender gender = Gender::Androgynous;
    std::vector<std::u32string> tests;          // lower-case endings or whole words
    std::array<unsigned, kCaseCount> remove{};  // letters removed from the end, per case
    std::array<std::u32string, kCaseCount> append;  // letters then appended, per case
    bool first_word_only = false;  // applies only to the first part of a hyphenated name
    bool never = false;            // carries a tag this engine does not know: never applies
    bool identity = true;          // every case leaves the word unchanged
};

struct RuleTable {
    std::vector<Rule> exceptions;
    std::vector<Rule> suffixes;
};

class Decliner {
public:
    // Reads a rule set in the petrovich JSON layout; throws RulesError.
    explicit Decliner(std::string_view rules_json);

    // The rule set built into the library, read at first use.
    static const Decliner& builtin();

    // Declines one word: hyphen-free, or a double name with hyphens whose
    // parts are declined one by one. The first letter keeps its case; the
    // rest of the word stays as written up to the changed ending.
    std::string inflect(NamePart part, Gender gender, Case c, std::string_view word) const;
    // All five oblique cases at once (one rule look-up per part).
    std::array<std::string, kCaseCount> inflect_all(NamePart part, Gender gender, std::string_view word) const;
    // One hyphen-free part; first_word tells that it starts a hyphenated name
    // (some surname prefixes such as Бонч- stay unchanged there).
    std::array<std::string, kCaseCount> inflect_part(NamePart part, Gender gender, std::string_view word,
                                                     bool first_word) const;

    // Male, female, or androgynous when the parts give no evidence. The
    // patronymic decides first (-ич, -оглы male; -вна, -чна, -шна, -кызы
    // female), then the first name, then the surname: a part is evidence for
    // a gender when only that gender has a rule of its own that declines it.
    Gender detect_gender(std::string_view lastname, std::string_view firstname, std::string_view middlename) const;

    // The rule used for a lower-case word, or nullptr (no rule: unchanged).
    const Rule* find_rule(NamePart part, Gender gender, std::u32string_view lower_word, bool first_word) const;

private:
    const RuleTable& table(NamePart part) const { return tables_[static_cast<std::size_t>(part)]; }
    std::array<RuleTable, 3> tables_;
};

// Shorthands on the built-in rule set.
inline std::string inflect(NamePart part, Gender gender, Case c, std::string_view word) {
    return Decliner::builtin().inflect(part, gender, c, word);
}
inline Gender detect_gender(std::string_view lastname, std::string_view firstname, std::string_view middlename) {
    return Decliner::builtin().detect_gender(lastname, firstname, middlename);
}

// UTF-8 helpers on code points (invalid bytes read as U+FFFD).
std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);
std::u32string lower(std::u32string_view text);
// First character upper case (title case), all others lower case.
std::string capitalize(std::string_view utf8);
// Upper case of the first character of a text ("" for an empty text).
std::string first_upper(std::string_view utf8);
// White space as the splitting of full names sees it (Unicode white space,
// no-break spaces included): the byte length of the white-space character
// starting at byte i, or ending just before byte end; 0 where there is none.
std::size_t space_length_at(std::string_view text, std::size_t i);
std::size_t space_length_before(std::string_view text, std::size_t end);
// The text without that white space at either end.
std::string_view trim_space(std::string_view text);

}  // namespace veltara::names
