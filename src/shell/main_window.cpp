/*
 * Builds the main window and carries a run through it. A tool tab hands its values to
 * context_.run, start_run passes them to the RunController, and the controller's signals fill the
 * ProgressArea and end in on_run_finished. The strip of names, the notebook pages and tool_tabs_
 * are filled in the same order, so an index into one fits the others, with the About tab last.
 * context_ must be filled before the tabs are built from it, and the notebook must exist before
 * the progress area is connected to it.
 */
#include "shell/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "core/folders.h"
#include "examples/examples.h"
#include "forms/form_common.h"
#include "shell/accessibility.h"
#include "shell/progress_area.h"
#include "shell/resources.h"
#include "shell/run_controller.h"
#include "shell/settings.h"
#include "shell/steps_area.h"
#include "shell/tab_strip.h"
#include "shell/text_menu.h"
#include "shell/user_settings.h"
#include "shell/window_scroll.h"

namespace veltara::shell {

namespace {

// A text area `chars` wide and `lines` high in characters of its font.
void size_text_area(QPlainTextEdit* area, int chars, int lines) {
    // The frame and the document margin take room on both sides, hence the factor 2, and the
    // scroll bar takes some of the width. They are added on top of the character sizes, so that 84
    // by 20 still leaves about 84 characters and 20 lines for the text itself.
    const QFontMetrics fm = area->fontMetrics();
    const int frame = 2 * area->frameWidth() + 2 * static_cast<int>(area->document()->documentMargin());
    area->setFixedSize(char_width(area, chars) + frame + area->verticalScrollBar()->sizeHint().width(),
                       fm.lineSpacing() * lines + frame);
}

bool open_with_system(const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }
bool open_in_browser(const QUrl& url) { return QDesktopServices::openUrl(url); }

// The sub-folder of a chosen folder that the window writes the examples into.
const char* const kExamplesFolder = "Примеры Вельтара";

// A page whose content scrolls in a steps area of its own.
QWidget* scrolled_page(QWidget* content) {
    // The page has no parent yet: addTab takes it over, and the layout and the steps area go with
    // it. Zero margins let the steps area reach the edges of the page.
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StepsArea(content, page));
    return page;
}

}  // namespace

// The two flags count for Done alone, and an error outweighs a warning: Done with both set reads
// as finished with an error. The empty text at the end covers a number that matches no enumerator,
// since on_run_finished casts a plain int.
QString outcome_text(forms::RunOutcome outcome, bool error_shown, bool warning_shown) {
    switch (outcome) {
        case forms::RunOutcome::Done:
            if (error_shown) return "Обработка завершена с ошибкой";
            if (warning_shown) return "Обработка завершена с предупреждением";
            return "Обработка завершена";
        case forms::RunOutcome::CheckFailed: return "Обработка не начата: проверьте заполнение вкладки";
        case forms::RunOutcome::Cancelled: return "Обработка отменена";
        case forms::RunOutcome::Failed: return "Обработка прервана ошибкой";
    }
    return {};
}

