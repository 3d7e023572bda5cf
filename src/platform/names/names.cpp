/*
 * Declines last, first and middle names by exception and suffix rules read from JSON, and infers a
 * gender from the same rules. The constructor parses the text into Json values and read_rules()
 * turns these into the tables; afterwards the lookups only read them. A word comes in as UTF-8 and
 * is handled as UTF-32, so that endings are cut by letters and not by bytes. find_rule() picks a
 * rule for the lower-case word, and apply_rule() applies it to the word as written. Malformed
 * rules end construction with a RulesError.
 */
#include "platform/names/names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace veltara::names {

namespace detail {
// The built-in rules.json, generated at build time (cmake/petrovich.cmake).
extern const unsigned char kRulesJson[];
// The array above is declared without a bound, so its length has to come separately.
extern const std::size_t kRulesJsonSize;
}  // namespace detail

// ---------------------------------------------------------------------------
// Text helpers

namespace {

// U8_APPEND_UNSAFE checks nothing, so surrogates and values outside Unicode become U+FFFD first.
// What remains takes at most four bytes, the size of buf.
void append_utf8(std::string& out, UChar32 c) {
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    char buf[4];
    int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);
    out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

std::u32string to_u32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    // ICU indexes with int32_t, so the text must be shorter than 2 GiB.
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // U8_NEXT reports an ill-formed sequence as a negative value and still moves on, so bad
        // bytes turn into U+FFFD and the loop ends.
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    // Two bytes per letter fit Cyrillic exactly; the string grows by itself for longer characters.
    out.reserve(text.size() * 2);
    for (char32_t c : text) append_utf8(out, c > 0x10FFFF ? 0xFFFD : static_cast<UChar32>(c));
    return out;
}

// Uses the one-to-one case mapping, so the result has as many letters as the input.
std::u32string lower(std::u32string_view text) {
    std::u32string out(text);
    for (auto& c : out) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    return out;
}

// Only the very first character is raised and the rest are lowered, also behind a hyphen:
// "анна-МАРИЯ" becomes "Анна-мария".
std::string capitalize(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    bool first = true;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        append_utf8(out, first ? u_totitle(c) : u_tolower(c));
        first = false;
    }
    return out;
}

// Returns the first character alone, in upper case: "иван" gives "И". The rest of the text is
// dropped, and empty text gives an empty result.
std::string first_upper(std::string_view utf8) {
    std::string out;
    if (utf8.empty()) return out;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(utf8.size()), c);
    append_utf8(out, c < 0 ? 0xFFFD : u_toupper(c));
    return out;
}

// White space as Python's str.split() sees it, matched on the UTF-8 bytes:
// ASCII blanks and controls 09-0D and 1C-1F, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t space_length_at(std::string_view t, std::size_t i) {
    // The result is the length in bytes of the white space character starting at i, or 0 when
    // there is none or i is past the end.
    if (i >= t.size()) return 0;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    const unsigned char c = b(i);
    if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
    // The multi-byte blanks start with C2, E1, E2 or E3. This line drops what lies outside that
    // range, and the test for E1 below drops the lead bytes in between.
    if (c < 0xC2 || c > 0xE3) return 0;
    if (c == 0xC2) return i + 1 < t.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xA0) ? 2 : 0;
    if (c < 0xE1 || i + 2 >= t.size()) return 0;
    const unsigned char c1 = b(i + 1), c2 = b(i + 2);
    if (c == 0xE1) return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
    if (c == 0xE3) return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
    // Only E2 is left as lead byte here. E2 80 80 to E2 80 8A are U+2000 to U+200A, then follow
    // U+2028, U+2029 and U+202F; the last line takes E2 81 9F, which is U+205F.
    if (c1 == 0x80) return (c2 <= 0x8A && c2 >= 0x80) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
    return c1 == 0x81 && c2 == 0x9F ? 3 : 0;
}

