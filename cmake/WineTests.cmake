# A Windows build made here runs its tests under Wine, in a Wine prefix inside the build
# folder. Where Wine is missing, those tests are reported as skipped.
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(WINE_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh)
set(WINE_SKIP_RETURN_CODE 77)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_RUNNER} ${WINE_PREFIX})
endif()

# Creating the prefix takes a while; as its own test it is done once, before the others.
add_test(NAME wine_prefix COMMAND ${WINE_RUNNER} ${WINE_PREFIX} --prepare)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300
                                            SKIP_RETURN_CODE ${WINE_SKIP_RETURN_CODE})

function(run_under_wine test)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine_prefix
                                          SKIP_RETURN_CODE ${WINE_SKIP_RETURN_CODE})
endfunction()