QString credits_html() {
    // A generic parameter lets one lambda take lists of different types. Headings and names are
    // escaped, so an ampersand or an angle bracket in them shows as text and does not break the
    // HTML.
    auto section = [](const char* heading, const auto& people) {
        QString s = "<p style=\"font-family:Arial; font-size:16pt; font-weight:bold; color:blue;\">" +
                    QString::fromUtf8(heading).toHtmlEscaped() + "</p>";
        s += "<p style=\"font-family:Arial; font-size:14pt;\">";
        // Keeps the line break between the names and not before the first: three names get two
        // breaks.
        bool first = true;
        for (const char* person : people) {
            if (!first) s += "<br>";
            s += "- " + QString::fromUtf8(person).toHtmlEscaped();
            first = false;
        }
        return s + "</p>";
    };
    QString html = "<div style=\"font-family:Arial; font-size:12pt; color:black;\">";
    html += section("Организаторы", settings::kCreditsOrganisers);
    html += "<br>" + section("Участники рабочей группы по внедрению", settings::kCreditsWorkingGroup);
    html += "<br>" + section("Педагоги участники пилотного внедрения", settings::kCreditsPilotTeachers);
    return html + "</div>";
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(forms::descriptors(), parent) {}

// The replaceable functions start with working defaults, so the window can be used before any
// setter is called. The body goes from the outside in: context_, the scroll area, the notebook
// inside it, then the progress area and the shortcuts, which both use tabs_.
MainWindow::MainWindow(const std::vector<forms::Descriptor>& tools, QWidget* parent)
    : QMainWindow(parent),
      own_sink_(this),
      confirm_(&ask_yes_no),
      opener_(&open_with_system),
      url_opener_(&open_in_browser) {
    install_accessibility();
    setWindowTitle(QString::fromUtf8(settings::kWindowTitle));
    place_window();

    // The controller starts with the same sink that context_.boxes gets below; set_message_sink
    // later switches both.
    runs_ = new RunController(&own_sink_, this);
    context_.picker = &open_picker_dialog;
    context_.boxes = &own_sink_;
    text_menu_ = new TextMenu(this);
    context_.text_menu = text_menu_;
    // Gives the tabs a way to start a run without knowing the window. The lambda holds this, so it
    // must not be called once the window is gone.
    context_.run = [this](const forms::Descriptor& d, const forms::Values& values) { start_run(d, values); };

    auto* central = new QWidget(this);
    central->setObjectName("central");
    auto* central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);
    scroll_ = new QScrollArea(central);
    scroll_->setObjectName("scroll_area");
    // Without focus of its own the area is no stop for the Tab key. The vertical bar is always on,
    // so the width left for the content does not change between long and short tabs.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The stretch of 1 gives spare height to the scroll area; the progress area added later has
    // none and a fixed vertical size policy.
    central_layout->addWidget(scroll_, 1);
    setCentralWidget(central);
    build_notebook(tools);

    // Made after the tabs, so that the Tab key meets it after their steps.
    progress_ = new ProgressArea(central);
    central_layout->addWidget(progress_);
    connect(tabs_, &QTabWidget::currentChanged, progress_, &ProgressArea::show_tab);
    // With Qt's default connection type a signal emitted on a worker thread is queued and its slot
    // runs on the receiver's thread, the only one where widgets may be touched. Making these
    // connections direct would break that.
    connect(runs_, &RunController::progress_total, progress_, &ProgressArea::set_total);
    connect(runs_, &RunController::progress_line, progress_, &ProgressArea::add_line);
    connect(runs_, &RunController::run_finished, this, &MainWindow::on_run_finished);
    connect(progress_, &ProgressArea::cancel_requested, runs_, &RunController::cancel);
    connect(progress_, &ProgressArea::open_requested, this, &MainWindow::open_result_folder);
    add_shortcuts();
}

// A saved geometry wins. restoreGeometry gives false for bytes it cannot use, and then, as on a
// start with nothing saved, set_window_size decides. Without a screen the window keeps Qt's own
// default.
void MainWindow::place_window() {
    const QByteArray saved = saved_geometry();
    if (!saved.isEmpty() && restoreGeometry(saved)) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const auto g = forms::set_window_size(s.width(), s.height());
        // g is relative to the screen, so the screen's origin is added: with a primary screen that
        // starts at x = 1920, a g.x of 100 puts the window at 2020.
        setGeometry(s.x() + g.x, s.y() + g.y, g.width, g.height);
    }
}

