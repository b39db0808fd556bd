# Run after a test executable is built (see NorvoGTestSuites.cmake): lists its suites and writes
# the CTest file that registers one test per suite.
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    TIMEOUT 60)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${EXECUTABLE} failed (${status}):\n${listing}")
endif()
file(READ "${PROPERTIES_FILE}" properties)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
    # A suite line starts at the margin and ends with a dot, perhaps followed by a comment.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(name "${PREFIX}${suite}")
        string(APPEND content
            "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]${properties})\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
