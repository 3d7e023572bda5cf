#include "support/support_functions_names.h"

#include <unordered_map>
#include <vector>

namespace veltara::support_functions {

using names::Case;
using names::Gender;
using names::kCaseCount;
using names::NamePart;

const std::array<std::string_view, 32> kNameFormColumns = {
    "Фамилия",
    "Имя",
    "Отчество",
    "Родительный_падеж",
    "Дательный_падеж",
    "Винительный_падеж",
    "Творительный_падеж",
    "Предложный_падеж",
    "Фамилия_инициалы",
    "Инициалы_фамилия",
    "Фамилия_инициалы_пробел",
    "Инициалы_фамилия_пробел",
    "Фамилия_инициалы_род_падеж",
    "Фамилия_инициалы_род_падеж_пробел",
    "Инициалы_фамилия_род_падеж",
    "Инициалы_фамилия_род_падеж_пробел",
    "Фамилия_инициалы_дат_падеж",
    "Фамилия_инициалы_дат_падеж_пробел",
    "Инициалы_фамилия_дат_падеж",
    "Инициалы_фамилия_дат_падеж_пробел",
    "Фамилия_инициалы_вин_падеж",
    "Фамилия_инициалы_вин_падеж_пробел",
    "Инициалы_фамилия_вин_падеж",
    "Инициалы_фамилия_вин_падеж_пробел",
    "Фамилия_инициалы_твор_падеж",
    "Фамилия_инициалы_твор_падеж_пробел",
    "Инициалы_фамилия_твор_падеж",
    "Инициалы_фамилия_твор_падеж_пробел",
    "Фамилия_инициалы_пред_падеж",
    "Фамилия_инициалы_пред_падеж_пробел",
    "Инициалы_фамилия_пред_падеж",
    "Инициалы_фамилия_пред_падеж_пробел",
};

namespace {

// The white-space-separated words of a text.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n) {
            const std::size_t sp = names::space_length_at(text, i);
            if (!sp) break;
            i += sp;
        }
        if (i >= n) break;
        const std::size_t start = i;
        while (i < n && !names::space_length_at(text, i)) ++i;
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::vector<std::string_view> split_hyphens(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t h = text.find('-', start);
        if (h == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, h - start));
        start = h + 1;
    }
}

using Forms = std::array<std::string, kCaseCount>;

// Declined forms of words already seen in one run: a register repeats the
// same surnames, first names and patronymics many times over.
class FormsCache {
public:
    enum class Mode : char { Whole = 'w', Part = 'p', FirstPart = 'f' };

    const Forms& get(NamePart part, Gender gender, Mode mode, std::string_view word) {
        key_.clear();
        key_ += static_cast<char>('0' + static_cast<int>(part));
        key_ += static_cast<char>('0' + static_cast<int>(gender));
        key_ += static_cast<char>(mode);
        key_ += word;
        auto it = map_.find(key_);
        if (it != map_.end()) return it->second;
        return map_.emplace(key_, compute(part, gender, mode, word)).first->second;
    }

    static Forms compute(NamePart part, Gender gender, Mode mode, std::string_view word) {
        const auto& d = names::Decliner::builtin();
        if (mode == Mode::Whole) return d.inflect_all(part, gender, word);
        return d.inflect_part(part, gender, word, mode == Mode::FirstPart);
    }

private:
    std::unordered_map<std::string, Forms> map_;
    std::string key_;
};

Forms same_in_all_cases(std::string_view text) {
    Forms out;
    out.fill(std::string(text));
    return out;
}

Forms case_lastname_all(std::string_view lastname, Gender gender, FormsCache& cache) {
    using Mode = FormsCache::Mode;
    const auto parts = split_hyphens(lastname);
    if (parts.size() == 1) return cache.get(NamePart::Lastname, gender, Mode::Part, lastname);
    if (parts.size() > 2) return same_in_all_cases(kNotDeclinedText);
    // A double surname: each part capitalised and declined on its own; the
    // first is marked as such, so that prefixes like Бонч- stay unchanged.
    const Forms& first = cache.get(NamePart::Lastname, gender, Mode::FirstPart, names::capitalize(parts[0]));
    const Forms& second = cache.get(NamePart::Lastname, gender, Mode::Part, names::capitalize(parts[1]));
    Forms out;
    for (std::size_t i = 0; i < kCaseCount; ++i) out[i] = first[i] + "-" + second[i];
    return out;
}

