// The main window: a scrollable area holding the notebook of tabs, one tool
// tab per descriptor in tab order and the About tab, and below it the
// progress area of the run going on. Runs go through a RunController on a
// worker thread; while one goes, every final button is disabled and the other
// tabs can still be looked at and filled in.
#pragma once

#include <QMainWindow>
#include <string_view>
#include <vector>

#include "forms/descriptor.h"
#include "shell/pickers.h"
#include "shell/qt_sink.h"
#include "shell/tab_builder.h"

class QScrollArea;
class QTabWidget;

namespace veltara::shell {

class ProgressArea;
class RunController;
class TextMenu;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window with the tabs of forms::descriptors().
    explicit MainWindow(QWidget* parent = nullptr);
    // The window with the tabs of these tools (tests give copies whose run is replaced).
    explicit MainWindow(const std::vector<forms::Descriptor>& tools, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where message boxes go; nullptr gives back the window's own boxes.
    void set_message_sink(MessageSink* sink);
    // How pickers ask for a path; an empty function gives back the dialogs.
    void set_picker(PickerFunction picker);
    // How the window asks whether to cancel a run when it is closed during one.
    void set_confirm(ConfirmFunction confirm);

    QTabWidget* tabs() const { return tabs_; }
    QScrollArea* scroll_area() const { return scroll_; }
    TextMenu* text_menu() const { return text_menu_; }
    ProgressArea* progress_area() const { return progress_; }
    // The tab of a tool, by its command; nullptr for none.
    ToolTab* tool_tab(std::string_view command) const;
    bool running() const;

    // The windows of the About tab; each call opens a new one.
    QWidget* open_text_window(const QString& title, const QString& file_name);
    QWidget* open_credits_window();

signals:
    void run_finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_about_tab();
    void start_run(const forms::Descriptor& d, const forms::Values& values);
    void set_final_buttons_enabled(bool enabled);
    void on_run_finished(int outcome, const QStringList& outputs, const QString& result_folder);

    QtMessageSink own_sink_;
    ShellContext context_;
    ConfirmFunction confirm_;
    RunController* runs_ = nullptr;
    TextMenu* text_menu_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ProgressArea* progress_ = nullptr;
    std::vector<ToolTab*> tool_tabs_;
    bool close_after_run_ = false;
};

// The text of the credits window, as HTML.
QString credits_html();

}  // namespace veltara::shell
