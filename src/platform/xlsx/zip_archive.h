// Read-only access to the entries of a zip file through libzip.
//
// Entries are inflated under fixed limits, so a small damaged or hostile file
// cannot make us inflate gigabytes:
//  - kMaxEntryBytes: no entry inflates to more than 2 GiB;
//  - kRatioLimit: past kRatioFreeBytes (8 MiB) of output, an entry may not
//    inflate to more than 1000 times its compressed size (deflate itself tops
//    out near 1032:1, real sheets stay far below 100:1).
// Entry names are only ever looked up inside the archive, never used as paths.
// Small deflated entries (below kWholeEntryBytes) are inflated at once by
// libdeflate, several times faster than zlib's stream, and their CRC checked;
// an entry whose directory sizes do not fit its data takes the stream path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace veltara::xlsx {

// Failures of the archive itself; the workbook reader turns them into XlsxError.
class ZipError : public std::runtime_error {
public:
    enum class Kind { NotZip, Damaged, TooLarge, Unreadable };
    ZipError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

inline constexpr std::uint64_t kMaxEntryBytes = 2ull << 30;
inline constexpr std::uint64_t kRatioFreeBytes = 8ull << 20;
inline constexpr std::uint64_t kRatioLimit = 1000;
inline constexpr std::uint64_t kWholeEntryBytes = 1ull << 20;

class ZipArchive;

// One entry being inflated; read() fills the caller's buffer chunk by chunk.
class ZipEntryStream {
public:
    ZipEntryStream() = default;
    ~ZipEntryStream();
    ZipEntryStream(ZipEntryStream&&) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&&) noexcept;
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // Up to n bytes; 0 at the end of the entry. Throws ZipError on damaged
    // data (bad CRC, truncation) and when a limit is passed.
    std::size_t read(char* buf, std::size_t n);
    const std::string& name() const { return name_; }
    // Sizes from the zip directory: hints only, never trusted for safety.
    std::uint64_t declared_size() const { return declared_size_; }
    std::uint64_t compressed_size() const { return comp_size_; }

private:
    friend class ZipArchive;
    zip_file* file_ = nullptr;
    std::string name_;
    std::uint64_t comp_size_ = 0;
    std::uint64_t declared_size_ = 0;
    std::uint64_t inflated_ = 0;
    // An entry inflated at once: its bytes, and how many were handed out.
    std::string whole_;
    std::size_t whole_pos_ = 0;
    bool is_whole_ = false;
    void close();
};

class ZipArchive {
public:
    // Opens read-only; throws ZipError (kind() tells why) when the file is no zip.
    explicit ZipArchive(const std::filesystem::path& file);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Exact name first, then ignoring letter case (some writers differ in case).
    std::optional<std::uint64_t> find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name).has_value(); }

    // Number of entries and the name of each, in directory order.
    std::uint64_t entry_count() const;
    std::string entry_name(std::uint64_t index) const;

    ZipEntryStream open(std::uint64_t index) const;
    // The whole entry; `cap` bounds its size further (small parts only).
    std::string read_all(std::uint64_t index, std::uint64_t cap = kMaxEntryBytes) const;

private:
    zip* zip_ = nullptr;
};

}  // namespace veltara::xlsx