// The five declined names of three capitalised words.
Forms decline_three(const std::string& lastname, const std::string& firstname, const std::string& middlename,
                    FormsCache& cache) {
    using Mode = FormsCache::Mode;
    const Gender gender = detect_gender(lastname, firstname, middlename);
    const Forms last = case_lastname_all(lastname, gender, cache);
    const Forms& first = cache.get(NamePart::Firstname, gender, Mode::Whole, firstname);
    const Forms& middle = cache.get(NamePart::Middlename, gender, Mode::Whole, middlename);
    Forms out;
    for (std::size_t i = 0; i < kCaseCount; ++i) {
        std::string& s = out[i];
        const bool double_name = first[i].find('-') != std::string::npos;
        const std::string f = double_name ? capitalize_double_name(first[i]) : std::string();
        const std::string& fn = double_name ? f : first[i];
        s.reserve(last[i].size() + fn.size() + middle[i].size() + 2);
        s += last[i];
        s += ' ';
        s += fn;
        s += ' ';
        s += middle[i];
    }
    return out;
}

std::string extract_from_words(const std::vector<std::string>& cap, int code_fio) {
    if (cap.empty()) return std::string(kEmptyFioText);
    if (code_fio == 0) return cap[0];
    if (code_fio == 1) return cap.size() >= 2 ? cap[1] : std::string(kNoFirstNameText);
    return cap.size() >= 3 ? cap[2] : std::string(kNoPatronymicText);
}

std::vector<std::string> capitalized_words(std::string_view fio) {
    std::vector<std::string> out;
    for (auto w : split_words(fio)) out.push_back(names::capitalize(w));
    return out;
}

// A text split for the initials forms: pieces between single blanks, each
// trimmed of any white space. A piece that is nothing but white space counts
// as no piece at all (it would have no first letter to make an initial of).
class InitialsSource {
public:
    explicit InitialsSource(std::string_view cell) : cell_(cell) {
        std::size_t start = 0;
        while (start <= cell.size() && count_ <= 3) {
            std::size_t b = cell.find(' ', start);
            if (b == std::string_view::npos) b = cell.size();
            const std::string_view piece = names::trim_space(cell.substr(start, b - start));
            if (!piece.empty()) {
                if (count_ < 3) pieces_[count_] = piece;
                ++count_;
            }
            start = b + 1;
        }
        if (count_ == 3) {
            i_ = names::first_upper(pieces_[1]);
            o_ = names::first_upper(pieces_[2]);
        }
    }

    // "Иванов И.И." (surname_first) or "И.И. Иванов", with "И. И." when blank;
    // the text unchanged unless it has exactly three pieces.
    std::string form(bool surname_first, bool blank) const {
        if (count_ != 3) return std::string(cell_);
        std::string out;
        out.reserve(pieces_[0].size() + i_.size() + o_.size() + 6);
        if (surname_first) {
            out += pieces_[0];
            out += ' ';
        }
        out += i_;
        out += blank ? ". " : ".";
        out += o_;
        out += '.';
        if (!surname_first) {
            out += ' ';
            out += pieces_[0];
        }
        return out;
    }

private:
    std::string_view cell_;
    std::string_view pieces_[3];
    std::size_t count_ = 0;
    std::string i_, o_;
};

}  // namespace

names::Gender detect_gender(std::string_view lastname, std::string_view firstname, std::string_view middlename) {
    return names::Decliner::builtin().detect_gender(lastname, firstname, middlename);
}

