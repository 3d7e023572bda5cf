/*
 * Opens an .xlsx archive, finds its workbook, sheets and related parts, and loads the
 * number-format flags and shared strings. Constructing a Package checks the file, opens the zip,
 * then follows the relationships to the workbook part and its sheet list; styles and shared
 * strings are parsed on first request and kept. Big entries are inflated by a background thread
 * and handed to the XML scanner in chunks. Failures of the zip and XML layers are turned into
 * XlsxError with the file label and, where known, the part. The remaining functions resolve part
 * names, classify number formats and decode escaped text.
 */
#include "platform/xlsx/xlsx_read_package.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/folders.h"
#include "platform/xlsx/xlsx_read_xml.h"

namespace veltara::xlsx {

namespace {

// Matches the last path segment of a relationship type, whatever comes before it: kind "styles"
// fits ".../relationships/styles" but not ".../mystyles". The type must be strictly longer than
// the kind, which also keeps the index of the slash from wrapping below zero.
bool ends_with_kind(std::string_view type, std::string_view kind) {
    return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// Returns -1 for a character that is not a hex digit; callers test for that before combining
// digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Checks the file before libzip sees it, for clearer messages than "not a zip".
// Returns the file name used in messages.
std::string precheck(const std::filesystem::path& file) {
    std::string label = file_name_text(file);
    std::error_code ec;
    auto st = std::filesystem::status(file, ec);
    // A status error, such as an unreadable folder on the way, is reported as "not found" too.
    // status() follows symbolic links, so a link to a workbook passes.
    if (ec || !std::filesystem::exists(st))
        throw XlsxError("Файл не найден: " + path_text(file) + " (file not found)");
    if (!std::filesystem::is_regular_file(st))
        throw XlsxError("Это не файл, а папка или устройство: " + path_text(file) + " (not a regular file)");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw XlsxError("Файл не удалось открыть для чтения: " + label + " (cannot open the file for reading)");
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) throw XlsxError("Файл пуст (0 байт): " + label + " (empty file)");
    static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Compared only when all 8 bytes were read. This test comes before the "PK" one, which would
    // also reject such a file but with a message that does not tell the user how to convert it.
    if (got == 8 && std::equal(head, head + 8, ole))
        throw XlsxError("Файл защищён паролем или сохранён в старом формате Excel 97-2003 (.xls): " + label +
                        ". Откройте его в Excel и сохраните как книгу .xlsx без пароля "
                        "(encrypted or legacy .xls workbook)");
    // Only the first two bytes are compared; whether the archive is really readable is decided
    // when the constructor opens it.
    if (got < 4 || head[0] != 'P' || head[1] != 'K')
        throw XlsxError("Файл не является книгой Excel (.xlsx) или повреждён: " + label + " (not a zip archive)");
    return label;
}

}  // namespace

// The inflating thread of a big entry and the chunks it has ready.
struct EntrySource::Ahead {
    static constexpr std::size_t kChunk = 256 * 1024;
    // With one chunk being read and one being filled, at most five buffers of 256 KB exist (1.25
    // MB), because the worker allocates only when free_ is empty and fewer than four chunks are
    // ready.
    static constexpr std::size_t kDepth = 4;  // chunks inflated ahead at most

    struct Chunk {
        std::vector<char> data;
        std::size_t size = 0;
    };

