// Message texts that more than one ЕГИССО tool shows.
#pragma once

#include "support/support_functions_failure.h"

namespace veltara::egisso_messages {

inline constexpr const char* kDone = support_functions::kFinishedMessage;
inline constexpr const char* kNoExcelFiles = "В исходной папке отсутствуют файлы Excel (с расширением xlsx, xlsm)";
inline constexpr const char* kPathNotFound = support_functions::kLongResultPathMessage;
inline constexpr const char* kChooseFolders = "Выберите папку с файлами и папку куда будет генерироваться результат";
inline constexpr const char* kBadFile = support_functions::kDamagedFileMessage;
inline constexpr const char* kMissingColumnsTail = " не найдены указанные обязательные колонки. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";

}  // namespace veltara::egisso_messages
