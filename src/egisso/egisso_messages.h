// Message texts that more than one ЕГИССО tool shows.
#pragma once

namespace veltara::egisso_messages {

inline constexpr const char* kDone = "Обработка завершена.";
inline constexpr const char* kNoExcelFiles = "В исходной папке отсутствуют файлы Excel (с расширением xlsx, xlsm)";
inline constexpr const char* kPathNotFound =
    "Слишком длинный путь. Выберите в качестве конечной папку в корне диска или на рабочем столе";
inline constexpr const char* kChooseFolders = "Выберите папку с файлами и папку куда будет генерироваться результат";
inline constexpr const char* kBadFile = "Не удалось обработать файл. Возможно файл поврежден";
inline constexpr const char* kMissingColumnsTail = " не найдены указанные обязательные колонки. ДАННЫЕ ФАЙЛА НЕ ОБРАБОТАНЫ !!! ";

}  // namespace veltara::egisso_messages
