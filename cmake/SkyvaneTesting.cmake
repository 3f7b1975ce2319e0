# One QtTest executable per tests/<folder>/tst_*.cpp, linked to the given libraries and the
# test support library, registered with CTest under <folder>/<name>.
function(skyvane_add_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(_src IN LISTS _tests)
        get_filename_component(_name ${_src} NAME_WE)
        set(_target ${folder}_${_name})
        add_executable(${_target} ${_src})
        target_link_libraries(${_target} PRIVATE skyvane_test_support ${ARG_LIBS} Qt6::Test)
        target_compile_definitions(${_target} PRIVATE SKYVANE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
        add_test(NAME ${folder}/${_name} COMMAND ${_target})
        set_tests_properties(${folder}/${_name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
            TIMEOUT 300
            LABELS "${folder};${ARG_LABELS}")
    endforeach()
endfunction()
