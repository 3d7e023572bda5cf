// Texts of the window that a school may want to change: the organisation line
// of the banners, the extra lines of the About frame, the library-licence
// button and the people named in the credits window.
#pragma once

namespace veltara::shell::settings {

// The program's version comes from the build (project version in CMakeLists.txt).
inline constexpr const char* kVersion = VELTARA_VERSION;
inline constexpr const char* kWindowTitle = "Вельтара Школьная отчетность ver " VELTARA_VERSION;

// First line of the banners of the tabs marked with the organisation.
inline constexpr const char* kOrganisationLine = "Муниципальное общеобразовательное учреждение";

// Lines of the About frame after the fixed ones.
inline constexpr const char* kAboutExtraLines =
    "Программа работает без подключения к сети\n"
    "и не изменяет выбранные исходные файлы.\n"
    "Ошибки работы записываются в файл error.log\n"
    "в папке, из которой запущена программа.";

inline constexpr const char* kLicenceLine = "Лицензия: MIT";

// Caption of the fourth About button and title of its window.
inline constexpr const char* kLibraryLicenceCaption = "Лицензии используемых библиотек";

// The credits window: each heading is followed by its people, one a line.
inline constexpr const char* kCreditsOrganisers[] = {
    "Методический отдел управления образования",
    "Команда разработчиков программы Вельтара",
};
inline constexpr const char* kCreditsWorkingGroup[] = {
    "Специалисты школьных служб социально-педагогического сопровождения",
    "Заместители директоров по воспитательной работе",
};
inline constexpr const char* kCreditsPilotTeachers[] = {
    "Классные руководители школ пилотного внедрения",
    "Социальные педагоги школ пилотного внедрения",
};

}  // namespace veltara::shell::settings
