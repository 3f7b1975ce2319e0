# One QtTest executable per test folder, <folder>_tests, built from every tests/<folder>/tst_*.cpp
# with the given libraries and the test support library. Each tst_<name>.cpp holds one QtTest class
# (SKYVANE_TEST_MAIN registers it) and stays its own CTest test, <folder>/tst_<name>, which runs
# `<folder>_tests tst_<name>` in a process of its own.
#
# Text recognition runs on our own worker threads; the OpenMP threads tesseract would add spin for
# the CPU and, on a loaded machine, starve each other for minutes (tests that link it directly load
# OpenMP before main can say so, hence the environment).
#
# A test whose source waits on time (timers, QTRY_*, qWait, signal waits) also gets the label
# "waits": scripts/stress repeats exactly those, as they are the ones a loaded machine can upset.
#
# SHARDS tst_<name>=N registers a heavy class as N CTest tests, <folder>/tst_<name>:K/N, each running
# every N-th of its data rows (SKYVANE_TEST_SHARD, read by the runner), so that each stays far
# inside the time-out on a machine running many times more work than it has cores. Run by hand
# without the variable, the class runs all of its rows.
function(skyvane_add_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SHARDS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    set(_target ${folder}_tests)
    add_executable(${_target} ${_tests} ${PROJECT_SOURCE_DIR}/tests/support/runner/TestRunnerMain.cpp)
    target_link_libraries(${_target} PRIVATE skyvane_test_support ${ARG_LIBS} Qt6::Test)
    target_compile_definitions(${_target} PRIVATE SKYVANE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                                  SKYVANE_TEST_MODULE_DIR="${SKYVANE_MODULE_OUTPUT_DIR}")
    # The tests load the feature modules the way the client does, from the build folder.
    add_dependencies(${_target} skyvane_modules)
    foreach(_src IN LISTS _tests)
        get_filename_component(_name ${_src} NAME_WE)
        file(READ ${_src} _text)
        set(_labels ${folder} ${ARG_LABELS})
        if(_text MATCHES "qWait|QTRY_|\\.wait\\(|QTimer|singleShot|waitFor|Await|Clock")
            list(APPEND _labels waits)
        endif()
        set(_environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;OMP_THREAD_LIMIT=1")
        set(_shards 1)
        foreach(_entry IN LISTS ARG_SHARDS)
            if(_entry MATCHES "^${_name}=([1-9][0-9]*)$")
                set(_shards ${CMAKE_MATCH_1})
            endif()
        endforeach()
        foreach(_shard RANGE 1 ${_shards})
            if(_shards EQUAL 1)
                set(_test ${folder}/${_name})
                set(_shard_environment "${_environment}")
            else()
                set(_test ${folder}/${_name}:${_shard}/${_shards})
                set(_shard_environment "${_environment};SKYVANE_TEST_SHARD=${_shard}/${_shards}")
            endif()
            add_test(NAME ${_test} COMMAND ${_target} ${_name})
            set_tests_properties(${_test} PROPERTIES
                ENVIRONMENT "${_shard_environment}"
                TIMEOUT 300
                LABELS "${_labels}")
        endforeach()
    endforeach()
    foreach(_entry IN LISTS ARG_SHARDS)
        set(_known FALSE)
        if(_entry MATCHES "^(tst_[A-Za-z0-9_]+)=[1-9][0-9]*$")
            set(_known ${CMAKE_MATCH_1})
            if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_known}.cpp)
                set(_known FALSE)
            endif()
        endif()
        if(NOT _known)
            message(FATAL_ERROR "SHARDS ${_entry}: not tst_<name>=N of a test in ${folder}")
        endif()
    endforeach()
endfunction()
