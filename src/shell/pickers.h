// The four kinds of picker, the dialogs they open, and the same check for a
// path dropped onto a picker button.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "forms/descriptor.h"

class QWidget;

namespace veltara::shell {

enum class PickerKind { ExcelXlsx, ExcelXlsxXlsm, Word, Folder };

// The picker of a file or folder parameter.
PickerKind picker_kind(const forms::Param& param);

// The file-type filters of an open-file dialog, in the order offered
// (empty for the folder dialog).
QString picker_filters(PickerKind kind);

// Whether a path dropped onto a picker of `kind` is taken: an existing folder
// for the folder picker; for a file picker an existing file of one of the
// types its dialog offers first (.xlsx, .xlsm, .docx as the kind allows).
bool picker_accepts(PickerKind kind, const QString& path);

// What a picker asks of its dialog: the kind, the title (the step's caption
// on one line) and the folder it opens in.
struct PickerRequest {
    PickerKind kind = PickerKind::Folder;
    QString title;
    QString folder;
    QWidget* parent = nullptr;
};

// Opens the dialog of a request and gives the chosen path, or empty text when
// the user cancels.
using PickerDialog = std::function<QString(const PickerRequest& request)>;
QString open_picker_dialog(const PickerRequest& request);

// A dialog that looks at the kind only (tests that answer by kind).
using PickerFunction = std::function<QString(PickerKind kind, QWidget* parent)>;

}  // namespace veltara::shell
