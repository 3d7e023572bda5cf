#include "shell/main_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "forms/form_common.h"
#include "shell/progress_area.h"
#include "shell/resources.h"
#include "shell/run_controller.h"
#include "shell/settings.h"
#include "shell/text_menu.h"

namespace veltara::shell {

namespace {

// A text area `chars` wide and `lines` high in characters of its font.
void size_text_area(QPlainTextEdit* area, int chars, int lines) {
    const QFontMetrics fm = area->fontMetrics();
    const int frame = 2 * area->frameWidth() + 2 * static_cast<int>(area->document()->documentMargin());
    area->setFixedSize(char_width(area, chars) + frame + area->verticalScrollBar()->sizeHint().width(),
                       fm.lineSpacing() * lines + frame);
}

// The status line after a run.
QString outcome_text(forms::RunOutcome outcome) {
    switch (outcome) {
        case forms::RunOutcome::Done: return "Обработка завершена";
        case forms::RunOutcome::CheckFailed: return "Проверьте выбранные файлы и папки";
        case forms::RunOutcome::Cancelled: return "Обработка отменена";
        case forms::RunOutcome::Failed: return "Обработка прервана ошибкой";
    }
    return {};
}

}  // namespace

QString credits_html() {
    auto section = [](const char* heading, const auto& people) {
        QString s = "<p style=\"font-family:Arial; font-size:16pt; font-weight:bold; color:blue;\">" +
                    QString::fromUtf8(heading).toHtmlEscaped() + "</p>";
        s += "<p style=\"font-family:Arial; font-size:14pt;\">";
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

MainWindow::MainWindow(const std::vector<forms::Descriptor>& tools, QWidget* parent)
    : QMainWindow(parent), own_sink_(this), confirm_(&ask_yes_no) {
    setWindowTitle(QString::fromUtf8(settings::kWindowTitle));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const auto g = forms::set_window_size(s.width(), s.height());
        setGeometry(s.x() + g.x, s.y() + g.y, g.width, g.height);
    }

    runs_ = new RunController(&own_sink_, this);
    context_.picker = &open_picker_dialog;
    context_.boxes = &own_sink_;
    text_menu_ = new TextMenu(this);
    context_.text_menu = text_menu_;
    context_.run = [this](const forms::Descriptor& d, const forms::Values& values) { start_run(d, values); };

    auto* central = new QWidget(this);
    central->setObjectName("central");
    auto* central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(central);
    scroll_->setObjectName("scroll_area");
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setWidgetResizable(true);
    central_layout->addWidget(scroll_, 1);
    progress_ = new ProgressArea(central);
    central_layout->addWidget(progress_);
    setCentralWidget(central);

    // The notebook keeps its natural size at the top left; the scrollable
    // region follows it whenever the area changes size.
    auto* holder = new QWidget();
    holder->setObjectName("notebook_holder");
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(holder);
    tabs_->setObjectName("notebook");
    tabs_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    holder_layout->addWidget(tabs_, 0, Qt::AlignLeft | Qt::AlignTop);
    for (const auto& d : tools) {
        auto* tab = new ToolTab(d, context_);
        tool_tabs_.push_back(tab);
        tabs_->addTab(tab, QString::fromStdString(d.caption));
    }
    build_about_tab();
    scroll_->setWidget(holder);

    connect(runs_, &RunController::progress_total, progress_, &ProgressArea::set_total);
    connect(runs_, &RunController::progress_line, progress_, &ProgressArea::add_line);
    connect(runs_, &RunController::run_finished, this, &MainWindow::on_run_finished);
    connect(progress_, &ProgressArea::cancel_requested, runs_, &RunController::cancel);
}

MainWindow::~MainWindow() = default;

void MainWindow::set_message_sink(MessageSink* sink) {
    context_.boxes = sink ? sink : &own_sink_;
    runs_->set_box_sink(context_.boxes);
}

void MainWindow::set_picker(PickerFunction picker) {
    context_.picker = picker ? std::move(picker) : PickerFunction(&open_picker_dialog);
}

void MainWindow::set_confirm(ConfirmFunction confirm) {
    confirm_ = confirm ? std::move(confirm) : ConfirmFunction(&ask_yes_no);
}

ToolTab* MainWindow::tool_tab(std::string_view command) const {
    for (ToolTab* t : tool_tabs_)
        if (t->descriptor().command == command) return t;
    return nullptr;
}

bool MainWindow::running() const { return runs_->running(); }

void MainWindow::start_run(const forms::Descriptor& d, const forms::Values& values) {
    if (!runs_->start(d, values)) return;
    set_final_buttons_enabled(false);
    progress_->run_started();
}

void MainWindow::set_final_buttons_enabled(bool enabled) {
    for (ToolTab* t : tool_tabs_)
        if (t->final_button()) t->final_button()->setEnabled(enabled);
}

void MainWindow::on_run_finished(int outcome, const QStringList& outputs, const QString& result_folder) {
    set_final_buttons_enabled(true);
    progress_->run_finished(outcome_text(static_cast<forms::RunOutcome>(outcome)),
                            outputs.isEmpty() ? QString() : result_folder);
    emit run_finished();
    if (close_after_run_) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!running()) {
        event->accept();
        return;
    }
    // The run stops at its next boundary and shows what it finished; the
    // window closes after it.
    event->ignore();
    if (close_after_run_) return;
    if (confirm_(this, "Идет обработка. Отменить ее и закрыть программу?")) {
        close_after_run_ = true;
        runs_->cancel();
        progress_->cancel_button()->setEnabled(false);
    }
}

void MainWindow::build_about_tab() {
    auto* page = new QWidget();
    tabs_->addTab(page, "О ПРОГРАММЕ");
    page->setObjectName("tab_about");
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(10);

    auto* about = new QGroupBox("О программе", page);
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
    if (QLabel* logo = make_logo_label(about)) about_row->addWidget(logo, 0, Qt::AlignTop);
    layout->addWidget(about, 0, Qt::AlignHCenter);

    auto* links = new QGroupBox("Ссылки для скачивания и обучающие материалы", page);
    links->setObjectName("links_frame");
    links->setAccessibleName("Ссылки для скачивания и обучающие материалы");
    auto* links_layout = new QVBoxLayout(links);
    auto* links_text = new QPlainTextEdit(links);
    links_text->setObjectName("links_text");
    links_text->setAccessibleName("Ссылки для скачивания и обучающие материалы");
    links_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QString content;  // a missing file leaves the area empty
    read_resource_text("Ссылки.txt", content);
    links_text->setPlainText(content);
    size_text_area(links_text, 84, 20);
    links_layout->addWidget(links_text);
    layout->addWidget(links, 0, Qt::AlignHCenter);

    auto add_button = [&](const QString& name, const QString& caption, auto on_click) {
        auto* b = new QPushButton(caption, page);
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
    add_button("library_licence_button", library_caption,
               [this, library_caption] { open_text_window(library_caption, "LibraryLicense.txt"); });
    layout->addStretch(1);
}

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
    text->setStyleSheet("QTextEdit { background: white; color: black; }");
    text->setFont(QFont("Arial", 12));
    text->setHtml(credits_html());
    layout->addWidget(text);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        w->setGeometry(s.x(), s.y(), s.width(), s.height());
    }
    w->show();
    return w;
}

}  // namespace veltara::shell
