// The four kinds of picker and the dialogs they open.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace veltara::shell {

enum class PickerKind { ExcelXlsx, ExcelXlsxXlsm, Word, Folder };

// The file-type filters of an open-file dialog, in the order offered
// (empty for the folder dialog).
QString picker_filters(PickerKind kind);

// Opens the dialog of `kind` and gives the chosen path, or empty text when the
// user cancels.
using PickerFunction = std::function<QString(PickerKind kind, QWidget* parent)>;
QString open_picker_dialog(PickerKind kind, QWidget* parent);

}  // namespace veltara::shell
