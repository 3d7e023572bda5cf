// The one way a tool talks to the user: message boxes and progress lines.
// The window shows boxes with QMessageBox, the command line prints them,
// tests record them.
#pragma once

#include <string>
#include <vector>

namespace veltara {

enum class MessageKind { Error, Warning, Info };

const char* kind_name(MessageKind k);  // "error", "warning", "info"

// Title of most message boxes.
inline constexpr const char* kTitle = "Вельтара Школьная отчетность";

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(MessageKind kind, const std::string& title, const std::string& text) = 0;
    // A progress line (the name of the file being read); printed to the console.
    virtual void progress(const std::string& line);

    void error(const std::string& text, const std::string& title = kTitle) { show(MessageKind::Error, title, text); }
    void warning(const std::string& text, const std::string& title = kTitle) { show(MessageKind::Warning, title, text); }
    void info(const std::string& text, const std::string& title = kTitle) { show(MessageKind::Info, title, text); }
};

struct Message {
    MessageKind kind;
    std::string title;
    std::string text;
};

// Keeps every box shown; progress lines are kept too.
class RecordingSink : public MessageSink {
public:
    void show(MessageKind kind, const std::string& title, const std::string& text) override {
        messages.push_back({kind, title, text});
    }
    void progress(const std::string& line) override { progress_lines.push_back(line); }
    bool has_error() const;
    std::vector<Message> messages;
    std::vector<std::string> progress_lines;
};

}  // namespace veltara
