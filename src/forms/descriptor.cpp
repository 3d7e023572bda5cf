/*
 * Turns a tool's descriptor and a set of text values into one checked run. collect_values
 * validates the given pairs and fills in the initial values, then run_handler wraps the result in
 * a Form, applies the checks in order and calls the tool. Date and whole-number checks store what
 * they parsed in that Form, so they must come before the run that reads it. Whatever the run
 * throws is turned here into an outcome and a box.
 */
#include "forms/descriptor.h"

#include <filesystem>
#include <stdexcept>

#include "core/error_log.h"
#include "core/folders.h"

namespace veltara::forms {

namespace {

// A failed check that the tab writes to the error log.
class FormCheckFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Accepts digits only, at most three, so the sum cannot overflow. With three choices "2" passes
// and "3" fails; leading zeros are allowed, so "002" counts as 2.
bool is_radio_value(const std::string& v, std::size_t choices) {
    if (v.empty() || v.size() > 3) return false;
    std::size_t n = 0;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + static_cast<std::size_t>(ch - '0');
    }
    return n < choices;
}

// A missing name is a mistake in the descriptor and throws, whereas a present nullopt is the
// normal state of an unused picker. The reference points into the map and is valid only while that
// entry lives.
const std::optional<std::string>& value_of(const Values& values, const std::string& name) {
    auto it = values.find(name);
    if (it == values.end()) throw std::logic_error("form value missing: " + name);
    return it->second;
}

// The failure text of one check, or nothing when it passes.
std::optional<std::string> apply_check(const Check& c, Form& form) {
    // A check listed with too few params makes at() throw, which run_handler reports as a failed
    // run rather than a failed check.
    switch (c.kind) {
        case Check::Kind::Date: {
            const auto d = read_report_date(form.text(c.params.at(0)), DateTime::now());
            if (!d) return c.message;
            // Kept under the parameter's own name, so the run gets the very date that was checked.
            // An empty entry means now, and reading it a second time could give a different
            // moment.
            form.set_date(c.params.at(0), *d);
            return std::nullopt;
        }
        case Check::Kind::WholeNumber: {
            const auto n = read_whole_number(form.text(c.params.at(0)));
            if (!n) return c.message;
            form.set_number(c.params.at(0), *n);
            return std::nullopt;
        }
        case Check::Kind::SameFolder:
            switch (same_folder(form.path(c.params.at(0)), form.path(c.params.at(1)))) {
                case FolderCheck::Same: return c.message;
                case FolderCheck::NotChosen: return c.choose_message;
                case FolderCheck::Ok: return std::nullopt;
            }
            return std::nullopt;
        case Check::Kind::Chosen:
            // One unused picker is enough to fail, and the message does not say which one it was.
            for (const auto& p : c.params)
                if (never_chosen(form.path(p))) return c.message;
            return std::nullopt;
        // A Custom check without a function passes.
        case Check::Kind::Custom: return c.custom ? c.custom(form) : std::nullopt;
    }
    return std::nullopt;
}

// The finished outputs as the cancelled-run box names them: relative to the
// result folder where they lie within it.
std::vector<std::string> outputs_in_result_folder(const Descriptor& d, const Values& values,
                                                  const std::vector<std::string>& outputs) {
    const auto it = values.find(d.result_folder);
    // With no result folder to measure against, the outputs are shown as they were recorded.
    if (d.result_folder.empty() || it == values.end() || !it->second || it->second->empty()) return outputs;
    const fs::path folder = u8path(*it->second);
    std::vector<std::string> shown;
    for (const auto& o : outputs) {
        // Compares the texts of the paths without touching the disk. For the folder /out,
        // /out/a/b.docx becomes a/b.docx, while /other/x.docx gives ../other/x.docx and is shown
        // in full. An empty result means no relative path exists, as between two drives.
        const fs::path relative = u8path(o).lexically_relative(folder);
        const bool inside = !relative.empty() && *relative.begin() != "..";
        shown.push_back(inside ? path_text(relative) : o);
    }
    return shown;
}

}  // namespace

const char* kind_label(ParamKind kind) {
    switch (kind) {
        case ParamKind::File: return "file";
        case ParamKind::Folder: return "folder";
        case ParamKind::Entry: return "entry";
        case ParamKind::Radio: return "radio";
        case ParamKind::Check: return "check";
        case ParamKind::Label: return "label";
    }
    return "entry";
}

const PathVar& Form::path(const std::string& name) const { return value_of(values_, name); }

// An unused picker and an empty path both come out as an empty text here; use path() where the
// difference matters.
std::string Form::path_text(const std::string& name) const { return path(name).value_or(""); }

std::string Form::text(const std::string& name) const { return value_of(values_, name).value_or(""); }

// Does no checking of its own and relies on collect_values having let through digits only: "12" is
// read as 1 * 10 + 2. An empty text gives 0, the first option.
std::size_t Form::choice(const std::string& name) const {
    const std::string v = text(name);
    std::size_t n = 0;
    for (char ch : v) n = n * 10 + static_cast<std::size_t>(ch - '0');
    return n;
}

