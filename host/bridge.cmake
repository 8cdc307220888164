# The database bridge, the credential store, the command dispatcher (kinmap_dispatch, which the
# window links) and the stdio bridge program kinmap-sql-bridge, with their tests.
find_package(Threads REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

set(KINMAP_HOST_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src)

add_library(kinmap_bridge STATIC
  src/bridge/connection_pool.cpp
  src/bridge/data_directory.cpp
  src/bridge/database_error.cpp
  src/bridge/database_registry.cpp
  src/bridge/sql_values.cpp
  src/bridge/statement_runner.cpp
  src/bridge/utf8.cpp)
target_include_directories(kinmap_bridge PUBLIC ${KINMAP_HOST_SRC})
target_link_libraries(kinmap_bridge PUBLIC kinmap_common nlohmann_json::nlohmann_json Threads::Threads)

add_library(kinmap_keyring STATIC src/keyring/libsecret_store.cpp)
target_include_directories(kinmap_keyring PUBLIC ${KINMAP_HOST_SRC})
target_link_libraries(kinmap_keyring PUBLIC kinmap_common Threads::Threads PRIVATE PkgConfig::LIBSECRET)

add_library(kinmap_dispatch STATIC
  src/dispatch/command_args.cpp
  src/dispatch/dispatcher.cpp
  src/dispatch/permissions.cpp)
target_include_directories(kinmap_dispatch PUBLIC ${KINMAP_HOST_SRC})
target_link_libraries(kinmap_dispatch PUBLIC kinmap_bridge kinmap_keyring kinmap_common nlohmann_json::nlohmann_json)

add_library(kinmap_stdio_protocol STATIC src/stdio/line_protocol.cpp)
target_link_libraries(kinmap_stdio_protocol PUBLIC kinmap_dispatch)

add_executable(kinmap-sql-bridge src/stdio/main.cpp)
target_link_libraries(kinmap-sql-bridge PRIVATE kinmap_stdio_protocol)

foreach(target kinmap_bridge kinmap_keyring kinmap_dispatch kinmap_stdio_protocol kinmap-sql-bridge)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endforeach()

# Tests: one executable per unit, every GoogleTest a CTest entry with a timeout.
function(kinmap_bridge_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kinmap_stdio_protocol GTest::gtest_main)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
endfunction()

kinmap_bridge_test(bridge_values_test tests/bridge_values_test.cpp)
kinmap_bridge_test(bridge_registry_test tests/bridge_registry_test.cpp)
kinmap_bridge_test(bridge_pool_test tests/bridge_pool_test.cpp)
kinmap_bridge_test(bridge_data_directory_test tests/bridge_data_directory_test.cpp)
kinmap_bridge_test(dispatch_test tests/dispatch_test.cpp)

# The keyring tests need a private D-Bus session; the ones discovered directly run without one.
add_executable(keyring_silent_service tests/keyring_silent_service.cpp)
target_link_libraries(keyring_silent_service PRIVATE PkgConfig::LIBSECRET)
add_executable(keyring_test tests/keyring_test.cpp)
target_link_libraries(keyring_test PRIVATE kinmap_dispatch GTest::gtest_main)
gtest_discover_tests(keyring_test DISCOVERY_MODE PRE_TEST TEST_FILTER "KeyringNoService.*" PROPERTIES TIMEOUT 60)
foreach(mode real silent)
  add_test(NAME keyring_live_${mode}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/keyring_live.sh ${mode}
                   $<TARGET_FILE:keyring_test> $<TARGET_FILE:keyring_silent_service>)
  set_tests_properties(keyring_live_${mode} PROPERTIES TIMEOUT 90)
endforeach()

# Benchmark program of bench/bridge (run by bench/bridge/run.sh; not a test).
add_executable(bench_bridge_select ${PROJECT_SOURCE_DIR}/bench/bridge/select_bench.cpp)
target_link_libraries(bench_bridge_select PRIVATE kinmap_dispatch SQLite::SQLite3)
