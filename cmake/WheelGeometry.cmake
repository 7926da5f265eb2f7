# The wheel the program is built for, its default when no option names another. The
# defaults are a common mouse wheel. The values allowed are those of the options --steps and
# --diameter (ParseSteps and ParseDiameterMm in host/options.cpp): the same rule, and
# tests/packaging/wheel_geometry_test.sh holds both to it.
set(TACHOMETER_COUNTS_PER_REVOLUTION_DEFAULT 24)
set(TACHOMETER_WHEEL_DIAMETER_MM_DEFAULT 23)
set(TACHOMETER_COUNTS_PER_REVOLUTION ${TACHOMETER_COUNTS_PER_REVOLUTION_DEFAULT} CACHE STRING
    "Wheel steps (notches) in one full turn of the mouse wheel, 1 to 1000")
set(TACHOMETER_WHEEL_DIAMETER_MM ${TACHOMETER_WHEEL_DIAMETER_MM_DEFAULT} CACHE STRING
    "Diameter of the mouse wheel in millimetres, above 0 and at most 1000, decimals allowed")

# The build folder keeps the value it was given, so every later configure of it (script/run's
# too) would stop here again: the message says how to get out.
function(tachometer_reject_geometry variable value expected)
  message(FATAL_ERROR
    "${variable} is \"${value}\": it must be ${expected}. The build folder keeps this value, "
    "so set it again: cmake -D${variable}=${${variable}_DEFAULT} ${CMAKE_BINARY_DIR} "
    "(the default), or remove the build folder ${CMAKE_BINARY_DIR} to start over with "
    "the defaults.")
endfunction()

# A whole number of notches from 1 to 1000. Leading zeros go, so C++ never reads it as octal.
set(counts "${TACHOMETER_COUNTS_PER_REVOLUTION}")
string(REGEX REPLACE "^0+" "" counts "${counts}")
if(NOT TACHOMETER_COUNTS_PER_REVOLUTION MATCHES "^[0-9]+$" OR
   NOT counts MATCHES "^([1-9][0-9]?[0-9]?|1000)$")
  tachometer_reject_geometry(TACHOMETER_COUNTS_PER_REVOLUTION "${TACHOMETER_COUNTS_PER_REVOLUTION}"
                             "a whole number of notches from 1 to 1000")
endif()
set(TACHOMETER_COUNTS_PER_REVOLUTION_VALUE ${counts})

# Millimetres in digits with at most one decimal point, above 0 and at most 1000: compared as
# digits, so no rounding decides.
set(diameter "${TACHOMETER_WHEEL_DIAMETER_MM}")
if(NOT diameter MATCHES "^([0-9]+\\.?[0-9]*|\\.[0-9]+)$" OR NOT diameter MATCHES "[1-9]" OR
   NOT diameter MATCHES "^0*([0-9]?[0-9]?[0-9]?(\\.[0-9]*)?|1000(\\.0*)?)$")
  tachometer_reject_geometry(TACHOMETER_WHEEL_DIAMETER_MM "${diameter}"
                             "a number of millimetres above 0 and at most 1000, such as 23 or 23.5")
endif()
# Leading zeros go too, but one before the decimal point stays. (Not REGEX REPLACE: its ^
# matches again after each replacement, which would make 0100 into 10.)
if(diameter MATCHES "^0+([0-9].*)$")
  set(diameter "${CMAKE_MATCH_1}")
endif()
set(TACHOMETER_WHEEL_DIAMETER_MM_VALUE ${diameter})
message(STATUS "Wheel: ${TACHOMETER_COUNTS_PER_REVOLUTION_VALUE} steps per turn, "
               "${TACHOMETER_WHEEL_DIAMETER_MM_VALUE} mm across")
