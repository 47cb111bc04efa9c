# Precompiled headers: one per family of targets that share compile definitions, reused by every
# target of that family (a header precompiled per target costs more than it saves).
#   gui      libraries on QtCore/QtGui (and the simulators)
#   widgets  libraries with widgets
#   tests    the test programs (tests/CMakeLists.txt)
if(QXMS_PCH)
  foreach(family gui widgets)
    add_library(qxms_pch_${family} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_precompile_headers(qxms_pch_${family} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${family}.h)
  endforeach()
  target_link_libraries(qxms_pch_gui PRIVATE Qt6::Core Qt6::Gui PkgConfig::JSONCPP)
  target_link_libraries(qxms_pch_widgets PRIVATE Qt6::Widgets PkgConfig::JSONCPP)
endif()

# qxms_use_pch(<target> <family>): the target compiles with that family's precompiled header.
function(qxms_use_pch target family)
  if(QXMS_PCH)
    target_precompile_headers(${target} REUSE_FROM qxms_pch_${family})
  endif()
endfunction()

# qxms_library(<folder> DEPS ...): one static library from every source in src/<folder>.
function(qxms_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.h
       # a component of the main window keeps its files in a folder of its own
       ${CMAKE_SOURCE_DIR}/src/${name}/*/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*/*.h)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qxms_${name} STATIC ${srcs})
  target_include_directories(qxms_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qxms_${name} PUBLIC ${ARG_DEPS})
  # The family follows the Qt modules the library links: their definitions must match the header's.
  if(ARG_DEPS MATCHES "Qt6::Widgets|qxms_ui|qxms_network|qxms_ipswitch|qxms_panels|qxms_project|qxms_app")
    qxms_use_pch(qxms_${name} widgets)
  else()
    qxms_use_pch(qxms_${name} gui)
  endif()
endfunction()
