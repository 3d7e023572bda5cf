#include "shell/pickers.h"

#include <QFileDialog>

namespace veltara::shell {

QString picker_filters(PickerKind kind) {
    switch (kind) {
        case PickerKind::ExcelXlsx: return "Excel files (*.xlsx);;all files (*.*)";
        case PickerKind::ExcelXlsxXlsm: return "Excel files (*.xlsx);;Excel files (*.xlsm);;all files (*.*)";
        case PickerKind::Word: return "Word files (*.docx);;all files (*.*)";
        case PickerKind::Folder: return {};
    }
    return {};
}

QString open_picker_dialog(PickerKind kind, QWidget* parent) {
    if (kind == PickerKind::Folder) return QFileDialog::getExistingDirectory(parent);
    return QFileDialog::getOpenFileName(parent, QString(), QString(), picker_filters(kind));
}

}  // namespace veltara::shell
