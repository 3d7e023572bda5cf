// Inside the writer: the zip container of a workbook written by the plain
// path. A part is produced whole and compressed in one go by libdeflate at
// its fastest level (about as small as zlib's level 3 in less than half of
// zlib's fastest time); a part that grows beyond 64 MB is compressed by zlib
// as it is produced instead, so that no part is held whole beyond that size.
// Each part and the archive stay below 4 GB (no zip64). Failures throw SaveError
// naming the workbook's file.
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

struct libdeflate_compressor;

namespace veltara::xlsx::detail {

// A part up to this size is held whole and compressed in one go.
inline constexpr std::size_t kWholePart = 64u << 20;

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

// The buffers a save works in: a part's XML and its compressed bytes.
struct ZipScratch {
    ByteBuffer part, packed;
};
// Makes the saves on this thread keep their buffers until the thread ends:
// for a thread that saves many workbooks, whose buffers then grow to the
// largest part once instead of being taken from the system for every
// workbook. Other threads take fresh buffers for every save.
void keep_save_buffers_on_this_thread();

class ZipWriter {
public:
    // Appends the next piece of a part; false once the part is done.
    using Producer = std::function<bool(ByteBuffer&)>;

    ZipWriter(const std::filesystem::path& temp, const std::filesystem::path& file,
              std::size_t whole_part = kWholePart);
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
    std::size_t whole_part_;
    std::ofstream out_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<Entry> entries_;
    std::uint16_t dos_time_ = 0, dos_date_ = 0;
    std::unique_ptr<ZipScratch> own_;
    ZipScratch* scratch_ = nullptr;

    [[noreturn]] void disk_failure() const;
    [[noreturn]] void too_large() const;
    std::uint64_t position();
    void write(std::string_view bytes);
    std::string local_header(const Entry& e) const;
    void put_common(std::string& h, const Entry& e) const;
    void add_whole(const std::string& name, std::string_view bytes);
    void add_streamed(const std::string& name, const Producer& produce);
};

}  // namespace veltara::xlsx::detail
