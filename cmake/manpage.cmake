# Writes a manual page, gzipped as Debian keeps them, run by the build as a
# script (cmake -P):
#   -DPAGE=<target .1.gz> and either -DCLI=<veltara-cli> (the page is its
#   --man output, made from the tabs' descriptors) or -DSOURCE=<a .1 file>.
string(REGEX REPLACE "\\.gz$" "" plain "${PAGE}")
get_filename_component(folder "${PAGE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
if(CLI)
  execute_process(COMMAND "${CLI}" --man OUTPUT_FILE "${plain}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} --man failed")
  endif()
else()
  configure_file("${SOURCE}" "${plain}" COPYONLY)
endif()
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
