// What the two document tools share: the cleaning of file names, the rule
// for repeated names, the message of a faulty template, the temporary folder
// of a combined document, and the joining of rendered documents.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/folders.h"
#include "core/messages.h"
#include "core/table.h"
#include "platform/docx/docx_template.h"

namespace veltara::documents {

namespace fs = std::filesystem;

inline constexpr const char* kTemplateSyntaxMessage =
    "Ошибка в оформлении вставляемых значений в шаблоне\nПроверьте свой шаблон на наличие следующих ошибок:\n1) "
    "Вставляемые значения должны быть оформлены двойными фигурными скобками\n{{Вставляемое_значение}}\n2) В названии "
    "колонки в таблице откуда берутся данные - есть пробелы,цифры,знаки пунктуации и т.п.\nв названии колонки должны "
    "быть только буквы и нижнее подчеркивание.\n{{Дата_рождения}}";

inline constexpr const char* kBadDataMessage =
    "Не удалось обработать файл xlsx с данными на основе которых будут создаваться документы. Возможно файл "
    "поврежден";

// The value that stands for an empty name.
inline constexpr const char* kNotFilled = "Не заполнено";

// Name lengths of the repeated-name rule.
inline constexpr std::size_t kNameChars = 80;
inline constexpr std::size_t kRepeatedNameChars = 75;

// Set A: line breaks, tab, backspace, the double quote and < > : ? * | \ /
// become "_" (file names); so does every other control character, which no
// name may hold on Windows.
std::string clean_name(std::string_view s);
// Set B: set A and the blank (names of temporary files).
std::string clean_temp_name(std::string_view s);
// Set C: the double quote and < > : ? * | \ / (and the control characters)
// become blanks (file names in folder trees).
std::string clean_tree_name(std::string_view s);

// The names given in one run: the first 80 characters of a name are its
// key; a name whose key was given before becomes its first 75 characters,
// "_" and the row's position. Keys are compared without regard to case, as
// the file systems of Windows and macOS compare file names.
class UsedNames {
public:
    // The name to use (at most 80 characters), recorded as given.
    std::string claim(const std::string& name, std::size_t idx);

private:
    std::set<std::string> keys_;
};

// A file or folder name that stays one name inside its folder on every
// system: a name of points only has them replaced by "_", an empty name is
// "_", a device name Windows reserves gets a leading "_".
std::string safe_component(std::string name);

// How a file-system failure reaches the user.
enum class FileFault { Locked, MissingPath, Other };
FileFault classify(const std::error_code& ec);

// The cells of a table as texts: a missing cell as nothing.
struct TextTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> missing;  // per row and column: the cell was empty
};
TextTable text_table(const Table& t);

// One row as the map a template sees.
docx::Map row_map(const std::vector<std::string>& columns, const std::vector<std::string>& row);

// The folder of the documents of one combined document.
class TempFolder : public veltara::TempFolder {
public:
    TempFolder() : veltara::TempFolder("veltara-docs") {}
};

// Joins the documents (the first is the master) into `target`.
docx::Outcome combine_documents(const std::vector<fs::path>& files, const fs::path& target);

// A docx failure as a file-system failure of the file named.
std::system_error as_system_error(const docx::Outcome& outcome);

}  // namespace veltara::documents
