// The main window: the names of all tabs above the notebook, one tool tab per
// descriptor in tab order and the About tab, in one scrollable area whose
// scroll bar moves the steps of the tab on show while the names and the final
// button stay in view (WindowScroll); below it the status line of the runs.
// Runs go through a RunController on a worker thread; while one goes, every
// final button is disabled and the other tabs can still be looked at and
// filled in.
//
// The keyboard: Tab visits only controls one can see and use; Enter presses
// the focused button as Space does; Ctrl+PgDn and Ctrl+Tab show the next tab,
// Ctrl+PgUp and Ctrl+Shift+Tab the previous one; F1 opens the user guide's
// page on the tab on show in the browser. The window comes back at the
// size and place it was closed at (the first time as set_window_size says).
#pragma once

#include <QMainWindow>
#include <functional>
#include <string_view>
#include <vector>

#include "forms/descriptor.h"
#include "shell/pickers.h"
#include "shell/qt_sink.h"
#include "shell/tab_builder.h"

class QScrollArea;
class QUrl;
class QTabWidget;

namespace veltara::shell {

class Notebook;
class ProgressArea;
class RunController;
class TabStrip;
class TextMenu;
class WindowScroll;

// Opens a folder in the system's file manager; false when it could not.
using FolderOpener = std::function<bool(const QString& folder)>;
// Opens a page in the browser; false when it could not.
using UrlOpener = std::function<bool(const QUrl& url)>;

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
    void set_picker_dialog(PickerDialog dialog);
    // The same, for a dialog that looks at the picker's kind only.
    void set_picker(PickerFunction picker);
    // How the window asks whether to cancel a run when it is closed during one.
    void set_confirm(ConfirmFunction confirm);
    // How "Открыть папку с результатом" opens the folder; empty: the system's way.
    void set_folder_opener(FolderOpener opener);
    // How the user guide is opened; empty: the system's browser.
    void set_url_opener(UrlOpener opener);

    QTabWidget* tabs() const;
    TabStrip* tab_names() const { return names_; }
    QScrollArea* scroll_area() const { return scroll_; }
    TextMenu* text_menu() const { return text_menu_; }
    ProgressArea* progress_area() const { return progress_; }
    // The tab of a tool, by its command; nullptr for none.
    ToolTab* tool_tab(std::string_view command) const;
    bool running() const;

    // The windows of the About tab; each call opens a new one.
    QWidget* open_text_window(const QString& title, const QString& file_name);
    QWidget* open_credits_window();

    // The user guide's page on the tab at `index` of the notebook (the About
    // tab's page for the About tab); with `index` -1 the guide's contents.
    // Empty when the guide is not installed beside the program.
    QUrl guide_url(int index) const;
    // Opens it; a box says so when the guide is missing or cannot be opened.
    void open_guide(int index);
    // Asks for a folder and writes the example files into its sub-folder
    // "Примеры Вельтара"; a box says where they went.
    void make_examples();

signals:
    void run_finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place_window();
    void build_notebook(const std::vector<forms::Descriptor>& tools);
    void build_about_tab();
    void add_shortcuts();
    void step_tab(int by);
    void start_run(const forms::Descriptor& d, const forms::Values& values);
    void set_final_buttons_enabled(bool enabled);
    void on_run_finished(int outcome, bool error_shown, bool warning_shown, const QStringList& outputs,
                         const QString& result_folder);
    void open_result_folder(const QString& folder);

    QtMessageSink own_sink_;
    ShellContext context_;
    ConfirmFunction confirm_;
    FolderOpener opener_;
    UrlOpener url_opener_;
    RunController* runs_ = nullptr;
    TextMenu* text_menu_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TabStrip* names_ = nullptr;
    Notebook* tabs_ = nullptr;
    WindowScroll* window_scroll_ = nullptr;
    ProgressArea* progress_ = nullptr;
    std::vector<ToolTab*> tool_tabs_;
    bool close_after_run_ = false;
};

// The text of the credits window, as HTML.
QString credits_html();

// The status line after a run of this outcome.
QString outcome_text(forms::RunOutcome outcome, bool error_shown, bool warning_shown);

}  // namespace veltara::shell
