// A .docx package held in memory: its parts by name, read under the limits
// of the zip reader (xlsx/zip_archive.h), and written back as a new zip.
//
// Writing goes to a temporary name in the target folder that is renamed to
// the final name at the end, so no half-written document is ever left behind.
// Package parts that do not change between documents can be compressed once
// (ZipItem) and written many times.
//
// Nothing here throws for faults of the input or of the file system: every
// operation returns an Outcome with a status, a detail for the error log and,
// for file-system faults, the system's error code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace veltara::docx {

namespace fs = std::filesystem;

enum class Status {
    Ok,
    CannotOpen,     // the file is missing or cannot be read (see `error`)
    NotDocx,        // no zip, or no Word document inside
    Damaged,        // a part cannot be inflated or its XML is broken
    TemplateError,  // a tag of the template is malformed or cannot be evaluated
    WriteFailed,    // the document cannot be written (see `error`)
};

struct Outcome {
    Status status = Status::Ok;
    std::string detail;    // what happened, for the error log
    std::error_code error;  // CannotOpen, WriteFailed: the system's error, when there is one
    bool ok() const { return status == Status::Ok; }
    static Outcome fail(Status s, std::string detail, std::error_code ec = {}) {
        return Outcome{s, std::move(detail), ec};
    }
};

// One entry as it is written into the zip: compressed (or stored) once.
struct ZipItem {
    std::string name;
    std::string bytes;  // as stored in the zip
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // inflated size
    bool deflated = false;
};
// Media (images and other binary parts) are stored, XML is deflated.
ZipItem make_zip_item(std::string name, std::string_view data);

// Writes the items in order into `file` (through a temporary name).
Outcome write_zip(const fs::path& file, const std::vector<const ZipItem*>& items);

struct Part {
    std::string name;  // zip entry name, no leading "/"
    std::string data;
};

// A relationship of a part (word/_rels/document.xml.rels).
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

// Relationship types by their last path segment ("image", "header", ...).
std::string_view relationship_kind(std::string_view type);

class Package {
public:
    // Reads every part of the file.
    static Outcome read(const fs::path& file, Package& out);

    const std::vector<Part>& parts() const { return parts_; }
    const std::string* find(std::string_view name) const;
    std::string* find(std::string_view name);
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // Adds the part, or replaces its data when it exists.
    void set(std::string_view name, std::string data);

    // The main document part ("word/document.xml"), from the package relationships.
    const std::string& main_part() const { return main_part_; }

    Outcome save(const fs::path& file) const;

private:
    std::vector<Part> parts_;
    std::string main_part_;
};

// "word/document.xml" -> "word/_rels/document.xml.rels"
std::string rels_part_of(std::string_view part);
// A relationship target resolved against the folder of its source part;
// a target beginning with "/" is taken from the package root.
std::string resolve_target(std::string_view source_part, std::string_view target);
// The relationships in a .rels part (empty when the XML is broken).
std::vector<Relationship> parse_relationships(std::string_view rels_xml);

// Reading XML with the options every part of ours needs (blank text kept).
unsigned xml_parse_options();

}  // namespace veltara::docx
