// The document examples: a certificate template with placeholders, a
// condition and a loop, with the table of pupils it is filled from; and a
// folder of templates (one document per record, one combined document, one
// summary with a table of all records) with its workbook of constants and
// records.
#include "core/folders.h"
#include "examples/docx_builder.h"
#include "examples/examples_common.h"

namespace veltara::examples {

namespace {

const ParagraphLook kHeading{.bold = true, .centered = true};
const ParagraphLook kTitle{.bold = true, .centered = true, .size_pt = 14};

// The tags name columns of the sheet written by write_certificate_data, so a column renamed there
// must be renamed here. Text comparisons are exact: any Пол but Ж gives the masculine wording. The
// line introducing the clubs depends on Кружок_1 alone, so a pupil's clubs must be filled from the
// left.
void write_certificate_template(const fs::path& file) {
    DocxBuilder()
        .paragraph(kSchoolName, kHeading)
        .paragraph("ул. Школьная, д. 1, г. Энск", {.centered = true})
        .paragraph("")
        .paragraph("СПРАВКА № {{ Номер_справки }}", kTitle)
        .paragraph("Дана {{ ФИО }}, {{ Дата_рождения }} года рождения, в том, что "
                   "{% if Пол == \"Ж\" %}она обучается{% else %}он обучается{% endif %} в {{ Класс }} классе "
                   "в {{ Учебный_год }} учебном году.")
        .paragraph("{% if Форма_обучения == \"на дому\" %}Обучение организовано на дому.{% else %}"
                   "Форма обучения: {{ Форма_обучения }}.{% endif %}")
        .paragraph("{%p if Кружок_1 != \" \" %}")
        .paragraph("Посещает объединения дополнительного образования:")
        .paragraph("{%p endif %}")
        .paragraph("{%p for кружок in [Кружок_1, Кружок_2, Кружок_3] %}")
        .paragraph("{%p if кружок != \" \" %}")
        .paragraph("    — {{ кружок }}")
        .paragraph("{%p endif %}")
        .paragraph("{%p endfor %}")
        .paragraph("Справка выдана для предъявления по месту требования.")
        .paragraph("")
        .paragraph("Директор школы ______________ В. П. Зорина")
        .save(file);
}

void write_certificate_data(const fs::path& file, const std::vector<Pupil>& pupils, const SchoolYear& y) {
    // One row for each pupil taken by the loop below, filled from the left. The third row has no
    // club and the fourth all three, so the template's loop meets both extremes.
    static const char* const clubs[][3] = {{"Шахматы", "Робототехника", ""}, {"Футбол", "", ""},
                                           {"", "", ""},                     {"Хор", "Театральная студия", "Шахматы"},
                                           {"Юный журналист", "", ""},       {"Волейбол", "Футбол", ""}};
    std::vector<std::vector<Cell>> rows;
    // Takes the pupils at indexes 6 to 11, so the list must hold at least twelve. A wider range
    // needs more rows in clubs, which is indexed by i - 6.
    for (std::size_t i = 6; i < 12; ++i) {
        const Pupil& p = pupils[i];
        const auto& c = clubs[i - 6];
        // Certificate numbers run from 37 (6 + 31) to 42. Only index 9 has the home form, spelled
        // exactly as the template compares it. Cells follow the order of the column names below.
        rows.push_back({Cell(static_cast<int>(i + 31)), p.person.fio(), date_text(p.person.birth), p.person.sex,
                        p.class_name(), y.label(), i == 9 ? "на дому" : "очная", c[0], c[1], c[2]});
    }
    write_book(file, {{"Ученики", make_table({"Номер_справки", "ФИО", "Дата_рождения", "Пол", "Класс", "Учебный_год",
                                              "Форма_обучения", "Кружок_1", "Кружок_2", "Кружок_3"},
                                             rows)}});
}

// Three templates filled from one workbook: school, director and meeting details come from its
// constants; names, class and phone from its records. Both sets of names are spelled in
// write_batch_data and must agree with the tags.
void write_batch_templates(const fs::path& folder) {
    make_folder(folder);
    DocxBuilder()
        .paragraph("{{ Школа }}", kHeading)
        .paragraph("ПРИГЛАШЕНИЕ", kTitle)
        .paragraph("Уважаемый(ая) {{ ФИО_родителя }}!")
        .paragraph("Приглашаем Вас на родительское собрание {{ Класс }} класса, которое состоится "
                   "{{ Дата_собрания }} в {{ Время_собрания }} ({{ Место_собрания }}).")
        .paragraph("Тема собрания: «Подготовка к государственной итоговой аттестации».")
        .paragraph("Обучающийся: {{ ФИО_ученика }}.")
        .paragraph("")
        .paragraph("Директор школы {{ Директор }}")
        .save(folder / u8path("Шаблон Приглашение раздельный.docx"));
    DocxBuilder()
        .paragraph("СОГЛАСИЕ", kTitle)
        .paragraph("на обработку персональных данных", kHeading)
        .paragraph("Я, {{ ФИО_родителя }}, даю согласие {{ Школа }} на обработку персональных данных моего ребенка "
                   "{{ ФИО_ученика }}, обучающегося в {{ Класс }} классе, для организации образовательного процесса.")
        .paragraph("Телефон для связи: {{ Телефон_родителя }}")
        .paragraph("")
        .paragraph("Дата: {{ Дата_собрания }}                Подпись: ______________")
        .save(folder / u8path("Шаблон Согласие общий.docx"));
    // Here the records are reached through the list Итог, not by plain column names. The rows with
    // for and endfor carry only the tag, padded with empty cells to the header's five columns; the
    // row between them is repeated for each record, and loop.index numbers it from 1.
    DocxBuilder()
        .paragraph("{{ Школа }}", kHeading)
        .paragraph("Список родителей, приглашенных на собрание {{ Дата_собрания }}", kTitle)
        .table({{"№", "Обучающийся", "Класс", "Родитель", "Телефон"},
                {"{%tr for r in Итог %}", "", "", "", ""},
                {"{{ loop.index }}", "{{ r.ФИО_ученика }}", "{{ r.Класс }}", "{{ r.ФИО_родителя }}",
                 "{{ r.Телефон_родителя }}"},
                {"{%tr endfor %}", "", "", "", ""}})
        .paragraph("Всего приглашено: {{ Итог|length }}.")
        .save(folder / u8path("Шаблон Список родителей.docx"));
}

void write_batch_data(const fs::path& file, const std::vector<Pupil>& pupils, const SchoolYear& y) {
    // The meeting date is built directly and not through in_year, so it may lie after today: on
    // 10.09.2026 it is still 25.09.2026.
    const std::vector<std::vector<Cell>> constants = {
        {"Школа", kSchoolName},
        {"Директор", "В. П. Зорина"},
        {"Дата_собрания", date_text(DateTime{y.first_year, 9, 25})},
        {"Время_собрания", "18:00"},
        {"Место_собрания", "актовый зал"},
    };
    std::vector<std::vector<Cell>> records;
    // Only class 9 gets records. The phone is made from the pupil's birth date: 7 March gives
    // 8-912-607-45-13. Adding 600 and 10 keeps the groups at three and two digits for any day and
    // month.
    for (const Pupil& p : pupils)
        if (p.class_number == 9)
            records.push_back({p.person.fio(), p.class_name(), p.mother.fio(),
                               "8-912-" + std::to_string(600 + p.person.birth.day) + "-45-" +
                                   std::to_string(10 + p.person.birth.month)});
    write_book(file, {{"Константы", make_table({"Название", "Значение"}, constants)},
                      {"Ученики", make_table({"ФИО_ученика", "Класс", "ФИО_родителя", "Телефон_родителя"}, records)}});
}

}  // namespace

void write_documents(const fs::path& folder, const SchoolYear& year, Commands& out) {
    const auto pupils = school_pupils(year);
    const fs::path docs = folder / u8path("Документы");
    // Made before the writers below, which put their files straight into it; write_batch_templates
    // makes its own subfolder.
    make_folder(docs);
    write_certificate_template(docs / u8path("Шаблон справки.docx"));
    write_certificate_data(docs / u8path("Ученики для справок.xlsx"), pupils, year);
    write_batch_templates(docs / u8path("Шаблоны"));
    write_batch_data(docs / u8path("Данные для пакета.xlsx"), pupils, year);
    const std::string single = result_folder(7, "Создание документов");
    // These paths repeat the file names used above, relative to the examples' folder, and must
    // change with them. The result folder is given twice: as the tool's parameter, and as the
    // field from which make_examples creates it.
    out.add(7, {"generate_docs_from_template",
                {{"name_file_template_doc", "Документы/Шаблон справки.docx"},
                 {"name_file_data_doc", "Документы/Ученики для справок.xlsx"},
                 {"name_column", "ФИО"},
                 {"name_type_file", "Справка"},
                 {"path_to_end_folder_doc", single}},
                single});
    const std::string batch = result_folder(8, "Пакетное создание документов");
    // Passes the whole template folder, not one file; ФИО_ученика must stay a column of the
    // records sheet.
    out.add(8, {"processing_create_batch_documents",
                {{"folder_template", "Документы/Шаблоны"},
                 {"data_file", "Документы/Данные для пакета.xlsx"},
                 {"name_file_column", "ФИО_ученика"},
                 {"result_folder", batch}},
                batch});
}

}  // namespace veltara::examples
