// Message texts that more than one ЕГИССО tool shows.
#pragma once

#include <string>

#include "support/support_functions_failure.h"

namespace veltara::egisso_messages {

inline constexpr const char* kDone = support_functions::kFinishedMessage;
inline constexpr const char* kNoExcelFiles = "В исходной папке отсутствуют файлы Excel (с расширением xlsx, xlsm)";
inline constexpr const char* kPathNotFound = support_functions::kLongResultPathMessage;
inline constexpr const char* kChooseFolders = "Выберите папку с файлами и папку куда будет генерироваться результат";
inline constexpr const char* kBadFile = support_functions::kDamagedFileMessage;
inline constexpr const char* kMissingColumnsTail = " не найдены указанные обязательные колонки. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";

// The box of a result that could not be saved: the path message, the
// tool's "close the files" text, or the limits of a sheet.
inline std::string save_failure_text(support_functions::Failure kind, std::string_view close_files) {
    switch (kind) {
        case support_functions::Failure::PathNotFound: return kPathNotFound;
        case support_functions::Failure::TooLarge: return support_functions::kTooLargeMessage;
        default: return std::string(close_files);
    }
}

}  // namespace veltara::egisso_messages
