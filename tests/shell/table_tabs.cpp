// The table utility tabs (9, 11, 15) on Qt's offscreen platform.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <cstdint>
#include <string>
#include <vector>

#include "core/messages.h"
#include "forms/form_common.h"
#include "forms/tool_descriptors.h"
#include "shell/main_window.h"
#include "shell/pickers.h"
#include "shell_test_main.h"

using namespace veltara;
using namespace veltara::shell;

namespace {

// The captions of all sixteen tabs, in their order.
const QStringList kAllCaptions = {
    "Стандартный\n отчет", "Настраиваемый\n отчет", "Подготовка данных\nдля ЕГИССО", "Выверка\nЕГИССО",
    "Обработка\nдат рождения", "Обработка\nсписка", "Создание\nдокументов", "Пакетное создание\nдокументов",
    "Разница\n2 таблиц", "Структурирование\n данных", "Свод\nв один файл", "Подсчет\nданных", "Сбор\nданных",
    "Извлечение\nданных", "Разделение\n таблицы", "О ПРОГРАММЕ",
};

// Looks a tab up by its exact caption, line breaks included, so the tests don't depend on tab
// positions. The page stays owned by the window; an unknown caption gives nullptr, which callers
// check where they need the page.
QWidget* page_of(const MainWindow& w, const QString& caption) {
    for (int i = 0; i < w.tabs()->count(); ++i)
        if (w.tabs()->tabText(i) == caption) return w.tabs()->widget(i);
    return nullptr;
}

// Compared with the shown text character for character, so a change of wording or punctuation in
// the form's checks has to be repeated here.
constexpr const char* kUnionChooseMessage = "Выберите папку с файлами и папку куда будет генерироваться результат";
constexpr const char* kWholeNumberMessage = "Введите целое числа начиная с 1 !!!";

// The three tabs with their tools replaced by recorders of every call, as text.
std::vector<forms::Descriptor> recording_tabs(std::vector<std::string>& calls) {
    // Each recorder keeps a reference to `calls`, so the vector must outlive any window built from
    // these descriptors.
    return {
        forms::diffrence_descriptor([&calls](const std::string& s1, const std::string& s2, const std::string& f1,
                                             const std::string& f2, const std::string& end, MessageSink&) {
            // The sheets come before the files, as in the callback's parameters. An empty argument
            // still keeps its place: with no first sheet the record begins "find_diffrence||".
            calls.push_back("find_diffrence|" + s1 + "|" + s2 + "|" + f1 + "|" + f2 + "|" + end);
        }),
        forms::union_file_xlsx_descriptor([&calls](const std::string& data, const std::string& end, MessageSink&) {
            calls.push_back("union_files_xlsx|" + data + "|" + end);
        }),
        forms::split_table_descriptor([&calls](const std::string& file, std::int64_t n, split_table::SplitVariant variant,
                                               const std::string& end, MessageSink&) {
            // The variant is written as its integer value, so choosing the second radio button
            // shows up as "|1|" in the record.
            calls.push_back("split_table|" + file + "|" + std::to_string(n) + "|" +
                            std::to_string(static_cast<int>(variant)) + "|" + end);
        }),
    };
}

// The window with recorded boxes, pickers that answer by kind, and the three
// tools replaced by recorders.
struct Harness {
    // Members are built in this order and destroyed in reverse. `calls` must stand before
    // `window`, whose initializer binds references to it, and `sink` too, since the window is
    // handed its address.
    std::vector<std::string> calls;
    RecordingSink sink;
    MainWindow window{recording_tabs(calls)};
    QString next_file = "/in/Таблица.xlsx";
    QString next_folder = "/out";
    std::vector<PickerKind> kinds;

    Harness() {
        window.set_message_sink(&sink);
        // The answers are read when a picker is clicked, not when it is installed, so a test can
        // change next_file or next_folder between two clicks and give each picker its own path.
        window.set_picker([this](PickerKind kind, QWidget*) {
            kinds.push_back(kind);
            return kind == PickerKind::Folder ? next_folder : next_file;
        });
    }
    // Clicks the named button and waits up to 20 seconds for the window to be idle, so a record or
    // message of the run can be checked right after the call. If no run was started, the wait ends
    // at once. A failed check here marks the test as failed but returns only from this helper.
    void click(const char* name) {
        auto* b = window.findChild<QPushButton*>(name);
        QVERIFY2(b, name);
        b->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.running(), 20000);
    }
    // With no messages the result is an empty string, so a comparison fails normally instead of
    // calling back() on an empty vector.
    QString last_message() const {
        return sink.messages.empty() ? QString() : QString::fromStdString(sink.messages.back().text);
    }
};

// What one button must look like: its object name, exact caption, font size in points, and whether
// it lies inside the "preparation" frame.
struct Step {
    const char* name;
    const char* caption;
    int size;
    bool in_frame;
};

