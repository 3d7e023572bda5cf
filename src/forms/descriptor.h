// One descriptor per tool tab says everything about it once: the command and
// handler names, the caption and banner of the tab, the numbered steps of its
// frame "Подготовка" (each a parameter with its name, kind, caption, initial
// value, radio labels or file filter; some in a frame of their own below it),
// the final button, the handler's checks
// in their order, and the run that calls the tool. The window builds the tab
// from it in a loop over the steps; veltara-cli derives its command, usage and
// parsing from it; tests replace `run` to see what a handler passes.
//
// Adding a tool: its module, one descriptor function (forms/<module>_form.cpp)
// declared in forms/tool_descriptors.h and listed in forms/tabs.cpp, and its
// tests. Nothing in the window or the command line changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell.h"
#include "core/messages.h"
#include "forms/form_common.h"

namespace veltara::forms {

enum class ParamKind {
    File,    // picker of one file; the value is its path
    Folder,  // picker of one folder
    Entry,   // entry field; the value is the text as typed
    Radio,   // group of radio buttons; the value is the index of the chosen one
    Check,   // check button; "Yes" or "No"
    Label,   // a label of instructions that belongs to no parameter (layout only)
};

// The file-type filters of a file picker (the kinds of pickers the tabs have).
enum class FileKind { Xlsx, XlsxXlsm, Docx };

const char* kind_label(ParamKind kind);  // "file", "folder", "entry", "radio", "check", "label"

struct Param {
    std::string name;     // the tool operation's parameter name; the CLI's --name (empty for a Label)
    ParamKind kind = ParamKind::Entry;
    // Picker and check buttons: their caption. Radio: the caption of its
    // labelled frame. Entry: the label of instructions above the field.
    // Label: its text.
    std::string caption;
    // The name of the widget (the picker's operation, the entry's
    // variable), the object name in the window: "select_file_etalon_standart_report".
    std::string widget;
    // The form's value at start. nullopt: a picker never used. Radio: "0";
    // check: "No"; entry: its initial text.
    std::optional<std::string> initial;
    FileKind file = FileKind::Xlsx;    // File: the filters offered
    std::vector<std::string> options;  // Radio: the button captions, valued 0, 1, 2... in order
    int font_size = 14;                // picker and check buttons: "Arial Bold" of this size
    int padding = 0;                   // Entry and Label: padding around the label
    int entry_width = 30;              // Entry: width in characters
    std::string help;                  // one line of the CLI usage
    // A picker that serves only while a radio parameter holds one value:
    // with another value chosen it opens no dialog and shows `message` in an
    // error box (picker_refusal).
    struct OnlyWith {
        std::string radio;
        std::size_t value = 0;
        std::string message;
    };
    std::optional<OnlyWith> only_with;
    // The labelled frame that holds the step: empty for "Подготовка", else the
    // caption of a frame of its own below it ("Дополнительные опции").
    std::string frame;
};

struct FinalButton {
    std::string caption;        // carries the last step number: "6) Создать отчеты"
    int font_size = 14;
    bool inside_frame = false;  // the last element of "Подготовка" rather than below it
};

class Form;

// One check of the handler; the first that fails decides the box.
struct Check {
    enum class Kind {
        Date,         // params[0]: the reference date of the report tabs (empty: now); kept for Form::date
        WholeNumber,  // params[0]: a whole number (blanks and a sign allowed); kept for Form::number
        SameFolder,   // params[0] source, params[1] result folder: `message` when equal,
                      // `choose_message` when either was never chosen
        Chosen,       // every path in params was chosen at least once
        Custom,       // `custom` returns the failure text, or nothing
    };
    Kind kind = Kind::Chosen;
    std::vector<std::string> params;
    std::string message;
    std::string choose_message;  // SameFolder
    std::string title = kTitle;
    bool logged = false;  // a failure is written to the error log, naming the handler
    std::function<std::optional<std::string>(Form&)> custom;
};

// Every parameter of a tool under its name: the given values, the rest at
// their initial value (nullopt: a picker never used).
using Values = std::map<std::string, std::optional<std::string>>;

// The form as the run sees it, after the checks: typed reads of the values.
class Form {
public:
    explicit Form(Values values) : values_(std::move(values)) {}