// The tools are walked twice, first for the names and then for the pages, both times in the order
// of the vector. Index 2 of the strip is therefore page 2 and tool_tabs_[2], which step_tab and
// guide_url rely on.
void MainWindow::build_notebook(const std::vector<forms::Descriptor>& tools) {
    // The board: the names of the tabs above the notebook, in view whatever
    // the scroll bar does (WindowScroll).
    auto* holder = new QWidget();
    holder->setObjectName("notebook_holder");
    auto* board = new QWidget(holder);
    board->setObjectName("board");
    auto* board_layout = new QVBoxLayout(board);
    board_layout->setContentsMargins(0, 2, 0, 0);
    board_layout->setSpacing(0);
    tabs_ = new Notebook(board);
    tabs_->setObjectName("notebook");
    names_ = new TabStrip(tabs_, board);
    board_layout->addWidget(names_);
    board_layout->addWidget(tabs_, 1);
    // The names first, so that the Tab key meets them before the steps.
    for (const auto& d : tools) names_->add_tab(QString::fromStdString(d.caption));
    // This name goes last because build_about_tab adds its page after the tool pages.
    names_->add_tab("О ПРОГРАММЕ");
    for (const auto& d : tools) {
        auto* tab = new ToolTab(d, context_);
        // A list for lookups only: addTab below hands the page to the notebook, which owns it from
        // then on.
        tool_tabs_.push_back(tab);
        tabs_->addTab(tab, QString::fromStdString(d.caption));
    }
    build_about_tab();
    window_scroll_ = new WindowScroll(scroll_, holder, board, names_, tabs_);
}

MainWindow::~MainWindow() = default;

QTabWidget* MainWindow::tabs() const { return tabs_; }

// Both holders of the sink change together, or the boxes of a run and those of the window would go
// to different places. The pointer is only stored, so the caller keeps the sink alive for as long
// as it is set.
void MainWindow::set_message_sink(MessageSink* sink) {
    context_.boxes = sink ? sink : &own_sink_;
    runs_->set_box_sink(context_.boxes);
}

void MainWindow::set_picker_dialog(PickerDialog dialog) {
    context_.picker = dialog ? std::move(dialog) : PickerDialog(&open_picker_dialog);
}

void MainWindow::set_picker(PickerFunction picker) {
    // The test has to come before the wrapping: a lambda around an empty function is not empty
    // itself, so set_picker_dialog would keep it and the first call would throw
    // std::bad_function_call.
    if (!picker) return set_picker_dialog({});
    set_picker_dialog([picker = std::move(picker)](const PickerRequest& r) { return picker(r.kind, r.parent); });
}

// An empty argument brings the default back, so confirm_ is never empty and closeEvent can call it
// without a test. The two setters below keep the same rule for opener_ and url_opener_.
void MainWindow::set_confirm(ConfirmFunction confirm) {
    confirm_ = confirm ? std::move(confirm) : ConfirmFunction(&ask_yes_no);
}

void MainWindow::set_folder_opener(FolderOpener opener) {
    opener_ = opener ? std::move(opener) : FolderOpener(&open_with_system);
}

void MainWindow::set_url_opener(UrlOpener opener) {
    url_opener_ = opener ? std::move(opener) : UrlOpener(&open_in_browser);
}

// Compares the command texts one by one; the first match wins. start_run tests the result, since a
// descriptor may have no tab in this window.
ToolTab* MainWindow::tool_tab(std::string_view command) const {
    for (ToolTab* t : tool_tabs_)
        if (t->descriptor().command == command) return t;
    return nullptr;
}

bool MainWindow::running() const { return runs_->running(); }

void MainWindow::add_shortcuts() {
    // Qt reports Tab with Shift held as Key_Backtab, and the Shift modifier may or may not come
    // with it, so the backward step is listed in both forms.
    const struct {
        QKeySequence keys;
        int by;
    } moves[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1},
    };
    for (const auto& m : moves) {
        auto* shortcut = new QShortcut(m.keys, this);
        // The step is copied into the lambda, because moves is a local array that is gone by the
        // time a key is pressed.
        connect(shortcut, &QShortcut::activated, this, [this, by = m.by] { step_tab(by); });
    }
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    // The index is read when F1 is pressed, so the page follows the tab on show at that moment.
    connect(help, &QShortcut::activated, this, [this] { open_guide(tabs_->currentIndex()); });
}