// Buttons are searched for from the page rather than the frame, so those outside the frame are
// found as well and in_frame can be checked both ways.
void check_steps(QWidget* page, const std::vector<Step>& steps) {
    auto* frame = page->findChild<QGroupBox*>("preparation");
    QVERIFY(frame);
    QCOMPARE(frame->title(), QString("Подготовка"));
    for (const auto& s : steps) {
        auto* b = page->findChild<QPushButton*>(s.name);
        QVERIFY2(b, s.name);
        QCOMPARE(b->text(), QString(s.caption));
        QCOMPARE(b->font().pointSize(), s.size);
        QVERIFY(b->font().bold());
        QCOMPARE(frame->isAncestorOf(b), s.in_frame);
    }
}

// The whole text must match, line breaks included; labels are searched at any depth below the
// page.
bool has_label(QWidget* page, const QString& text) {
    for (auto* l : page->findChildren<QLabel*>())
        if (l->text() == text) return true;
    return false;
}

}  // namespace

// QTest::qExec runs each private slot as a separate test. Every slot builds its own window, so
// choices and recorded calls don't carry over from one to the next.
class TableTabsTest : public QObject {
    Q_OBJECT

private slots:
    void tabsStandInTheirPlaces() {
        MainWindow w;
        int last = -1;
        // Positions must rise strictly. An unknown caption gives -1 and a repeated one gives the
        // same position again, so both fail, while a tab left out is accepted: positions 8, 10, 14
        // would pass.
        for (int i = 0; i < w.tabs()->count(); ++i) {
            const int at = kAllCaptions.indexOf(w.tabs()->tabText(i));
            QVERIFY2(at > last, qPrintable(w.tabs()->tabText(i)));
            last = at;
        }
        // The loop above tolerates gaps, so the presence of these three tabs is checked
        // separately.
        for (const char* c : {"Разница\n2 таблиц", "Свод\nв один файл", "Разделение\n таблицы"})
            QVERIFY2(page_of(w, c), c);
    }

    void diffrenceTabWidgets() {
        MainWindow w;
        QWidget* page = page_of(w, "Разница\n2 таблиц");
        QVERIFY(page);
        auto* banner = page->findChild<QLabel*>("banner_text");
        QVERIFY(banner);
        QVERIFY(banner->text().startsWith("Поиск отличий в двух таблицах\nВАЖНО Количество строк"));
        QVERIFY(banner->text().endsWith("уберите из таблицы\n объединенные ячейки"));
        check_steps(page, {{"select_first_diffrence", "1) Выберите первый файл", 14, true},
                           {"select_second_diffrence", "3) Выберите второй файл", 14, true},
                           {"select_end_folder_diffrence", "5) Выберите конечную папку", 14, true},
                           {"processing_diffrence", "6) Обработать таблицы", 20, false}});
        QVERIFY(has_label(page, "2) Введите название листа, где находится первая таблица"));
        QVERIFY(has_label(page, "4) Введите название листа, где находится вторая таблица"));
        QVERIFY(page->findChild<QLineEdit*>("first_sheet"));
        QVERIFY(page->findChild<QLineEdit*>("second_sheet"));
    }

    void diffrenceTabRuns() {
        Harness h;
        // With nothing chosen the form's check answers and the tool isn't called, hence the empty
        // `calls` below.
        h.click("processing_diffrence");
        QCOMPARE(h.last_message(), QString(forms::kChooseFilesMessage));
        QCOMPARE(QString::fromStdString(h.sink.messages.back().title), QString("Вельтара Школьная отчестность"));
        QVERIFY(h.calls.empty());

        h.click("select_first_diffrence");
        // A different second file makes the record show which picker fills which argument.
        h.next_file = "/in/2024.xlsm";
        h.click("select_second_diffrence");
        h.click("select_end_folder_diffrence");
        QCOMPARE(h.kinds, (std::vector<PickerKind>{PickerKind::ExcelXlsxXlsm, PickerKind::ExcelXlsxXlsm,
                                                   PickerKind::Folder}));
        // The first sheet is left empty on purpose: the run still starts and passes the empty name
        // on.
        h.window.findChild<QLineEdit*>("second_sheet")->setText("Лист 2");
        // Drops the message of the refused click, so the check below speaks only for this run.
        h.sink.messages.clear();
        h.click("processing_diffrence");
        QVERIFY(h.sink.messages.empty());
        QCOMPARE(h.calls, (std::vector<std::string>{"find_diffrence||Лист 2|/in/Таблица.xlsx|/in/2024.xlsm|/out"}));
    }

