// The field rules of the ЕГИССО upload workbook: cleaning, filling, one rule
// per column kind, and the mixed-alphabet rule over every cell.
//
// Every rule is a pure function of its cell (and of the cells of the same row
// that it depends on, already processed by the rules before it): it gives the
// normalised value, or an error text that holds "Ошибка" and, as a rule,
// repeats the value. Most rules let a cell that already holds an error text
// pass unchanged. Nothing throws.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/cell.h"
#include "core/table.h"

namespace veltara::cheking_egisso {

// The 43 columns of an upload workbook, in the order of the processed copy.
enum class Col {
    RecType, AssignmentFactUuid, LMSZID, CategoryID, ONMSZCode, LMSZProviderCode, ProviderCode,
    SnilsRecip, FamilyNameRecip, NameRecip, PatronymicRecip, GenderRecip, BirthDateRecip, DoctypeRecip,
    DocSeriesRecip, DocNumberRecip, DocIssueDateRecip, DocIssuerRecip,
    SnilsReason, FamilyNameReason, NameReason, PatronymicReason, GenderReason, BirthDateReason, KinshipTypeCode,
    DoctypeReason, DocSeriesReason, DocNumberReason, DocIssueDateReason, DocIssuerReason,
    DecisionDate, DateStart, DateFinish, UsingSign, Criteria, CriteriaCode, FormCode, Amount, MeasuryCode,
    Monetization, Content, Comment, EquivalentAmount,
};
inline constexpr std::size_t kColumnCount = 43;

// Required: an empty cell is an error. Optional: an empty cell stays empty.
// Free: neither.
enum class Filling { Required, Optional, Free };

struct UploadColumn {
    const char* name;
    Filling filling;
};
const std::array<UploadColumn, kColumnCount>& upload_columns();

// What the rules know of the ЛМСЗ registry. Identifiers are compared as exact text.
struct LmszRegistry {
    std::unordered_map<std::string, std::string> measure_names;  // measure -> its name (first row)
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> categories;  // measure -> category -> name
    std::unordered_set<std::string> category_ids;  // of every measure

    bool has_measure(const std::string& id) const { return measure_names.count(id) > 0; }
    // Name of a category of that measure, or nullptr.
    const std::string* category_name(const std::string& measure, const std::string& category) const;
};

// Steps 1 and 2, in place: every text cell's white space removed at both
// ends, then every ";" replaced by a space; then the cell filled by the
// column's filling class.
void strip_and_fill(Cell& cell, Filling filling);

// Text helpers of the rules.
std::string drop_space_symbols(std::string_view text);   // every white-space character removed
std::string delete_spaces(std::string_view text);        // every blank " " removed

// The column rules. Text in, normalised text or error text out, unless the
// signature says otherwise (a missing cell is a Cell without value).
std::string check_rec_type(const std::string& value);
Cell check_fact_uuid(const Cell& value, const std::string& rec_type);
std::string check_identifier(const std::string& value);  // 36 of a-z, 0-9, "-"; no white space removed
std::string check_lmszid(const std::string& value, const LmszRegistry& registry);
std::string check_category_id(const std::string& value, const std::string& lmszid, const LmszRegistry& registry);
std::string check_onmsz_code(const std::string& value);
std::string check_snils(const std::string& value);
// The name rule; `errors_pass` is false for the patronymics.
std::string processing_name(const std::string& value, bool errors_pass);
std::string check_gender(const std::string& value);
std::string check_doctype(const std::string& value);
Cell check_doc_series(const Cell& value, const std::string& doctype);
Cell check_doc_number(const Cell& value, const std::string& doctype);
std::string check_issuer(const std::string& value);
Cell check_kinship_type_code(const Cell& value, const std::string& gender_reason);
std::string check_using_sign(const std::string& value);
Cell check_length(const Cell& value, std::size_t max_chars);  // criteria 200, criteriaCode 10
std::string check_form_code(const std::string& value);
Cell check_amount(const Cell& value);
Cell check_measury_code(const Cell& value, const std::string& form_code);
Cell processing_monetization(const std::string& form_code);
Cell check_equivalent_amount(const Cell& value, const std::string& form_code);

// The СНИЛС rule without the pass-through of error texts: all digits of the
// value; exactly 11 give the 11 digits, any other count the СНИЛС error text.
std::string snils_digits_rule(const std::string& value);

// Steps 1 to 4 on a table of the 43 columns in their order, in place:
// cleaning, filling, the column rules in their order, the mixed-alphabet
// rule on every text cell. `today` is the date dates may not pass.
void processing_egisso_table(Table& table, const LmszRegistry& registry, const DateTime& today);

}  // namespace veltara::cheking_egisso
