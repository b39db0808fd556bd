# Registers a gtest executable with CTest as one test per test suite (all the cases of a suite in
# one process, run with --gtest_filter=Suite.*), which spares the start of a process, an
# application object and a stand-in sign-in per case. The suites are read from the executable
# after each build, as gtest_discover_tests does.
#   norvo_gtest_suites(TARGET PREFIX prefix [FIXTURES_REQUIRED fixture...] [ENVIRONMENT VAR=value...])
set(_NORVO_GTEST_SUITES_LISTER ${CMAKE_CURRENT_LIST_DIR}/NorvoGTestSuitesList.cmake)

function(norvo_gtest_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "FIXTURES_REQUIRED;ENVIRONMENT")
    # The test properties as literal arguments; bracket arguments keep the lists' semicolons.
    set(props "")
    if(arg_FIXTURES_REQUIRED)
        list(JOIN arg_FIXTURES_REQUIRED ";" fixtures)
        string(APPEND props " FIXTURES_REQUIRED [==[${fixtures}]==]")
    endif()
    if(arg_ENVIRONMENT)
        list(JOIN arg_ENVIRONMENT ";" environment)
        string(APPEND props " ENVIRONMENT [==[${environment}]==]")
    endif()
    set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suite_properties.txt")
    set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(WRITE "${props_file}" "${props}")
    # Until the executable has been built (and listed) its suites are unknown: a failing stand-in
    # test says so instead of silently running nothing.
    if(NOT EXISTS "${tests_file}")
        file(WRITE "${tests_file}"
            "add_test([==[${arg_PREFIX}NOT_BUILT]==] [==[${CMAKE_COMMAND}]==] -E false)\n")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND}
            -D "EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "PREFIX=${arg_PREFIX}"
            -D "PROPERTIES_FILE=${props_file}"
            -D "OUTPUT=${tests_file}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -P ${_NORVO_GTEST_SUITES_LISTER}
        BYPRODUCTS ${tests_file}
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${tests_file})
endfunction()
