# The rules of Russian name declension (the petrovich rule set, MIT licence),
# built into veltara_platform as a byte array so that the program needs no file of
# its own at run time. scripts/setup fetches the pinned version into .deps/.
#
# Included by the top CMakeLists.txt; also run as a script (cmake -P) by the
# build to turn rules.json into a .cpp whenever the file changes.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: -DRULES_IN=<rules.json> -DRULES_OUT=<generated .cpp>
  file(READ "${RULES_IN}" rules_hex HEX)
  string(LENGTH "${rules_hex}" hex_len)
  math(EXPR byte_count "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," rules_bytes "${rules_hex}")
  # Sixteen bytes a line keeps the file readable and the compiler happy.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" rules_bytes "${rules_bytes}")
  file(WRITE "${RULES_OUT}.tmp"
    "// Generated from rules.json by cmake/petrovich.cmake; do not edit.\n"
    "#include <cstddef>\n\n"
    "namespace veltara::names::detail {\n\n"
    "extern const unsigned char kRulesJson[];\n"
    "extern const std::size_t kRulesJsonSize;\n\n"
    "const unsigned char kRulesJson[] = {\n${rules_bytes}\n0x00};\n"
    "const std::size_t kRulesJsonSize = ${byte_count};\n\n"
    "}  // namespace veltara::names::detail\n")
  file(RENAME "${RULES_OUT}.tmp" "${RULES_OUT}")
  return()
endif()

set(VELTARA_PETROVICH_VERSION 0.2.1)
set(VELTARA_PETROVICH_RULES "${VELTARA_DEPS_DIR}/petrovich-${VELTARA_PETROVICH_VERSION}/rules.json")
if(NOT EXISTS "${VELTARA_PETROVICH_RULES}")
  message(FATAL_ERROR
    "The name declension rules are missing: ${VELTARA_PETROVICH_RULES} does not exist.\n"
    "Run scripts/setup once (it fetches petrovich ${VELTARA_PETROVICH_VERSION} into .deps/), "
    "or point VELTARA_DEPS_DIR at a folder that holds petrovich-${VELTARA_PETROVICH_VERSION}/rules.json.")
endif()

set(VELTARA_PETROVICH_CPP "${CMAKE_BINARY_DIR}/generated/petrovich_rules.cpp")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/generated")
add_custom_command(
  OUTPUT "${VELTARA_PETROVICH_CPP}"
  COMMAND ${CMAKE_COMMAND} -DRULES_IN=${VELTARA_PETROVICH_RULES} -DRULES_OUT=${VELTARA_PETROVICH_CPP}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS "${VELTARA_PETROVICH_RULES}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Embedding the name declension rules"
  VERBATIM)
target_sources(veltara_platform PRIVATE "${VELTARA_PETROVICH_CPP}")