// Picks a page by index and falls back to index.html for a negative index or a page that does not
// exist on disk. An empty URL means that there is no guide folder, and open_guide tells the two
// cases apart by it.
QUrl MainWindow::guide_url(int index) const {
    const QString folder = guide_folder();
    if (folder.isEmpty()) return {};
    QString page = "index.html";
    if (index >= 0 && index < static_cast<int>(tool_tabs_.size())) {
        const auto& d = tool_tabs_[static_cast<std::size_t>(index)]->descriptor();
        // The page comes from the descriptor's own tab number and not from the index, so a window
        // built with only some of the tools still opens the right page. For the same reason the
        // About branch counts forms::descriptors(): with 2 tool tabs here and 10 descriptors in
        // the program, index 2 asks for page 11.
        page = guide_page(d.tab, QString::fromStdString(d.command));
    } else if (index >= 0) {
        // The About tab follows the tool tabs of the whole program.
        page = guide_page(static_cast<int>(forms::descriptors().size()) + 1, QString());
    }
    const QString file = QDir(folder).filePath(page);
    return QUrl::fromLocalFile(QFileInfo::exists(file) ? file : QDir(folder).filePath("index.html"));
}

void MainWindow::open_guide(int index) {
    const QUrl url = guide_url(index);
    if (url.isEmpty()) {
        context_.boxes->warning("Руководство пользователя не найдено рядом с программой.\n"
                                "Оно устанавливается вместе с программой в папку guide.");
        return;
    }
    // The opener only reports success or failure. On failure the box shows the local path, so that
    // the user can open the file by hand.
    if (!url_opener_(url))
        context_.boxes->warning("Не удалось открыть руководство в браузере. Откройте файл вручную:\n" +
                                QDir::toNativeSeparators(url.toLocalFile()).toStdString());
}

void MainWindow::make_examples() {
    const QString chosen = context_.picker(
        {PickerKind::Folder, "Выберите папку, в которой будут созданы файлы примеров", start_folder("examples"), this});
    // Empty text means the dialog was cancelled: nothing is remembered or written.
    if (chosen.isEmpty()) return;
    // Done before the files are written, so the choice is passed on even when the writing below
    // throws. The key is the one start_folder was asked with above.
    remember_path("examples", chosen, true);
    const QString folder = QDir(chosen).filePath(kExamplesFolder);
    // A failure to write arrives as an exception and ends in a box with its text. The success box
    // is inside the block too, so it shows only after make_examples has returned.
    try {
        const auto commands = examples::make_examples(u8path(folder.toStdString()));
        context_.boxes->info("Файлы примеров для всех вкладок созданы в папке:\n" +
                             QDir::toNativeSeparators(folder).toStdString() +
                             "\n\nВ файле «Прочитайте.txt» сказано, для какой вкладки каждый файл. "
                             "Результаты удобно сохранять в папку «Результаты» рядом с ними.");
    } catch (const std::exception& e) {
        context_.boxes->error(std::string("Не удалось создать файлы примеров.\n") + e.what());
    }
}

