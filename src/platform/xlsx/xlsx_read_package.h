// The parts of an opened workbook package: relationships, the sheet list, the
// styles table and the shared strings. Each is read once per workbook and kept,
// so that later readers (cell styles, merged ranges, hyperlinks, comments) can
// start from the same place: every sheet keeps its part path, and its own
// relationships are read on demand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_types.h"
#include "platform/xlsx/xlsx_read_xml.h"
#include "platform/xlsx/zip_archive.h"

namespace veltara::xlsx {

struct Relationship {
    std::string id;
    std::string type;    // full type URI
    std::string target;  // resolved part name inside the package ("xl/worksheets/sheet1.xml"), or the URI if external
    bool external = false;
};

// Relationships of one part, in file order.
struct Relationships {
    std::vector<Relationship> items;
    const Relationship* by_id(std::string_view id) const;
    // First internal relationship whose type ends with "/" + kind ("worksheet", "styles", ...).
    const Relationship* by_type(std::string_view kind) const;
};

// Name of the relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string rels_part_of(std::string_view part);
// Resolves a relationship target written in `source_part`: relative to the
// source's folder, or absolute from the package root ("/xl/..."); "." and ".."
// are folded, %XX escapes decoded. Nullopt when it climbs out of the package.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target);

// Number format ids that Excel shows as dates or times without a format code.
bool is_builtin_date_format(std::uint32_t id);
// A custom format code that shows a date or time: a d, m, y, h or s outside
// quoted text, [brackets] and escaped characters.
bool is_date_format_code(std::string_view code);
// A format that shows an elapsed time ("[h]:mm:ss", "[mm]:ss", "[s]"): the
// built-in id 46, or a code with hours, minutes or seconds in brackets
// outside quoted text. Its number is a duration, not a point in time.
bool is_elapsed_format(std::uint32_t id, std::string_view code);

// The styles part, as far as reading values needs it.
struct Styles {
    std::vector<bool> xf_is_date;     // cellXfs: the style shows a date or time
    std::vector<bool> xf_is_elapsed;  // cellXfs: the style shows an elapsed time
    bool is_date(std::uint32_t style) const { return style < xf_is_date.size() && xf_is_date[style]; }
    bool is_elapsed(std::uint32_t style) const { return style < xf_is_elapsed.size() && xf_is_elapsed[style]; }
};

// Shared strings, all in one arena.
struct SharedStrings {
    std::string arena;
    std::vector<std::uint64_t> starts;  // size() + 1 entries once loaded
    std::size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view at(std::size_t i) const {
        return std::string_view(arena).substr(starts[i], starts[i + 1] - starts[i]);
    }
};

// Decodes the _xHHHH_ escapes of stored strings ("_x000D_" is a carriage
// return, "_x005F_" a literal underscore) from position `from` on, in place.
void unescape_stored_string(std::string& s, std::size_t from = 0);

// A zip entry as a byte source of the XML scanner. A big entry is inflated
// on a thread of its own, a few chunks ahead of the scanner, so that
// inflating and scanning take their time side by side; a failure there is
// thrown by read() in the scanner's thread, where it would have happened.
class EntrySource : public ByteSource {
public:
    explicit EntrySource(ZipEntryStream& s);
    ~EntrySource() override;
    EntrySource(const EntrySource&) = delete;
    EntrySource& operator=(const EntrySource&) = delete;

    std::size_t read(char* buf, std::size_t n) override;
    std::size_t size_hint() const override { return static_cast<std::size_t>(declared_size_); }

    // Bytes handed to the scanner so far, and the sizes of the entry from
    // the zip directory (hints only).
    std::uint64_t consumed() const { return consumed_; }
    std::uint64_t declared_size() const { return declared_size_; }
    std::uint64_t compressed_size() const { return compressed_size_; }

    // Entries from this size on are inflated ahead, on a thread of their own.
    static constexpr std::uint64_t kAheadFrom = 4ull << 20;

private:
    struct Ahead;
    ZipEntryStream& s_;
    std::uint64_t declared_size_;
    std::uint64_t compressed_size_;
    std::uint64_t consumed_ = 0;
    std::unique_ptr<Ahead> ahead_;
};

struct SheetEntry {
    std::string name;
    std::string rel_id;
    std::string part;   // "" when the relationship is missing
    std::string state;  // "", "hidden" or "veryHidden"
};

class Package {
public:
    explicit Package(const std::filesystem::path& file);

    const std::string& label() const { return label_; }
    const std::string& workbook_part() const { return workbook_part_; }
    const Relationships& workbook_rels() const { return workbook_rels_; }
    const std::vector<SheetEntry>& sheets() const { return sheets_; }
    bool date1904() const { return date1904_; }

    const SheetEntry* sheet(std::string_view name) const;
    // The sheet of this name, for reading: XlsxError when the workbook has no
    // such sheet or its part is missing.
    const SheetEntry& sheet_with_part(std::string_view name) const;
    // The part a workbook relationship of this kind ("styles", "theme", ...)
    // points to, else `fallback`; "" when neither is in the package.
    std::string related_part(std::string_view kind, std::string_view fallback) const;
    const Styles& styles();                 // read on first use
    const SharedStrings& shared_strings();  // read on first use
    Relationships rels_of(std::string_view part);

    // Streams a part through the XML scanner's reused buffer.
    ZipEntryStream open_part(std::string_view part);
    bool has_part(std::string_view part) const { return zip_.has(part); }
    // Small parts are parsed whole; none of them is legitimately this big.
    static constexpr std::uint64_t kMaxSmallPart = 256ull << 20;
    // A small part whole (XlsxError past `cap` bytes or when it is missing).
    std::string read_small(std::string_view part, std::uint64_t cap = kMaxSmallPart);
    std::vector<char>& buffer() { return buffer_; }

    // XlsxError with the file's name and a reason.
    [[noreturn]] void fail(const std::string& reason) const;
    [[noreturn]] void fail_part(std::string_view part, const std::exception& e) const;

private:
    std::string label_;
    ZipArchive zip_;
    std::string workbook_part_;
    Relationships workbook_rels_;
    std::vector<SheetEntry> sheets_;
    bool date1904_ = false;
    std::optional<Styles> styles_;
    std::optional<SharedStrings> sst_;
    std::vector<char> buffer_;

    void load_workbook();
};

}  // namespace veltara::xlsx
