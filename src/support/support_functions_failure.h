// Failure kinds of the shared table services, and the messages that several
// tools show alike for the same problem (each written here once).
#pragma once

#include <string_view>

#include "core/failure.h"

namespace veltara::support_functions {

enum class Failure {
    ExceedingQuantity,  // a map of more than 252 tables given to a writer
    // An output that could not be saved (support_functions_files.h):
    PathNotFound,  // its folder is missing, or the path is too long for the system
    NotWritable,   // the file is open in another program, no rights, or it is the input itself
    TooLarge,      // a sheet holds more rows or columns than Excel allows
};
// The kinds an output's save fails with.
constexpr bool is_save_failure(Failure kind) {
    return kind == Failure::PathNotFound || kind == Failure::NotWritable || kind == Failure::TooLarge;
}

std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The result folder is missing, or a path is too long for the system.
inline constexpr const char* kPathProblemMessage =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n в слишком "
    "длинном пути к обрабатываемым файлам или конечной папке.";
// A result file cannot be replaced: it is open in another program.
inline constexpr const char* kCloseFilesMessage = "Закройте все файлы созданные Вельтарой";
// A result holds more than a sheet takes.
inline constexpr const char* kTooLargeMessage =
    "Результат не помещается на лист Excel: в нем больше 1 048 576 строк или 16 384 колонок.\nОбработайте файлы по "
    "частям.";
// A data workbook cannot be read.
inline constexpr const char* kDamagedFileMessage = "Не удалось обработать файл. Возможно файл поврежден";
// The end of a run, in the words of the tools that say so.
inline constexpr const char* kDoneMessage = "Данные успешно обработаны";
inline constexpr const char* kFinishedMessage = "Обработка завершена.";
// The result folder is missing or its path too long, in the words of the
// tools that write into a folder of results.
inline constexpr const char* kLongResultPathMessage =
    "Слишком длинный путь. Выберите в качестве конечной папку в корне диска или на рабочем столе";
// A failure nobody foresaw; its details went to the error log.
inline constexpr const char* kUnexpectedMessage = "Возникла ошибка!!! Подробности ошибки в файле error.log";

}  // namespace veltara::support_functions
