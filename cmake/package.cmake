# What an installation holds and the Debian package made of it (scripts/package
# runs CPack): the two programs in bin/, their files in share/veltara/ (the
# resources of the window and the user guide in HTML, found there by the
# window as "../share/veltara" from its own folder), the desktop entry with
# the logo as its icon, the AppStream metadata and the manual pages. The
# package's run-time dependencies are read from the libraries the programs
# are linked with (dpkg-shlibdeps), so they follow the build.
#
# Included by the top CMakeLists.txt after the programs are defined.

include(GNUInstallDirs)

# The date of the release of PROJECT_VERSION, for the AppStream metadata.
set(VELTARA_RELEASE_DATE 2026-12-18)

# The first python3 on PATH that can import `module`, or "" (pyenv and
# virtual environments often lack Debian's python3 modules).
function(veltara_find_python module out)
  if(CMAKE_HOST_WIN32)
    set(dirs "$ENV{PATH}")
    set(exe python.exe)
  else()
    string(REPLACE ":" ";" dirs "$ENV{PATH}")
    set(exe python3)
  endif()
  foreach(dir IN LISTS dirs)
    if(EXISTS "${dir}/${exe}")
      execute_process(COMMAND "${dir}/${exe}" -c "import ${module}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc EQUAL 0)
        set(${out} "${dir}/${exe}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The user guide in HTML beside the programs of the build (build/guide), from
# docs/guide by python3-markdown.
set(VELTARA_GUIDE_DIR "${CMAKE_BINARY_DIR}/guide")
veltara_find_python(markdown VELTARA_GUIDE_PYTHON)
if(VELTARA_GUIDE_PYTHON)
  file(GLOB_RECURSE guide_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/guide/*")
  add_custom_command(
    OUTPUT "${VELTARA_GUIDE_DIR}/index.html"
    COMMAND "${VELTARA_GUIDE_PYTHON}" "${CMAKE_SOURCE_DIR}/cmake/guide_html.py" "${CMAKE_SOURCE_DIR}/docs/guide"
            "${VELTARA_GUIDE_DIR}" "${PROJECT_VERSION}"
    DEPENDS ${guide_sources} "${CMAKE_SOURCE_DIR}/cmake/guide_html.py"
    COMMENT "Making the user guide in HTML"
    VERBATIM)
  add_custom_target(veltara_guide ALL DEPENDS "${VELTARA_GUIDE_DIR}/index.html")
  install(DIRECTORY "${VELTARA_GUIDE_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/veltara/guide")
else()
  message(WARNING "python3-markdown was not found on PATH: the user guide in HTML is not made "
                  "(scripts/setup installs it).")
endif()

install(TARGETS veltara-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(VELTARA_GUI)
  install(TARGETS veltara RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/" DESTINATION "${CMAKE_INSTALL_DATADIR}/veltara")

if(UNIX)
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/ru.veltara.Veltara.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${CMAKE_SOURCE_DIR}/resources/logo.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps"
          RENAME veltara.png)
  configure_file("${CMAKE_SOURCE_DIR}/packaging/ru.veltara.Veltara.metainfo.xml.in"
                 "${CMAKE_BINARY_DIR}/ru.veltara.Veltara.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/ru.veltara.Veltara.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${CMAKE_SOURCE_DIR}/resources/License.txt" DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright)

  # The manual pages: veltara-cli(1) made from the descriptors by the program
  # itself, veltara(1) as written.
  set(man_dir "${CMAKE_BINARY_DIR}/man")
  add_custom_command(
    OUTPUT "${man_dir}/veltara-cli.1.gz"
    COMMAND "${CMAKE_COMMAND}" "-DCLI=$<TARGET_FILE:veltara-cli>" "-DPAGE=${man_dir}/veltara-cli.1.gz" -P
            "${CMAKE_SOURCE_DIR}/cmake/manpage.cmake"
    DEPENDS veltara-cli "${CMAKE_SOURCE_DIR}/cmake/manpage.cmake"
    COMMENT "Making the manual page veltara-cli(1)"
    VERBATIM)
  add_custom_command(
    OUTPUT "${man_dir}/veltara.1.gz"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${CMAKE_SOURCE_DIR}/packaging/veltara.1" "-DPAGE=${man_dir}/veltara.1.gz" -P
            "${CMAKE_SOURCE_DIR}/cmake/manpage.cmake"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/veltara.1" "${CMAKE_SOURCE_DIR}/cmake/manpage.cmake"
    COMMENT "Making the manual page veltara(1)"
    VERBATIM)
  add_custom_target(veltara_man ALL DEPENDS "${man_dir}/veltara-cli.1.gz" "${man_dir}/veltara.1.gz")
  install(FILES "${man_dir}/veltara-cli.1.gz" "${man_dir}/veltara.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# The Debian package veltara_<version>_<arch>.deb, in build/package/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltara)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Команда разработчиков программы Вельтара")
set(CPACK_PACKAGE_CONTACT "Команда разработчиков программы Вельтара <support@veltara.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "школьная отчетность из таблиц Excel")
# The first line of the Description field is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Вельтара Школьная отчетность делает из классных файлов Excel отчеты школы
(общий список, своды, социальный паспорт, контингент, мероприятия),
готовит и проверяет файлы ЕГИССО, заполняет шаблоны Word, чистит списки
и собирает, считает, сравнивает и делит таблицы. Окно (veltara) и
командная строка (veltara-cli); руководство пользователя открывается по F1.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs are linked with (Qt 6, libzip, pugixml, ICU,
# ISA-L, libdeflate, jemalloc, ...) come from dpkg-shlibdeps; beside them
# the Russian texts of Qt's dialogs and the fonts with Arial's metrics that
# the window is laid out for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation2")
# PDF copies of documents are made by LibreOffice Writer; F1 opens the
# guide in the browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui | libreoffice-writer, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include(CPack)
