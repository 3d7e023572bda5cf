// Joining .docx documents into one: the body of each further document is
// appended to the body of the first (the master), whose sections, page
// setup, headers, footers and settings rule the result.
//
// What an appended document brings along is kept intact:
//  - images, hyperlinks, embedded objects and the parts they need are copied
//    with new relationship ids; a part equal byte for byte to one the result
//    already holds (the logo of a template) is shared, not copied again;
//  - numbered lists keep their numbering and begin anew in every appended
//    document, as they would in the document alone; numbering that comes
//    from a paragraph style included;
//  - styles the result does not have are copied (the result's own styles of
//    the same name win);
//  - footnotes and endnotes are copied with new numbers;
//  - drawing and bookmark ids are renumbered, so that no two objects of the
//    result share one (a word processor would ask to repair the file).
// The last section properties of an appended document are dropped. Comments
// of appended documents are not carried over.
//
// No page break is added here: a document that must begin on a new page
// ends with a break of its own (TemplateOptions::page_break_at_end).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/docx/docx_package.h"

namespace veltara::docx {

class Composer {
public:
    Composer();
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // Reads the master document.
    Outcome start(const fs::path& master);
    // Appends the body of a further document.
    Outcome append(const fs::path& document);
    // Writes the result (through a temporary name).
    Outcome save(const fs::path& file);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltara::docx
