# Warnings and sanitizers per target, never global.
function(kavra_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KAVRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KAVRA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KAVRA_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(KAVRA_FUZZ)
    # Coverage for libFuzzer everywhere; only the fuzz targets link its driver.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# kavra_add_library(name alias DIRS dir... [LIBS lib...] [QT]): a static library of every .cpp
# (and, with QT, every .h for moc) directly inside the given folders, linking only LIBS, the layers
# below it. A ui/ subfolder is a folder of its own: name it (ftdata/ui) to take its files.
function(kavra_add_library name alias)
  cmake_parse_arguments(ARG "QT" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
    if(ARG_QT)
      file(GLOB dir_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
      list(APPEND sources ${dir_headers})
    endif()
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  add_library(${alias} ALIAS ${name})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  kavra_target_warnings(${name})
  if(KAVRA_SANITIZE)
    target_compile_options(${name} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_link_options(${name} PUBLIC -fsanitize=address,undefined)
  endif()
  if(KAVRA_TSAN)
    target_compile_options(${name} PUBLIC -fsanitize=thread)
    target_link_options(${name} PUBLIC -fsanitize=thread)
  endif()
  if(KAVRA_FUZZ)
    target_link_options(${name} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# kavra_add_gtest(name label DIR folder LIBS libs...): one GoogleTest program per layer.
function(kavra_add_gtest name label)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KAVRA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    KAVRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  kavra_target_warnings(${name})
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()

# kavra_link_check(lib): a program that links every object of the layer library `lib` with only
# the layers it names, so that a call into a layer above (or beside) fails to link right away
# instead of being resolved by a program that happens to link everything.
function(kavra_link_check lib)
  add_executable(${lib}_linkcheck ${PROJECT_SOURCE_DIR}/cmake/LinkCheck.cpp)
  target_link_libraries(${lib}_linkcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  kavra_target_warnings(${lib}_linkcheck)
endfunction()
