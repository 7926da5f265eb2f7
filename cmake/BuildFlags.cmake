# How the programs are compiled and linked: the same bytes wherever and whenever the same
# sources are built.

# No path of the source or build folder inside what is built (the debugging information,
# and the build ID taken from it): clones at different paths give the same program.
if(NOT MSVC)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()

# The time the packages, the manual page and the header of the stripped tachometer.exe carry:
# SOURCE_DATE_EPOCH where it is set, else the last commit's; with neither (sources outside
# git), the time they are made.
set(TACHOMETER_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT TACHOMETER_SOURCE_DATE_EPOCH)
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE TACHOMETER_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0)
    set(TACHOMETER_SOURCE_DATE_EPOCH "")
    message(STATUS "No git history and no SOURCE_DATE_EPOCH: the packages carry the time "
                   "they are made")
  endif()
endif()
