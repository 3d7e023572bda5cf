// veltara-cli: runs a tool tab from the command line.
//
//   veltara-cli COMMAND [--PARAM VALUE]... [--json]
//   veltara-cli COMMAND --help    that command's parameters
//   veltara-cli --help            every command with its parameters
//   veltara-cli --examples DIR    example files for every tool, with DIR/commands.txt
//   veltara-cli --man             the manual page veltara-cli(1), in troff
//
// COMMAND is the tool operation a tab calls, each PARAM one of its parameters
// with the value the tab would pass (paths, radio values, "Yes"/"No", entry
// texts as typed). Commands, parameters and checks come from the tabs'
// descriptors: the tab's own checks run first, then the tool. Every message
// box goes to stdout, progress lines to stderr ("12 / 300 name" where the
// tool said how many steps lie ahead).
//
// Ctrl+C (SIGINT) and SIGTERM ask the run to stop at its next file or
// document boundary; it prints the cancelled-run box and exits with 130,
// leaving no half-written file. Should the run not reach a boundary within 1.5
// seconds (a large workbook being compressed, which cannot be interrupted), or
// on a second signal, the cancelled-run box is printed, the half-written files
// are removed and the program ends at once, also with 130.
//
// Exit status: 0 when no error box was shown, 1 when one was, 2 for a usage
// error, 130 when the run was cancelled.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/usage.h"
#include "core/error_log.h"
#include "core/folders.h"
#include "core/messages.h"
#include "examples/examples.h"
#include "forms/descriptor.h"

namespace {

using namespace veltara;

constexpr int kExitOk = 0;
constexpr int kExitErrorShown = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;

// How long a cancelled run may take to reach its next boundary before the
// program ends without it.
constexpr auto kCancelGrace = std::chrono::milliseconds(1500);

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
        std::lock_guard lock(out_);
        if (stopped_) return;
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
    void progress_total(std::size_t total) override {
        std::lock_guard lock(out_);
        total_ = total;
        done_ = 0;
    }
    void progress(const std::string& line) override {
        std::lock_guard lock(out_);
        if (stopped_) return;
        if (total_ > 0) std::fprintf(stderr, "%zu / %zu %s\n", ++done_, total_, line.c_str());
        else std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    // The last box of a run that ends without reaching its boundary; nothing
    // the run shows after it is printed.
    void show_last(const std::string& text) {
        show(MessageKind::Info, kTitle, text);
        std::lock_guard lock(out_);
        stopped_ = true;
    }
    bool error_shown() const { return error_shown_; }

private:
    std::mutex out_;
    bool json_;
    bool error_shown_ = false;
    bool stopped_ = false;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

// The sink of the run in progress, for the signal handler.
std::atomic<MessageSink*> g_running{nullptr};
std::atomic<int> g_signals{0};
static_assert(std::atomic<MessageSink*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Only lock-free atomics are touched here: that is all a signal handler may do.
extern "C" void on_stop_signal(int) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
    if (MessageSink* sink = g_running.load(std::memory_order_relaxed)) sink->request_cancel();
}

// Runs the handler of `d` with SIGINT and SIGTERM asking it to stop. A run
// that does not stop in time is left behind: its half-written files are
// removed and the program ends here.
forms::RunOutcome run_stoppable(const forms::Descriptor& d, const forms::Values& values, CliSink& sink) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::optional<std::chrono::steady_clock::time_point> asked;
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
            const int signals = g_signals.load(std::memory_order_relaxed);
            if (signals == 0) continue;
            const auto now = std::chrono::steady_clock::now();
            if (!asked) asked = now;
            if (signals < 2 && now - *asked < kCancelGrace) continue;
            sink.show_last(forms::cancelled_text(d, values, sink.finished_outputs()));
            remove_pending_files();
            error_log::shutdown();
            std::fflush(nullptr);
            std::_Exit(kExitCancelled);
        }
    });

    g_signals.store(0);
    g_running.store(&sink);
    auto* previous_int = std::signal(SIGINT, on_stop_signal);
    auto* previous_term = std::signal(SIGTERM, on_stop_signal);
    const forms::RunOutcome outcome = forms::run_handler(d, values, sink);
    std::signal(SIGINT, previous_int);
    std::signal(SIGTERM, previous_term);
    g_running.store(nullptr);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return outcome;
}

void print_text(const std::string& text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }

// Writes the example files into `folder` and says where they went.
int make_examples(const std::string& folder) {
    try {
        const auto commands = examples::make_examples(u8path(folder));
        std::printf("Примеры файлов созданы в папке %s\n", folder.c_str());
        std::printf("Команды для каждой вкладки (%zu) записаны в %s/%s; запускайте их из этой папки.\n",
                    commands.size(), folder.c_str(), examples::kCommandsFile);
        return kExitOk;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltara-cli: %s\n", e.what());
        return kExitErrorShown;
    }
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "veltara-cli: %s\n\n", what.c_str());
    print_text(cli::usage_text(), stderr);
    return kExitUsage;
}

bool is_option_of(const forms::Descriptor& d, std::string_view arg) {
    if (arg.substr(0, 2) != "--") return false;
    arg.remove_prefix(2);
    return arg == "json" || d.param(arg) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    error_log::init("error.log");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_text(cli::usage_text(), stdout);
        return kExitOk;
    }
    if (args[0] == "--man") {
        print_text(cli::manual_page(), stdout);
        return kExitOk;
    }
    if (args[0] == "--examples") {
        if (args.size() != 2) return usage_error("--examples needs one folder");
        return make_examples(args[1]);
    }
    const forms::Descriptor* command = forms::find_descriptor(args[0]);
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
            print_text(cli::command_usage_text(*command), stdout);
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
    const forms::RunOutcome outcome = run_stoppable(*command, values, sink);
    if (outcome == forms::RunOutcome::Cancelled) return kExitCancelled;
    return sink.error_shown() ? kExitErrorShown : kExitOk;
}
