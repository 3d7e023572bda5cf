// Inside the writer: the zip container of a workbook written by the plain
// path. Parts are compressed by ISA-L's deflate at level 1 as they are
// produced, in pieces of 1 MiB, so no part is ever held whole: about as
// small as zlib's level 1, and several times faster than any zlib level (a
// part of 120 MB of sheet XML takes about 0.1 s). A part that fits in one
// piece goes out in one write. Each part and the archive stay below 4 GB (no
// zip64). Failures throw SaveError naming the workbook's file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltara::xlsx::detail {

// How much of a part is compressed at a time.
inline constexpr std::size_t kPiece = 1u << 20;

// Bytes written at a cursor: reserve room for a piece, write it through the
// pointer, commit the end. No zero-filling and no call per small piece.
class ByteBuffer {
public:
    char* reserve(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void append(std::string_view s) {
        char* p = reserve(s.size());
        std::memcpy(p, s.data(), s.size());
        size_ += s.size();
    }
    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
    void grow(std::size_t n);
};

// The compressor's state (in xlsx_write_zip.cpp).
struct Deflater;

// What a save works in: a part's XML, its compressed bytes and the
// compressor.
struct ZipScratch {
    ByteBuffer part, packed;
    std::unique_ptr<Deflater> deflater;
    ZipScratch();
    ~ZipScratch();
};
// Makes the saves on this thread keep their buffers and compressor until the
// thread ends: for a thread that saves many workbooks, whose buffers then
// grow to the largest part once instead of being taken from the system for
// every workbook. Other threads take fresh ones for every save.
void keep_save_buffers_on_this_thread();

class ZipWriter {
public:
    // Appends the next piece of a part; false once the part is done.
    using Producer = std::function<bool(ByteBuffer&)>;

    // `piece`: how much of a part is produced, and compressed output written,
    // at a time.
    ZipWriter(const std::filesystem::path& temp, const std::filesystem::path& file, std::size_t piece = kPiece);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const std::string& name, const Producer& produce);
    void add(const std::string& name, std::string_view bytes);
    // The central directory; the file is closed.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t packed = 0, size = 0, offset = 0;
    };

    const std::filesystem::path& file_;
    std::size_t piece_;
    std::ofstream out_;
    std::vector<Entry> entries_;
    std::uint16_t dos_time_ = 0, dos_date_ = 0;
    std::unique_ptr<ZipScratch> own_;
    ZipScratch* scratch_ = nullptr;

    [[noreturn]] void disk_failure() const;
    [[noreturn]] void too_large() const;
    [[noreturn]] void compress_failure() const;
    std::uint64_t position();
    void write(std::string_view bytes);
    std::string local_header(const Entry& e) const;
    void put_common(std::string& h, const Entry& e) const;
    void add_whole(const std::string& name, std::string_view bytes);
    void add_streamed(const std::string& name, const Producer& produce);
};

}  // namespace veltara::xlsx::detail
