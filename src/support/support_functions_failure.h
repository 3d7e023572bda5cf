// Failure kinds of the shared table services, and the messages that several
// tools show alike for the same problem (each written here once).
#pragma once

#include <string_view>

#include "core/failure.h"

namespace veltara::support_functions {

enum class Failure {
    ExceedingQuantity,  // a map of more than 252 tables given to a writer
};

std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The result folder is missing, or a path is too long for the system.
inline constexpr const char* kPathProblemMessage =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n в слишком "
    "длинном пути к обрабатываемым файлам или конечной папке.";
// A result file cannot be replaced: it is open in another program.
inline constexpr const char* kCloseFilesMessage = "Закройте все файлы созданные Вельтарой";
// A data workbook cannot be read.
inline constexpr const char* kDamagedFileMessage = "Не удалось обработать файл. Возможно файл поврежден";

}  // namespace veltara::support_functions