// Tries one to three bytes back and accepts a length only if the blank starting there ends exactly
// at `end`. For C2 A0 the single byte A0 is no blank, but two bytes are. The letter "Р" is D0 A0
// and stays whole, because neither start matches.
std::size_t space_length_before(std::string_view t, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (space_length_at(t, end - len) == len) return len;
    return 0;
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim_space(std::string_view t) {
    while (const std::size_t n = space_length_at(t, 0)) t.remove_prefix(n);
    while (const std::size_t n = space_length_before(t, t.size())) t.remove_suffix(n);
    return t;
}

// ---------------------------------------------------------------------------
// A reader for the JSON of the rules file: objects, arrays, strings, and the
// scalars it skips. Nesting is bounded so that no text can exhaust the stack.

namespace {

// A parsed JSON value. Only strings, arrays and objects keep their content; a number or logical
// leaves just its kind.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    std::string str;
    std::vector<Json> items;
    // An object's members: keys[i] names values[i] (two vectors, not pairs,
    // so that the type holds only vectors of itself).
    std::vector<std::string> keys;
    std::vector<Json> values;

    // Gives null for an absent name and for a value that is not an object, whose keys are empty.
    // With duplicate names the first one wins.
    const Json* member(std::string_view key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &values[i];
        return nullptr;
    }
};

// Recursive descent over a view, so the text must outlive the reader. pos_ only moves forward,
// which makes a reader good for one document() call; a failure throws with the byte offset
// reached.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    Json document() {
        skip_ws();
        Json v = value(0);
        skip_ws();
        if (pos_ != s_.size()) fail("unexpected text after the end");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw RulesError("name declension rules: " + what + " at byte " + std::to_string(pos_));
    }

    void skip_ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // White space before c is consumed even when c does not follow, so callers can test for one
    // character after another.
    bool eat(char c) {
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!eat(c)) fail(std::string("expected '") + c + "'");
    }

    // Reads one value starting at pos_. The outermost has depth 0 and depth 32 is still accepted,
    // so 33 nested levels pass and the next one fails.
    Json value(int depth) {
        if (depth > 32) fail("nesting too deep");
        skip_ws();
        if (pos_ >= s_.size()) fail("unexpected end of text");
        Json v;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            v.kind = Json::Kind::Object;
            if (eat('}')) return v;
            do {
                skip_ws();
                // This test runs after a comma too, so {"a":1,} is rejected. string() relies on
                // it, as it skips the opening quote unseen.
                if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a member name");
                std::string key = string();
                expect(':');
                // The value is read before its key is stored, but both vectors grow by one per
                // member, so their indices stay paired.
                v.values.push_back(value(depth + 1));
                v.keys.push_back(std::move(key));
            } while (eat(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            v.kind = Json::Kind::Array;
            if (eat(']')) return v;
            do v.items.push_back(value(depth + 1));
            while (eat(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.str = string();
        } else if (literal("true") || literal("false")) {
            v.kind = Json::Kind::Bool;
        } else if (literal("null")) {
            v.kind = Json::Kind::Null;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = Json::Kind::Number;
            // Takes the whole run of number characters without checking its form, as the value is
            // not kept.
            while (pos_ < s_.size() && std::string_view("+-.eE0123456789").find(s_[pos_]) != std::string_view::npos)
                ++pos_;
        } else {
            fail("unexpected character");
        }
        return v;
    }

    // Moves on only after a full match, so a failed try leaves pos_ for the next word. At the end
    // of the text substr() gives a shorter piece, which does not match.
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Reads exactly four hex digits, shifting in four bits for each: "0418" gives 0x0418, the
    // letter "И". The length is checked once up front, so the loop can index freely.
    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }

    // Expects pos_ on the opening quote and leaves it behind the closing one. Bytes of UTF-8
    // sequences are copied as they are.
    std::string string() {
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return out;
            // JSON allows control characters in a string only as escapes.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated string");
            const char e = s_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    unsigned cp = hex4();
                    // Characters above U+FFFF come as two escapes. D83D and DE00 give 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600. A high surrogate followed by some other
                    // escape uses up both and gives one U+FFFD; a lone surrogate becomes U+FFFD in
                    // to_utf8().
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        const unsigned lo = hex4();
                        if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        else cp = 0xFFFD;
                    }
                    out += to_utf8(std::u32string(1, static_cast<char32_t>(cp)));
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

Gender gender_of(const std::string& g, const char* where) {
    if (g == "male") return Gender::Male;
    if (g == "female") return Gender::Female;
    if (g == "androgynous") return Gender::Androgynous;
    throw RulesError(std::string("name declension rules: unknown gender \"") + g + "\" in " + where);
}

// Both a missing list and one with a non-string item throw, so callers can use the result without
// checking.
const std::vector<std::string> string_list(const Json* v, const char* what, const char* where) {
    if (!v || v->kind != Json::Kind::Array)
        throw RulesError(std::string("name declension rules: a rule in ") + where + " has no list \"" + what + "\"");
    std::vector<std::string> out;
    for (const auto& item : v->items) {
        if (item.kind != Json::Kind::String)
            throw RulesError(std::string("name declension rules: \"") + what + "\" in " + where + " holds a non-text");
        out.push_back(item.str);
    }
    return out;
}

// Keeps the rules in the order of the file, which matters because find_rule() takes the first
// match. An absent list is allowed and gives no rules.
std::vector<Rule> read_rules(const Json* list, const char* where) {
    std::vector<Rule> out;
    if (!list) return out;
    if (list->kind != Json::Kind::Array) throw RulesError(std::string("name declension rules: ") + where + " is no list");
    for (const auto& r : list->items) {
        if (r.kind != Json::Kind::Object)
            throw RulesError(std::string("name declension rules: a rule in ") + where + " is no object");
        Rule rule;
        const Json* g = r.member("gender");
        if (!g || g->kind != Json::Kind::String)
            throw RulesError(std::string("name declension rules: a rule in ") + where + " has no gender");
        rule.gender = gender_of(g->str, where);
        // Tests are stored in lower case because find_rule() compares them with a lower-case word.
        for (const auto& t : string_list(r.member("test"), "test", where)) rule.tests.push_back(lower(to_u32(t)));
        const auto mods = string_list(r.member("mods"), "mods", where);
        // A mod is taken by its index as the case, so a shorter or longer list could not be
        // assigned.
        if (mods.size() != kCaseCount)
            throw RulesError(std::string("name declension rules: a rule in ") + where + " does not have five mods");
        for (std::size_t i = 0; i < kCaseCount; ++i) {
            // Each leading hyphen removes one letter and the rest is the new ending, with dots
            // left out. "--ого" gives remove 2 and append "ого"; "." gives remove 0 and an empty
            // ending, so the word stays as it is.
            std::u32string m = to_u32(mods[i]);
            std::size_t k = 0;
            while (k < m.size() && m[k] == U'-') ++k;
            rule.remove[i] = static_cast<unsigned>(k);
            for (; k < m.size(); ++k)
                if (m[k] != U'.') rule.append[i].push_back(m[k]);
            // One case that changes the word is enough to clear the flag; apply_rule() and
            // evidence() treat a rule with the flag set as one that does not decline.
            if (rule.remove[i] != 0 || !rule.append[i].empty()) rule.identity = false;
        }
        if (const Json* tags = r.member("tags")) {
            for (const auto& t : string_list(tags, "tags", where)) {
                if (t == "first_word") rule.first_word_only = true;
                else rule.never = true;
            }
        }
        out.push_back(std::move(rule));
    }
    return out;
}

// The length test must come first, or the subtraction would wrap. An empty tail matches every
// word.
bool ends_with(std::u32string_view word, std::u32string_view tail) {
    return word.size() >= tail.size() && word.substr(word.size() - tail.size()) == tail;
}

// Androgynous rules serve every gender, but the reverse does not hold: a name whose gender is
// Androgynous meets only androgynous rules.
bool applies(const Rule& r, Gender gender, bool first_word) {
    if (r.never || (r.first_word_only && !first_word)) return false;
    return r.gender == Gender::Androgynous || r.gender == gender;
}

// Returns at least one part. Empty pieces are kept, so "а--б" gives "а", "" and "б", and joining
// with hyphens restores the word. The parts are views into w, which must outlive them.
std::vector<std::u32string_view> split_hyphens(std::u32string_view w) {
    std::vector<std::u32string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t h = w.find(U'-', start);
        if (h == std::u32string_view::npos) {
            parts.push_back(w.substr(start));
            return parts;
        }
        parts.push_back(w.substr(start, h - start));
        start = h + 1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine

Decliner::Decliner(std::string_view rules_json) {
    const Json doc = JsonReader(rules_json).document();
    if (doc.kind != Json::Kind::Object) throw RulesError("name declension rules: the text is no JSON object");
    // The position of a key decides which entry of tables_ its section fills, so reordering the
    // keys would mix up the name parts.
    const char* keys[3] = {"lastname", "firstname", "middlename"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Json* t = doc.member(keys[i]);
        if (!t || t->kind != Json::Kind::Object)
            throw RulesError(std::string("name declension rules: no section \"") + keys[i] + "\"");
        // The section itself is required, but either of its two lists may be missing and then
        // counts as empty.
        tables_[i].exceptions = read_rules(t->member("exceptions"), keys[i]);
        tables_[i].suffixes = read_rules(t->member("suffixes"), keys[i]);
    }
}

// The rules are parsed on the first call and shared from then on. C++ makes this initialisation
// safe across threads, and if the constructor throws, the next call tries again.
const Decliner& Decliner::builtin() {
    static const Decliner d(
        std::string_view(reinterpret_cast<const char*>(detail::kRulesJson), detail::kRulesJsonSize));
    return d;
}

// Exceptions must equal the whole word and go before suffixes. Within a list the first match wins,
// so a longer suffix has to stand before a shorter one that it contains at its end. The word must
// already be in lower case. The result points into the tables and lives as long as the Decliner;
// null means that no rule fits.
const Rule* Decliner::find_rule(NamePart part, Gender gender, std::u32string_view lower_word, bool first_word) const {
    const RuleTable& t = table(part);
    for (const Rule& r : t.exceptions) {
        if (!applies(r, gender, first_word)) continue;
        for (const auto& test : r.tests)
            if (test == lower_word) return &r;
    }
    for (const Rule& r : t.suffixes) {
        if (!applies(r, gender, first_word)) continue;
        for (const auto& test : r.tests)
            if (ends_with(lower_word, test)) return &r;
    }
    return nullptr;
}

namespace {

// Builds all case forms from one rule. With remove 2 and append "ого", "Толстой" is cut to "Толст"
// and becomes "Толстого". Without a rule, or with one that changes nothing, each form is the word
// itself.
std::array<std::string, kCaseCount> apply_rule(const Rule* rule, std::u32string_view word) {
    std::array<std::string, kCaseCount> out;
    if (!rule || rule->identity || word.empty()) {
        out.fill(to_utf8(word));
        return out;
    }
    // Read from the word as written, since the first letter may be gone after the cut. Title case
    // covers digraph letters that are neither upper nor lower case.
    const bool capital = u_isupper(static_cast<UChar32>(word[0])) || u_istitle(static_cast<UChar32>(word[0]));
    for (std::size_t i = 0; i < kCaseCount; ++i) {
        // A rule may remove more letters than a short word has; without the limit the length below
        // would wrap.
        const std::size_t cut = std::min<std::size_t>(rule->remove[i], word.size());
        std::u32string w(word.substr(0, word.size() - cut));
        w += rule->append[i];
        // The first letter stays a capital even where the ending replaced it.
        if (capital && cut == word.size() && !w.empty()) w[0] = static_cast<char32_t>(u_toupper(static_cast<UChar32>(w[0])));
        out[i] = to_utf8(w);
    }
    return out;
}

}  // namespace

// Treats the word as one piece even if it holds hyphens, and leaves it to the caller to say
// whether it is the first of several. inflect_all() does the splitting itself.
std::array<std::string, kCaseCount> Decliner::inflect_part(NamePart part, Gender gender, std::string_view word,
                                                           bool first_word) const {
    const std::u32string w = to_u32(word);
    return apply_rule(find_rule(part, gender, lower(w), first_word), w);
}

std::array<std::string, kCaseCount> Decliner::inflect_all(NamePart part, Gender gender, std::string_view word) const {
    const std::u32string w = to_u32(word);
    // A word without hyphens is looked up with first_word false, so rules tagged "first_word" do
    // not touch it. They apply only to the first piece of a hyphenated name.
    if (w.find(U'-') == std::u32string::npos) return apply_rule(find_rule(part, gender, lower(w), false), w);
    const auto parts = split_hyphens(w);
    std::array<std::string, kCaseCount> out;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const bool first_word = p == 0;
        // Every piece finds its own rule, so one part of a double name can decline while another
        // stays unchanged.
        const auto forms = apply_rule(find_rule(part, gender, lower(parts[p]), first_word), parts[p]);
        for (std::size_t i = 0; i < kCaseCount; ++i) {
            if (p) out[i] += '-';
            out[i] += forms[i];
        }
    }
    return out;
}

// Computes every form and keeps one, so inflect_all() is cheaper when several cases are needed.
// The numeric value of c is the index into the forms.
std::string Decliner::inflect(NamePart part, Gender gender, Case c, std::string_view word) const {
    return inflect_all(part, gender, word)[static_cast<std::size_t>(c)];
}

namespace {

// Evidence of one part for a gender: a gender-specific exception that only
// one gender meets, else a suffix rule of its own that declines the word
// while the other gender has none.
std::optional<Gender> evidence(const Decliner& d, const RuleTable& t, NamePart part, std::u32string_view lower_word) {
    // A missing name or an empty piece between hyphens says nothing about gender.
    if (lower_word.empty()) return std::nullopt;
    auto exception_for = [&](Gender g) -> const Rule* {
        for (const Rule& r : t.exceptions) {
            // Androgynous rules fail the gender comparison as well, since they favour neither
            // side.
            if (r.never || r.first_word_only || r.gender != g) continue;
            for (const auto& test : r.tests)
                if (test == lower_word) return &r;
        }
        return nullptr;
    };
    const bool male_exc = exception_for(Gender::Male) != nullptr;
    const bool female_exc = exception_for(Gender::Female) != nullptr;
    // If both genders or neither have such an exception, it decides nothing and the general lookup
    // follows.
    if (male_exc != female_exc) return male_exc ? Gender::Male : Gender::Female;

    const Rule* m = d.find_rule(part, Gender::Male, lower_word, false);
    const Rule* f = d.find_rule(part, Gender::Female, lower_word, false);
    // find_rule() may return an androgynous rule, which is no evidence, so the rule's own gender
    // is checked again. A rule that leaves the word unchanged does not count either.
    const bool male = m && m->gender == Gender::Male && !m->identity;
    const bool female = f && f->gender == Gender::Female && !f->identity;
    if (male != female) return male ? Gender::Male : Gender::Female;
    return std::nullopt;
}

}  // namespace

// Asks the most telling part first and stops at the first answer: the ending of the middle name,
// then the first name, then the last name. "Иванович" ends in "ич" and gives Male, "Ильинична"
// ends in "чна" and gives Female. When nothing decides, the result is Androgynous.
Gender Decliner::detect_gender(std::string_view lastname, std::string_view firstname,
                               std::string_view middlename) const {
    const std::u32string mid = lower(to_u32(middlename));
    for (std::u32string_view e : {U"ич", U"оглы"})
        if (ends_with(mid, e)) return Gender::Male;
    for (std::u32string_view e : {U"вна", U"чна", U"шна", U"кызы"})
        if (ends_with(mid, e)) return Gender::Female;

    const std::pair<NamePart, std::string_view> others[] = {{NamePart::Firstname, firstname},
                                                            {NamePart::Lastname, lastname}};
    for (const auto& [part, text] : others) {
        // The lower-case text needs a name of its own, because the pieces below are views into it.
        const std::u32string w = lower(to_u32(text));
        // Pieces of a double name are asked from left to right, and the first with evidence
        // settles the gender even if a later one would disagree.
        for (auto piece : split_hyphens(w))
            if (auto g = evidence(*this, table(part), part, piece)) return *g;
    }
    return Gender::Androgynous;
}

}  // namespace veltara::names
