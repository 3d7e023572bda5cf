#include "forms/form_common.h"

#include <exception>

#include "core/error_log.h"

namespace veltara::forms {

FolderCheck same_folder(const PathVar& source, const PathVar& result) {
    if (never_chosen(source) || never_chosen(result)) return FolderCheck::NotChosen;
    return *source == *result ? FolderCheck::Same : FolderCheck::Ok;
}

WindowGeometry set_window_size(int screen_width, int screen_height) {
    // Whole-number arithmetic, so that the sizes are cut down exactly.
    const long long w = screen_width;
    const long long h = screen_height;
    long long width;
    if (w >= 3840)
        width = w * 60 / 100;
    else if (w >= 2560)
        width = w * 80 / 100;
    else if (w >= 1024)
        width = w * 90 / 100;
    else
        width = w;
    const long long height = h * 80 / 100;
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

bool run_guarded(MessageSink& sink, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        VELTARA_LOG_EXCEPTION(e);
        sink.error(unexpected_failure_text(e.what()));
    } catch (...) {
        ::veltara::error_log::log_unknown(::veltara::error_log::module_of(__FILE__), __func__, __LINE__);
        sink.error(unexpected_failure_text(""));
    }
    return false;
}

}  // namespace veltara::forms
