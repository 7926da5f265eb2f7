# How the programs are compiled and linked: the same bytes wherever and whenever the same
# sources are built, and, where asked, hardened as Debian hardens its own packages.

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

# Debian's hardening: _FORTIFY_SOURCE, the stack protector, relro and bindnow, as
# dpkg-buildflags gives them with every feature on, and PIE. Optimisation and debugging
# information stay the build type's.
option(TACHOMETER_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" OFF)
if(TACHOMETER_HARDENING AND NOT WIN32)
  find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
  if(DPKG_BUILDFLAGS_EXECUTABLE)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                      COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
      if(kind STREQUAL LDFLAGS)
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
    endforeach()
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  else()
    message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags "
                   "(the .deb needs them; script/bootstrap package installs dpkg-dev)")
  endif()
endif()
