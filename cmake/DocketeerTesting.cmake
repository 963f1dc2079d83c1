# dk_add_test(<name> SOURCES <files...> [LIBS <targets...>] [SANITIZE] [LABELS <labels...>])
# One GoogleTest executable, registered with CTest test by test. SANITIZE puts
# it in the subset that test.sh also runs under ASan/UBSan.
include_guard(GLOBAL)
if(DOCKETEER_TESTS)
  enable_testing()
  if(WIN32)
    # Cross build: GoogleTest from Debian's sources, with the same toolchain.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

define_property(GLOBAL PROPERTY DK_SANITIZE_TESTS
  BRIEF_DOCS "test targets of the sanitizer subset" FULL_DOCS "see dk_add_test")

function(dk_add_test name)
  if(NOT DOCKETEER_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SANITIZE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    list(APPEND labels sanitize)
    set_property(GLOBAL APPEND PROPERTY DK_SANITIZE_TESTS ${name})
  endif()
  # An empty LABELS value would swallow the next property name.
  set(props TIMEOUT 600)
  if(labels)
    list(JOIN labels "\\;" joined)
    list(APPEND props LABELS "${joined}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

function(dk_finish_sanitize_target)
  get_property(targets GLOBAL PROPERTY DK_SANITIZE_TESTS)
  if(targets)
    add_custom_target(sanitize_tests DEPENDS ${targets})
  else()
    add_custom_target(sanitize_tests)
  endif()
endfunction()

# dk_add_qt_test(<name> SOURCES <files...> [LIBS <targets...>])
# A GoogleTest program of Qt widget tests: one QApplication, offscreen.
function(dk_add_qt_test name)
  if(NOT DOCKETEER_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/qt_gtest_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
