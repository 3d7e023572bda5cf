/*
 * Turns picker, entry and screen values into answers for the tab forms: it compares folder
 * choices, reads typed dates and whole numbers, places the main window and words the box for an
 * unexpected failure. The functions keep no state; the current time and the screen size come in as
 * arguments.
 */
#include "forms/form_common.h"

#include <limits>
#include <string_view>

#include "core/text.h"
#include "platform/dates/dates.h"

namespace veltara::forms {

FolderCheck same_folder(const PathVar& source, const PathVar& result) {
    // Must come before the comparison, since reading an empty optional is undefined.
    if (never_chosen(source) || never_chosen(result)) return FolderCheck::NotChosen;
    return *source == *result ? FolderCheck::Same : FolderCheck::Ok;
}

std::optional<DateTime> read_report_date(const std::string& text, const DateTime& now) {
    if (text.empty()) return now;
    return dates::read_reference_date(text, now);
}

std::optional<std::int64_t> read_whole_number(const std::string& text) {
    return text::parse_whole_number(text, text::WholeOverflow::Nearest);
}

WindowGeometry set_window_size(int screen_width, int screen_height) {
    // Whole-number arithmetic, so that the sizes are cut down exactly.
    const long long w = screen_width;
    const long long h = screen_height;
    long long width;
    // The widest limit is tested first. A 1920 by 1080 screen takes the 90 percent case: width
    // 1728, height 864, x 96, y 108.
    if (w >= 3840)
        width = w * 60 / 100;
    else if (w >= 2560)
        width = w * 80 / 100;
    else if (w >= 1024)
        width = w * 90 / 100;
    else
        width = w;
    const long long height = h * 80 / 100;
    // Rounds down for negative values too, where plain division would round towards zero: -3 gives
    // -2.
    auto floor_half = [](long long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    return WindowGeometry{static_cast<int>(floor_half(w - width)), static_cast<int>(floor_half(h - height)),
                          static_cast<int>(width), static_cast<int>(height)};
}

std::string unexpected_failure_text(const std::string& what) {
    std::string text = "Непредвиденная ошибка: ";
    text += what.empty() ? std::string("причина неизвестна") : what;
    text += "\nПодробности записаны в файл error.log. Проверьте выбранные файлы и попробуйте снова.";
    return text;
}

}  // namespace veltara::forms
