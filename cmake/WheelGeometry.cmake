# The wheel the program is built for. The defaults are a common mouse wheel; another mouse
# needs its own figures (see the README's "Another wheel").
set(TACHOMETER_COUNTS_PER_REVOLUTION 24 CACHE STRING
    "Wheel steps (notches) in one full turn of the mouse wheel")
set(TACHOMETER_WHEEL_DIAMETER_MM 23 CACHE STRING
    "Diameter of the mouse wheel in millimetres, decimals allowed")

function(tachometer_reject_geometry variable value expected)
  message(FATAL_ERROR "${variable} is \"${value}\": it must be ${expected}.")
endfunction()

# A whole number of steps, at least 1. Leading zeros go, so C++ never reads it as octal.
set(counts "${TACHOMETER_COUNTS_PER_REVOLUTION}")
if(NOT counts MATCHES "^[0-9]+$")
  tachometer_reject_geometry(TACHOMETER_COUNTS_PER_REVOLUTION "${counts}"
                             "a whole number of steps, 1 or more")
endif()
string(REGEX REPLACE "^0+" "" counts "${counts}")
string(LENGTH "${counts}" digits)
if(digits EQUAL 0 OR digits GREATER 9)
  tachometer_reject_geometry(TACHOMETER_COUNTS_PER_REVOLUTION "${TACHOMETER_COUNTS_PER_REVOLUTION}"
                             "a whole number of steps, 1 or more (and fewer than a billion)")
endif()
set(TACHOMETER_COUNTS_PER_REVOLUTION_VALUE ${counts})

# Millimetres as a decimal number above 0.
set(diameter "${TACHOMETER_WHEEL_DIAMETER_MM}")
if(NOT diameter MATCHES "^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$" OR NOT diameter MATCHES "[1-9]")
  tachometer_reject_geometry(TACHOMETER_WHEEL_DIAMETER_MM "${diameter}"
                             "a diameter in millimetres above 0, such as 23 or 23.5")
endif()
string(REGEX REPLACE "^0+([0-9])" "\\1" diameter "${diameter}")
set(TACHOMETER_WHEEL_DIAMETER_MM_VALUE ${diameter})
message(STATUS "Wheel: ${TACHOMETER_COUNTS_PER_REVOLUTION_VALUE} steps per turn, "
               "${TACHOMETER_WHEEL_DIAMETER_MM_VALUE} mm across")
