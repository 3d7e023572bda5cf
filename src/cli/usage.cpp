/*
 * Builds the help texts and the troff manual page as strings from the tabs' descriptors and prints
 * nothing itself. A parameter is first reduced to a ParamText, which then takes one of two paths:
 * usage_line sets it as plain text, manual_command as man macros with the descriptor's words
 * passed through roff. The general help and the help of one command share command_block, so a
 * command reads the same in both. No state is kept between calls.
 */
#include "cli/usage.h"

#include <string_view>

namespace veltara::cli {

namespace {

// Breaks are replaced one for one, so blanks next to a break remain: "a\n b" comes out with two
// blanks between the letters. A break left in a description would split its help line, and in the
// manual the rest could be read as a request if it began with a point.
std::string on_one_line(std::string text) {
    for (auto& ch : text)
        if (ch == '\n') ch = ' ';
    return text;
}

// A parameter's description: its help line (or caption), the radio options,
// the values of a check button and the value at start.
struct ParamText {
    std::string description;
    std::string options;  // "0 - ...; 1 - ..." or "Yes или No", empty for others
    std::string initial;  // empty when none
};

ParamText param_text(const forms::Param& p) {
    ParamText t{on_one_line(p.help.empty() ? p.caption : p.help), {}, {}};
    // The number before an option is its index, counted from 0, and the separator goes before each
    // option but the first: options A and B give "0 - A; 1 - B".
    if (p.kind == forms::ParamKind::Radio)
        for (std::size_t i = 0; i < p.options.size(); ++i)
            t.options += (i ? "; " : "") + std::to_string(i) + " - " + p.options[i];
    if (p.kind == forms::ParamKind::Check) t.options = "Yes или No";
    // An initial value that is set but empty counts as none, so neither output shows a default
    // with nothing after the colon.
    if (p.initial && !p.initial->empty()) t.initial = *p.initial;
    return t;
}

std::string usage_line(const forms::Param& p) {
    const ParamText t = param_text(p);
    std::string line = "    --" + p.name + " <" + forms::kind_label(p.kind) + ">  " + t.description;
    if (p.kind == forms::ParamKind::Radio) line += ": " + t.options;
    if (p.kind == forms::ParamKind::Check) line += " (" + t.options + ")";
    if (!t.initial.empty()) line += " [по умолчанию: " + t.initial + "]";
    return line + "\n";
}

std::string command_block(const forms::Descriptor& d) {
    std::string u = "  " + d.command + "  (" + on_one_line(d.caption) + ")\n";
    // Labels get no line, here as in manual_command, so the help and the manual list the same
    // parameters.
    for (const auto& p : d.steps)
        if (p.kind != forms::ParamKind::Label) u += usage_line(p);
    return u;
}

// ---------------------------------------------------------------- troff

// Text safe in the man macros: backslashes and hyphens escaped, a leading
// point or apostrophe kept from being read as a request.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        // \e prints a backslash instead of starting an escape. \- prints a plain minus that can be
        // searched for and pasted as part of an option, where a bare hyphen may be set as a
        // typographic one. Double quotes pass through unchanged.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // \& prints nothing and has no width, so it does no harm where the text lands in mid-line:
    // ".5" becomes "\&.5". The guard covers the first character of the whole string, not the start
    // of a later line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

const char* kind_word(forms::ParamKind kind) {
    switch (kind) {
        case forms::ParamKind::File: return "файл";
        case forms::ParamKind::Folder: return "папка";
        case forms::ParamKind::Radio: return "вариант";
        case forms::ParamKind::Check: return "Yes|No";
        default: return "текст";
    }
}

// A caption on one line with single blanks: "Стандартный\n отчет" -> "Стандартный отчет".
std::string squeezed(const std::string& caption) {
    std::string out;
    // A blank is kept only after a non-blank, which drops leading blanks and shortens runs to one;
    // a single trailing blank survives. Comparing bytes is enough, as no byte of a multi-byte
    // UTF-8 character equals a blank.
    for (char c : on_one_line(caption))
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
}

std::string manual_command(const forms::Descriptor& d) {
    std::string m = ".SS " + roff(d.command) + "\n";
    m += "Вкладка " + std::to_string(d.tab) + " «" + roff(squeezed(d.caption)) + "».\n";
    for (const auto& p : d.steps) {
        if (p.kind == forms::ParamKind::Label) continue;
        const ParamText t = param_text(p);
        // .TP takes the next line as the tag. .BI sets its arguments in turn bold and italic and
        // joins them without a gap, so the blank before the kind has to sit inside the quotes: a
        // folder parameter "out-dir" gives .BI \-\-out\-dir " папка". The name is unquoted, so a
        // blank in it would start another argument.
        m += ".TP\n.BI \\-\\-" + roff(p.name) + " \" " + kind_word(p.kind) + "\"\n" + roff(t.description);
        // The options of a check button are left out, since kind_word has already put Yes|No into
        // the tag.
        if (p.kind == forms::ParamKind::Radio) m += ": " + roff(t.options);
        if (!t.initial.empty()) m += " (по умолчанию: " + roff(t.initial) + ")";
        m += ".\n";
    }
    return m;
}

}  // namespace

std::string usage_text() {
    // The options and exit codes in this text are written by hand and have to be kept in step with
    // the parsing and the kExit constants in main.cpp; the command list below follows the
    // descriptors by itself.
    std::string u =
        "usage: veltara-cli COMMAND [--PARAM VALUE]... [--json]\n"
        "       veltara-cli COMMAND --help\n"
        "       veltara-cli --examples FOLDER\n"
        "       veltara-cli --help\n"
        "\n"
        "Runs the tool of one tab with the checks of that tab. Message boxes go to\n"
        "stdout (with --json one JSON object a line: kind, title, text), progress\n"
        "lines to stderr. An omitted path counts as never chosen. --PARAM=VALUE\n"
        "is accepted too. Ctrl+C stops the run at its next file. Exit status: 0 no\n"
        "error box, 1 an error box, 2 usage error, 130 cancelled.\n"
        "--examples FOLDER writes example files for every tool into FOLDER, with\n"
        "FOLDER/commands.txt: one command line per tool, to be run from FOLDER.\n"
        "\n"
        "commands:\n";
    for (const auto& d : forms::descriptors()) u += command_block(d);
    return u;
}

std::string command_usage_text(const forms::Descriptor& d) {
    return "usage: veltara-cli " + d.command + " [--PARAM VALUE]... [--json]\n\n" + command_block(d);
}

std::string manual_page() {
    // This text does not pass through roff, so its hyphens and backslashes are escaped by hand.
    // VELTARA_VERSION is joined by literal concatenation and must therefore be a string literal.
    std::string m =
        ".TH VELTARA\\-CLI 1 \"\" \"Вельтара " VELTARA_VERSION "\" \"Команды пользователя\"\n"
        ".SH ИМЯ\n"
        "veltara\\-cli \\- инструменты программы «Вельтара Школьная отчетность» в командной строке\n"
        ".SH СИНТАКСИС\n"
        ".B veltara\\-cli\n.I КОМАНДА\n.RB [ \\-\\-ПАРАМЕТР\n.IR ЗНАЧЕНИЕ ]...\n.RB [ \\-\\-json ]\n.br\n"
        ".B veltara\\-cli\n.I КОМАНДА\n.B \\-\\-help\n.br\n"
        ".B veltara\\-cli \\-\\-examples\n.I ПАПКА\n.br\n"
        ".B veltara\\-cli \\-\\-help\n"
        ".SH ОПИСАНИЕ\n"
        "Каждая команда выполняет инструмент одной вкладки окна\n"
        ".BR veltara :\n"
        "ее параметры \\- это шаги вкладки, их значения \\- то, что передала бы вкладка:\n"
        "пути к файлам и папкам, номер варианта (0, 1, 2), Yes или No для флажков,\n"
        "текст полей ввода как есть. Сначала выполняются проверки вкладки, затем инструмент.\n"
        "Не указанный путь считается не выбранным. Можно писать и\n"
        ".BR \\-\\-ПАРАМЕТР=ЗНАЧЕНИЕ .\n"
        ".PP\n"
        "Каждое сообщение программы выводится в стандартный вывод, строки хода работы \\- в\n"
        "стандартный поток ошибок. С\n"
        ".B \\-\\-json\n"
        "каждое сообщение \\- одна строка JSON с полями kind (error, warning, info), title и text.\n"
        "Ctrl+C останавливает работу на границе следующего файла; недописанных файлов не остается.\n"
        "Исходные файлы только читаются; результаты пишутся в указанную конечную папку.\n"
        ".SH ПАРАМЕТРЫ\n"
        ".TP\n.B \\-\\-help\nСписок команд с их параметрами; после команды \\- параметры этой команды.\n"
        ".TP\n.BI \\-\\-examples \" папка\"\n"
        "Создает в папке файлы примеров для всех вкладок (выдуманная школа) и файл\n"
        ".BR commands.txt :\n"
        "по одной команде на вкладку, с путями относительно папки примеров.\n"
        ".TP\n.B \\-\\-json\nСообщения в виде строк JSON.\n"
        ".SH КОМАНДЫ\n";
    for (const auto& d : forms::descriptors()) m += manual_command(d);
    // In the example \e prints the backslash that continues a shell line, and \(aq a straight
    // apostrophe, so the quoted paths can be pasted into a shell.
    m += ".SH КОД ВОЗВРАТА\n"
         ".TP\n.B 0\nне было сообщения об ошибке\n"
         ".TP\n.B 1\nпоказано сообщение об ошибке\n"
         ".TP\n.B 2\nошибка в командной строке\n"
         ".TP\n.B 130\nработа отменена\n"
         ".SH ПРИМЕРЫ\n"
         ".nf\n"
         "veltara\\-cli \\-\\-examples ~/Примеры\n"
         "cd ~/Примеры\n"
         "veltara\\-cli split_table \\-\\-checkbox_split 0 \\e\n"
         "    \\-\\-file_data_split \\(aqТаблицы/Разделение/Список учеников.xlsx\\(aq \\e\n"
         "    \\-\\-number_column 2 \\-\\-path_to_end_folder \\(aqРезультаты/15 Разделение таблицы\\(aq\n"
         ".fi\n"
         ".SH ФАЙЛЫ\n"
         ".TP\n.B error.log\n"
         "журнал ошибок в текущей папке, очищается при каждом запуске\n"
         ".TP\n.B /usr/share/veltara/guide/index.html\n"
         "руководство пользователя\n"
         ".SH СМ. ТАКЖЕ\n"
         ".BR veltara (1)\n"
         "\\- окно программы; руководство пользователя открывается в нем клавишей F1.\n";
    return m;
}

}  // namespace veltara::cli
