/*
 * Turns written dates into DateTime values and supplies the Russian month names. The general
 * reader trims the text, tries two fixed layouts directly and hands anything else to a tokenizer
 * and then to Parser, which accepts the text only when a date, an optional year suffix and an
 * optional time use up every token. Text that cannot be read gives nullopt. The reference-date
 * reader works apart from this: it searches a longer text for the first ДД.ММ.ГГГГ pattern.
 * Two-digit years are placed by the current year, so their reading depends on when the program
 * runs.
 */
#include "platform/dates/dates.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veltara::dates {

namespace {

// Counted in bytes after trimming, so a Cyrillic letter takes two.
constexpr std::size_t kMaxDateText = 128;  // no written date is longer

bool digit(char c) { return c >= '0' && c <= '9'; }

// Expects digits only and has no overflow check, so callers test the length first; no call here
// passes more than four digits.
int num(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// White space yields no token of its own; space_before is its only trace, and the parser needs it
// to tell "15th" from "15 th".
struct Token {
    enum Kind { Num, Word, Punct } kind;
    std::string text;  // the digits, the word in lower case, or the one punctuation character
    bool space_before = false;
};

bool is_punct(const Token& t, char c) { return t.kind == Token::Punct && t.text[0] == c; }

// Splits the text into runs of ASCII digits, runs of letters (in lower case)
// and single ASCII punctuation characters; white space only separates. Any
// other character, or broken UTF-8, refuses the text.
bool tokenize(std::string_view s, std::vector<Token>& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    bool space = false;
    while (i < n) {
        int32_t start = i;
        UChar32 c;
        // Moves i past one whole character; c is negative for broken UTF-8.
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
        if (c >= '0' && c <= '9') {
            while (i < n && digit(s[static_cast<std::size_t>(i)])) ++i;
            // Leading zeros are kept, because the parser judges a number by its length: "01" has
            // two digits.
            out.push_back({Token::Num, std::string(s.substr(static_cast<std::size_t>(start),
                                                            static_cast<std::size_t>(i - start))),
                           space});
        } else if (u_isUWhiteSpace(c)) {
            space = true;
            // Skips the reset at the end of the loop, so the flag survives until the next token is
            // stored.
            continue;
        } else if (u_isalpha(c)) {
            std::string word;
            UChar32 lc = u_tolower(c);
            char buf[4];
            int32_t len = 0;
            U8_APPEND_UNSAFE(buf, len, lc);
            word.append(buf, static_cast<std::size_t>(len));
            while (i < n) {
                // Looks ahead with a copy of the position: i moves only past accepted letters. In
                // "янв.2024" the word ends with i on the dot, which becomes the next token.
                int32_t next = i;
                UChar32 d;
                U8_NEXT(p, next, n, d);
                if (d < 0 || !u_isalpha(d)) break;
                len = 0;
                U8_APPEND_UNSAFE(buf, len, u_tolower(d));
                word.append(buf, static_cast<std::size_t>(len));
                i = next;
            }
            out.push_back({Token::Word, std::move(word), space});
        } else if (c < 128 && (c == '.' || c == '/' || c == '-' || c == ':' || c == ',')) {
            out.push_back({Token::Punct, std::string(1, static_cast<char>(c)), space});
        } else {
            return false;
        }
        space = false;
    }
    return true;
}

// Words must be in lower case and without a dot, since tokenize delivers "Янв." as "янв" and ".".
struct MonthWord {
    std::string_view word;
    int month;
};

// Russian names in the nominative and genitive, their short forms, and the
// English names with theirs.
constexpr MonthWord kMonthWords[] = {
    {"январь", 1}, {"января", 1}, {"янв", 1},
    {"февраль", 2}, {"февраля", 2}, {"фев", 2}, {"февр", 2},
    {"март", 3}, {"марта", 3}, {"мар", 3},
    {"апрель", 4}, {"апреля", 4}, {"апр", 4},
    {"май", 5}, {"мая", 5},
    {"июнь", 6}, {"июня", 6}, {"июн", 6},
    {"июль", 7}, {"июля", 7}, {"июл", 7},
    {"август", 8}, {"августа", 8}, {"авг", 8},
    {"сентябрь", 9}, {"сентября", 9}, {"сен", 9}, {"сент", 9},
    {"октябрь", 10}, {"октября", 10}, {"окт", 10},
    {"ноябрь", 11}, {"ноября", 11}, {"ноя", 11}, {"нояб", 11},
    {"декабрь", 12}, {"декабря", 12}, {"дек", 12},
    {"january", 1}, {"jan", 1}, {"february", 2}, {"feb", 2}, {"march", 3}, {"mar", 3},
    {"april", 4}, {"apr", 4}, {"may", 5}, {"june", 6}, {"jun", 6}, {"july", 7}, {"jul", 7},
    {"august", 8}, {"aug", 8}, {"september", 9}, {"sep", 9}, {"sept", 9},
    {"october", 10}, {"oct", 10}, {"november", 11}, {"nov", 11}, {"december", 12}, {"dec", 12},
};

// Compares whole words, so each short form needs its own row; 0 means no month.
int month_of_word(const std::string& w) {
    for (const auto& m : kMonthWords)
        if (m.word == w) return m.month;
    return 0;
}

// A year of two or four digits; two digits are placed within 50 years of now.
int full_year(const std::string& digits) {
    int v = num(digits);
    if (digits.size() == 4) return v;
    // The result lies from 50 years back to 49 years ahead. In 2030, "79" gives 2079, while "80"
    // gives 2080, which reaches the limit and becomes 1980. In 2060, "05" gives 2005, which is
    // below 2010 and becomes 2105.
    const int current = DateTime::now().year;
    int y = current / 100 * 100 + v;
    if (y >= current + 50) y -= 100;
    else if (y < current - 50) y += 100;
    return y;
}

bool year_digits(const Token& t) { return t.kind == Token::Num && (t.text.size() == 4 || t.text.size() == 2); }
// Limits the length, not the value: "99" passes here and is refused later by the date check.
bool small_num(const Token& t) { return t.kind == Token::Num && !t.text.empty() && t.text.size() <= 2; }

bool ordinal_suffix(const Token& t) {
    return t.kind == Token::Word && !t.space_before &&
           (t.text == "st" || t.text == "nd" || t.text == "rd" || t.text == "th");
}

// Day and month given as numbers, day first; swapped when that is no date
// while the first is 12 or less and the second above 12.
bool day_first(int a, int b, int y, DateTime& r) {
    // A valid day-first reading wins, so 05.06 is 5 June. 01.15 has no month 15 and falls through
    // to the swap, giving 15 January. On failure r is left untouched.
    if (DateTime::is_valid_date(y, b, a)) {
        r.year = y, r.month = b, r.day = a;
        return true;
    }
    if (a <= 12 && b > 12 && DateTime::is_valid_date(y, a, b)) {
        r.year = y, r.month = a, r.day = b;
        return true;
    }
    return false;
}

// Reads the tokens from left to right, with p_ as the position reached. The date forms work from
// token 0 and move p_ only on success, so one form can fail and the next start afresh.
class Parser {
public:
    explicit Parser(const std::vector<Token>& t) : t_(t) {}

    std::optional<DateTime> run() {
        DateTime r{};
        if (!date_part(r)) return std::nullopt;
        year_suffix();
        // A time is required only if tokens remain; anything left after it refuses the text, so
        // "15.01.2024 abc" is no date.
        if (p_ < t_.size() && !time_part(r)) return std::nullopt;
        if (p_ != t_.size() || !r.valid()) return std::nullopt;
        return r;
    }

private:
    // Gives null past the end, which lets the forms look ahead without checking the length first.
    const Token* at(std::size_t i) const { return i < t_.size() ? &t_[i] : nullptr; }

    bool date_part(DateTime& r) {
        const Token* a = at(0);
        if (!a) return false;
        // Both forms start with a number; "15-Jan-2024" fails the first at its second number and
        // is read by the second.
        if (a->kind == Token::Num) return numeric_date(r) || day_month_word(r);
        if (a->kind == Token::Word) return month_word_day(r);
        return false;
    }

    // 15.01.2024, 15/01/24, 2024-01-15.
    bool numeric_date(DateTime& r) {
        const Token *n1 = at(0), *s1 = at(1), *n2 = at(2), *s2 = at(3), *n3 = at(4);
        if (!n1 || !s1 || !n2 || !s2 || !n3) return false;
        if (n2->kind != Token::Num || n3->kind != Token::Num || s1->kind != Token::Punct) return false;
        const char sep = s1->text[0];
        // Both separators must be the same: "15.01/2024" is refused.
        if ((sep != '.' && sep != '/' && sep != '-') || !is_punct(*s2, sep)) return false;
        // The length of the first number picks the layout. Four digits mean year first, without a
        // swap, so "2024-15-01" is refused; "24-01-15" is day 24 of January.
        if (n1->text.size() == 4) {
            if (!small_num(*n2) || !small_num(*n3)) return false;
            r.year = num(n1->text), r.month = num(n2->text), r.day = num(n3->text);
            if (!DateTime::is_valid_date(r.year, r.month, r.day)) return false;
        } else {
            if (!small_num(*n1) || !small_num(*n2) || !year_digits(*n3)) return false;
            if (!day_first(num(n1->text), num(n2->text), full_year(n3->text), r)) return false;
        }
        p_ = 5;
        return true;
    }

    // 15 января 2024, 15-Jan-2024, 15th January 2024, 15 янв. 2024.
    bool day_month_word(DateTime& r) {
        std::size_t p = 0;
        const Token* d = at(p++);
        // The token exists, because date_part has already looked at it.
        if (!small_num(*d)) return false;
        if (at(p) && ordinal_suffix(*at(p))) ++p;
        // Stays 0 when no punctuation follows the day, as in "15 января 2024".
        char sep = 0;
        if (at(p) && at(p)->kind == Token::Punct) {
            sep = at(p)->text[0];
            if (sep != '-' && sep != '.' && sep != '/') return false;
            ++p;
        }
        const Token* m = at(p++);
        if (!m || m->kind != Token::Word) return false;
        const int month = month_of_word(m->text);
        if (month == 0) return false;
        // Taken before the separator check. In "15.янв.2024" this step uses up the second dot, and
        // the check below then finds the year and lets it pass.
        if (at(p) && is_punct(*at(p), '.') && !at(p)->space_before) ++p;  // "янв."
        // After the month, the separator used before it, a comma or no punctuation will do:
        // "15-Jan-2024" and "15 January, 2024" pass, "15-Jan/2024" does not.
        if (sep && at(p) && is_punct(*at(p), sep)) ++p;
        else if (at(p) && at(p)->kind == Token::Punct && !is_punct(*at(p), ',')) return false;
        else if (at(p) && is_punct(*at(p), ',')) ++p;
        const Token* y = at(p++);
        if (!y || !year_digits(*y)) return false;
        r.year = full_year(y->text), r.month = month, r.day = num(d->text);
        if (!DateTime::is_valid_date(r.year, r.month, r.day)) return false;
        p_ = p;
        return true;
    }

    // January 15, 2024; Jan. 15th 2024; января 15 2024.
    bool month_word_day(DateTime& r) {
        std::size_t p = 0;
        // A word that is no month ends the attempt here, as no other form starts with a word.
        const int month = month_of_word(at(p++)->text);
        if (month == 0) return false;
        if (at(p) && is_punct(*at(p), '.') && !at(p)->space_before) ++p;
        const Token* d = at(p++);
        if (!d || !small_num(*d)) return false;
        if (at(p) && ordinal_suffix(*at(p))) ++p;
        if (at(p) && is_punct(*at(p), ',')) ++p;
        const Token* y = at(p++);
        if (!y || !year_digits(*y)) return false;
        r.year = full_year(y->text), r.month = month, r.day = num(d->text);
        if (!DateTime::is_valid_date(r.year, r.month, r.day)) return false;
        p_ = p;
        return true;
    }

    // "2024 г.", "2024г", "2024 года".
    void year_suffix() {
        const Token* w = at(p_);
        if (!w || w->kind != Token::Word) return;
        // Any other word is left in place, so the "T" of "2024-01-15T10:30" is still there for
        // time_part.
        if (w->text != "г" && w->text != "год" && w->text != "года") return;
        ++p_;
        // The dot must be used up too, or it would stand where the time is expected and "2024 г."
        // would be refused.
        if (at(p_) && is_punct(*at(p_), '.') && !at(p_)->space_before) ++p_;
    }

    // " 10:30", "T10:30:15", ", 3:30 pm", "10:30:15.250".
    bool time_part(DateTime& r) {
        // Not null, since run calls this only while tokens remain. Date and time must be parted by
        // an attached "T", a comma or white space.
        const Token* c = at(p_);
        if (c->kind == Token::Word && c->text == "t" && !c->space_before) {
            ++p_;
            if (at(p_) && at(p_)->space_before) return false;
        } else if (is_punct(*c, ',')) {
            ++p_;
        } else if (!c->space_before) {
            return false;
        }
        const Token *h = at(p_), *s1 = at(p_ + 1), *m = at(p_ + 2);
        // The hour may have one digit but the minutes need two: "9:05" passes, "9:5" does not.
        if (!h || !s1 || !m || !small_num(*h) || !is_punct(*s1, ':') || m->kind != Token::Num || m->text.size() != 2)
            return false;
        r.hour = num(h->text), r.minute = num(m->text), r.second = 0;
        p_ += 3;
        if (at(p_) && is_punct(*at(p_), ':')) {
            const Token* s = at(p_ + 1);
            if (!s || s->kind != Token::Num || s->text.size() != 2) return false;
            r.second = num(s->text);
            p_ += 2;
            if (at(p_) && (is_punct(*at(p_), '.') || is_punct(*at(p_), ','))) {
                const Token* f = at(p_ + 1);
                // The fraction must still be well formed, with at most nine digits, although its
                // value is not used.
                if (!f || f->kind != Token::Num || f->text.size() > 9) return false;
                p_ += 2;  // fractions of a second are dropped
            }
        }
        if (at(p_) && at(p_)->kind == Token::Word && (at(p_)->text == "am" || at(p_)->text == "pm")) {
            if (r.hour < 1 || r.hour > 12) return false;
            const bool pm = at(p_)->text == "pm";
            // The remainder turns 12 into 0 before the half-day is added: 12 am is 0, 12 pm is 12,
            // 3 pm is 15.
            r.hour = r.hour % 12 + (pm ? 12 : 0);
            ++p_;
        }
        // The fields were filled in unchecked; on false, run discards the whole result.
        return r.hour < 24 && r.minute < 60 && r.second < 60;
    }

    // Held by reference, so the token vector must outlive the parser.
    const std::vector<Token>& t_;
    std::size_t p_ = 0;
};

// Strips ASCII blanks only. A no-break space at an end stays and sends the text through the
// tokenizer, where it counts as white space.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The caller must make sure that ten bytes are there from i on. Only the form is tested:
// "99.99.9999" matches.
bool ddmmyyyy_at(std::string_view s, std::size_t i) {
    return digit(s[i]) && digit(s[i + 1]) && s[i + 2] == '.' && digit(s[i + 3]) && digit(s[i + 4]) &&
           s[i + 5] == '.' && digit(s[i + 6]) && digit(s[i + 7]) && digit(s[i + 8]) && digit(s[i + 9]);
}

}  // namespace

bool is_ddmmyyyy_form(std::string_view text) { return text.size() == 10 && ddmmyyyy_at(text, 0); }

// Strict: no trimming and no swap, so "01.15.2024" is refused here while parse_date_general reads
// it as 15 January.
std::optional<DateTime> parse_ddmmyyyy(std::string_view text) {
    if (!is_ddmmyyyy_form(text)) return std::nullopt;
    DateTime r{num(text.substr(6, 4)), num(text.substr(3, 2)), num(text.substr(0, 2))};
    if (!DateTime::is_valid_date(r.year, r.month, r.day)) return std::nullopt;
    return r;
}

std::optional<DateTime> parse_iso_datetime(std::string_view s) {
    // Keeps s[i] within bounds below, as the shape has the same 19 characters.
    if (s.size() != 19) return std::nullopt;
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !digit(s[i]) : s[i] != shape[i]) return std::nullopt;
    }
    DateTime r{num(s.substr(0, 4)),  num(s.substr(5, 2)),  num(s.substr(8, 2)),
               num(s.substr(11, 2)), num(s.substr(14, 2)), num(s.substr(17, 2))};
    if (!r.valid()) return std::nullopt;
    return r;
}

