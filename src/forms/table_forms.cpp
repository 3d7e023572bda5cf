/*
 * Checks the filled-in forms of tabs 9, 11 and 15 and hands them to their tools, and offers the
 * same tabs as commands of the former list. A command's run copies the named values into a fresh
 * form struct and calls the handler with it. The handler stops at the first failed check with an
 * error box; otherwise it calls the operation through tools(), so a replaced hook receives the
 * call. Path fields are dereferenced only after the checks have found them chosen.
 */
#include "forms/table_forms.h"

#include <limits>
#include <stdexcept>

#include "core/error_log.h"
#include "core/text.h"
#include "forms/registry.h"
#include "forms/tool_hooks.h"

namespace veltara::forms {

namespace {

// A failed form check that the tab writes to the error log; it is logged in
// the handler itself, so that the entry names the handler and its line.
class FormCheckFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// Works by index on the original text, between the bounds left by trimming. For example " +12 "
// gives 12 and "-5" gives -5, while "", "+" and "1.5" give nullopt.
std::optional<std::int64_t> read_whole_number(const std::string& text) {
    const std::string_view t = text::trim_ascii_blank(text);
    // Needs the trimmed view to point into `text` itself; the distance between the two pointers is
    // then the number of leading blanks.
    const std::size_t start = static_cast<std::size_t>(t.data() - text.data());
    std::size_t i = start, end = start + t.size();
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Nothing left after the blanks and the sign means there is no number.
    if (i == end) return std::nullopt;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    // Only noted, not returned at once, so that the remaining characters are still checked: a long
    // row of digits ending in "x" is nullopt, not the largest number.
    bool overflow = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With kMax
        // 9223372036854775807, a value of 922337203685477580 may still take the digit 7, but the
        // digit 8 lowers the limit to 922337203685477579 and sets the flag.
        if (!overflow && value > (kMax - d) / 10) overflow = true;
        if (!overflow) value = value * 10 + d;
    }
    // The lowest number also comes out this way: the digits of -9223372036854775808 exceed kMax by
    // one, and the value returned is exactly that number.
    if (overflow) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    return negative ? -value : value;
}

void processing_diffrence(const DiffrenceForm& form, MessageSink& sink) {
    if (never_chosen(form.data_first_diffrence) || never_chosen(form.data_second_diffrence) ||
        never_chosen(form.path_to_end_folder_diffrence)) {
        VELTARA_LOG_EXCEPTION(FormCheckFailed("tab 9: a workbook or the result folder was never chosen"));
        sink.error(kChooseFilesMessage, kDiffrenceTitle);
        return;
    }
    // The sheet names are passed as typed, without a check, even when empty. They go before the
    // workbooks here, unlike the order on the form.
    tools().find_diffrence(form.first_sheet, form.second_sheet, *form.data_first_diffrence,
                           *form.data_second_diffrence, *form.path_to_end_folder_diffrence, sink);
}

void processing_union_file_xlsx(const UnionFileXlsxForm& form, MessageSink& sink) {
    // Both failing cases return, so past the switch the two folders are chosen and differ. Neither
    // failure is logged, in contrast to tabs 9 and 15.
    switch (same_folder(form.path_folder_union_file_xlsx, form.path_end_folder_union_file_xlsx)) {
        case FolderCheck::Same: sink.error(kSameFolderMessage); return;
        case FolderCheck::NotChosen: sink.error(kUnionChooseMessage); return;
        case FolderCheck::Ok: break;
    }
    tools().union_files_xlsx(*form.path_folder_union_file_xlsx, *form.path_end_folder_union_file_xlsx, sink);
}

void processing_split_table(const SplitTableForm& form, MessageSink& sink) {
    // Parsed before the paths are looked at, so an entry "abc" with no file picked shows just the
    // number message.
    const auto number = read_whole_number(form.number_column);
    if (!number) {
        VELTARA_LOG_EXCEPTION(
            FormCheckFailed("tab 15: the column number \"" + form.number_column + "\" is no whole number"));
        sink.error(kWholeNumberMessage);
        return;
    }
    if (never_chosen(form.file_data_split) || never_chosen(form.path_to_end_folder_split)) {
        VELTARA_LOG_EXCEPTION(FormCheckFailed("tab 15: the table workbook or the result folder was never chosen"));
        sink.error(kChooseFilesMessage);
        return;
    }
    tools().split_table(*form.file_data_split, *number, form.checkbox_split, *form.path_to_end_folder_split, sink);
}

// registry.h declares these functions inside v1, so they must be defined there too; outside it
// they would be separate functions with the same names.
inline namespace v1 {

// The parameters carry the names of the operation's arguments, not of the form's fields:
// "first_df" ends up in data_first_diffrence. An entry starts as empty text, a picker as nullopt.
Command diffrence_command() {
    Command c;
    c.name = "find_diffrence";
    c.handler = "processing_diffrence";
    c.caption = "Разница\n2 таблиц";
    c.params = {
        {"first_sheet", ParamKind::Entry, std::string(""), 0, "название листа первой таблицы"},
        {"second_sheet", ParamKind::Entry, std::string(""), 0, "название листа второй таблицы"},
        {"first_df", ParamKind::Path, std::nullopt, 0, "первый файл (.xlsx, .xlsm)"},
        {"second_df", ParamKind::Path, std::nullopt, 0, "второй файл (.xlsx, .xlsm)"},
        {"path_to_end_folder_diffrence", ParamKind::Folder, std::nullopt, 0, "конечная папка"},
    };
    c.run = [](const Values& v, MessageSink& sink) {
        DiffrenceForm form;
        form.first_sheet = text_value(v, "first_sheet");
        form.second_sheet = text_value(v, "second_sheet");
        form.data_first_diffrence = path_value(v, "first_df");
        form.data_second_diffrence = path_value(v, "second_df");
        form.path_to_end_folder_diffrence = path_value(v, "path_to_end_folder_diffrence");
        processing_diffrence(form, sink);
    };
    return c;
}

Command union_file_xlsx_command() {
    Command c;
    c.name = "union_files_xlsx";
    c.handler = "processing_union_file_xlsx";
    c.caption = "Свод\nв один файл";
    c.params = {
        {"data_folder", ParamKind::Folder, std::nullopt, 0, "папка с файлами"},
        {"end_folder", ParamKind::Folder, std::nullopt, 0, "конечная папка"},
    };
    // The names here must match the params above letter for letter, as they are the keys of the
    // values.
    c.run = [](const Values& v, MessageSink& sink) {
        UnionFileXlsxForm form;
        form.path_folder_union_file_xlsx = path_value(v, "data_folder");
        form.path_end_folder_union_file_xlsx = path_value(v, "end_folder");
        processing_union_file_xlsx(form, sink);
    };
    return c;
}

Command split_table_command() {
    Command c;
    c.name = "split_table";
    c.handler = "processing_split_table";
    c.caption = "Разделение\n таблицы";
    // The 2 in the radio entry is its number of choices, so 0 and 1 are accepted; a further
    // variant needs a higher count.
    c.params = {
        {"file_data_split", ParamKind::Path, std::nullopt, 0, "файл с таблицей (.xlsx, .xlsm)"},
        {"number_column", ParamKind::Entry, std::string("0"), 0,
         "порядковый номер колонки начиная с 1, по значениям которой делится таблица"},
        {"checkbox_split", ParamKind::Radio, std::string("0"), 2,
         "вариант: 0 - по листам в одном файле; 1 - по отдельным файлам"},
        {"path_to_end_folder", ParamKind::Folder, std::nullopt, 0, "конечная папка"},
    };
    // The column number stays text here, because the handler parses it and reports a bad one.
    c.run = [](const Values& v, MessageSink& sink) {
        SplitTableForm form;
        form.file_data_split = path_value(v, "file_data_split");
        form.number_column = text_value(v, "number_column");
        form.checkbox_split = radio_value(v, "checkbox_split");
        form.path_to_end_folder_split = path_value(v, "path_to_end_folder");
        processing_split_table(form, sink);
    };
    return c;
}

}  // namespace v1

}  // namespace veltara::forms
