/*
 * Reads a .docx zip into memory as named parts, finds the main Word part, and writes parts back as
 * a new zip laid out by hand over zlib. Package::read fills the parts through read_parts, follows
 * the root relationships to the main part and checks its content type before it reports success.
 * On the way out, make_zip_item turns a name and its data into a ZipItem, build_zip lays the items
 * out in one string, and write_file_through_temp puts that on disk. A ZipItem carries its CRC,
 * sizes and method, so one compressed earlier can go into many files.
 */
#include "platform/docx/docx_package.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <pugixml.hpp>

#include "core/folders.h"
#include "platform/xlsx/zip_archive.h"

namespace veltara::docx {

namespace {

// A package larger than this when inflated is no document of a school.
constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Formats that are compressed already gain nothing from deflate.
bool is_stored_format(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = lower_ascii(name.substr(dot + 1));
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "zip" || ext == "docx" ||
           ext == "xlsx" || ext == "pptx";
}

// Compresses in a single call. An empty result means failure, which make_zip_item takes as the
// sign to store the data uncompressed instead.
std::string deflate_raw(std::string_view data) {
    z_stream zs{};
    // The negative window size asks zlib for a bare deflate stream, the form a zip entry holds;
    // the usual zlib header and checksum would make the entry unreadable.
    if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives room for the worst case, so one call with Z_FINISH can reach
    // Z_STREAM_END; the string is then cut to the bytes really produced.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::string();
}

// Appends the low 16 bits, lowest byte first as zip requires, whatever the byte order of the
// machine. Through put32, 0x04034b50 becomes the bytes 50 4B 03 04.
void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// 1 January 1980, the earliest time a zip entry can carry.
constexpr std::uint32_t kDosTime = 0;
// Years since 1980 from bit 9 up, month from bit 5, day below: 0 + 32 + 1 = 33. A fixed time keeps
// the moment of saving out of the bytes.
constexpr std::uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint32_t kUtf8Names = 0x0800;

// The fields the local header and the central directory share.
void put_entry_fields(std::string& s, const ZipItem& item) {
    put16(s, 20);  // version needed: deflate
    put16(s, kUtf8Names);
    put16(s, item.deflated ? 8 : 0);
    put16(s, kDosTime);
    put16(s, kDosDate);
    put32(s, item.crc);
    // Compressed size first, inflated size second; they are equal for a stored item. build_zip has
    // already refused values that would not fit 32 bits.
    put32(s, static_cast<std::uint32_t>(item.bytes.size()));
    put32(s, static_cast<std::uint32_t>(item.size));
    put16(s, static_cast<std::uint32_t>(item.name.size()));
    put16(s, 0);  // extra field
}

void put_local_header(std::string& s, const ZipItem& item) {
    put32(s, 0x04034b50);
    put_entry_fields(s, item);
    s += item.name;
}

void put_central_header(std::string& s, const ZipItem& item, std::uint32_t offset) {
    put32(s, 0x02014b50);
    put16(s, 20);  // made by: MS-DOS, version 2.0
    put_entry_fields(s, item);
    put16(s, 0);  // comment
    put16(s, 0);  // disk
    put16(s, 0);  // internal attributes
    put32(s, 0);  // external attributes
    put32(s, offset);
    s += item.name;
}

void put_end_record(std::string& s, std::size_t count, std::uint32_t dir_size, std::uint32_t dir_offset) {
    put32(s, 0x06054b50);
    put16(s, 0);
    put16(s, 0);
    put16(s, static_cast<std::uint32_t>(count));
    put16(s, static_cast<std::uint32_t>(count));
    put32(s, dir_size);
    put32(s, dir_offset);
    put16(s, 0);
}

// The whole zip in memory; false when it would need the 64-bit extensions.
bool build_zip(const std::vector<const ZipItem*>& items, std::string& out) {
    if (items.size() > 0xFFFF) return false;
    // Offsets are positions in out, so out must come in empty, as write_zip passes it. They are
    // kept because the central directory, written after all the data, points back to each local
    // header.
    std::vector<std::uint32_t> offsets;
    offsets.reserve(items.size());
    for (const ZipItem* item : items) {
        // Tested before the casts: an offset or size past 32 bits would wrap to a small number and
        // lead readers to the wrong place.
        if (item->bytes.size() > 0xFFFFFFFFu || item->size > 0xFFFFFFFFu || out.size() > 0xFFFFFFFFu) return false;
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put_local_header(out, *item);
        out += item->bytes;
    }
    const std::size_t dir_offset = out.size();
    for (std::size_t i = 0; i < items.size(); ++i) put_central_header(out, *items[i], offsets[i]);
    // The offset and the size of the directory are both at most out.size(), so this one test
    // covers the two casts below.
    if (out.size() > 0xFFFFFFFFu) return false;
    put_end_record(out, items.size(), static_cast<std::uint32_t>(out.size() - dir_offset),
                   static_cast<std::uint32_t>(dir_offset));
    return true;
}

// A stream need not set errno when it fails; EIO stands in then, so the caller does not get a code
// that means success.
std::error_code last_errno() { return std::error_code(errno ? errno : EIO, std::generic_category()); }

// Writes under a temporary name and renames it into place. The temporary file lies in the target's
// own folder so that the rename stays within one file system; it is removed when the write or the
// rename fails.
Outcome write_file_through_temp(const fs::path& file, const std::string& bytes) {
    std::error_code ec;
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = fs::current_path(ec);
    if (!fs::is_directory(folder, ec))
        return Outcome::fail(Status::WriteFailed, "no folder for " + path_text(file),
                             std::make_error_code(std::errc::no_such_file_or_directory));
    if (fs::is_directory(file, ec))
        return Outcome::fail(Status::WriteFailed, "a folder has the name of " + path_text(file),
                             std::make_error_code(std::errc::is_a_directory));
    const fs::path temp = temp_name_in(folder);
    {
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return Outcome::fail(Status::WriteFailed, "cannot create " + path_text(temp), last_errno());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed by hand, not by the destructor, because buffered bytes may be written only now,
        // and a failure such as a full disk must still show in the test below.
        out.close();
        if (!out) {
            const auto err = last_errno();
            fs::remove(temp, ec);
            return Outcome::fail(Status::WriteFailed, "cannot write " + path_text(temp), err);
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        // A separate code for the clean-up keeps the rename's error in ec for the Outcome.
        std::error_code rm;
        fs::remove(temp, rm);
        return Outcome::fail(Status::WriteFailed, "cannot create " + path_text(file) + ": " + ec.message(), ec);
    }
    return {};
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Fills parts in zip order and turns exceptions of the zip reader into statuses. After a failure
// the parts read so far stay in the vector.
Outcome read_parts(const fs::path& file, std::vector<Part>& parts) {
    try {
        xlsx::ZipArchive zip(file);
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < zip.entry_count(); ++i) {
            std::string name = zip.entry_name(i);
            if (name.empty() || name.back() == '/') continue;
            std::string data = zip.read_all(i);
            total += data.size();
            if (total > kMaxPackageBytes) return Outcome::fail(Status::Damaged, "the document inflates past 1 GiB");
            parts.push_back({std::move(name), std::move(data)});
        }
    } catch (const xlsx::ZipError& e) {
        switch (e.kind()) {
            case xlsx::ZipError::Kind::NotZip: return Outcome::fail(Status::NotDocx, e.what());
            case xlsx::ZipError::Kind::Unreadable:
                return Outcome::fail(Status::CannotOpen, e.what(), std::make_error_code(std::errc::io_error));
            default: return Outcome::fail(Status::Damaged, e.what());
        }
    }
    return {};
}

// The content type of the main part names a Word document (or template).
bool is_word_document(const std::string& content_types, const std::string& main_part) {
    pugi::xml_document doc;
    if (!doc.load_buffer(content_types.data(), content_types.size(), pugi::parse_default)) return false;
    // PartName begins with a slash, zip entry names do not. Case is ignored, and the first
    // Override for the part decides.
    const std::string name = "/" + main_part;
    for (pugi::xml_node o : doc.document_element().children("Override")) {
        if (!ieq(o.attribute("PartName").value(), name)) continue;
        const std::string_view type = o.attribute("ContentType").value();
        return type.find("wordprocessingml") != std::string_view::npos || type.find("ms-word") != std::string_view::npos;
    }
    return false;
}

}  // namespace

// By default pugixml drops text made of blanks alone, which would lose a w:t holding a single
// space between two words. The declaration is kept as a node so that Emitter can write it out
// again.
unsigned xml_parse_options() { return pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration; }

// Keeps bytes and the deflated flag in agreement, since put_entry_fields derives the method from
// the flag. CRC and size are those of the uncompressed data. Empty data, and data that deflate_raw
// could not compress, are stored.
ZipItem make_zip_item(std::string name, std::string_view data) {
    ZipItem item;
    item.name = std::move(name);
    item.size = data.size();
    item.crc = static_cast<std::uint32_t>(
        crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
    if (!is_stored_format(item.name) && !data.empty()) {
        item.bytes = deflate_raw(data);
        item.deflated = !item.bytes.empty();
    }
    if (!item.deflated) item.bytes.assign(data);
    return item;
}

Outcome write_zip(const fs::path& file, const std::vector<const ZipItem*>& items) {
    std::string bytes;
    if (!build_zip(items, bytes))
        return Outcome::fail(Status::WriteFailed, "the document is too large for a zip without 64-bit extensions",
                             std::make_error_code(std::errc::file_too_large));
    return write_file_through_temp(file, bytes);
}

// The result points into type and lives no longer than it does; a type without a slash comes back
// whole.
std::string_view relationship_kind(std::string_view type) {
    const auto slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string rels_part_of(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

// Source word/document.xml with target ../media/a%20b.png joins to word/../media/a b.png; the
// segment word is pushed and taken off again, which leaves media/a b.png, the form of a zip entry
// name.
std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string t = percent_decoded(target);
    std::vector<std::string> segments;
    if (!t.empty() && t[0] == '/') {
        t.erase(0, 1);
    } else {
        const auto slash = source_part.rfind('/');
        if (slash != std::string_view::npos) t = std::string(source_part.substr(0, slash + 1)) + t;
    }
    std::size_t start = 0;
    while (start <= t.size()) {
        const auto end = std::min(t.find('/', start), t.size());
        const std::string seg = t.substr(start, end - start);
        if (seg == "..") {
            // A .. above the root is ignored, so the result stays inside the package.
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

std::vector<Relationship> parse_relationships(std::string_view rels_xml) {
    std::vector<Relationship> out;
    pugi::xml_document doc;
    if (!doc.load_buffer(rels_xml.data(), rels_xml.size(), xml_parse_options())) return out;
    for (pugi::xml_node r : doc.document_element().children("Relationship")) {
        Relationship rel;
        rel.id = r.attribute("Id").value();
        rel.type = r.attribute("Type").value();
        rel.target = r.attribute("Target").value();
        rel.external = ieq(r.attribute("TargetMode").value(), "External");
        out.push_back(std::move(rel));
    }
    return out;
}

// out is emptied first and filled step by step, so its content counts only when the Outcome is ok.
// The usual word/document.xml is tried when the relationships name no main part.
Outcome Package::read(const fs::path& file, Package& out) {
    out = Package();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return Outcome::fail(Status::CannotOpen, "no file " + path_text(file),
                             ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    if (Outcome r = read_parts(file, out.parts_); !r.ok()) return r;
    const std::string* types = out.find("[Content_Types].xml");
    if (!types) return Outcome::fail(Status::NotDocx, path_text(file) + " has no [Content_Types].xml");
    if (const std::string* rels = out.find("_rels/.rels")) {
        for (const auto& r : parse_relationships(*rels))
            if (relationship_kind(r.type) == "officeDocument" && !r.external) out.main_part_ = resolve_target("", r.target);
    }
    if (out.main_part_.empty() && out.has("word/document.xml")) out.main_part_ = "word/document.xml";
    if (out.main_part_.empty() || !out.has(out.main_part_) || !is_word_document(*types, out.main_part_))
        return Outcome::fail(Status::NotDocx, path_text(file) + " holds no Word document");
    return {};
}

// An exact match wins over one that differs in case, and among equals the first entry wins. The
// pointer leads into parts_ and may dangle once set adds a part.
const std::string* Package::find(std::string_view name) const {
    for (const auto& p : parts_)
        if (p.name == name) return &p.data;
    for (const auto& p : parts_)
        if (ieq(p.name, name)) return &p.data;
    return nullptr;
}

std::string* Package::find(std::string_view name) {
    return const_cast<std::string*>(static_cast<const Package*>(this)->find(name));
}

void Package::set(std::string_view name, std::string data) {
    if (std::string* p = find(name)) {
        *p = std::move(data);
        return;
    }
    parts_.push_back({std::string(name), std::move(data)});
}

Outcome Package::save(const fs::path& file) const {
    std::vector<ZipItem> items;
    items.reserve(parts_.size());
    // [Content_Types].xml comes first, as every writer puts it.
    for (const auto& p : parts_)
        if (p.name == "[Content_Types].xml") items.push_back(make_zip_item(p.name, p.data));
    for (const auto& p : parts_)
        if (p.name != "[Content_Types].xml") items.push_back(make_zip_item(p.name, p.data));
    // Pointers are taken once items is complete, since a growing vector could move its elements.
    std::vector<const ZipItem*> ptrs;
    for (const auto& i : items) ptrs.push_back(&i);
    return write_zip(file, ptrs);
}

}  // namespace veltara::docx
