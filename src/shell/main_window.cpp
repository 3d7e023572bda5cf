#include "shell/main_window.h"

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
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/text_menu.h"

namespace veltara::shell {

namespace {

const char* const kReportDateLabel =
    "3) Введите дату на которую будет считаться текущий возраст школьников в формате: ДД.ММ.ГГГГ например "
    "25.12.2024\nЕсли вы ничего не введете, то текущий возраст школьников будет считаться на момент запуска "
    "программы\n";

const QStringList& counting_variants() {
    static const QStringList v = {
        "А) Подсчет БЕЗ семейной формы, самообразования,отсеянных",
        "Б) Подсчет БЕЗ отсеянных",
        "В) Подсчет ВСЕХ (включая отсеянных, семейная форма, самообразование) ",
    };
    return v;
}

// A text area `chars` wide and `lines` high in characters of its font.
void size_text_area(QPlainTextEdit* area, int chars, int lines) {
    const QFontMetrics fm = area->fontMetrics();
    const int frame = 2 * area->frameWidth() + 2 * static_cast<int>(area->document()->documentMargin());
    area->setFixedSize(char_width(area, chars) + frame + area->verticalScrollBar()->sizeHint().width(),
                       fm.lineSpacing() * lines + frame);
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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), own_sink_(this) {
    setWindowTitle(QString::fromUtf8(settings::kWindowTitle));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const auto g = forms::set_window_size(s.width(), s.height());
        setGeometry(s.x() + g.x, s.y() + g.y, g.width, g.height);
    }

