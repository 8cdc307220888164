# GoogleTest suites of the cloud server: the query grammar, the access rules through route()
# without sockets, and the realtime channel protocol. Every CTest entry carries a timeout.
add_executable(cloud_tests
  ${CMAKE_CURRENT_LIST_DIR}/rest_query_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/realtime_connection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/websocket_session_test.cpp)
target_link_libraries(cloud_tests PRIVATE kinmap_cloud GTest::gtest_main)
gtest_discover_tests(cloud_tests PROPERTIES TIMEOUT 120 DISCOVERY_TIMEOUT 60)
