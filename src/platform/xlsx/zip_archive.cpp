/*
 * Reads entries of a zip through libzip, either chunk by chunk or as one string. ZipArchive::open
 * first tries to inflate a small entry completely and otherwise opens a libzip stream, so a
 * ZipEntryStream holds either finished bytes or an open handle, and its read() branches on that. A
 * stream with a handle still reads through the archive, so the archive must stay alive until
 * reading ends. Failures leave as ZipError, whose kind separates a bad file from a damaged or
 * oversized entry.
 */
#include "platform/xlsx/zip_archive.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/folders.h"

namespace veltara::xlsx {

namespace {

std::string libzip_error_text(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text belongs to `e`, so it is copied before zip_error_fini releases it.
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

// The entry inflated at once into `out` when it is a small deflated entry
// whose data matches its directory sizes; false leaves it to the stream.
// Throws ZipError when the data is damaged or its CRC is wrong.
bool inflate_whole(zip* z, std::uint64_t index, const zip_stat_t& st, const std::string& name, std::string& out) {
    constexpr auto kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & kNeeded) != kNeeded || st.comp_method != ZIP_CM_DEFLATE) return false;
    // This bounds both buffers allocated below from directory sizes; an entry of exactly 1 MiB
    // already goes to the stream.
    if (st.size >= kWholeEntryBytes || st.comp_size >= kWholeEntryBytes) return false;
    // ZIP_FL_COMPRESSED yields the raw deflate bytes that libdeflate expects; the unique_ptr
    // closes the handle on every return and throw.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(z, index, ZIP_FL_COMPRESSED), &zip_fclose);
    if (!f) return false;
    std::string packed(static_cast<std::size_t>(st.comp_size), '\0');
    if (zip_fread(f.get(), packed.data(), packed.size()) != static_cast<zip_int64_t>(packed.size())) return false;

    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    // A decompressor must not be used by two threads at once, so each thread keeps its own and
    // reuses it for later entries.
    thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    if (!d) return false;
    out.resize(static_cast<std::size_t>(st.size));
    std::size_t got = 0;
    switch (libdeflate_deflate_decompress(d.get(), packed.data(), packed.size(), out.data(), out.size(), &got)) {
        case LIBDEFLATE_SUCCESS:
            break;
        case LIBDEFLATE_BAD_DATA:
            throw ZipError(ZipError::Kind::Damaged, "zip entry '" + name + "' is damaged: bad deflate data");
        default:  // sizes that do not fit the data: the stream path decides
            out.clear();
            return false;
    }
    // Data longer than declared ends in the default case above; shorter data succeeds with a
    // smaller `got`. With 100 bytes declared and 80 produced, the entry goes to the stream.
    if (got != out.size()) {
        out.clear();
        return false;
    }
    if (libdeflate_crc32(0, out.data(), out.size()) != st.crc)
        throw ZipError(ZipError::Kind::Damaged, "zip entry '" + name + "' is damaged: CRC error");
    return true;
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& file) {
    int err = 0;
    // libzip takes the system's own names (UTF-8 on Windows).
    zip_ = zip_open(system_path_text(file).c_str(), ZIP_RDONLY, &err);
    if (!zip_) {
        switch (err) {
            case ZIP_ER_NOZIP:
            case ZIP_ER_INCONS:
                throw ZipError(ZipError::Kind::NotZip, libzip_error_text(err));
            case ZIP_ER_NOENT:
            case ZIP_ER_OPEN:
            case ZIP_ER_READ:
            case ZIP_ER_SEEK:
                throw ZipError(ZipError::Kind::Unreadable, libzip_error_text(err));
            default:
                throw ZipError(ZipError::Kind::Damaged, libzip_error_text(err));
        }
    }
}

ZipArchive::~ZipArchive() {
    // zip_discard closes the archive without trying to write anything back.
    if (zip_) zip_discard(zip_);
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
    // libzip needs a null-terminated name, which a string_view does not guarantee.
    std::string n(name);
    zip_int64_t i = zip_name_locate(zip_, n.c_str(), ZIP_FL_ENC_GUESS);
    if (i < 0) i = zip_name_locate(zip_, n.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
}

std::uint64_t ZipArchive::entry_count() const {
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string ZipArchive::entry_name(std::uint64_t index) const {
    const char* name = zip_get_name(zip_, index, ZIP_FL_ENC_GUESS);
    return name ? std::string(name) : std::string();
}

ZipEntryStream ZipArchive::open(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, index, 0, &st) != 0)
        throw ZipError(ZipError::Kind::Damaged, "cannot stat zip entry");
    ZipEntryStream s;
    s.name_ = st.name ? st.name : "";
    // Tested before inflate_whole, which would otherwise take encrypted bytes for deflate data.
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
        throw ZipError(ZipError::Kind::Damaged, "zip entry '" + s.name_ + "' is encrypted");
    // An unknown size becomes 0. For the compressed size this means the ratio check in read()
    // trips soon after 8 MiB of output.
    s.comp_size_ = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    s.declared_size_ = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (inflate_whole(zip_, index, st, s.name_, s.whole_)) {
        s.is_whole_ = true;
        return s;
    }
    s.file_ = zip_fopen_index(zip_, index, 0);
    if (!s.file_) {
        zip_error_t* e = zip_get_error(zip_);
        throw ZipError(ZipError::Kind::Damaged,
                       "cannot open zip entry '" + s.name_ + "': " + zip_error_strerror(e));
    }
    return s;
}

std::string ZipArchive::read_all(std::uint64_t index, std::uint64_t cap) const {
    ZipEntryStream s = open(index);
    if (s.is_whole_) {
        if (s.whole_.size() > cap)
            throw ZipError(ZipError::Kind::TooLarge, "zip entry '" + s.name() + "' is too large");
        return std::move(s.whole_);
    }
    std::string out;
    std::size_t got = 0;
    // The declared size is a hint (one byte more shows the end at once).
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(s.declared_size() + 1, 64 * 1024)));
    for (;;) {
        // With 100 bytes declared the buffer starts at 101, so after 100 bytes one is still free
        // and the next read reports the end without growing it.
        if (got == out.size()) out.resize(out.size() * 2);
        std::size_t n = s.read(out.data() + got, out.size() - got);
        if (n == 0) break;
        got += n;
        // Checked after every chunk, so output past `cap` stops the loop instead of being
        // collected to the end.
        if (got > cap)
            throw ZipError(ZipError::Kind::TooLarge, "zip entry '" + s.name() + "' is too large");
    }
    out.resize(got);
    return out;
}