bool Form::checked(const std::string& name) const { return text(name) == kYes; }

// Throws when no Date check for this name has run, so a descriptor that reads a date without
// listing its check fails at once.
DateTime Form::date(const std::string& name) const {
    auto it = dates_.find(name);
    if (it == dates_.end()) throw std::logic_error("no date check for " + name);
    return it->second;
}

std::int64_t Form::number(const std::string& name) const {
    auto it = numbers_.find(name);
    if (it == numbers_.end()) throw std::logic_error("no whole-number check for " + name);
    return it->second;
}

// Labels are skipped because they carry no value. The pointer leads into steps and is good only
// while that vector stays unchanged.
const Param* Descriptor::param(std::string_view name) const {
    for (const auto& p : steps)
        if (p.kind != ParamKind::Label && p.name == name) return &p;
    return nullptr;
}

std::optional<std::string> picker_refusal(const Param& picker, const Values& values) {
    if (!picker.only_with) return std::nullopt;
    // The radio must be present in the values, otherwise the lookup throws; a set filled by
    // collect_values has it.
    if (Form(values).choice(picker.only_with->radio) == picker.only_with->value) return std::nullopt;
    return picker.only_with->message;
}

const Descriptor* find_descriptor(std::string_view command) {
    for (const auto& d : descriptors())
        if (d.command == command) return &d;
    return nullptr;
}

std::optional<std::string> collect_values(const Descriptor& d,
                                          const std::vector<std::pair<std::string, std::string>>& given,
                                          Values& values) {
    // Starts from an empty map, since the duplicate test below relies on it. After a usage error
    // the map holds only the pairs accepted so far and should not be run.
    values.clear();
    for (const auto& [name, value] : given) {
        const Param* param = d.param(name);
        if (!param) return "unknown parameter --" + name + " for " + d.command;
        // Until the defaults are filled in below, `values` holds only what was given.
        if (values.count(name)) return "parameter --" + name + " given twice";
        // The upper bound comes from the options: with three of them, "3" is refused with "from 0
        // to 2".
        if (param->kind == ParamKind::Radio && !is_radio_value(value, param->options.size()))
            return "--" + name + " takes a whole number from 0 to " + std::to_string(param->options.size() - 1) +
                   ", not \"" + value + "\"";
        if (param->kind == ParamKind::Check && value != kYes && value != kNo)
            return "--" + name + " takes Yes or No, not \"" + value + "\"";
        values[name] = value;
    }
    // Gives each remaining parameter an entry, even if it is nullopt, so that later lookups by
    // name succeed.
    for (const auto& p : d.steps)
        if (p.kind != ParamKind::Label && !values.count(p.name)) values[p.name] = p.initial;
    return std::nullopt;
}

std::string cancelled_text(const std::vector<std::string>& finished_outputs) {
    std::string text = "Обработка отменена.";
    if (finished_outputs.empty()) return text + "\nГотовых файлов нет.";
    text += "\nГотовые файлы в конечной папке:";
    for (const auto& f : finished_outputs) text += "\n" + f;
    return text;
}

std::string cancelled_text(const Descriptor& d, const Values& values, const std::vector<std::string>& finished_outputs) {
    return cancelled_text(outputs_in_result_folder(d, values, finished_outputs));
}

// The first failing check ends the handler before the tool is called. Exceptions from the checks
// and the tool are caught here and become Cancelled or Failed, so the caller learns of them
// through the outcome.
RunOutcome run_handler(const Descriptor& d, const Values& values, MessageSink& sink) {
    sink.begin_run();
    try {
        Form form(values);
        for (const auto& c : d.checks) {
            if (auto failure = apply_check(c, form)) {
                // The exception is built only to give the log its text and is never thrown.
                if (c.logged)
                    error_log::log_exception(d.handler, d.handler, 0, FormCheckFailed(d.handler + ": " + *failure));
                sink.error(*failure, c.title);
                return RunOutcome::CheckFailed;
            }
        }
        // A cancel requested while the checks ran takes effect here, before the tool starts any
        // work.
        sink.check_cancel();
        d.run(form, sink);
        return RunOutcome::Done;
    } catch (const RunCancelled&) {
        // Handled ahead of the general cases, so a cancel is neither logged nor shown as an error.
        sink.info(cancelled_text(d, values, sink.finished_outputs()));
        return RunOutcome::Cancelled;
    } catch (const std::exception& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(unexpected_failure_text(e.what()));
    } catch (...) {
        // Something thrown that is not a std::exception has no text to show, hence the empty
        // detail in the box.
        error_log::log_unknown(error_log::module_of(__FILE__), __func__, __LINE__);
        sink.error(unexpected_failure_text(""));
    }
    return RunOutcome::Failed;
}

}  // namespace veltara::forms