void MainWindow::step_tab(int by) {
    const int count = tabs_->count();
    if (count == 0) return;
    // Adding count before the second remainder keeps the result from going negative, as C++ gives
    // -1 % 5 = -1. With 5 tabs, a step back from 0 gives (-1 + 5) % 5 = 4, and a step forward from
    // 4 gives 5 % 5 = 0. The test for zero tabs above prevents a division by zero.
    const int to = ((tabs_->currentIndex() + by) % count + count) % count;
    tabs_->setCurrentIndex(to);
    names_->button(to)->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, as Space does; a button that takes it
    // itself never passes it here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The focus widget is looked up for the whole application, so the window test keeps a key
        // press here from clicking a button of another window.
        if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            b && b->isEnabled() && b->window() == this) {
            b->animateClick();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

// A refused start changes nothing on screen. After an accepted one the final buttons stay disabled
// until on_run_finished enables them again.
void MainWindow::start_run(const forms::Descriptor& d, const forms::Values& values) {
    if (!runs_->start(d, values)) return;
    set_final_buttons_enabled(false);
    // The progress shows on the run's own tab.
    if (ToolTab* tab = tool_tab(d.command)) tabs_->setCurrentWidget(tab);
    // Has to follow the switch of tabs above, because the current index is what the progress area
    // records as the tab of the run.
    progress_->run_started(tabs_->currentIndex(), one_line(d.caption));
}

void MainWindow::set_final_buttons_enabled(bool enabled) {
    for (ToolTab* t : tool_tabs_)
        if (t->final_button()) t->final_button()->setEnabled(enabled);
}

// Undoes what start_run did, whatever the outcome. The folder is passed on only when the run left
// outputs, so without them the progress area offers no button to open it.
void MainWindow::on_run_finished(int outcome, bool error_shown, bool warning_shown, const QStringList& outputs,
                                 const QString& result_folder) {
    set_final_buttons_enabled(true);
    const auto o = static_cast<forms::RunOutcome>(outcome);
    progress_->run_finished(outcome_text(o, error_shown, warning_shown), o == forms::RunOutcome::Done,
                            outputs.isEmpty() ? QString() : result_folder);
    emit run_finished();
    // The second half of a close put off by closeEvent. It goes through closeEvent again, which
    // lets the window go, and saves its geometry, only if running() is already false here.
    if (close_after_run_) close();
}

void MainWindow::open_result_folder(const QString& folder) {
    const std::string shown = QDir::toNativeSeparators(folder).toStdString();
    // The folder may have been moved or deleted since the run ended, so it is looked at on each
    // click before the opener is called.
    if (!QFileInfo(folder).isDir())
        context_.boxes->warning("Папка с результатом не найдена:\n" + shown);
    else if (!opener_(folder))
        context_.boxes->warning("Не удалось открыть папку с результатом. Откройте ее вручную:\n" + shown);
}

// Without a run the geometry is saved and the window closes. During a run the event is refused; a
// yes to the question sets close_after_run_ and cancels, and on_run_finished closes the window
// later.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!running()) {
        save_geometry(saveGeometry());
        event->accept();
        return;
    }
    // The run stops at its next boundary and shows what it finished; the
    // window closes after it.
    event->ignore();
    // The user has already agreed, so further attempts to close wait for the run without asking
    // again.
    if (close_after_run_) return;
    if (confirm_(this, "Идет обработка. Отменить ее и закрыть программу?")) {
        close_after_run_ = true;
        runs_->cancel();
        progress_->cancel_button()->setEnabled(false);
    }
}

