// veltara-cli: runs a tool tab from the command line.
//
//   veltara-cli COMMAND [--PARAM VALUE]... [--json]
//
// COMMAND is the tool operation a tab calls, each PARAM one of its parameters
// with the value the tab would pass (paths, radio values, "Yes"/"No", entry
// texts as typed). The tab's own checks run first, then the tool. Every
// message box goes to stdout, progress lines to stderr. Exit status: 0 when no
// error box was shown, 1 when one was, 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error_log.h"
#include "core/messages.h"
#include "forms/registry.h"

namespace {

using namespace veltara;

constexpr int kExitOk = 0;
constexpr int kExitErrorShown = 1;
constexpr int kExitUsage = 2;

// JSON string contents: quotes, backslashes and control characters escaped;
// UTF-8 kept as it is, and any byte that is no part of valid UTF-8 replaced
// by U+FFFD so that every line stays valid JSON.
std::string json_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        bool ok = len != 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    return out;
}

class CliSink : public MessageSink {
public:
    explicit CliSink(bool json) : json_(json) {}
    void show(MessageKind kind, const std::string& title, const std::string& text) override {
        if (kind == MessageKind::Error) error_shown_ = true;
        std::string line;
        if (json_) {
            line = std::string("{\"kind\":\"") + kind_name(kind) + "\",\"title\":\"" + json_escape(title) +
                   "\",\"text\":\"" + json_escape(text) + "\"}";
        } else {
            line = std::string("[") + kind_name(kind) + "] " + title + ": " + text;
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    bool error_shown() const { return error_shown_; }

private:
    bool json_;
    bool error_shown_ = false;
};

void print_usage(std::FILE* to) {
    std::string u =
        "usage: veltara-cli COMMAND [--PARAM VALUE]... [--json]\n"
        "       veltara-cli --help\n"
        "\n"
        "Runs the tool of one tab with the checks of that tab. Message boxes go to\n"
        "stdout (with --json one JSON object a line: kind, title, text), progress\n"
        "lines to stderr. An omitted path counts as never chosen. --PARAM=VALUE\n"
        "is accepted too. Exit status: 0 no error box, 1 an error box, 2 usage error.\n"
        "\n"
        "commands:\n";
    for (const auto& c : forms::commands()) {
        std::string caption = c.caption;
        for (auto& ch : caption)
            if (ch == '\n') ch = ' ';
        u += "  " + c.name + "  (" + caption + ")\n";
        for (const auto& p : c.params) {
            u += "    --" + p.name + " <" + forms::kind_label(p.kind) + ">  " + p.description;
            if (p.initial && !p.initial->empty()) u += " [по умолчанию: " + *p.initial + "]";
            u += "\n";
        }
    }
    std::fwrite(u.data(), 1, u.size(), to);
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "veltara-cli: %s\n\n", what.c_str());
    print_usage(stderr);
    return kExitUsage;
}

bool is_option_of(const forms::Command& command, std::string_view arg) {
    if (arg.substr(0, 2) != "--") return false;
    arg.remove_prefix(2);
    if (arg == "json") return true;
    for (const auto& p : command.params)
        if (p.name == arg) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    error_log::init("error.log");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_usage(stdout);
        return kExitOk;
    }
    const forms::Command* command = forms::find_command(args[0]);
    if (!command) return usage_error("unknown command \"" + args[0] + "\"");

    bool json = false;
    std::vector<std::pair<std::string, std::string>> given;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            print_usage(stdout);
            return kExitOk;
        }
        if (a.size() < 3 || a.compare(0, 2, "--") != 0) return usage_error("unexpected argument \"" + a + "\"");
        const auto eq = a.find('=');
        if (eq != std::string::npos) {
            given.emplace_back(a.substr(2, eq - 2), a.substr(eq + 1));
            continue;
        }
        if (i + 1 >= args.size() || is_option_of(*command, args[i + 1]))
            return usage_error("parameter " + a + " needs a value");
        given.emplace_back(a.substr(2), args[i + 1]);
        ++i;
    }

    forms::Values values;
    if (auto err = forms::collect_values(*command, given, values)) return usage_error(*err);

    CliSink sink(json);
    forms::run_command(*command, values, sink);
    return sink.error_shown() ? kExitErrorShown : kExitOk;
}
