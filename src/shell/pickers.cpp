/*
 * Maps a parameter to a kind of picker, and that kind to its dialog, its filters and the check of
 * a dropped path, with the filter text as the one source for which extensions are taken.
 */
#include "shell/pickers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltara::shell {

// Folder is decided first, so param.file counts only for the other parameters. A value outside the
// enumerators falls back to .xlsx.
PickerKind picker_kind(const forms::Param& param) {
    if (param.kind == forms::ParamKind::Folder) return PickerKind::Folder;
    switch (param.file) {
        case forms::FileKind::Xlsx: return PickerKind::ExcelXlsx;
        case forms::FileKind::XlsxXlsm: return PickerKind::ExcelXlsxXlsm;
        case forms::FileKind::Docx: return PickerKind::Word;
    }
    return PickerKind::ExcelXlsx;
}

QString picker_filters(PickerKind kind) {
    switch (kind) {
        case PickerKind::ExcelXlsx: return "Excel files (*.xlsx);;all files (*.*)";
        case PickerKind::ExcelXlsxXlsm: return "Excel files (*.xlsx);;Excel files (*.xlsm);;all files (*.*)";
        case PickerKind::Word: return "Word files (*.docx);;all files (*.*)";
        case PickerKind::Folder: return {};
    }
    return {};
}

bool picker_accepts(PickerKind kind, const QString& path) {
    const QFileInfo info(path);
    if (kind == PickerKind::Folder) return info.isDir();
    if (!info.isFile()) return false;
    // The extensions of the filters, "all files" left out.
    static const QRegularExpression pattern(R"(\*\.(\w+))");
    // For ExcelXlsxXlsm the matches are xlsx and xlsm; "*.*" gives none, as \w+ needs a letter,
    // digit or underscore. Only the last suffix counts, in either case: "a.b.XLSX" is taken.
    for (auto it = pattern.globalMatch(picker_filters(kind)); it.hasNext();) {
        const QString extension = it.next().captured(1);
        if (info.suffix().compare(extension, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QString open_picker_dialog(const PickerRequest& r) {
    if (r.kind == PickerKind::Folder) return QFileDialog::getExistingDirectory(r.parent, r.title, r.folder);
    return QFileDialog::getOpenFileName(r.parent, r.title, r.folder, picker_filters(r.kind));
}

}  // namespace veltara::shell