std::string case_lastname(std::string_view lastname, Gender gender, Case c) {
    FormsCache cache;
    return case_lastname_all(lastname, gender, cache)[static_cast<std::size_t>(c)];
}

std::string capitalize_double_name(std::string_view name) {
    const auto parts = split_hyphens(name);
    if (parts.size() == 1) return std::string(name);
    if (parts.size() > 2) return std::string(kNotDeclinedText);
    return names::capitalize(parts[0]) + "-" + names::capitalize(parts[1]);
}

std::array<std::string, kCaseCount> decl_on_all_cases(std::string_view fio) {
    const auto words = capitalized_words(fio);
    if (words.size() != 3) return same_in_all_cases(kWordCountText);
    FormsCache cache;
    return decline_three(words[0], words[1], words[2], cache);
}

std::string decl_on_case(std::string_view fio, Case c) {
    return decl_on_all_cases(fio)[static_cast<std::size_t>(c)];
}

std::string extract_fio(std::string_view fio, int code_fio) {
    return extract_from_words(capitalized_words(fio), code_fio);
}

std::string create_initials(std::string_view cell, std::string_view checkbox, std::string_view space) {
    const InitialsSource src(cell);
    return src.form(checkbox == "ФИ", space != "без пробела");
}

const NameForms::Row* NameForms::find(const std::string& fio) const {
    auto it = rows_.find(fio);
    return it == rows_.end() ? nullptr : &it->second;
}

const NameForms::Row& NameForms::add(std::string fio, Row forms) {
    return rows_.insert_or_assign(std::move(fio), std::move(forms)).first->second;
}

namespace {

// The thirty-two forms of one trimmed full name.
NameForms::Row name_forms(const std::string& fio, FormsCache& cache) {
    NameForms::Row row;
    const auto words = capitalized_words(fio);
    const Forms declined = words.size() == 3 ? decline_three(words[0], words[1], words[2], cache)
                                             : same_in_all_cases(kWordCountText);
    for (int k = 0; k < 3; ++k) row[static_cast<std::size_t>(k)] = extract_from_words(words, k);
    for (std::size_t c = 0; c < kCaseCount; ++c) row[3 + c] = declined[c];
    // Columns 9 to 12: without, without, with, with a blank between the initials.
    const InitialsSource plain(fio);
    row[8] = plain.form(true, false);
    row[9] = plain.form(false, false);
    row[10] = plain.form(true, true);
    row[11] = plain.form(false, true);
    // Four per case: surname first twice, then initials first twice.
    for (std::size_t c = 0; c < kCaseCount; ++c) {
        const InitialsSource src(declined[c]);
        row[12 + 4 * c] = src.form(true, false);
        row[13 + 4 * c] = src.form(true, true);
        row[14 + 4 * c] = src.form(false, false);
        row[15 + 4 * c] = src.form(false, true);
    }
    return row;
}

}  // namespace

Table& declension_fio_by_case(Table& df, NameForms* known) {
    static_assert(std::tuple_size_v<NameForms::Row> == kNameFormColumns.size());
    Column& fio_col = df.col("ФИО");
    const std::size_t n = df.rows();
    std::vector<Column> out(kNameFormColumns.size());
    for (auto& c : out) c.reserve(n);
    FormsCache cache;

    for (std::size_t r = 0; r < n; ++r) {
        Cell& cell = fio_col[r];
        std::string fio(names::trim_space(cell.to_text()));
        if (fio.empty()) fio = kEmptyCellText;
        const NameForms::Row* row = known ? known->find(fio) : nullptr;
        NameForms::Row made;
        if (!row) {
            made = name_forms(fio, cache);
            row = known ? &known->add(fio, std::move(made)) : &made;
        }
        for (std::size_t k = 0; k < out.size(); ++k) out[k].emplace_back((*row)[k]);
        cell = Cell(std::move(fio));
    }
    for (std::size_t k = 0; k < kNameFormColumns.size(); ++k)
        df.set_column(std::string(kNameFormColumns[k]), std::move(out[k]));
    return df;
}

}  // namespace veltara::support_functions
