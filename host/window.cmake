# The window side of the host: the embedded asset table (a build-time tool and its runtime), the
# GTK 4 + WebKitGTK 6.0 window with the bridge injection, the kinmap program and their tests.
enable_language(ASM)

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(KINMAP_ASSETS_DIR "${CMAKE_SOURCE_DIR}/out" CACHE PATH "Folder whose files the host embeds (the web build output)")
# Quality for text files (html, js, css, ...); fonts and images, compressed already, use at most 5.
set(KINMAP_ASSETS_QUALITY 10 CACHE STRING "Brotli quality (0-11) for the embedded assets")

# --- embedded assets -------------------------------------------------------------------------

add_library(kinmap_assets STATIC
  src/assets/asset_table.cpp
  src/assets/decode.cpp
  src/assets/content_type.cpp
  src/assets/resolve.cpp)
target_include_directories(kinmap_assets PUBLIC src/assets)
target_link_libraries(kinmap_assets PUBLIC kinmap_common PRIVATE PkgConfig::BROTLI)

add_library(kinmap_assets_phf STATIC src/assets/phf_builder.cpp)
target_include_directories(kinmap_assets_phf PUBLIC src/assets)
target_link_libraries(kinmap_assets_phf PUBLIC kinmap_common)

add_executable(kinmap-embed-assets tools/embed_assets.cpp)
target_link_libraries(kinmap-embed-assets PRIVATE kinmap_assets_phf PkgConfig::BROTLI)

# kinmap_embed_assets(<target> <C++ symbol> <folder>): an object library holding the table of every
# file under <folder>. The glob is re-checked at each build, so added or removed files regenerate
# the table; the tool rewrites its outputs only when their content changes.
function(kinmap_embed_assets target symbol folder)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  set(_gen "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}")
  # A removed file leaves every remaining input older than the table; this list, rewritten only
  # when it changes, makes the removal visible to the build.
  string(REPLACE ";" "\n" _listing "${_files};quality ${KINMAP_ASSETS_QUALITY}")
  file(CONFIGURE OUTPUT "${_gen}/files.txt" CONTENT "${_listing}\n")
  add_custom_command(
    OUTPUT "${_gen}/${target}.cpp" "${_gen}/${target}.S" "${_gen}/${target}.bin"
    COMMAND kinmap-embed-assets "${folder}" "${_gen}" ${target} ${symbol} ${KINMAP_ASSETS_QUALITY}
    DEPENDS kinmap-embed-assets ${_files} "${_gen}/files.txt"
    COMMENT "Embedding the assets of ${folder}"
    VERBATIM)
  set_source_files_properties("${_gen}/${target}.S" PROPERTIES OBJECT_DEPENDS "${_gen}/${target}.bin")
  add_library(${target} OBJECT "${_gen}/${target}.cpp" "${_gen}/${target}.S")
  target_link_libraries(${target} PUBLIC kinmap_assets)
endfunction()

kinmap_embed_assets(kinmap_embedded_assets kinmap::assets::embedded_table "${KINMAP_ASSETS_DIR}")
kinmap_embed_assets(kinmap_fixture_assets kinmap::assets::fixture_table "${CMAKE_CURRENT_SOURCE_DIR}/tests/assets_fixture")

# --- tests -----------------------------------------------------------------------------------

add_executable(kinmap_assets_test tests/assets_table_test.cpp tests/resolve_test.cpp)
target_link_libraries(kinmap_assets_test PRIVATE kinmap_fixture_assets kinmap_assets kinmap_assets_phf GTest::gtest_main)
target_compile_definitions(kinmap_assets_test PRIVATE
  KINMAP_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/assets_fixture")
gtest_discover_tests(kinmap_assets_test PROPERTIES TIMEOUT 60)

# --- the window and the kinmap program ---------------------------------------------------------

if(TARGET kinmap_dispatch)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0)
  option(KINMAP_STARTUP_PROBE "Print start-up timestamps for bench/startup (never in a release build)" OFF)

  add_library(kinmap_platform STATIC
    src/platform/gtk_application.cpp
    src/platform/gtk_bridge.cpp
    src/platform/gtk_scheme.cpp
    src/platform/gtk_web_view.cpp
    src/platform/startup_probe.cpp)
  target_include_directories(kinmap_platform PUBLIC src)
  target_link_libraries(kinmap_platform PUBLIC kinmap_common PkgConfig::WEBKIT)
  if(KINMAP_STARTUP_PROBE)
    target_compile_definitions(kinmap_platform PRIVATE KINMAP_STARTUP_PROBE)
  endif()

  add_library(kinmap_app STATIC
    src/app/asset_service.cpp
    src/app/bridge_message.cpp
    src/app/context.cpp
    src/app/context_thread.cpp
    src/app/own_thread.cpp)
  target_include_directories(kinmap_app PUBLIC src)
  target_link_libraries(kinmap_app PUBLIC kinmap_assets kinmap_dispatch kinmap_common nlohmann_json::nlohmann_json)
  if(KINMAP_DEV_SERVER)
    target_compile_definitions(kinmap_app PRIVATE KINMAP_DEV_SERVER)
  endif()
  if(KINMAP_WEBKIT_AUTOMATION)
    target_compile_definitions(kinmap_app PRIVATE KINMAP_WEBKIT_AUTOMATION)
  endif()

  # The window icon, compiled into the program as a GResource (registered by a constructor).
  find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
  set(_icons "${CMAKE_CURRENT_SOURCE_DIR}/icons")
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/icons_resource.c"
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --sourcedir "${_icons}"
            --target "${CMAKE_CURRENT_BINARY_DIR}/generated/icons_resource.c" "${_icons}/icons.gresource.xml"
    DEPENDS "${_icons}/icons.gresource.xml" "${_icons}/32x32.png" "${_icons}/128x128.png" "${_icons}/128x128@2x.png"
    VERBATIM)

  add_executable(kinmap src/app/main.cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/icons_resource.c")
  target_link_libraries(kinmap PRIVATE kinmap_app kinmap_platform kinmap_embedded_assets)

  foreach(target kinmap_assets kinmap_assets_phf kinmap-embed-assets kinmap_platform kinmap_app kinmap)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endforeach()
endif()

# Test helper of the whole-host test: closes the window as a window manager's close button does.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(kinmap-close-window tests/whole-host/close_window.cpp)
  target_link_libraries(kinmap-close-window PRIVATE PkgConfig::X11)
endif()

if(TARGET kinmap_app)
  add_executable(kinmap_host_app_test tests/host_startup_test.cpp tests/host_bridge_message_test.cpp)
  target_link_libraries(kinmap_host_app_test PRIVATE kinmap_app GTest::gtest_main)
  if(KINMAP_DEV_SERVER)
    target_compile_definitions(kinmap_host_app_test PRIVATE KINMAP_DEV_SERVER)
  endif()
  gtest_discover_tests(kinmap_host_app_test PROPERTIES TIMEOUT 60)
endif()

# --- benchmarks (bench/assets, bench/startup) --------------------------------------------------
add_executable(kinmap-bench-assets ${CMAKE_SOURCE_DIR}/bench/assets/bench_assets.cpp)
target_link_libraries(kinmap-bench-assets PRIVATE kinmap_embedded_assets kinmap_assets)
if(TARGET kinmap_platform AND KINMAP_STARTUP_PROBE)
  add_executable(kinmap-bare-webkit ${CMAKE_SOURCE_DIR}/bench/startup/bare_webkit.cpp)
  target_link_libraries(kinmap-bare-webkit PRIVATE kinmap_platform)
endif()
