# qxms_library(<folder> DEPS ...): one static library from every source in src/<folder>.
function(qxms_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qxms_${name} STATIC ${srcs})
  target_include_directories(qxms_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qxms_${name} PUBLIC ${ARG_DEPS})
endfunction()