void MainWindow::build_about_tab() {
    auto* content = new QWidget();
    content->setObjectName("about_content");
    QWidget* page = scrolled_page(content);
    // Added after the tool pages, so its index equals tool_tabs_.size(), the value guide_url takes
    // for the About tab.
    tabs_->addTab(page, "О ПРОГРАММЕ");
    page->setObjectName("tab_about");
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(10);

    auto* about = new QGroupBox("О программе", content);
    about->setObjectName("about_frame");
    about->setAccessibleName("О программе");
    auto* about_row = new QHBoxLayout(about);
    QString about_text =
        "Вельтара - Программа для создания школьной отчетности и типовых документов.\n"
        "Версия " + QString::fromUtf8(settings::kVersion) + "\n";
    about_text += QString::fromUtf8(settings::kLicenceLine) + "\n";
    about_text += "Чтобы скопировать ссылку или текст переключитесь на\nанглийскую раскладку.\n";
    about_text += QString::fromUtf8(settings::kAboutExtraLines);
    auto* about_label = new QLabel(about_text, about);
    about_label->setObjectName("about_text");
    about_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    about_label->setMinimumWidth(char_width(about_label, 60));
    about_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about_row->addWidget(about_label, 0, Qt::AlignTop);
    // On the right the logo, and below it the guide and the example files.
    auto* side = new QVBoxLayout();
    // The logo may be missing; the column then starts with the guide button.
    if (QLabel* logo = make_logo_label(about)) side->addWidget(logo, 0, Qt::AlignHCenter);
    // The parameter is auto because each lambda has its own type. The references captured here are
    // used only while this method runs; the click handler itself is copied into the connection.
    auto add_side_button = [&](const char* name, const QString& caption, auto on_click) {
        auto* b = new QPushButton(caption, about);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        connect(b, &QPushButton::clicked, this, on_click);
        side->addWidget(b);
    };
    // -1 opens the contents of the guide, while F1 on this same tab opens the page about the About
    // tab.
    add_side_button("guide_button", "Руководство пользователя (F1)", [this] { open_guide(-1); });
    add_side_button("examples_button", "Создать файлы примеров…", [this] { make_examples(); });
    side->addStretch(1);
    about_row->addLayout(side);
    layout->addWidget(about, 0, Qt::AlignHCenter);

    auto* links = new QGroupBox("Ссылки для скачивания и обучающие материалы", content);
    links->setObjectName("links_frame");
    links->setAccessibleName("Ссылки для скачивания и обучающие материалы");
    auto* links_layout = new QVBoxLayout(links);
    auto* links_text = new QPlainTextEdit(links);
    links_text->setObjectName("links_text");
    links_text->setAccessibleName("Ссылки для скачивания и обучающие материалы");
    links_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab into the text, so the keyboard does
    // not get stuck here.
    links_text->setTabChangesFocus(true);
    QString links_content;  // a missing file leaves the area empty
    read_resource_text("Ссылки.txt", links_content);
    links_text->setPlainText(links_content);
    size_text_area(links_text, 84, 20);
    links_layout->addWidget(links_text);
    layout->addWidget(links, 0, Qt::AlignHCenter);

    auto add_button = [&](const QString& name, const QString& caption, auto on_click) {
        auto* b = new QPushButton(caption, content);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        connect(b, &QPushButton::clicked, this, on_click);
        layout->addWidget(b, 0, Qt::AlignHCenter);
    };
    add_button("changes_button", "Список изменений",
               [this] { open_text_window("Список изменений", "Список изменений.txt"); });
    add_button("credits_button", "Пионеры", [this] { open_credits_window(); });
    add_button("licence_button", "Лицензия", [this] { open_text_window("Лицензия", "License.txt"); });
    const QString library_caption = QString::fromUtf8(settings::kLibraryLicenceCaption);
    // The caption is captured by value, as the local variable is gone when the button is clicked.
    add_button("library_licence_button", library_caption,
               [this, library_caption] { open_text_window(library_caption, "LibraryLicense.txt"); });
    layout->addStretch(1);
}

// Qt::Window makes it a window of its own although it has a parent, so it also goes when the main
// window is destroyed. It deletes itself on closing, so a caller must not use the returned pointer
// after that. A file that cannot be read puts a message in the area instead.
QWidget* MainWindow::open_text_window(const QString& title, const QString& file_name) {
    auto* w = new QWidget(this, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName("text_window");
    w->setWindowTitle(title);
    auto* layout = new QVBoxLayout(w);
    auto* area = new QPlainTextEdit(w);
    area->setObjectName("text_area");
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QString content;
    if (!read_resource_text(file_name, content))
        content = "Файл «" + file_name + "» не найден рядом с программой.";
    area->setPlainText(content);
    size_text_area(area, 90, 50);
    layout->addWidget(area);
    w->show();
    return w;
}

QWidget* MainWindow::open_credits_window() {
    auto* w = new QWidget(this, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName("credits_window");
    w->setWindowTitle("Пионеры проекта");
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QTextEdit(w);
    text->setObjectName("credits_text");
    text->setReadOnly(true);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    // credits_html sets black and blue text, so the background is fixed to white; a dark system
    // theme would otherwise make it hard to read.
    text->setStyleSheet("QTextEdit { background: white; color: black; }");
    text->setFont(QFont("Arial", 12));
    text->setHtml(credits_html());
    layout->addWidget(text);
    // Covers the whole primary screen; without one the window opens at Qt's default size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        w->setGeometry(s.x(), s.y(), s.width(), s.height());
    }
    w->show();
    return w;
}

}  // namespace veltara::shell
