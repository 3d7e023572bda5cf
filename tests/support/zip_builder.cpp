/*
 * Builds an archive at the given path by adding the entries to a libzip handle in order and
 * writing everything in the closing call; a failure on the way discards the handle and throws.
 */
#include "support/zip_builder.h"

#include <zip.h>

#include <stdexcept>

#include "core/folders.h"

namespace veltara::test {

void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries, bool store) {
    int err = 0;
    zip_t* z = zip_open(system_path_text(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("zip_open failed: " + std::to_string(err));
    for (const auto& e : entries) {
        // libzip reads the buffers at zip_close; the entries outlive it.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        if (!src) {
            zip_discard(z);
            throw std::runtime_error("zip_source_buffer failed");
        }
        zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // libzip takes over the source only when the add succeeds, so here it is still ours to
            // free.
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("zip_file_add failed for " + e.name);
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(z) != 0) {
        std::string why = zip_strerror(z);
        // A failed close leaves the handle open.
        zip_discard(z);
        throw std::runtime_error("zip_close failed: " + why);
    }
}

}  // namespace veltara::test
