# Settings every target of our own gets.
function(sorvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE
    QT_MESSAGELOGCONTEXT
    QT_NO_FOREACH
    QT_DISABLE_DEPRECATED_BEFORE=0x050F00
    QT_USE_QSTRINGBUILDER)
endfunction()

# Settings of test code: the tests, their fixtures and the fuzz targets'
# replays. Test code is compiled for a quick build (SORVANE_TEST_COMPILE_OPTIONS,
# after the build type's flags, so they win), while the layers it tests keep
# the build type's, and linked by gold where the toolchain has it: some 240
# test programs each take ld.bfd about three times as long.
function(sorvane_test_code target)
  sorvane_target_defaults(${target})
  # Without the tests (a benchmark build adding fixtures of theirs) it is
  # built as the program is.
  if(SORVANE_BUILD_TESTS)
    target_compile_options(${target} PRIVATE ${SORVANE_TEST_COMPILE_OPTIONS})
    if(SORVANE_LINKER_GOLD)
      target_link_options(${target} PRIVATE -fuse-ld=gold)
    endif()
    set_property(GLOBAL APPEND PROPERTY SORVANE_TEST_CODE_TARGETS ${target})
  endif()
endfunction()

# sorvane_qt_modules(out target)
# The Qt modules whose macros decide what the headers of cmake/pch give: the
# higher of "widgets" and "gui" (else "core") that the target reaches through
# its links, followed by "network" and "test" where it reaches those.
# QT_WIDGETS_LIB, QT_GUI_LIB, QT_NETWORK_LIB and Qt Test's
# QT_TESTCASE_BUILDDIR are the only definitions of a target those headers look
# at, and GCC refuses a precompiled header made with any of them otherwise.
function(sorvane_qt_modules out target)
  set(seen)
  set(queue ${target})
  set(level core)
  set(extra)
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL "Qt5::Widgets")
      set(level widgets)
    elseif(item STREQUAL "Qt5::Gui" AND NOT level STREQUAL "widgets")
      set(level gui)
    elseif(item STREQUAL "Qt5::Network")
      list(APPEND extra network)
    elseif(item STREQUAL "Qt5::Test")
      list(APPEND extra test)
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(item STREQUAL target)
      get_target_property(own ${item} LINK_LIBRARIES)
      list(APPEND links ${own})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "^\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  list(SORT extra)
  set(${out} ${level} ${extra} PARENT_SCOPE)
endfunction()