ZipEntryStream::~ZipEntryStream() { close(); }

// The source gives up its handle, so exactly one stream closes it.
ZipEntryStream::ZipEntryStream(ZipEntryStream&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)),
      name_(std::move(o.name_)),
      comp_size_(o.comp_size_),
      declared_size_(o.declared_size_),
      inflated_(o.inflated_),
      whole_(std::move(o.whole_)),
      whole_pos_(o.whole_pos_),
      is_whole_(o.is_whole_) {}

ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&& o) noexcept {
    if (this != &o) {
        // The handle held so far is closed first, or it would leak when overwritten.
        close();
        file_ = std::exchange(o.file_, nullptr);
        name_ = std::move(o.name_);
        comp_size_ = o.comp_size_;
        declared_size_ = o.declared_size_;
        inflated_ = o.inflated_;
        whole_ = std::move(o.whole_);
        whole_pos_ = o.whole_pos_;
        is_whole_ = o.is_whole_;
    }
    return *this;
}

void ZipEntryStream::close() {
    if (file_) zip_fclose(file_);
    file_ = nullptr;
}

std::size_t ZipEntryStream::read(char* buf, std::size_t n) {
    if (is_whole_) {
        // whole_pos_ never exceeds the size, so the subtraction cannot wrap; at the end k is 0,
        // which callers read as the end of the entry.
        const std::size_t k = std::min(n, whole_.size() - whole_pos_);
        std::copy_n(whole_.data() + whole_pos_, k, buf);
        whole_pos_ += k;
        inflated_ += k;
        return k;
    }
    if (!file_ || n == 0) return 0;
    zip_int64_t got = zip_fread(file_, buf, n);
    if (got < 0) {
        // The message belongs to the file handle, so it is copied before close().
        std::string why = zip_error_strerror(zip_file_get_error(file_));
        close();
        throw ZipError(ZipError::Kind::Damaged, "zip entry '" + name_ + "' is damaged: " + why);
    }
    inflated_ += static_cast<std::uint64_t>(got);
    if (inflated_ > kMaxEntryBytes)
        throw ZipError(ZipError::Kind::TooLarge, "zip entry '" + name_ + "' inflates past 2 GiB");
    // Dividing avoids the overflow a multiplication could bring. With 10000 compressed bytes,
    // 10000999 bytes of output still pass and 10001000 throw.
    if (inflated_ > kRatioFreeBytes && inflated_ / kRatioLimit > comp_size_)
        throw ZipError(ZipError::Kind::TooLarge,
                       "zip entry '" + name_ + "' inflates more than 1000 times its compressed size");
    return static_cast<std::size_t>(got);
}

}  // namespace veltara::xlsx
