# Shared compile settings, applied to every target of this project through
# lumi_target_defaults() so that third-party code keeps its own flags.
add_library(lumi_flags INTERFACE)
target_compile_options(lumi_flags INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
target_compile_definitions(lumi_flags INTERFACE QT_NO_KEYWORDS)
if(LUMI_WERROR)
    target_compile_options(lumi_flags INTERFACE -Werror)
endif()
if(LUMI_SANITIZE)
    target_compile_options(lumi_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
    target_link_options(lumi_flags INTERFACE -fsanitize=address,undefined)
endif()
# The libraries a fuzz target links report their coverage too: without it
# libFuzzer sees only the target's own file and mutates nearly blind.
if(LUMI_FUZZ)
    target_compile_options(lumi_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The sanitizer build's programs carry the LeakSanitizer suppressions of
# tools/sanitizer/lsan.supp: the runtime asks __lsan_default_suppressions()
# at start, so every run, launched from anywhere, checks leaks with them.
if(LUMI_SANITIZE)
    set(_lsan_file "${CMAKE_SOURCE_DIR}/tools/sanitizer/lsan.supp")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_lsan_file}")
    file(STRINGS "${_lsan_file}" _lsan_lines)
    set(_lsan_literal "")
    foreach(_line IN LISTS _lsan_lines)
        string(REPLACE "\\" "\\\\" _line "${_line}")
        string(REPLACE "\"" "\\\"" _line "${_line}")
        string(APPEND _lsan_literal "    \"${_line}\\n\"\n")
    endforeach()
    set(LUMI_LSAN_SOURCE "${CMAKE_BINARY_DIR}/generated/LsanSuppressions.cpp")
    file(CONFIGURE OUTPUT "${LUMI_LSAN_SOURCE}" CONTENT
"// Generated from tools/sanitizer/lsan.supp; do not edit.
extern \"C\" const char* __lsan_default_suppressions() {
    return \"\"
@_lsan_literal@        ;
}
" @ONLY)
endif()

function(lumi_target_defaults target)
    target_link_libraries(${target} PRIVATE lumi_flags)
    get_target_property(_type ${target} TYPE)
    if(LUMI_SANITIZE AND _type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE "${LUMI_LSAN_SOURCE}")
    endif()
endfunction()

# One test binary per layer (pass GUI for suites that need widgets); each test case is registered with CTest and runs
# with the offscreen platform so widget tests need no display.
function(lumi_add_test_binary name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp")
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    if(ARG_GUI)
        target_compile_definitions(${name} PRIVATE LUMI_TEST_GUI)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
    endif()
    lumi_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        LUMI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LUMI_SAMPLE_DIR="${CMAKE_SOURCE_DIR}/data"
        LUMI_BIN_DIR="${LUMI_INSTALL_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0" TIMEOUT 300)
endfunction()

# A library is seen through an include root of its own that holds only its
# folder (a link to src/<dir>), so "#include "<dir>/X.h"" works for the
# library and whoever links it, and a header of a layer the target does not
# link is simply not found: CMake refuses an upward include. Executables keep
# their folder PRIVATE; header-only libraries expose it as INTERFACE.
function(lumi_expose_headers target dir)
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    set(link "${root}/${dir}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT IS_SYMLINK "${link}")
        file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${dir}" "${link}" SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${root}")
    elseif(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE "${root}")
    else()
        target_include_directories(${target} PUBLIC "${root}")
    endif()
endfunction()