    context_.sink = &own_sink_;
    context_.picker = &open_picker_dialog;
    text_menu_ = new TextMenu(this);
    context_.text_menu = text_menu_;

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("scroll_area");
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setWidgetResizable(true);
    setCentralWidget(scroll_);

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
    // Tabs in their fixed order; each later tool tab is one more build call here.
    build_standart_report_tab();
    build_diffrence_tab();         // 9
    build_union_file_xlsx_tab();   // 11
    build_split_table_tab();       // 15
    build_about_tab();
    scroll_->setWidget(holder);
}

MainWindow::~MainWindow() = default;

void MainWindow::set_message_sink(MessageSink* sink) { context_.sink = sink ? sink : &own_sink_; }

void MainWindow::set_picker(PickerFunction picker) {
    context_.picker = picker ? std::move(picker) : PickerFunction(&open_picker_dialog);
}

QWidget* MainWindow::add_tab(const QString& caption) {
    auto* page = new QWidget();
    tabs_->addTab(page, caption);
    return page;
}

QWidget* MainWindow::add_tool_tab(const forms::Command& command, const char* object_name) {
    QWidget* page = add_tab(QString::fromStdString(command.caption));
    page->setObjectName(object_name);
    return page;
}

void MainWindow::build_standart_report_tab() {
    auto& f = standart_report_form_;
    const forms::Command command = forms::standart_report_command();
    QWidget* page = add_tool_tab(command, "tab_standart_report");
    TabBuilder b(context_, page);
    b.banner("Создание отчетов по стандарту Тальвик", true);
    b.begin_preparation();
    b.picker("select_file_etalon_standart_report", "1) Выберите эталонный файл", PickerKind::ExcelXlsx,
             f.name_file_etalon_standart_report);
    b.picker("select_folder_data_standart_report", "2) Выберите папку с исходными файлами", PickerKind::Folder,
             f.path_folder_standart_report);
    b.label(kReportDateLabel);
    b.entry("var_select_date", f.var_select_date);
    b.radio_frame("checkbox_expelled", "4) Выберите вариант подсчета", counting_variants(), f.checkbox_expelled);
    b.picker("select_file_params_egisso_standart_report",
             "Выберите файл с параметрами ЕГИССО.\nНеобязательно, если вам не нужны файлы ЕГИССО",
             PickerKind::ExcelXlsx, f.name_file_params_egisso_standart_report, 8);
    b.picker("select_end_folder_standart_report", "5) Выберите конечную папку", PickerKind::Folder,
             f.path_to_end_folder_standart_report);
    b.end_preparation();
    b.final_button(QString::fromStdString(command.handler), "6) Создать отчеты", kStepFont,
                   [&f](MessageSink& sink) { forms::processing_standart_report(f, sink); });
    b.finish();
}

void MainWindow::build_diffrence_tab() {
    auto& f = diffrence_form_;
    const forms::Command command = forms::diffrence_command();
    QWidget* page = add_tool_tab(command, "tab_diffrence");
    TabBuilder b(context_, page);
    b.banner("Поиск отличий в двух таблицах\nВАЖНО Количество строк и колонок в таблицах должно совпадать\n"
             "ВАЖНО Названия колонок в таблицах должны совпадать\nПРИМЕЧАНИЯ\nЗаголовок таблицы должен занимать "
             "только первую строку!\nДля корректной работы программы уберите из таблицы\n объединенные ячейки",
             false);
    b.begin_preparation();
    b.picker("select_first_diffrence", "1) Выберите первый файл", PickerKind::ExcelXlsxXlsm, f.data_first_diffrence);
    b.label("2) Введите название листа, где находится первая таблица", 10);
    b.entry("first_sheet", f.first_sheet);
    b.picker("select_second_diffrence", "3) Выберите второй файл", PickerKind::ExcelXlsxXlsm,
             f.data_second_diffrence);
    b.label("4) Введите название листа, где находится вторая таблица", 10);
    b.entry("second_sheet", f.second_sheet);
    b.picker("select_end_folder_diffrence", "5) Выберите конечную папку", PickerKind::Folder,
             f.path_to_end_folder_diffrence);
    b.end_preparation();
    b.final_button(QString::fromStdString(command.handler), "6) Обработать таблицы", kBigFinalFont,
                   [&f](MessageSink& sink) { forms::processing_diffrence(f, sink); });
    b.finish();
}

void MainWindow::build_union_file_xlsx_tab() {
    auto& f = union_file_xlsx_form_;
    const forms::Command command = forms::union_file_xlsx_command();
    QWidget* page = add_tool_tab(command, "tab_union_file_xlsx");
    TabBuilder b(context_, page);
    b.banner("Сбор файлов Excel в один файл с сохранением формул, форматирования.\nКаждый файл (и листы внутри) "
             "копируются на отдельный лист",
             true);
    b.begin_preparation();
    b.picker("select_folder_data_union_file_xlsx", "1) Выберите папку с файлами", PickerKind::Folder,
             f.path_folder_union_file_xlsx);
    b.picker("select_end_folder_data_union_file_xlsx", "2) Выберите конечную папку", PickerKind::Folder,
             f.path_end_folder_union_file_xlsx);
    // The final button stands inside the frame on this tab.
    b.final_button(QString::fromStdString(command.handler), "3) Свести в один файл", kStepFont,
                   [&f](MessageSink& sink) { forms::processing_union_file_xlsx(f, sink); });
    b.end_preparation();
    b.finish();
}

void MainWindow::build_split_table_tab() {
    auto& f = split_table_form_;
    const forms::Command command = forms::split_table_command();
    QWidget* page = add_tool_tab(command, "tab_split_table");
    TabBuilder b(context_, page);
    b.banner("Разделение таблицы Excel по листам и файлам\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА В "
             "ФАЙЛЕ !!!\nЗаголовок таблицы должен занимать только первую строку!\nДля корректной работы программы "
             "уберите из таблицы\nобъединенные ячейки",
             false);
    b.begin_preparation();
    b.radio_frame("checkbox_split", "1) Выберите вариант разделения",
                  {"А) По листам в одном файле", "Б) По отдельным файлам"}, f.checkbox_split);
    b.picker("select_file_split", "2) Выберите файл с таблицей", PickerKind::ExcelXlsxXlsm, f.file_data_split);
    b.label("3) Введите порядковый номер колонки начиная с 1\nпо значениям которой нужно разделить таблицу", 10);
    b.entry("number_column", f.number_column);
    b.picker("select_end_folder_split", "4) Выберите конечную папку", PickerKind::Folder,
             f.path_to_end_folder_split);
    b.end_preparation();
    b.final_button(QString::fromStdString(command.handler), "5) Разделить таблицу", kBigFinalFont,
                   [&f](MessageSink& sink) { forms::processing_split_table(f, sink); });
    b.finish();
}

void MainWindow::build_about_tab() {
    QWidget* page = add_tab("О ПРОГРАММЕ");
    page->setObjectName("tab_about");
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(10);

    auto* about = new QGroupBox("О программе", page);
    about->setObjectName("about_frame");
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
    auto* links_layout = new QVBoxLayout(links);
    auto* links_text = new QPlainTextEdit(links);
    links_text->setObjectName("links_text");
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