    const PathVar& path(const std::string& name) const;  // as the picker left it
    // The chosen path (the empty text for a never-chosen picker).
    std::string path_text(const std::string& name) const;
    std::string text(const std::string& name) const;  // an entry as typed
    std::size_t choice(const std::string& name) const;
    // A radio value as the tool's enum: E's values are the options in order.
    template <class E>
    E choice_as(const std::string& name) const {
        return static_cast<E>(choice(name));
    }
    bool checked(const std::string& name) const;  // a check button: "Yes"
    DateTime date(const std::string& name) const;          // after its Date check
    std::int64_t number(const std::string& name) const;    // after its WholeNumber check

    void set_date(const std::string& name, const DateTime& d) { dates_[name] = d; }
    void set_number(const std::string& name, std::int64_t n) { numbers_[name] = n; }
    const Values& values() const { return values_; }

private:
    Values values_;
    std::map<std::string, DateTime> dates_;
    std::map<std::string, std::int64_t> numbers_;
};

struct Descriptor {
    int tab = 0;              // position among the tabs, 1 to 15
    std::string command;      // the tool operation: "create_standart_report"
    std::string handler;      // the tab's handler: "processing_standart_report"
    std::string caption;      // the tab's caption, "\n" a line break
    std::string banner;       // the description in the banner
    bool organisation = false;  // the banner starts with the organisation line
    std::vector<Param> steps;   // the frames of steps, top to bottom
    FinalButton final_button;
    std::vector<Check> checks;  // the handler's checks, in order
    std::string result_folder;  // the parameter naming the result folder
    // Calls the tool with the checked form.
    std::function<void(const Form&, MessageSink&)> run;

    const Param* param(std::string_view name) const;
};

// The tool operation a descriptor's run calls, given to its descriptor
// function: the real tool by default, a recorder in the tests that look at
// what the handler passes.
//     Descriptor split_table_descriptor(Tool<decltype(split_table::split_table)> tool = split_table::split_table);
template <class Signature>
using Tool = std::function<Signature>;

// The error text a picker shows instead of opening its dialog, given the
// form's current values (Param::only_with), or nothing when it may open.
std::optional<std::string> picker_refusal(const Param& picker, const Values& values);

// The tool tabs in tab order.
const std::vector<Descriptor>& descriptors();
const Descriptor* find_descriptor(std::string_view command);

// Checks the given (name, value) pairs against the descriptor's parameters
// and fills in the rest at their initial values. Returns the usage error: an
// unknown or repeated parameter, a radio value out of range, a check value
// other than "Yes" or "No".
std::optional<std::string> collect_values(const Descriptor& d,
                                          const std::vector<std::pair<std::string, std::string>>& given,
                                          Values& values);

enum class RunOutcome {
    Done,         // the tool ran to its end (it may have shown its own error box)
    CheckFailed,  // a check of the handler failed; its box was shown
    Cancelled,    // the user cancelled; the cancelled-run box was shown
    Failed,       // a failure escaped the tool: logged and shown as an error box
};

// The handler: the checks in order, then the run. A failure that escapes the
// run is logged and shown; a cancel request gives the cancelled-run box,
// naming the outputs finished so far.
RunOutcome run_handler(const Descriptor& d, const Values& values, MessageSink& sink);

// Text of the box after a cancelled run.
std::string cancelled_text(const std::vector<std::string>& finished_outputs);
// The same for a run of `d`, the outputs named relative to its result folder
// where they lie within it (the box run_handler shows).
std::string cancelled_text(const Descriptor& d, const Values& values, const std::vector<std::string>& finished_outputs);

}  // namespace veltara::forms
