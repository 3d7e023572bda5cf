// Word templates (.docx) filled from a map of names to values.
//
// The syntax is that of the common Python docx-template tools (see
// docx_expr.h for expressions): {{ name }} prints a value, {% if %} ...
// {% elif %} ... {% else %} ... {% endif %} and {% for x in list %} ...
// {% endfor %} (with loop.index, loop.first, ...) choose and repeat, {# #} is
// a comment. {%p ... %}, {%tr ... %}, {%tc ... %} and {%r ... %} put the
// statement in place of the whole paragraph, table row, table cell or run that
// holds it, so that a loop repeats rows or a condition drops a paragraph.
//
// Tags are found in the text of each paragraph, however Word split it into
// runs (formatting, spell-check marks, bookmarks): a tag renders as if typed
// in the run where it starts, with that run's formatting. The main document,
// its headers, footers, footnotes and endnotes are rendered (text boxes and
// tables inside them too); every other part (images, numbering, styles) is
// written back unchanged.
//
// Every value is printed as plain text: XML characters escaped, a line break
// as a line break of the document, a tab as a tab, other control characters
// left out.
//
// A template is read and compiled once by load(); rendering it many times
// only evaluates the tags, and the parts that do not change are compressed
// once. A malformed tag is found by load() (Status::TemplateError); a tag
// that cannot be evaluated with the given values (a comparison of a text with
// a number, a loop over a name that is not there) by render_to(). Nothing is
// written then.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/docx/docx_package.h"
#include "platform/docx/docx_value.h"

namespace veltara::docx {

struct TemplateOptions {
    // A paragraph holding a page break is added at the end of the body, so
    // that documents joined one after the other each begin on a new page.
    bool page_break_at_end = false;
};

class Template {
public:
    Template();
    ~Template();
    Template(Template&&) noexcept;
    Template& operator=(Template&&) noexcept;

    static Outcome load(const fs::path& file, Template& out, const TemplateOptions& options = {});

    // Renders the template with `context` and writes the document to `file`
    // (through a temporary name: a failed render or write leaves nothing).
    Outcome render_to(const Map& context, const fs::path& file) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltara::docx
