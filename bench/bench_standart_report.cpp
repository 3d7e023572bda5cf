// The whole standard report on a synthetic school.
//
//   build/bench/bench_standart_report [CLASSES...]
//
// For each number of classes (default 40 and 400) it writes a school of that
// many classes of 30 pupils, with event rows, into a temporary folder, runs
// the report once and prints the time of the run and this process's peak
// memory. The school is written before the clock starts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/folders.h"
#include "core/messages.h"
#include "reports/standart_report.h"
#include "synthetic_school.h"

namespace {

class QuietSink : public veltara::MessageSink {
public:
    void show(veltara::MessageKind kind, const std::string&, const std::string& text) override {
        if (kind == veltara::MessageKind::Error) std::fprintf(stderr, "error box: %s\n", text.c_str());
        ++boxes;
    }
    void progress(const std::string&) override {}
    int boxes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {40, 400};

    for (auto classes : sizes) {
        // A folder of this run's own: several people may run the benchmark at once.
        fs::path root = fs::temp_directory_path() /
                        ("veltara-bench-school-" + std::to_string(classes) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "out");
        veltara::bench::write_synthetic_school(root, classes, 30, 1);

        QuietSink sink;
        auto t0 = std::chrono::steady_clock::now();
        veltara::standart_report::create_standart_report(
            veltara::path_text(root / "etalon" / veltara::u8path("Эталон.xlsx")), veltara::path_text(root / "data"),
            "Не выбрано", veltara::path_text(root / "out"), veltara::standart_report::CountingVariant::NoFamilyNoExpelled, veltara::DateTime{2024, 9, 1}, sink);
        double secs = veltara::bench::seconds_since(t0);
        std::size_t files = 0;
        for (auto& e : fs::recursive_directory_iterator(root / "out"))
            if (e.is_regular_file()) ++files;
        std::printf("standard report: %zu classes x 30 pupils: %.3f s, %zu files written, peak memory %.0f MiB\n",
                    classes, secs, files, veltara::bench::peak_rss_mib());
        fs::remove_all(root);
    }
    return 0;
}
