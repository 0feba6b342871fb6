# The Windows build's measurements (scripts/bench --windows): the minimal Qt window, built with
# the same Qt for MinGW as kestrava.exe, is the floor kestrava.exe's start-up is held to.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(minimal_window ${CMAKE_CURRENT_LIST_DIR}/minimal_window.cpp)
target_link_libraries(minimal_window PRIVATE Qt6::Widgets kestrava_warnings)
set_target_properties(minimal_window PROPERTIES WIN32_EXECUTABLE ON
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
