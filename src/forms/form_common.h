// What every tab form shares: path variables, check values, the readers of
// dates and whole numbers typed into entries, the folder check, the messages
// of the form checks and the window geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/cell.h"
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
// The choose-message of the tabs whose tool takes data files and a result folder.
inline constexpr const char* kChooseFilesMessage = "Выберите файлы с данными и папку куда будет генерироваться файл";

// The reference date of the report tabs: the current date and time for an
// empty entry, otherwise the first ДД.ММ.ГГГГ in the text; nullopt when the
// text holds no readable date.
std::optional<DateTime> read_report_date(const std::string& text, const DateTime& now);

// A whole number as an entry holds it: optional blanks, an optional sign,
// decimal digits, optional blanks. nullopt for anything else. A number beyond
// the 64-bit range is held at the nearest end of it.
std::optional<std::int64_t> read_whole_number(const std::string& text);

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

}  // namespace veltara::forms
