#include "platform/xlsx/xlsx_write_zip.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <utility>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif
#if defined(_MSC_VER) && defined(_M_X64)
#include <intrin.h>
#endif

#include "core/cell.h"
#include "platform/xlsx/xlsx_write_package.h"

namespace veltara::xlsx::detail {

namespace {

// Input handed to the compressor at once (its counts are 32 bits).
constexpr std::size_t kFeed = 1u << 30;
constexpr std::uint64_t kMaxSize = 0xFFFFFFFFull;

void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// ISA-L's vector code leaves the upper halves of the vector registers in use
// (it never clears them; its makers leave that to the caller). On Intel
// processors every SSE instruction after that is slowed until they are
// cleared, and the sheet XML is written between the compressor's steps: a
// workbook of five million cells took 0.70 s to build and save instead of
// 0.50 s. They are cleared after each step, where the processor has AVX
// (without it, ISA-L runs no such code).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx")]] void zero_upper_halves() { _mm256_zeroupper(); }
bool has_avx() { return __builtin_cpu_supports("avx"); }
#elif defined(_MSC_VER) && defined(_M_X64)
void zero_upper_halves() { _mm256_zeroupper(); }
bool has_avx() {
    int info[4];
    __cpuid(info, 1);
    const bool avx = (info[2] & (1 << 28)) != 0, os_saves = (info[2] & (1 << 27)) != 0;
    return avx && os_saves && (_xgetbv(0) & 6) == 6;
}
#else
void zero_upper_halves() {}
bool has_avx() { return false; }
#endif

void after_vector_code() {
    static const bool avx = has_avx();
    if (avx) zero_upper_halves();
}

thread_local bool t_keep_buffers = false;
thread_local std::unique_ptr<ZipScratch> t_kept;

}  // namespace

void keep_save_buffers_on_this_thread() { t_keep_buffers = true; }

// ISA-L's deflate at level 1: raw deflate, as a zip entry holds it.
struct Deflater {
    isal_zstream stream{};
    std::unique_ptr<std::uint8_t[]> level_buffer{new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]};

    void start() {
        isal_deflate_init(&stream);
        stream.level = 1;
        stream.level_buf = level_buffer.get();
        stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        stream.gzip_flag = IGZIP_DEFLATE;
        stream.flush = NO_FLUSH;
    }
    // Compresses the next input of the entry (the last one when `last`):
    // room() gives the room for output (a pointer and its size) before each
    // step, put(n) takes the n bytes the step wrote there. False when the
    // compressor fails.
    template <class Room, class Put>
    bool feed(std::string_view in, bool last, Room&& room, Put&& put) {
        do {
            const std::size_t n = std::min(in.size(), kFeed);
            stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
            stream.avail_in = static_cast<std::uint32_t>(n);
            stream.end_of_stream = last && n == in.size() ? 1 : 0;
            in.remove_prefix(n);
            do {
                const auto [out, out_size] = room();
                stream.next_out = reinterpret_cast<std::uint8_t*>(out);
                stream.avail_out = static_cast<std::uint32_t>(out_size);
                const int status = isal_deflate(&stream);
                after_vector_code();
                if (status != COMP_OK) return false;
                put(out_size - stream.avail_out);
            } while (stream.avail_in > 0 || stream.avail_out == 0 ||
                     (stream.end_of_stream && stream.internal_state.state != ZSTATE_END));
        } while (!in.empty());
        return true;
    }
};

ZipScratch::ZipScratch() : deflater(std::make_unique<Deflater>()) {}
ZipScratch::~ZipScratch() = default;

void ByteBuffer::grow(std::size_t n) {
    const std::size_t wanted = std::max(size_ + n, std::max<std::size_t>(capacity_ * 2, 64 * 1024));
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = wanted;
}

ZipWriter::ZipWriter(const std::filesystem::path& temp, const std::filesystem::path& file, std::size_t piece)
    : file_(file), piece_(std::max<std::size_t>(piece, 1)), out_(temp, std::ios::binary | std::ios::trunc) {
    if (!out_) throw SaveError(save_failure(file, "нет прав на запись в папку, или файл открыт в другой программе"));
    if (t_keep_buffers) {
        if (!t_kept) t_kept = std::make_unique<ZipScratch>();
        scratch_ = t_kept.get();
    } else {
        own_ = std::make_unique<ZipScratch>();
        scratch_ = own_.get();
    }
    const DateTime now = DateTime::now();
    const int year = std::clamp(now.year, 1980, 2107);
    dos_date_ = static_cast<std::uint16_t>(((year - 1980) << 9) | (now.month << 5) | now.day);
    dos_time_ = static_cast<std::uint16_t>((now.hour << 11) | (now.minute << 5) | (now.second / 2));
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::disk_failure() const {
    throw SaveError(save_failure(file_, "ошибка записи на диск (возможно, диск переполнен)"));
}

void ZipWriter::too_large() const { throw SaveError(save_failure(file_, "файл получается больше 4 ГБ")); }

void ZipWriter::compress_failure() const { throw SaveError(save_failure(file_, "не удалось сжать данные")); }

std::uint64_t ZipWriter::position() {
    const auto p = out_.tellp();
    if (p < 0) disk_failure();
    return static_cast<std::uint64_t>(p);
}

void ZipWriter::write(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) disk_failure();
}

