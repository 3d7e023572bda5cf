// libxlsxwriter reports its failures as lines on the process's stderr
// ("[ERROR] workbook_close(): ...", "[WARNING]: ..."), where only our own
// progress lines belong. While a LibraryMessages lives on a thread, those
// lines written on that thread are taken from stderr and kept for the
// writer, which turns the failure into a SaveError and logs the lines; lines
// written elsewhere go to the error log. Everything else written to stderr
// passes unchanged. (On Windows the lines still reach stderr.)
#pragma once

#include <string>
#include <vector>

namespace veltara::xlsx {

class LibraryMessages {
public:
    LibraryMessages();
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // The library's lines so far, without their line breaks.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::string>* previous_;
};

}  // namespace veltara::xlsx
