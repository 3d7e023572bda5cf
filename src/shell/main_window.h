// The main window: a scrollable area holding the notebook of tabs.
#pragma once

#include <QMainWindow>

#include "forms/registry.h"
#include "forms/standart_report_form.h"
#include "forms/table_forms.h"
#include "shell/pickers.h"
#include "shell/qt_sink.h"
#include "shell/tab_builder.h"

class QScrollArea;
class QTabWidget;

namespace veltara::shell {

class TextMenu;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where message boxes go; nullptr gives back the window's own boxes.
    void set_message_sink(MessageSink* sink);
    // How pickers ask for a path; an empty function gives back the dialogs.
    void set_picker(PickerFunction picker);

    QTabWidget* tabs() const { return tabs_; }
    QScrollArea* scroll_area() const { return scroll_; }
    TextMenu* text_menu() const { return text_menu_; }
    const forms::StandartReportForm& standart_report_form() const { return standart_report_form_; }
    const forms::DiffrenceForm& diffrence_form() const { return diffrence_form_; }
    const forms::UnionFileXlsxForm& union_file_xlsx_form() const { return union_file_xlsx_form_; }
    const forms::SplitTableForm& split_table_form() const { return split_table_form_; }

    // The windows of the About tab; each call opens a new one.
    QWidget* open_text_window(const QString& title, const QString& file_name);
    QWidget* open_credits_window();

private:
    void build_standart_report_tab();
    void build_diffrence_tab();
    void build_union_file_xlsx_tab();
    void build_split_table_tab();
    void build_about_tab();
    QWidget* add_tab(const QString& caption);
    // A tool tab's page under the caption of its command (the one veltara-cli
    // runs), so the two never drift apart.
    QWidget* add_tool_tab(const forms::Command& command, const char* object_name);

    QtMessageSink own_sink_;
    ShellContext context_;
    TextMenu* text_menu_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QTabWidget* tabs_ = nullptr;

    forms::StandartReportForm standart_report_form_;
    forms::DiffrenceForm diffrence_form_;
    forms::UnionFileXlsxForm union_file_xlsx_form_;
    forms::SplitTableForm split_table_form_;
};

// The text of the credits window, as HTML.
QString credits_html();

}  // namespace veltara::shell