// The fields a local header and a directory entry share, from "version needed" on.
void ZipWriter::put_common(std::string& h, const Entry& e) const {
    put16(h, 20);      // version needed: 2.0 (deflate)
    put16(h, 0x0800);  // names in UTF-8
    put16(h, 8);       // deflate
    put16(h, dos_time_);
    put16(h, dos_date_);
    put32(h, e.crc);
    put32(h, static_cast<std::uint32_t>(e.packed));
    put32(h, static_cast<std::uint32_t>(e.size));
    put16(h, static_cast<std::uint16_t>(e.name.size()));
    put16(h, 0);  // extra field length
}

std::string ZipWriter::local_header(const Entry& e) const {
    std::string h;
    put32(h, 0x04034b50);
    put_common(h, e);
    h += e.name;
    return h;
}

void ZipWriter::add(const std::string& name, const Producer& produce) {
    // One buffer for every part: it grows to the largest.
    ByteBuffer& part = scratch_->part;
    part.clear();
    bool done = false;
    while (!done && part.size() < piece_) done = !produce(part);
    if (done) add_whole(name, part.view());
    else add_streamed(name, produce);
}

void ZipWriter::add(const std::string& name, std::string_view bytes) { add_whole(name, bytes); }

void ZipWriter::add_whole(const std::string& name, std::string_view bytes) {
    if (bytes.size() > kMaxSize) too_large();
    Entry e{name, static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size())), 0, bytes.size(),
            position()};
    ByteBuffer& packed = scratch_->packed;
    packed.clear();
    char* out = nullptr;
    Deflater& deflater = *scratch_->deflater;
    deflater.start();
    const bool ok = deflater.feed(
        bytes, true, [&] { return std::pair(out = packed.reserve(piece_), piece_); },
        [&](std::size_t n) { packed.commit(out + n); });
    if (!ok) compress_failure();
    e.packed = packed.size();
    write(local_header(e));
    write(packed.view());
    if (position() > kMaxSize) too_large();
    entries_.push_back(std::move(e));
}

// Deflated as it is produced (what the buffer holds first); the header's
// sizes and check sum are filled in after the data.
void ZipWriter::add_streamed(const std::string& name, const Producer& produce) {
    Entry e{name, 0, 0, 0, position()};
    write(local_header(e));
    ByteBuffer& part = scratch_->part;
    scratch_->packed.clear();
    char* packed = scratch_->packed.reserve(piece_);
    Deflater& deflater = *scratch_->deflater;
    deflater.start();
    bool done = false;
    while (true) {
        const std::string_view in = part.view();
        e.crc = static_cast<std::uint32_t>(libdeflate_crc32(e.crc, in.data(), in.size()));
        e.size += in.size();
        const bool ok = deflater.feed(
            in, done, [&] { return std::pair(packed, piece_); },
            [&](std::size_t n) {
                write(std::string_view(packed, n));
                e.packed += n;
            });
        if (!ok) compress_failure();
        if (done) break;
        part.clear();
        while (!done && part.size() < piece_) done = !produce(part);
    }
    if (e.size > kMaxSize || position() > kMaxSize) too_large();
    const auto after = out_.tellp();
    out_.seekp(static_cast<std::streamoff>(e.offset));
    write(local_header(e));
    out_.seekp(after);
    if (!out_) disk_failure();
    entries_.push_back(std::move(e));
}

void ZipWriter::finish() {
    const std::uint64_t directory_at = position();
    for (const auto& e : entries_) {
        std::string h;
        put32(h, 0x02014b50);
        put16(h, 20);  // made by: version 2.0
        put_common(h, e);
        put16(h, 0);  // comment length
        put16(h, 0);  // disk
        put16(h, 0);  // internal attributes
        put32(h, 0);  // external attributes
        put32(h, static_cast<std::uint32_t>(e.offset));
        h += e.name;
        write(h);
    }
    const std::uint64_t directory_size = position() - directory_at;
    if (position() > kMaxSize || entries_.size() > 0xFFFF) too_large();
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put32(end, static_cast<std::uint32_t>(directory_size));
    put32(end, static_cast<std::uint32_t>(directory_at));
    put16(end, 0);
    write(end);
    out_.close();
    if (!out_) disk_failure();
}

}  // namespace veltara::xlsx::detail
