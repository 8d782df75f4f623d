find_package(GTest REQUIRED)

# tul_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABEL unit|e2e|gui] [TIMEOUT s])
function(tul_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TUL_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts;TUL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# tul_add_fuzz_test(NAME SOURCE file.cpp LIBS libs... SECONDS s RUNS n [CORPUS dir] [MAX_LEN bytes]): a
# libFuzzer target fed by a seed corpus (tests/fixtures/CORPUS, default odp-frames; inputs up to MAX_LEN
# bytes, default 2048), with two tests (label fuzz): every seed (and every input that once failed) run
# once, and a bounded fuzzing run whose new inputs go to a work folder, never into the source tree;
# a failing input is written to the build folder so it can be added to the seeds.
function(tul_add_fuzz_test name)
  cmake_parse_arguments(F "" "SOURCE;SECONDS;RUNS;CORPUS;MAX_LEN" "LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS odp-frames)
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 2048)
  endif()
  add_executable(${name}er ${F_SOURCE})
  target_compile_options(${name}er PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}er PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name}er PRIVATE ${F_LIBS})
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fixtures/${F_CORPUS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-work)
  file(MAKE_DIRECTORY ${work})
  file(GLOB seed_files CONFIGURE_DEPENDS ${seeds}/*)
  add_test(NAME ${name}_replay COMMAND ${name}er ${seed_files})
  add_test(NAME ${name}_run
    COMMAND ${name}er -max_total_time=${F_SECONDS} -runs=${F_RUNS} -max_len=${F_MAX_LEN} -timeout=10
            -rss_limit_mb=4096 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${work} ${seeds})
  set_tests_properties(${name}_replay ${name}_run PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
