# Helpers shared by the folders' CMakeLists.

# Precompiled headers: the Qt, standard and GoogleTest headers most files include, parsed once per
# build folder instead of once per file. Two headers only, each compiled once in a target of its
# own and reused by every target (REUSE_FROM), so the build neither compiles nor stores one large
# header per target: one for the program's code, and one with GoogleTest for the tests (its
# macros, TEST and FAIL among them, stay out of the program). GCC accepts a header only when the
# options match the ones it was made with; CMake adds -Winvalid-pch, so under -Werror a target
# that silently parsed everything again fails instead. K48213_PCH=OFF builds without them, which
# shows that every file still includes what it uses.
option(K48213_PCH "Precompiled headers for the Qt, standard and GoogleTest headers" ON)
set(K48213_PCH_HEADERS
  <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <stdexcept> <string> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap>
  <QObject> <QRegularExpression> <QSet> <QString> <QStringList>
  <QAction> <QApplication> <QComboBox> <QDialog> <QLabel> <QLineEdit> <QPushButton> <QToolBar>
  <QWidget>)
# The test executables carry line tables only: a failing test's backtrace keeps its files, lines
# and functions, and the full debug information the programs ship with cost a third of a test
# file's compile time (bench/README.md, "Build and CI time"). A Debug build keeps it all.
function(k48213_test_debug_info name)
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

if(K48213_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/k48213_pch.cpp "")
  foreach(kind code tests)
    add_library(k48213_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/k48213_pch.cpp)
    # Qt's own definitions (QT_GUI_LIB, ...) come with its targets, and GCC refuses a header made
    # with a definition the file being compiled lacks: the header takes only the definitions
    # every target has (Qt Core's), and the widgets' include folders without their definitions.
    target_link_libraries(k48213_pch_${kind} PRIVATE Qt6::Core)
    target_include_directories(k48213_pch_${kind} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    set(headers ${K48213_PCH_HEADERS})
    if(kind STREQUAL tests)
      target_link_libraries(k48213_pch_${kind} PRIVATE GTest::gtest)
      k48213_test_debug_info(k48213_pch_${kind})
      list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(k48213_pch_${kind} PRIVATE ${headers})
  endforeach()
endif()

# k48213_precompiled(<target> code|tests): the target's C++ files use that precompiled header.
function(k48213_precompiled name kind)
  if(K48213_PCH)
    target_precompile_headers(${name} REUSE_FROM k48213_pch_${kind})
  endif()
endfunction()

# k48213_library(<folder-target> SOURCES ... LIBS ...): one static library per folder.
function(k48213_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  k48213_precompiled(${name} code)
endfunction()

# k48213_test(<name> SOURCES ... LIBS ...): one GoogleTest executable, registered with ctest as
# one test, so that a database fixture starts once per executable rather than once per case.
# COST: roughly its seconds, for the few long ones; ctest runs the costliest first, so that under
# --parallel a long executable overlaps the short ones instead of running alone at the end.
function(k48213_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport GTest::gtest GTest::gtest_main)
  k48213_test_debug_info(${name})
  k48213_precompiled(${name} tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;K48213_SOURCE_DIR=${CMAKE_SOURCE_DIR};K48213_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# Adds every immediate subfolder of the current folder. A subfolder without a CMakeLists.txt is an
# error: a folder that is not built would otherwise drop out of the build and the suite unseen.
function(k48213_add_present_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child} has no CMakeLists.txt")
      endif()
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