std::optional<DateTime> parse_date_general(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.size() > kMaxDateText) return std::nullopt;
    // The two forms met most often go without tokenizing.
    if (is_ddmmyyyy_form(text)) {
        DateTime r{};
        // Uses the same day_first as the parser. A text of this form that fails here would fail
        // there too, so it is refused at once.
        if (!day_first(num(text.substr(0, 2)), num(text.substr(3, 2)), num(text.substr(6, 4)), r))
            return std::nullopt;
        return r;
    }
    // No match is not final: "2024-01-15T10:30:00" misses this layout because of the "T" and is
    // read by the parser.
    if (auto iso = parse_iso_datetime(text)) return iso;
    std::vector<Token> tokens;
    tokens.reserve(12);
    if (!tokenize(text, tokens)) return std::nullopt;
    return Parser(tokens).run();
}

std::optional<DateTime> read_reference_date(std::string_view text, DateTime now) {
    // Returns `now` with its time of day, while a date found in the text has none. Blanks alone
    // are not empty and give nullopt.
    if (text.empty()) return now;
    // Written as a sum because size() - 10 would wrap around for a text shorter than ten bytes.
    for (std::size_t i = 0; i + 10 <= text.size(); ++i) {
        if (!ddmmyyyy_at(text, i)) continue;
        const int first = num(text.substr(i, 2));
        const int second = num(text.substr(i + 3, 2));
        const int year = num(text.substr(i + 6, 4));
        int day = first, month = second;
        // Swaps only when the second number cannot be a month: "09.15.2022" is 15 September,
        // "05.06.2022" stays 5 June.
        if (first <= 12 && second > 12) day = second, month = first;
        // The first match decides; an impossible date ends the search even if a valid one follows.
        if (!DateTime::is_valid_date(year, month, day)) return std::nullopt;
        return DateTime{year, month, day};
    }
    return std::nullopt;
}

const std::array<std::string_view, 12>& month_names_ru() {
    // Static, so the returned reference stays valid after the call. January is at index 0.
    static constexpr std::array<std::string_view, 12> names{
        "Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
        "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return names;
}

std::string_view month_name_ru(int month) {
    // The range check guards the index below; a number outside 1 to 12 gives an empty view.
    if (month < 1 || month > 12) return {};
    return month_names_ru()[static_cast<std::size_t>(month - 1)];
}

}  // namespace veltara::dates
