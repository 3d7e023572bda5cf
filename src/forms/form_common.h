// What every tab form shares: path variables, check values, the folder check,
// the messages of the form checks, the window geometry, and the guard that
// turns an unexpected failure into a message box.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/messages.h"

namespace veltara::forms {

// A path variable of a picker: nullopt while the picker was never used, the
// chosen path otherwise, empty text when the dialog was cancelled (empty text
// counts as chosen).
using PathVar = std::optional<std::string>;

inline bool never_chosen(const PathVar& p) { return !p.has_value(); }

// Initial value of the ЕГИССО parameter paths of the report tabs.
inline constexpr const char* kNotChosen = "Не выбрано";

// Values of a check button.
inline constexpr const char* kYes = "Yes";
inline constexpr const char* kNo = "No";

inline constexpr const char* kDateMessage =
    "Введено некорректное значение даты.\nВведите дату в формате: ДД.ММ.ГГГГ например 14.06.2024";
inline constexpr const char* kSameFolderMessage = "Выберите разные папки в качестве исходной и конечной";

enum class FolderCheck { Ok, Same, NotChosen };

// The folder check of the tabs that compare their source and result folders:
// NotChosen when either was never chosen, Same when both hold the same text
// (two cancelled pickers give two equal empty texts).
FolderCheck same_folder(const PathVar& source, const PathVar& result);

// Size and position of the main window on a screen of `screen_width` by
// `screen_height` pixels.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};
WindowGeometry set_window_size(int screen_width, int screen_height);

// Text of the box shown for a failure that neither the tool nor the handler caught.
std::string unexpected_failure_text(const std::string& what);

// Runs `action`; a failure that escapes it is written to the error log and
// shown as an error box, so the caller (the window or the command line) goes on.
// Returns false when such a failure happened.
bool run_guarded(MessageSink& sink, const std::function<void()>& action);

}  // namespace veltara::forms