    // From here on the worker is the only user of the stream, which must outlive this object.
    explicit Ahead(ZipEntryStream& in) : in_(in), worker_([this] { run(); }) {}
    ~Ahead() {
        {
            // The flag is set under the lock so that the worker cannot test its condition, miss
            // the notify and then sleep forever. join() waits for a read already under way, which
            // is at most one chunk.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    // Hands out the rest of the current chunk at most, so a short count does not mean the end; for
    // a nonzero n, 0 does. The lock is taken only when a chunk is used up, not on each call.
    std::size_t read(char* buf, std::size_t n) {
        if (pos_ == current_.size) {
            std::unique_lock lock(mutex_);
            // The used buffer goes back to the worker for reuse. The size test skips the initial
            // chunk and one already moved away, which hold no buffer.
            if (current_.data.size()) free_.push_back(std::move(current_));
            // Wakes a worker that went to sleep on a full queue. Taking a chunk below does not
            // notify, so without this call the queue would drain and both threads would wait for
            // each other.
            changed_.notify_all();
            changed_.wait(lock, [&] { return !ready_.empty() || done_; });
            // Ready chunks are delivered before an error is looked at, so a failure surfaces only
            // after all data inflated ahead of it has been read. A repeated call after the error
            // throws it again.
            if (ready_.empty()) {
                if (error_) std::rethrow_exception(error_);
                current_ = Chunk{};
                pos_ = 0;
                return 0;
            }
            current_ = std::move(ready_.front());
            ready_.pop_front();
            pos_ = 0;
        }
        n = std::min(n, current_.size - pos_);
        std::memcpy(buf, current_.data.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    void run() {
        try {
            for (;;) {
                Chunk c;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stop_ || ready_.size() < kDepth; });
                    // Leaves without setting done_; stop_ is set only by the destructor, when no
                    // reader is waiting any more.
                    if (stop_) return;
                    if (!free_.empty()) {
                        c = std::move(free_.back());
                        free_.pop_back();
                    }
                }
                if (c.data.size() < kChunk) c.data.resize(kChunk);
                // Inflating runs without the lock, so the reader can take ready chunks meanwhile.
                // The chunk belongs to this thread alone until it is pushed.
                c.size = in_.read(c.data.data(), kChunk);
                std::lock_guard lock(mutex_);
                if (c.size == 0) break;
                ready_.push_back(std::move(c));
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            // An exception must not leave the thread function, as that would end the program; it
            // is stored and rethrown on the reader's thread.
            error_ = std::current_exception();
        }
        // The locks taken inside the try and catch blocks are already released here. done_ is set
        // after error_, so a reader that sees done_ also sees the error.
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    ZipEntryStream& in_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_;
    std::vector<Chunk> free_;
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr error_;
    // The scanner's side.
    Chunk current_;
    std::size_t pos_ = 0;
    std::thread worker_;  // last: started once everything above is set up
};

// Both sizes are read before the worker starts, since afterwards the stream belongs to the worker.
// Entries whose declared size is below kAheadFrom are read directly, without a thread.
EntrySource::EntrySource(ZipEntryStream& s)
    : s_(s), declared_size_(s.declared_size()), compressed_size_(s.compressed_size()) {
    if (declared_size_ >= kAheadFrom) ahead_ = std::make_unique<Ahead>(s);
}

// Defined here because destroying the unique_ptr needs the complete Ahead type.
EntrySource::~EntrySource() = default;

std::size_t EntrySource::read(char* buf, std::size_t n) {
    const std::size_t got = ahead_ ? ahead_->read(buf, n) : s_.read(buf, n);
    // Counts the bytes handed to the caller, not those the worker has inflated ahead.
    consumed_ += got;
    return got;
}

// Gives the first match, external ones included. The pointer refers into items and is valid only
// while that list is unchanged.
const Relationship* Relationships::by_id(std::string_view id) const {
    for (const auto& r : items)
        if (r.id == id) return &r;
    return nullptr;
}

// External relationships are skipped because their target is kept as written in the file and is
// not a part name.
const Relationship* Relationships::by_type(std::string_view kind) const {
    for (const auto& r : items)
        if (!r.external && ends_with_kind(r.type, kind)) return &r;
    return nullptr;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name gives "_rels/.rels", the
// relationships of the package itself.
std::string rels_part_of(std::string_view part) {
    auto slash = part.rfind('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

// Turns a target into an archive name without a leading slash: "../comments1.xml" seen from
// "xl/worksheets/sheet1.xml" gives "xl/comments1.xml", and "/xl/styles.xml" gives "xl/styles.xml".
// Returns nullopt when the path climbs above the archive root or nothing is left of it.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target) {
    std::string t;
    for (std::size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        // Escapes are decoded before the path is split, so an encoded slash or dot acts like a
        // plain one. A '%' without two hex digits after it stays as it is.
        if (c == '%' && i + 2 < target.size() && hex_value(target[i + 1]) >= 0 && hex_value(target[i + 2]) >= 0) {
            t.push_back(static_cast<char>(hex_value(target[i + 1]) * 16 + hex_value(target[i + 2])));
            i += 2;
        } else {
            t.push_back(c == '\\' ? '/' : c);
        }
    }
    std::string joined;
    if (!t.empty() && t[0] == '/') {
        joined = t.substr(1);
    } else {
        auto slash = source_part.rfind('/');
        if (slash != std::string_view::npos) joined = std::string(source_part.substr(0, slash + 1));
        joined += t;
    }
    std::vector<std::string> segs;
    std::size_t start = 0;
    // The last segment ends at size(), which moves start to size() + 1 and ends the loop.
    while (start <= joined.size()) {
        auto slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        std::string seg = joined.substr(start, slash - start);
        if (seg == "..") {
            if (segs.empty()) return std::nullopt;
            segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(std::move(seg));
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : segs) {
        if (!out.empty()) out.push_back('/');
        out += s;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Meant for ids without a code of their own in the file; styles() judges by the custom code when
// there is one.
bool is_builtin_date_format(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

namespace {

// Walks a number format code: `on_bracket` is given the text inside each
// [bracket], `on_char` each character outside quoted text, brackets and
// escapes. True as soon as either says true.
template <class OnBracket, class OnChar>
bool any_in_format_code(std::string_view code, OnBracket on_bracket, OnChar on_char) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
            case '"':
            case '[': {
                auto q = code.find(c == '"' ? '"' : ']', i + 1);
                // An unclosed quote or bracket ends the walk with false; anything found earlier
                // has already returned true.
                if (q == std::string_view::npos) return false;
                if (c == '[' && on_bracket(code.substr(i + 1, q - i - 1))) return true;
                i = q;
                break;
            }
            case '\\':
            case '_':
            case '*':
                ++i;  // the next character is shown as is, or is padding
                break;
            default:
                if (on_char(c)) return true;
                break;
        }
    }
    return false;
}

}  // namespace

// One date or time letter anywhere is enough, in any section of the code. "yyyy-mm-dd" is a date;
// "[Red]0.00" is not, since the 'd' stands in brackets, and neither is 0 "days", since the letters
// are quoted.
bool is_date_format_code(std::string_view code) {
    return any_in_format_code(
        code, [](std::string_view) { return false; },
        [](char c) {
            switch (c) {
                case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
                case 'h': case 'H': case 's': case 'S':
                    return true;
                default:
                    return false;
            }
        });
}

bool is_elapsed_format(std::uint32_t id, std::string_view code) {
    // An empty code means a built-in format, so the id decides.
    if (code.empty()) return id == 46;
    // One of h, m, s repeated in brackets: "[h]", "[mm]", "[ss]".
    return any_in_format_code(
        code,
        [](std::string_view inside) {
            // Setting bit 0x20 folds ASCII letters to lower case, so "[HH]" counts like "[hh]".
            // "[Red]" fails on its first letter and "[hm]" on its second.
            const char first = inside.empty() ? '\0' : static_cast<char>(inside[0] | 0x20);
            return (first == 'h' || first == 'm' || first == 's') &&
                   std::all_of(inside.begin(), inside.end(), [&](char c) { return (c | 0x20) == first; });
        },
        [](char) { return false; });
}

// Decodes _xHHHH_ escapes in s from position `from` on: "_x0041_" becomes "A". Bytes before `from`
// stay untouched, so the last string of a shared buffer can be decoded in place.
void unescape_stored_string(std::string& s, std::size_t from) {
    auto at = s.find("_x", from);
    if (at == std::string::npos) return;
    std::string out;
    std::size_t i = at;
    while (i < s.size()) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            int cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                int h = hex_value(s[i + k]);
                if (h < 0) {
                    ok = false;
                    break;
                }
                cp = cp * 16 + h;
            }
            if (ok) {
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // never a lone surrogate
                append_utf8(out, static_cast<unsigned long>(cp));
                // Skips all seven characters, and the decoded one is not looked at again. That is
                // how an escaped underscore protects what follows: "_x005F_x000D_" gives the
                // literal text "_x000D_".
                i += 7;
                continue;
            }
        }
        out.push_back(s[i]);
        ++i;
    }
    s.resize(at);
    s += out;
}

// label_ is used by the lambda that opens the zip, so it has to be declared before zip_ in the
// class. The lambda is there to translate a ZipError inside the initializer list.
Package::Package(const std::filesystem::path& file)
    : label_(precheck(file)),
      zip_([&]() -> ZipArchive {
          try {
              return ZipArchive(file);
          } catch (const ZipError& e) {
              if (e.kind() == ZipError::Kind::NotZip)
                  throw XlsxError("Файл не является книгой Excel (.xlsx) или повреждён: " + label_ +
                                  " (not a zip archive: " + e.what() + ")");
              throw XlsxError("Файл не удалось открыть: " + label_ + " (" + e.what() + ")");
          }
      }()) {
    load_workbook();
}

// Throws on every path. Callers rely on this: they dereference an index right after the check, and
// read_small and open_part end in a catch without a return value.
void Package::fail(const std::string& reason) const {
    throw XlsxError("Файл повреждён или не является книгой Excel: " + label_ + " (" + reason + ")");
}

void Package::fail_part(std::string_view part, const std::exception& e) const {
    // A part over the size limit gets its own message, as the file may be intact and merely too
    // big.
    if (const auto* z = dynamic_cast<const ZipError*>(&e); z && z->kind() == ZipError::Kind::TooLarge)
        throw XlsxError("Файл слишком велик для чтения или повреждён: " + label_ + " (part " + std::string(part) +
                        ": " + e.what() + ")");
    fail("part " + std::string(part) + ": " + e.what());
}

// Looks for a part by relationship first and by its usual name second; a relationship whose target
// is not in the archive also falls through. Returns "" when neither exists, which styles() and
// shared_strings() treat as an optional part left out.
std::string Package::related_part(std::string_view kind, std::string_view fallback) const {
    if (const auto* r = workbook_rels_.by_type(kind); r && zip_.has(r->target)) return r->target;
    return zip_.has(fallback) ? std::string(fallback) : std::string();
}

const SheetEntry& Package::sheet_with_part(std::string_view name) const {
    const SheetEntry* e = sheet(name);
    if (!e) throw XlsxError("В книге нет листа «" + std::string(name) + "»: " + label_ + " (no such sheet)");
    // load_workbook keeps a sheet whose relationship leads nowhere, so it is still listed and
    // fails only here, when its content is wanted.
    if (e->part.empty() || !zip_.has(e->part)) fail("the part of sheet '" + std::string(name) + "' is missing");
    return *e;
}

std::string Package::read_small(std::string_view part, std::uint64_t cap) {
    auto idx = zip_.find(part);
    if (!idx) fail("missing part " + std::string(part));
    try {
        return zip_.read_all(*idx, cap);
    } catch (const ZipError& e) {
        fail_part(part, e);
    }
}

// Only errors of opening are translated here. Those that occur while the stream is read reach the
// caller, which has to pass them to fail_part itself, as shared_strings() does.
ZipEntryStream Package::open_part(std::string_view part) {
    auto idx = zip_.find(part);
    if (!idx) fail("missing part " + std::string(part));
    try {
        return zip_.open(*idx);
    } catch (const ZipError& e) {
        fail_part(part, e);
    }
}

Relationships Package::rels_of(std::string_view part) {
    Relationships rels;
    std::string rp = rels_part_of(part);
    // Having no relationships is normal for a part and gives an empty list.
    if (!zip_.has(rp)) return rels;
    std::string xml = read_small(rp);
    pugi::xml_document doc;
    try {
        load_small_part(doc, xml);
    } catch (const XmlError& e) {
        fail_part(rp, e);
    }
    for (auto n : doc.document_element().children()) {
        if (n.type() != pugi::node_element || local_name(n.name()) != "Relationship") continue;
        Relationship r;
        r.id = n.attribute("Id").value();
        r.type = n.attribute("Type").value();
        std::string_view mode = n.attribute("TargetMode").value();
        std::string_view target = n.attribute("Target").value();
        if (mode == "External") {
            r.external = true;
            r.target = target;
        } else {
            auto t = resolve_target(part, target);
            // A target that climbs out of the archive is dropped rather than failing the whole
            // file; a later lookup of its id then finds nothing.
            if (!t) continue;
            r.target = *t;
        }
        rels.items.push_back(std::move(r));
    }
    return rels;
}

void Package::load_workbook() {
    // The workbook part: from the package relationships, else from the
    // content types, else the usual name.
    Relationships root = rels_of("");
    // Each later way of finding the workbook runs only if workbook_part_ is still empty, so the
    // order here is the order of preference.
    if (const auto* r = root.by_type("officeDocument"); r && zip_.has(r->target)) workbook_part_ = r->target;
    if (workbook_part_.empty() && zip_.has("[Content_Types].xml")) {
        std::string xml = read_small("[Content_Types].xml");
        pugi::xml_document doc;
        try {
            load_small_part(doc, xml);
        } catch (const XmlError& e) {
            fail_part("[Content_Types].xml", e);
        }
        for (auto n : doc.document_element().children()) {
            if (local_name(n.name()) != "Override") continue;
            std::string_view ct = n.attribute("ContentType").value();
            // Accepts plain and macro-enabled workbooks and templates.
            if (ct.find("spreadsheetml.sheet.main+xml") != std::string_view::npos ||
                ct.find("spreadsheetml.template.main+xml") != std::string_view::npos ||
                ct.find("ms-excel.sheet.macroEnabled.main+xml") != std::string_view::npos ||
                ct.find("ms-excel.template.macroEnabled.main+xml") != std::string_view::npos) {
                auto t = resolve_target("", n.attribute("PartName").value());
                if (t && zip_.has(*t)) workbook_part_ = *t;
                // The first matching entry ends the search even if its part is not in the archive;
                // the usual name is then tried.
                break;
            }
        }
    }
    if (workbook_part_.empty() && zip_.has("xl/workbook.xml")) workbook_part_ = "xl/workbook.xml";
    if (workbook_part_.empty())
        throw XlsxError("Файл не является книгой Excel: в архиве нет книги (workbook.xml): " + label_ +
                        " (zip without a workbook)");

    workbook_rels_ = rels_of(workbook_part_);
    std::string xml = read_small(workbook_part_);
    pugi::xml_document doc;
    try {
        load_small_part(doc, xml);
    } catch (const XmlError& e) {
        fail_part(workbook_part_, e);
    }
    auto wb = doc.document_element();
    if (local_name(wb.name()) != "workbook") fail("part " + workbook_part_ + " holds no workbook");
    if (auto pr = child_local(wb, "workbookPr")) {
        std::string_view v = attr_local(pr, "date1904").value();
        // Both spellings of an XML boolean are accepted; an absent attribute reads as empty text
        // and means false.
        date1904_ = v == "1" || v == "true";
    }
    for (auto s : child_local(wb, "sheets").children()) {
        if (s.type() != pugi::node_element || local_name(s.name()) != "sheet") continue;
        SheetEntry e;
        e.name = s.attribute("name").value();
        e.state = s.attribute("state").value();
        // The relationship id is "r:id"; its prefix varies between writers.
        for (auto a : s.attributes()) {
            std::string_view n = a.name();
            // Requires a prefix and compares only what follows it, so "r:id" and "rel:id" both
            // match while a bare "id" or "sheetId" does not.
            if (n != "id" && local_name(a.name()) == "id") e.rel_id = a.value();
        }
        // An unknown id leaves the part empty, which sheet_with_part reports later.
        if (const auto* r = workbook_rels_.by_id(e.rel_id)) e.part = r->target;
        sheets_.push_back(std::move(e));
    }
}

// The comparison is exact, case included, and the first of several equal names wins.
const SheetEntry* Package::sheet(std::string_view name) const {
    for (const auto& s : sheets_)
        if (s.name == name) return &s;
    return nullptr;
}

// The result is built in a local and stored only once complete, so after an exception nothing
// half-read is kept and the next call starts over.
const Styles& Package::styles() {
    if (styles_) return *styles_;
    Styles st;
    const std::string part = related_part("styles", "xl/styles.xml");
    if (!part.empty()) {
        std::string xml = read_small(part);
        pugi::xml_document doc;
        try {
            load_small_part(doc, xml);
        } catch (const XmlError& e) {
            fail_part(part, e);
        }
        auto root = doc.document_element();
        // The views point into doc, so the map must not outlive it. If an id is defined twice, the
        // last definition wins.
        std::map<std::uint32_t, std::string_view> codes;  // custom format codes by id
        for (auto f : child_local(root, "numFmts").children()) {
            if (local_name(f.name()) != "numFmt") continue;
            codes[attr_local(f, "numFmtId").as_uint()] = attr_local(f, "formatCode").value();
        }
        for (auto xf : child_local(root, "cellXfs").children()) {
            // Other nodes must not add an entry: the position in both vectors is the xf index that
            // cells refer to.
            if (local_name(xf.name()) != "xf") continue;
            std::uint32_t id = attr_local(xf, "numFmtId").as_uint();
            auto custom = codes.find(id);
            // A code defined in the file beats the built-in meaning of the same id: id 14
            // redefined as "0.00" is not a date.
            st.xf_is_date.push_back(custom != codes.end() ? is_date_format_code(custom->second)
                                                          : is_builtin_date_format(id));
            st.xf_is_elapsed.push_back(is_elapsed_format(id, custom != codes.end() ? custom->second : ""));
        }
    }
    styles_ = std::move(st);
    return *styles_;
}

// All strings lie end to end in one arena, and string i runs from starts[i] to starts[i + 1]. The
// strings "ab" and "c" give the arena "abc" and the starts 0, 2, 3.
const SharedStrings& Package::shared_strings() {
    if (sst_) return *sst_;
    SharedStrings sst;
    const std::string part = related_part("sharedStrings", "xl/sharedStrings.xml");
    if (!part.empty()) {
        ZipEntryStream in = open_part(part);
        // Declared after the stream so that it is destroyed first; its reading thread is then
        // joined before the stream goes away.
        EntrySource src(in);
        try {
            XmlScanner x(src, buffer_);
            std::size_t in_si = 0, in_t = 0, in_rph = 0;
            std::uint64_t start = 0;
            for (;;) {
                auto tok = x.next();
                if (tok == XmlScanner::Token::Eof) break;
                if (tok == XmlScanner::Token::Start) {
                    auto n = x.name();
                    if (n == "si" && x.depth() == 2) {
                        in_si = x.depth();
                        start = sst.arena.size();
                        // Recorded at the opening tag, so an empty string also takes its index and
                        // later ones do not shift.
                        sst.starts.push_back(start);
                    } else if (in_si && n == "rPh") {
                        // Phonetic runs hold reading aids, not cell text; while one is open its t
                        // elements are ignored.
                        ++in_rph;
                    } else if (in_si && !in_rph && n == "t") {
                        // A rich-text string has several t elements; their text is appended in
                        // turn and becomes one string without its formatting.
                        in_t = x.depth();
                    }
                } else if (tok == XmlScanner::Token::End) {
                    auto n = x.name();
                    // At an end tag the depth is already that of the parent, hence the + 1 when
                    // comparing with the depth stored at the start tag.
                    if (in_t && x.depth() + 1 == in_t) {
                        in_t = 0;
                    } else if (in_rph && n == "rPh") {
                        --in_rph;
                    } else if (in_si && x.depth() + 1 == in_si) {
                        in_si = 0;
                        // Runs once all text of the string is in the arena. Starting at its own
                        // first byte keeps earlier strings from being decoded twice.
                        unescape_stored_string(sst.arena, start);
                    }
                } else if (in_t) {
                    x.append_text(sst.arena);
                }
            }
        } catch (const XmlError& e) {
            fail_part(part, e);
        } catch (const ZipError& e) {
            // Also covers inflating errors from the background thread, which are rethrown on this
            // one when the scanner reads.
            fail_part(part, e);
        }
        // The closing entry gives the last string an end; without a shared strings part, starts
        // stays empty.
        sst.starts.push_back(sst.arena.size());
    }
    sst_ = std::move(sst);
    return *sst_;
}

}  // namespace veltara::xlsx