# Precompiled headers: the layers share cmake/pch/layers.h, the test code
# cmake/pch/tests.h, each header compiled once per set of Qt modules (see
# sorvane_qt_modules) by a small target of its own, whose flags are those of
# the targets it serves but for definitions its headers never look at.
# Called once, after every target is defined and linked. Only with GCC:
# clang refuses a precompiled header made with any other definition.
function(sorvane_precompile_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(layers GLOBAL PROPERTY SORVANE_LIBRARIES)
  get_property(tests GLOBAL PROPERTY SORVANE_TEST_CODE_TARGETS)
  foreach(kind layers tests)
    foreach(target IN LISTS ${kind})
      sorvane_qt_modules(modules ${target})
      if(kind STREQUAL "layers")
        # layers.h looks at none but the Qt level.
        list(GET modules 0 modules)
      endif()
      list(JOIN modules "_" key)
      set(donor sorvane_pch_${kind}_${key})
      if(NOT TARGET ${donor})
        add_library(${donor} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
        set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTORCC OFF)
        sorvane_target_defaults(${donor})
        if(kind STREQUAL "tests")
          target_compile_options(${donor} PRIVATE ${SORVANE_TEST_COMPILE_OPTIONS})
        endif()
        foreach(module IN LISTS modules)
          if(module STREQUAL "widgets")
            target_link_libraries(${donor} PRIVATE Qt5::Widgets)
          elseif(module STREQUAL "gui")
            target_link_libraries(${donor} PRIVATE Qt5::Gui)
          elseif(module STREQUAL "network")
            target_link_libraries(${donor} PRIVATE Qt5::Network)
          elseif(module STREQUAL "test")
            target_link_libraries(${donor} PRIVATE Qt5::Test)
          endif()
        endforeach()
        target_link_libraries(${donor} PRIVATE Qt5::Core)
        target_precompile_headers(${donor} PRIVATE
          "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h>")
      endif()
      target_precompile_headers(${target} REUSE_FROM ${donor})
      get_target_property(automoc ${target} AUTOMOC)
      if(kind STREQUAL "tests" AND automoc)
        # A test's moc file is mostly empty (its test class's moc output is
        # included by the test's source): loading the precompiled header
        # would cost it some fifty times what compiling it does.
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
          TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Adds a layer folder when it has a CMakeLists.txt of its own.
macro(sorvane_layer dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# sorvane_add_library(name [DIRS d1 d2 ...] [LINKS ...] [RESOURCES ...] [EXCLUDE f1 ...]
#                     [ON_THEIR_OWN f1 ...])
# One library from every .cpp/.h of the given folders (relative to the
# current one; default "."), but the EXCLUDE files (names relative to the
# current folder, such as an executable's main.cpp). Each folder is a public
# include directory. The library is shared with SORVANE_SHARED_LAYERS, else
# static (see the top CMakeLists.txt). With SORVANE_UNITY_BUILD its sources
# are compiled a batch at a time, but the ON_THEIR_OWN files: those whose
# file-local names (tags, helpers) another source of the library defines too.
function(sorvane_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;RESOURCES;EXCLUDE;ON_THEIR_OWN" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  set(includes)
  foreach(d IN LISTS ARG_DIRS)
    get_filename_component(abs "${CMAKE_CURRENT_SOURCE_DIR}/${d}" ABSOLUTE)
    file(GLOB found CONFIGURE_DEPENDS "${abs}/*.cpp" "${abs}/*.h")
    list(APPEND sources ${found})
    list(APPEND includes "${abs}")
  endforeach()
  foreach(f IN LISTS ARG_EXCLUDE)
    get_filename_component(abs "${CMAKE_CURRENT_SOURCE_DIR}/${f}" ABSOLUTE)
    list(REMOVE_ITEM sources "${abs}")
  endforeach()
  if(SORVANE_SHARED_LAYERS)
    add_library(${name} SHARED ${sources} ${ARG_RESOURCES})
  else()
    add_library(${name} STATIC ${sources} ${ARG_RESOURCES})
  endif()
  if(SORVANE_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # In a batch every source is an included file, for which GCC warns of
      # file-local types inside a source's own classes.
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    foreach(f IN LISTS ARG_ON_THEIR_OWN)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  target_include_directories(${name} PUBLIC ${includes})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  sorvane_target_defaults(${name})
  set_property(GLOBAL APPEND PROPERTY SORVANE_LIBRARIES ${name})
endfunction()

# sorvane_test_moc(target source)
# Runs moc on a test's source, which includes its output as "<name>.moc".
# A test needs nothing else of AUTOMOC, whose per-target machinery (compiler
# definitions, a scan of the sources, a mostly empty extra source to compile)
# costs some 240 test programs more than moc itself.
function(sorvane_test_moc target src)
  get_filename_component(base "${src}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
  set(out "${dir}/${base}.moc")
  set(defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  # Without the folder of the output, which the test's own #include of it
  # needs: moc would read its output of a build before and name it in its
  # dependency file as its own input.
  set(incs "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,/${target}_moc$>")
  # Ninja makes the folders of a command's outputs, make does not; moc
  # writes into the folder and does not make it either.
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(OUTPUT "${out}"
    COMMAND Qt5::moc "$<$<BOOL:${defs}>:-D$<JOIN:${defs},;-D>>" "$<$<BOOL:${incs}>:-I$<JOIN:${incs},;-I>>"
            --output-dep-file --dep-file-path "${dir}/${base}.d" "${src}" -o "${out}"
    DEPENDS "${src}"
    DEPFILE "${dir}/${base}.d"
    COMMENT "moc ${base}.cpp"
    COMMAND_EXPAND_LISTS VERBATIM)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_sources(${target} PRIVATE "${out}")
  set_source_files_properties("${out}" PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()

# sorvane_add_tests(LINKS ... [DATA dir] [TIMEOUT seconds])
# One Qt Test executable per tst_*.cpp of the current folder, registered with
# CTest. Tests see SORVANE_SOURCE_DIR, SORVANE_TEST_DATA_DIR (DATA, by default
# the folder's "data"; the rooms of a layer share the layer's) and
# SORVANE_PYTHON3.
function(sorvane_add_tests)
  cmake_parse_arguments(ARG "" "TIMEOUT;DATA" "LINKS" ${ARGN})
  if(NOT ARG_DATA)
    set(ARG_DATA "${CMAKE_CURRENT_SOURCE_DIR}/data")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(SORVANE_SANITIZE)
    # The sanitizers slow some tests many times over (reading long number
    # lists through the interceptors of the C library most of all).
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src IN LISTS tests)
    get_filename_component(base "${src}" NAME_WE)
    set(target "${prefix}_${base}")
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE Qt5::Test ${ARG_LINKS})
    sorvane_test_moc(${target} ${src})
    target_compile_definitions(${target} PRIVATE
      SORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      SORVANE_TEST_DATA_DIR="${ARG_DATA}"
      SORVANE_PYTHON3="${SORVANE_PYTHON3}")
    if(SORVANE_SANITIZE)
      # Time limits of tests do not hold under the sanitizers.
      target_compile_definitions(${target} PRIVATE SORVANE_SANITIZED)
    endif()
    sorvane_test_code(${target})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${base})
    # Tests with a QApplication load Qt's platform plugin: those of
    # QTEST_MAIN or SORVANE_GUITEST_MAIN, and those whose own main makes one
    # (or the program's ZevApplication, which is one) as a local variable.
    file(STRINGS "${src}" gui REGEX
      "QTEST_MAIN|SORVANE_GUITEST_MAIN|(QApplication|QGuiApplication|ZevApplication)[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*\\(")
    if(gui)
      sorvane_test_environment(environment GUI)
    else()
      sorvane_test_environment(environment)
    endif()
    if(SORVANE_SANITIZE)
      # Qt Test's own limit for one test function (five minutes) grows with
      # the test's.
      list(APPEND environment "QTEST_FUNCTION_TIMEOUT=${ARG_TIMEOUT}000")
    endif()
    sorvane_add_test(${rel}/${base} COMMAND $<TARGET_FILE:${target}>
      TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# sorvane_add_test(name COMMAND command... [TIMEOUT seconds] [ENVIRONMENT ...]
#                  [LABELS ...])
# A CTest test that runs in a home of its own, made anew and empty for each
# run (cmake/testhome.sh): HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
# XDG_CACHE_HOME point at <build>/test-homes/<name>, where whatever it wrote
# stays until its next run, and XDG_RUNTIME_DIR at its ".runtime" (the
# toolkit makes a runtime folder in the temporary folder where none is set,
# and leaves it there). A test that leaves files in the home of whoever
# runs the suite (the toolkit's file-dialog history, settings of its own)
# would overwrite theirs.
function(sorvane_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
  string(REPLACE "/" "_" folder "${name}")
  set(home "${CMAKE_BINARY_DIR}/test-homes/${folder}")
  add_test(NAME ${name} COMMAND sh "${SORVANE_TEST_HOME_SCRIPT}" "${home}" ${ARG_COMMAND})
  set(environment ${ARG_ENVIRONMENT} "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config"
    "XDG_DATA_HOME=${home}/.local/share" "XDG_CACHE_HOME=${home}/.cache" "XDG_RUNTIME_DIR=${home}/.runtime")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
set(SORVANE_TEST_HOME_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/testhome.sh")

# sorvane_test_environment(out [GUI])
# The environment every test runs in: headless, without debug logs, and in
# sanitizer builds with LeakSanitizer told about what Qt's offscreen platform
# plugin keeps until exit (tests/lsan.supp) and nothing else. That plugin is
# built without frame pointers, so the fast unwinder loses the frames that
# name it; GUI tests (the ones that load it) record allocations with the full
# unwinder instead, which the suppression needs.
function(sorvane_test_environment out)
  cmake_parse_arguments(ARG "GUI" "" "" ${ARGN})
  set(environment "QT_QPA_PLATFORM=offscreen" "QT_LOGGING_RULES=*.debug=false")
  if(SORVANE_SANITIZE OR SORVANE_FUZZ)
    list(APPEND environment
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    if(ARG_GUI)
      list(APPEND environment "ASAN_OPTIONS=fast_unwind_on_malloc=0")
    endif()
  endif()
  set(${out} "${environment}" PARENT_SCOPE)
endfunction()

# sorvane_add_fuzz_target(name LINKS ... [TIMEOUT seconds])
# The fuzz target fuzz/fuzz_<name>.cpp (see fuzz/README.md). Always builds
# fuzz_<name>_replay, registered with CTest as fuzz/<name>: it runs the target
# over its committed corpus fuzz/corpus/<name> and its seeds, with the normal
# compiler and no fuzzer. With SORVANE_FUZZ (clang) also builds the libFuzzer
# binary fuzz_<name>, which scripts/fuzz.sh runs.
function(sorvane_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LINKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(source "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp")
  set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  if(NOT EXISTS "${corpus}")
    message(FATAL_ERROR "fuzz target ${name} has no corpus folder ${corpus}")
  endif()

  add_executable(fuzz_${name}_replay ${source})
  # The fuzz targets have no QObject of their own.
  set_target_properties(fuzz_${name}_replay PROPERTIES AUTOMOC OFF)
  target_link_libraries(fuzz_${name}_replay PRIVATE sorvane_fuzzsupport sorvane_fuzzreplay ${ARG_LINKS})
  target_compile_definitions(fuzz_${name}_replay PRIVATE SORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  sorvane_test_code(fuzz_${name}_replay)
  sorvane_test_environment(environment)
  sorvane_add_test(fuzz/${name} COMMAND $<TARGET_FILE:fuzz_${name}_replay> "${corpus}"
    TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")

  if(SORVANE_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE sorvane_fuzzsupport ${ARG_LINKS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(fuzz_${name} PRIVATE SORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    sorvane_target_defaults(fuzz_${name})
  endif()
endfunction()

# Adds tests/<dir> when it has a CMakeLists.txt of its own.
macro(sorvane_test_dir dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()