    void unionTabWidgetsAndRuns() {
        Harness h;
        QWidget* page = page_of(h.window, "Свод\nв один файл");
        QVERIFY(page);
        QVERIFY(page->findChild<QLabel*>("banner_text")->text().endsWith(
            "Сбор файлов Excel в один файл с сохранением формул, форматирования.\nКаждый файл (и листы внутри) "
            "копируются на отдельный лист"));
        // Unlike on the other two tabs, the final button here lies inside the frame and has the
        // same font size as the pickers.
        check_steps(page, {{"select_folder_data_union_file_xlsx", "1) Выберите папку с файлами", 14, true},
                           {"select_end_folder_data_union_file_xlsx", "2) Выберите конечную папку", 14, true},
                           {"processing_union_file_xlsx", "3) Свести в один файл", 14, true}});

        h.click("processing_union_file_xlsx");
        QCOMPARE(h.last_message(), QString(kUnionChooseMessage));
        // Both pickers cancelled: two equal empty paths.
        h.next_folder = "";
        // A cancelled picker isn't the same as an untouched one: the empty paths pass the first
        // check and are stopped by the comparison of the two folders.
        h.click("select_folder_data_union_file_xlsx");
        h.click("select_end_folder_data_union_file_xlsx");
        h.click("processing_union_file_xlsx");
        QCOMPARE(h.last_message(), QString(forms::kSameFolderMessage));
        h.next_folder = "/in";
        h.click("select_folder_data_union_file_xlsx");
        h.next_folder = "/out";
        h.click("select_end_folder_data_union_file_xlsx");
        h.sink.messages.clear();
        h.click("processing_union_file_xlsx");
        QVERIFY(h.sink.messages.empty());
        // Exactly one record also proves that neither refused click above reached the tool.
        QCOMPARE(h.calls, (std::vector<std::string>{"union_files_xlsx|/in|/out"}));
    }

    void splitTabWidgets() {
        MainWindow w;
        QWidget* page = page_of(w, "Разделение\n таблицы");
        QVERIFY(page);
        QVERIFY(page->findChild<QLabel*>("banner_text")->text().startsWith(
            "Разделение таблицы Excel по листам и файлам\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА"));
        check_steps(page, {{"select_file_split", "2) Выберите файл с таблицей", 14, true},
                           {"select_end_folder_split", "4) Выберите конечную папку", 14, true},
                           {"processing_split_table", "5) Разделить таблицу", 20, false}});
        auto* variants = page->findChild<QGroupBox*>("checkbox_split");
        QVERIFY(variants);
        QCOMPARE(variants->title(), QString("1) Выберите вариант разделения"));
        // The order of this list matters: index 0 is the variant checked at the start, and
        // splitTabChecksInOrder picks the second one by index 1.
        const auto radios = variants->findChildren<QRadioButton*>();
        QCOMPARE(radios.size(), 2);
        QCOMPARE(radios[0]->text(), QString("А) По листам в одном файле"));
        QCOMPARE(radios[1]->text(), QString("Б) По отдельным файлам"));
        QVERIFY(radios[0]->isChecked());
        QVERIFY(has_label(page, "3) Введите порядковый номер колонки начиная с 1\nпо значениям которой нужно "
                                "разделить таблицу"));
        auto* number = page->findChild<QLineEdit*>("number_column");
        QVERIFY(number);
        QCOMPARE(number->text(), QString("0"));
    }

    void splitTabChecksInOrder() {
        Harness h;
        // Untouched: 0 is a whole number, so the paths are checked next.
        h.click("processing_split_table");
        QCOMPARE(h.last_message(), QString(forms::kChooseFilesMessage));
        auto* number = h.window.findChild<QLineEdit*>("number_column");
        // No paths are chosen yet, but the message is about the number, which shows that the
        // number is checked before the paths.
        for (const char* bad : {"2.5", ""}) {
            number->setText(bad);
            h.click("processing_split_table");
            QCOMPARE(h.last_message(), QString(kWholeNumberMessage));
        }
        QVERIFY(h.calls.empty());

        h.click("select_file_split");
        h.click("select_end_folder_split");
        QCOMPARE(h.kinds, (std::vector<PickerKind>{PickerKind::ExcelXlsxXlsm, PickerKind::Folder}));
        // The blanks around the number are accepted and don't reach the tool, which gets 3.
        number->setText(" 3 ");
        h.window.findChild<QGroupBox*>("checkbox_split")->findChildren<QRadioButton*>()[1]->click();
        h.sink.messages.clear();
        h.click("processing_split_table");
        QVERIFY(h.sink.messages.empty());
        QCOMPARE(h.calls, (std::vector<std::string>{"split_table|/in/Таблица.xlsx|3|1|/out"}));
    }
};

// Expands to main, which creates a TableTabsTest and so must come after the class. The moc output
// is included below because a Q_OBJECT class defined in a .cpp file needs its meta-object code in
// the same translation unit.
VELTARA_SHELL_TEST_MAIN(TableTabsTest)
#include "table_tabs.moc"
